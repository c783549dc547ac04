/*
 * Writes small volumes to disk through VolumeRWStream and PackVolume, then checks them in two
 * ways: byte by byte from the raw file, and by reopening them with the reader. A fixture gives a
 * test its own directory and the helpers to add, read and load. The later tests damage a good
 * volume's bytes and expect a refusal at open or at the entry. Close settles an entry and
 * CloseVolume stores the directory, so raw bytes are looked at only after CloseVolume or a
 * finished PackVolume.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "services/volume_stream.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// The offsets in the raw checks follow from the layout: 8 bytes of tag and little-endian size
// field before a chunk's data, and 14-byte directory records with the name offset or id at 0,
// block offset at 4, size at 8, storage code at 12 and named flag at 13.
class VolumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Named after the running test so that tests do not meet each other's files, and emptied first
    // because volumes left by an earlier run would change what CopyTo finds.
    dir_ = fs::path(VOREL_BINARY_DIR) / "volume_test" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  static Bytes Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void Save(const std::string& path, const Bytes& b) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  static uint32_t Le32(const Bytes& b, size_t at) {
    // The top byte is widened to unsigned before its shift: a size field such as 0x80000054 has
    // 0x80 there, which an int shifted by 24 could not hold.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
  }
  static std::string Tag(const Bytes& b, size_t at) { return std::string(b.begin() + at, b.begin() + at + 4); }
  // The key from the record goes back through the search, so a wrongly sorted directory fails here
  // too. An empty entry is opened but not read.
  static Bytes ReadEntry(VolumeStream& v, const VolumeEntry& e) {
    Bytes out(e.size);
    bool ok = e.named ? v.OpenEntryByName(v.EntryName(e)) : v.OpenEntryById(e.nameOrId);
    EXPECT_TRUE(ok);
    if (e.size) { EXPECT_EQ(v.Read(static_cast<int32_t>(e.size), out.data()), 1); }
    return out;
  }
  // A negative size stands for the length of b, while 0 is passed on and leaves the size to be
  // counted from what is written. Close belongs here because only then does the record get its
  // final size and sorted place. A failed ASSERT returns from this helper, not from the calling
  // test.
  static void Add(VolumeRWStream& v, const std::string& name, const Bytes& b, VolumeStorage storage = VolumeStorage::Stored,
                  int32_t size = -1) {
    ASSERT_EQ(v.AddEntryByName(name, storage, size < 0 ? static_cast<int32_t>(b.size()) : size), 1) << name;
    if (!b.empty()) { ASSERT_EQ(v.Write(static_cast<int32_t>(b.size()), b.data()), 1); }
    v.Close();
  }
  fs::path dir_;
};

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST_F(VolumeTest, CreatedLayoutIsByteExact) {
  // Capacity 10 rounds up to 12 name bytes plus the 4-byte used count, so vols holds 16 bytes and
  // voli starts at 16 + 8 + 16 = 40. Three records make 42 bytes (0x2A) and end at 90, padded to
  // 92; VOL counts 92 - 8 = 84 (0x54).
  VolumeRWStream v;
  ASSERT_EQ(v.Create(Path("a.vol"), 3, 10), 1);
  ASSERT_EQ(v.CloseVolume(), 1);
  Bytes b = Load(Path("a.vol"));
  ASSERT_EQ(b.size(), 92u);
  EXPECT_EQ(Tag(b, 0), "VOL ");
  EXPECT_EQ(Le32(b, 4), 0x80000054u);
  EXPECT_EQ(Tag(b, 8), "volh");
  EXPECT_EQ(Le32(b, 12), 0x80000000u);
  EXPECT_EQ(Tag(b, 16), "vols");
  EXPECT_EQ(Le32(b, 20), 0x80000010u);
  EXPECT_EQ(Le32(b, 24), 0u);  // nothing used
  EXPECT_EQ(Tag(b, 40), "voli");
  EXPECT_EQ(Le32(b, 44), 0x8000002Au);
  // A free record has the id 0xFFFFFFFF and the named flag 0. Sort and search rely on this being
  // the highest id.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Le32(b, 48 + 14 * i), 0xFFFFFFFFu);
    EXPECT_EQ(b[48 + 14 * i + 13], 0);
  }

  ASSERT_EQ(v.OpenVolume(Path("a.vol")), 1);
  Add(v, "x", Text("hello"), VolumeStorage::Stored, 0);
  ASSERT_EQ(v.CloseVolume(), 1);
  b = Load(Path("a.vol"));
  // Five bytes pad to 8 and the chunk header adds 8. The size field keeps the unpadded 5.
  ASSERT_EQ(b.size(), 92u + 16u);
  EXPECT_EQ(Tag(b, 92), "VBLK");
  EXPECT_EQ(Le32(b, 96), 0x80000005u);  // size 0 patched to what was written
  EXPECT_EQ(Le32(b, 24), 2u);           // "x\0" used
  EXPECT_EQ(b[28], 'x');
  EXPECT_EQ(Le32(b, 48), 0u);  // name offset
  EXPECT_EQ(Le32(b, 52), 92u);
  EXPECT_EQ(Le32(b, 56), 5u);
  EXPECT_EQ(b[60], 0);
  EXPECT_EQ(b[61], 1);
}

TEST_F(VolumeTest, ReplacingAShorterFileLeavesNoStaleTail) {
  Save(Path("a.vol"), Bytes(5000, 0xEE));
  VolumeRWStream v;
  ASSERT_EQ(v.Create(Path("a.vol"), 3, 10), 1);
  ASSERT_EQ(v.CloseVolume(), 1);
  EXPECT_EQ(fs::file_size(Path("a.vol")), 92u);
}

TEST_F(VolumeTest, NamesSortAndMatchWithoutRegardToCase) {
  VolumeRWStream v;
  ASSERT_EQ(v.Create(Path("a.vol"), 4, 32), 1);
  // Added out of order, so the order read back comes from the sort alone. Comparison folds case,
  // but the stored spelling is kept.
  Add(v, "B.dts", Text("bee"));
  Add(v, "a.dts", Text("ay"));
  Add(v, "_x", Text("under"));  // 0x5F sorts before the folded letters
  ASSERT_EQ(v.CloseVolume(), 1);

  VolumeRStream r;
  ASSERT_EQ(r.OpenVolume(Path("a.vol")), 1);
  ASSERT_EQ(r.Entries().size(), 4u);
  EXPECT_EQ(r.EntryName(r.Entries()[0]), "_x");
  EXPECT_EQ(r.EntryName(r.Entries()[1]), "a.dts");
  EXPECT_EQ(r.EntryName(r.Entries()[2]), "B.dts");
  EXPECT_TRUE(r.Entries()[3].IsFree());
  EXPECT_EQ(r.GetEntrySizeByName("A.DTS"), 2);
  EXPECT_EQ(r.GetEntrySizeByName("b.DTS"), 3);
  // The search key starts at the last backslash and includes it, so this looks for \a.dts, which
  // is not a.dts.
  EXPECT_EQ(r.GetEntrySizeByName("data\\a.dts"), -1);
  EXPECT_EQ(r.GetEntrySizeByName("a.dt"), -1);
  EXPECT_EQ(ReadEntry(r, *r.FindEntryByName("A.Dts")), Text("ay"));
  EXPECT_EQ(r.GetStatus(), StreamStatus::Ok);
}

TEST_F(VolumeTest, NumberedEntriesSortUnsignedWithFreeLastAndNeedNoNameArea) {
  VolumeRWStream v;
  ASSERT_EQ(v.Create(Path("n.vol"), 4, 0), 1);
  // Each add first finishes the entry before it, even the add by name that is refused, so no Close
  // is needed in between. Compared as signed numbers, 0x80000000 would sort before 5.
  ASSERT_EQ(v.AddEntryById(0x80000000u, VolumeStorage::Stored, 0), 1);
  ASSERT_EQ(v.Write(3, "big"), 1);
  ASSERT_EQ(v.AddEntryById(5, VolumeStorage::RunLength, 0), 1);
  ASSERT_EQ(v.Write(5, "small"), 1);
  EXPECT_EQ(v.AddEntryByName("x", VolumeStorage::Stored, 1), 0);  // no name area
  ASSERT_EQ(v.CloseVolume(), 1);
  Bytes b = Load(Path("n.vol"));
  // A name capacity of 0 makes no vols chunk, so the directory follows volh directly.
  EXPECT_EQ(Tag(b, 16), "voli");

  VolumeRStream r;
  ASSERT_EQ(r.OpenVolume(Path("n.vol")), 1);
  const auto& e = r.Entries();
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].nameOrId, 5u);
  EXPECT_EQ(e[1].nameOrId, 0x80000000u);
  EXPECT_TRUE(e[2].IsFree());
  EXPECT_TRUE(e[3].IsFree());
  EXPECT_EQ(ReadEntry(r, e[0]), Text("small"));
  EXPECT_EQ(ReadEntry(r, e[1]), Text("big"));
  const uint8_t* data = r.GetEntryDataById(0x80000000u);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::memcmp(data, "big", 3), 0);
  EXPECT_EQ(r.GetEntryDataById(6), nullptr);
}

TEST_F(VolumeTest, StorageCodeTwoIsRefused) {
  VolumeRWStream v;
  ASSERT_EQ(v.Create(Path("a.vol"), 2, 0), 1);
  EXPECT_EQ(v.AddEntryById(1, static_cast<VolumeStorage>(2), 4), 0);
  ASSERT_EQ(v.AddEntryById(1, VolumeStorage::Stored, 4), 1);
  ASSERT_EQ(v.Write(4, "data"), 1);
  ASSERT_EQ(v.CloseVolume(), 1);
  Bytes b = Load(Path("a.vol"));
  // voli starts at 16 and its records at 24; the storage code is byte 12 of a record, here 36.
  b[16 + 8 + 12] = 2;  // the first record's storage code
  Save(Path("a.vol"), b);
  VolumeRStream r;
  ASSERT_EQ(r.OpenVolume(Path("a.vol")), 1);
  // The volume still opens and knows the size, because the storage code is looked at only when the
  // entry is opened. That failure leaves no current entry, so Read and GetStatus fail too.
  EXPECT_EQ(r.GetEntrySizeById(1), 4);
  EXPECT_EQ(r.OpenEntryById(1), 0);
  char buf[4];
  EXPECT_EQ(r.Read(4, buf), 0);
  EXPECT_NE(r.GetStatus(), StreamStatus::Ok);
}

TEST_F(VolumeTest, NameThatDoesNotFitFailsAndChangesNothing) {
  VolumeRWStream v;
  // The 8 name bytes hold abc twice and no more, since a replacement of another size stores its
  // name again. The third abc would need 12 and is refused before the old record is freed, so the
  // 2-byte entry survives.
  ASSERT_EQ(v.Create(Path("a.vol"), 3, 8), 1);
  Add(v, "abc", Text("1"));
  EXPECT_EQ(v.AddEntryByName("toolong", VolumeStorage::Stored, 1), 0);  // 4 + 8 > 8
  // A replacement of a different size whose name no longer fits keeps the old entry.
  EXPECT_EQ(v.AddEntryByName("abc", VolumeStorage::Stored, 2), 1);
  ASSERT_EQ(v.Write(2, "22"), 1);
  v.Close();
  EXPECT_EQ(v.AddEntryByName("abc", VolumeStorage::Stored, 3), 0);
  EXPECT_EQ(v.GetEntrySizeByName("abc"), 2);
  ASSERT_EQ(v.CloseVolume(), 1);
  VolumeRStream r;
  ASSERT_EQ(r.OpenVolume(Path("a.vol")), 1);
  EXPECT_EQ(ReadEntry(r, *r.FindEntryByName("abc")), Text("22"));
  EXPECT_EQ(r.GetEntrySizeByName("toolong"), -1);
}

TEST_F(VolumeTest, SameSizeReplacementIsWrittenInPlace) {
  VolumeRWStream v;
  ASSERT_EQ(v.Create(Path("a.vol"), 3, 16), 1);
  Add(v, "a", Text("first"));
  Add(v, "b", Text("other"));
  // Copied as a number, because a pointer into the directory does not outlive CloseVolume.
  const uint32_t offset = v.FindEntryByName("a")->blockOffset;
  ASSERT_EQ(v.CloseVolume(), 1);
  const auto size = fs::file_size(Path("a.vol"));

  ASSERT_EQ(v.OpenVolume(Path("a.vol")), 1);
  // The key matches without regard to case, the new entry is Stored and has the same 5 bytes, so
  // the old chunk is overwritten and the file does not grow.
  Add(v, "A", Text("FIRST"));
  EXPECT_EQ(v.FindEntryByName("a")->blockOffset, offset);
  ASSERT_EQ(v.CloseVolume(), 1);
  EXPECT_EQ(fs::file_size(Path("a.vol")), size);

  ASSERT_EQ(v.OpenVolume(Path("a.vol")), 1);
  // Seven bytes differ from the old size, so a new chunk of 8 + 8 bytes goes to the end of the
  // file, at the offset that was the file size.
  Add(v, "a", Text("longer!"));
  EXPECT_EQ(v.FindEntryByName("a")->blockOffset, size);
  ASSERT_EQ(v.CloseVolume(), 1);
  EXPECT_EQ(fs::file_size(Path("a.vol")), size + 16);

  VolumeRStream r;
  ASSERT_EQ(r.OpenVolume(Path("a.vol")), 1);
  // The replaced record was freed and used again, which leaves two live ones; the old chunk stays
  // in the file without a record.
  int live = 0;
  for (const auto& e : r.Entries()) live += e.IsFree() ? 0 : 1;
  EXPECT_EQ(live, 2);
  EXPECT_EQ(ReadEntry(r, *r.FindEntryByName("a")), Text("longer!"));
  EXPECT_EQ(ReadEntry(r, *r.FindEntryByName("b")), Text("other"));
}

TEST_F(VolumeTest, EmptyEntriesAreReplacedByAppendingNeverWrittenUnbounded) {
  VolumeRWStream v;
  ASSERT_EQ(v.Create(Path("a.vol"), 3, 16), 1);
  Add(v, "e", {}, VolumeStorage::Stored, 0);
  // This chunk lies right behind the empty one, so writing e in place would run over it.
  Add(v, "f", Text("follows"));
  ASSERT_EQ(v.FindEntryByName("e")->size, 0u);
  Add(v, "e", Text("grown"), VolumeStorage::Stored, 0);  // same size 0, but the old chunk has no room
  ASSERT_EQ(v.CloseVolume(), 1);
  VolumeRStream r;
  ASSERT_EQ(r.OpenVolume(Path("a.vol")), 1);
  EXPECT_EQ(ReadEntry(r, *r.FindEntryByName("e")), Text("grown"));
  EXPECT_EQ(ReadEntry(r, *r.FindEntryByName("f")), Text("follows"));
  r.Close();
  EXPECT_EQ(r.GetStatus(), StreamStatus::Closed);  // the closed entry stream's status
}

TEST_F(VolumeTest, OpeningAMissingVolumeForWritingLeavesNoFile) {
  // The open takes only an existing file. Its failure leaves neither a handle nor a current entry,
  // hence the refused add and NotAttached.
  VolumeRWStream v;
  EXPECT_EQ(v.OpenVolume(Path("none.vol")), 0);
  EXPECT_FALSE(fs::exists(Path("none.vol")));
  EXPECT_EQ(v.AddEntryById(1, VolumeStorage::Stored, 1), 0);
  EXPECT_EQ(v.GetStatus(), StreamStatus::NotAttached);
}

TEST_F(VolumeTest, SizeZeroTakesTheSizeFromTheBytesWritten) {
  // The entry size is 5 under all three codes, while the chunk's size field counts stored bytes: 5
  // for Stored, 2 for the run-length pair. For Lzh only the padding flag is checked, not the coded
  // length.
  for (VolumeStorage storage : {VolumeStorage::Stored, VolumeStorage::RunLength, VolumeStorage::Lzh}) {
    VolumeRWStream v;
    ASSERT_EQ(v.Create(Path("a.vol"), 2, 0), 1);
    ASSERT_EQ(v.AddEntryById(7, storage, 0), 1);
    ASSERT_EQ(v.Write(5, "AAAAA"), 1);
    v.Close();
    EXPECT_EQ(v.GetEntrySizeById(7), 5);
    ASSERT_EQ(v.CloseVolume(), 1);
    Bytes b = Load(Path("a.vol"));
    ASSERT_EQ(Tag(b, 52), "VBLK");  // after "voli" at 16 with 28 bytes
    const uint32_t field = Le32(b, 56);
    if (storage == VolumeStorage::Stored) { EXPECT_EQ(field, 0x80000005u); }
    if (storage == VolumeStorage::RunLength) { EXPECT_EQ(field, 0x80000002u); }  // 85 41
    if (storage == VolumeStorage::Lzh) { EXPECT_EQ(field & kChunkPad4, kChunkPad4); }
    EXPECT_EQ(b.size(), 60u + PaddedChunkLength(field));
  }
}

TEST_F(VolumeTest, DeleteFreesTheRecordAndCopyToCompacts) {
  VolumeRWStream v;
  ASSERT_EQ(v.Create(Path("a.vol"), 4, 32), 1);
  Add(v, "keep", Text("kept bytes"), VolumeStorage::Lzh);
  Add(v, "drop", Bytes(3000, 'd'), VolumeStorage::RunLength);
  ASSERT_EQ(v.AddEntryById(9, VolumeStorage::Stored, 3), 1);
  ASSERT_EQ(v.Write(3, "id9"), 1);
  // Entry 9 is still open for writing, and the deletion finishes it first.
  EXPECT_EQ(v.DeleteEntryByName("DROP"), 1);
  EXPECT_EQ(v.DeleteEntryByName("drop"), 0);
  EXPECT_EQ(v.GetEntrySizeByName("drop"), -1);
  ASSERT_EQ(v.CloseVolume(), 1);

  VolumeRStream r;
  ASSERT_EQ(r.OpenVolume(Path("a.vol")), 1);
  // Two records and 8 name bytes are enough for entry 9 and for keep, which takes 5 with its NUL.
  // The copy is smaller because it has no chunk for drop, two records fewer and a shorter name
  // area.
  ASSERT_EQ(r.CopyTo(Path("b.vol"), 2, 8), 1);
  EXPECT_EQ(r.CopyTo(Path("b.vol"), 2, 8), 0);  // already a volume
  VolumeRStream c;
  ASSERT_EQ(c.OpenVolume(Path("b.vol")), 1);
  ASSERT_EQ(c.Entries().size(), 2u);
  EXPECT_EQ(c.FindEntryByName("keep")->storage, VolumeStorage::Lzh);
  EXPECT_EQ(ReadEntry(c, *c.FindEntryByName("keep")), Text("kept bytes"));
  EXPECT_EQ(ReadEntry(c, *c.FindEntryById(9)), Text("id9"));
  EXPECT_LT(fs::file_size(Path("b.vol")), fs::file_size(Path("a.vol")));
}

// A fixed seed makes a failure repeatable, since the standard lays down this generator's sequence.
Bytes RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 g(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(g());
  return b;
}

// Mixes repeated words with runs of up to 299 equal bytes, so the coders meet both kinds of
// repetition. The last piece may go past n and is cut off.
Bytes Structured(size_t n) {
  Bytes b;
  std::mt19937 g(7);
  const char* words[] = {"Camel ", "Fokker ", "Albatros ", "SPAD ", "Nieuport ", "\r\n"};
  while (b.size() < n) {
    if (g() % 9 == 0) b.insert(b.end(), g() % 300, static_cast<uint8_t>(g()));
    const char* w = words[g() % 6];
    b.insert(b.end(), w, w + std::strlen(w));
  }
  b.resize(n);
  return b;
}

TEST_F(VolumeTest, EveryStorageCodeRoundTripsThroughTheReader) {
  // Chosen for the edges: no bytes, a single byte, runs broken at intervals of 200, noise that
  // does not compress, long text and an odd length of 513. The empty name makes the last item a
  // numbered entry.
  std::vector<VolumeItem> items = {
      {"empty.bin", 0, {}},
      {"one.bin", 0, {0x42}},
      {"runs.bin", 0, [] {
         Bytes b(20000, 'A');
         for (size_t i = 0; i < b.size(); i += 200) b[i] = 'B';
         return b;
       }()},
      {"spaces.txt", 0, Bytes(1000, ' ')},
      {"noise.bin", 0, RandomBytes(100000, 1)},
      {"text.txt", 0, Structured(640 * 1024)},  // past the 374,576 bytes where a wrong tree rebuild first shows
      {"", 77, RandomBytes(513, 2)},
  };
  for (VolumeStorage storage : {VolumeStorage::Stored, VolumeStorage::RunLength, VolumeStorage::Lzh}) {
    SCOPED_TRACE(int(storage));
    std::string path = Path("rt" + std::to_string(static_cast<unsigned>(storage)) + ".vol");
    std::string error;
    // Capacities of 0 let PackVolume fit the directory and the name area to the items.
    ASSERT_TRUE(PackVolume(path, items, storage, 0, 0, &error)) << error;
    VolumeRStream r;
    ASSERT_EQ(r.OpenVolume(path), 1);
    for (const auto& it : items) {
      const VolumeEntry* e = it.name.empty() ? r.FindEntryById(it.id) : r.FindEntryByName(it.name);
      ASSERT_NE(e, nullptr) << it.name;
      EXPECT_EQ(e->storage, storage);
      EXPECT_EQ(ReadEntry(r, *e), it.bytes) << it.name;
      EXPECT_EQ(r.GetStatus(), StreamStatus::Ok);
      if (storage == VolumeStorage::Stored && !it.name.empty() && !it.bytes.empty()) {
        // In place through the mapping without opening.
        ASSERT_EQ(r.OpenEntryByName(it.name), 1);
      }
    }
    // The pointer leads straight to the chunk's bytes, so comparing them with the item makes sense
    // for Stored alone.
    const uint8_t* inPlace = r.GetEntryDataById(77);
    if (storage == VolumeStorage::Stored) {
      ASSERT_NE(inPlace, nullptr);
      EXPECT_EQ(std::memcmp(inPlace, items.back().bytes.data(), 513), 0);
    }
    if (storage == VolumeStorage::Lzh) {
      // The items come to 776,874 bytes, so the volume must stay under 388,437. The 100,000 random
      // bytes hardly shrink, and the text has to make up for them.
      size_t total = 0;
      for (const auto& it : items) total += it.bytes.size();
      EXPECT_LT(fs::file_size(path), total / 2);  // the text codes to a fraction of itself
    }
  }
}

TEST_F(VolumeTest, FailedPackKeepsTheOldVolume) {
  std::string error;
  ASSERT_TRUE(PackVolume(Path("a.vol"), {{"old", 0, Text("1")}}, VolumeStorage::Stored, 0, 0, &error));
  const Bytes before = Load(Path("a.vol"));
  // Four name bytes take a with its NUL but not the 9 bytes of the second name, so packing fails
  // after one entry has already been written.
  EXPECT_FALSE(PackVolume(Path("a.vol"), {{"a", 0, Text("1")}, {"bbbbbbbb", 0, Text("2")}}, VolumeStorage::Lzh, 0, 4,
                                   &error));
  EXPECT_NE(error.find("bbbbbbbb"), std::string::npos);
  EXPECT_EQ(Load(Path("a.vol")), before);
  // Catches names that begin with "a.vol." and go on; the volume itself lacks the second dot.
  for (const auto& e : fs::directory_iterator(fs::path(Path("a.vol")).parent_path()))
    EXPECT_NE(e.path().filename().string().rfind("a.vol.", 0), 0u) << "a new file was left: " << e.path();
}

// Damaged volumes are refused at open or at the entry, never read outside the file.
TEST_F(VolumeTest, DamagedVolumesAreRefused) {
  std::string error;
  ASSERT_TRUE(PackVolume(Path("good.vol"), {{"ab", 0, Text("hello")}, {"", 3, Text("xyz")}}, VolumeStorage::Stored, 3, 8,
                                  &error));
  // The records stand at 44, 58 and 72, the last one free. The chunk of ab lies at 88 and takes 16
  // bytes, that of entry 3 at 104 takes 12, and the file ends at 116.
  const Bytes good = Load(Path("good.vol"));
  // Layout: VOL 0, volh 8, vols 16 (used at 24, names at 28..35), voli 36 (records at 44), VBLK after.
  ASSERT_EQ(Tag(good, 36), "voli");
  auto put32 = [](Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    bool opens;  // the volume opens but the entry must not
  };
  // Cases that must not open break the directory or its bounds. The last four leave both
  // consistent and break only the chunk of ab or the offset to it, which is looked at when the
  // entry is opened. The name uses 3 of 8 bytes, so a used count of 9 is past the area, name
  // offset 6 is past the used part, and byte 30 is the NUL of ab.
  const Case cases[] = {
      {"empty file", [](Bytes& b) { b.clear(); }, false},
      {"header only", [](Bytes& b) { b.resize(8); }, false},
      {"cut in the directory", [](Bytes& b) { b.resize(60); }, false},
      {"wrong tag", [](Bytes& b) { b[0] = 'X'; }, false},
      {"VOL size past the file", [&](Bytes& b) { put32(b, 4, 0x80000000u | 5000); }, false},
      {"volh missing", [](Bytes& b) { b[8] = 'x'; }, false},
      {"voli past VOL", [&](Bytes& b) { put32(b, 40, 0x80000000u | 4000); }, false},
      {"voli past VOL but inside the file", [&](Bytes& b) {
         // VOL made to end two bytes before its directory does; the file goes on behind it.
         const uint32_t voliEnd = 44 + (Le32(b, 40) & 0x7FFFFFFFu);
         // voli ends at 44 + 42 = 86, so VOL is given the size 76 and ends at 84, while the file
         // still has 116 bytes.
         put32(b, 4, 0x80000000u | (voliEnd - 8 - 2));
       }, false},
      {"used past the area", [&](Bytes& b) { put32(b, 24, 9); }, false},
      {"name offset past used", [&](Bytes& b) { put32(b, 44, 6); }, false},
      {"name without NUL", [](Bytes& b) { b[30] = 'z'; }, false},
      {"named after free", [](Bytes& b) {
         // Exchanges the first record with the free third one, so the named record comes after a
         // free one.
         std::swap_ranges(b.begin() + 44, b.begin() + 58, b.begin() + 72);
       }, false},
      {"block offset past the file", [&](Bytes& b) { put32(b, 48, 0x7FFFFFF0u); }, true},
      {"block offset inside the header", [&](Bytes& b) { put32(b, 48, 8); }, true},
      {"VBLK size past the file", [&](Bytes& b) { put32(b, Le32(b, 48) + 4, 0x80000000u | 100000); }, true},
      {"VBLK cut", [&](Bytes& b) { b.resize(Le32(b, 48) + 6); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b = good;
    c.damage(b);
    Save(Path("bad.vol"), b);
    VolumeRStream r;
    int opened = r.OpenVolume(Path("bad.vol"));
    EXPECT_EQ(opened, c.opens ? 1 : 0);
    if (!opened) continue;
    EXPECT_EQ(r.OpenEntryByName("ab"), 0);
    // The numbered entry is intact unless the cut took it.
    const uint8_t* d = r.GetEntryDataById(3);
    // In the cut case the file ends at 94, before this entry's chunk at 104, and the pointer is
    // null.
    if (d) { EXPECT_EQ(std::memcmp(d, "xyz", 3), 0); }
    char buf[8];
    EXPECT_EQ(r.Read(5, buf), 0);
  }
}

// A coded entry decodes no more than it stores: a directory that claims more fails at once.
TEST_F(VolumeTest, CodedEntriesNeverDecodePastTheirSizeOrTheirBytes) {
  const Bytes text = Structured(5000);
  for (VolumeStorage storage : {VolumeStorage::RunLength, VolumeStorage::Lzh}) {
    SCOPED_TRACE(int(storage));
    std::string error;
    ASSERT_TRUE(PackVolume(Path("c.vol"), {{"ab", 0, text}}, storage, 3, 8, &error)) << error;
    {
      VolumeRStream r;
      ASSERT_EQ(r.OpenVolume(Path("c.vol")), 1);
      ASSERT_EQ(r.OpenEntryByName("ab"), 1);
      // Asks for one byte more than the entry has: the 5,000 real bytes must arrive although the
      // call fails, and the extra byte is left out of the comparison.
      Bytes out(text.size() + 1, 0);
      EXPECT_EQ(r.Read(static_cast<int32_t>(out.size()), out.data()), 0);
      EXPECT_EQ(r.GetStatus(), StreamStatus::EndOfData);
      EXPECT_EQ(Bytes(out.begin(), out.end() - 1), text);
    }
    Bytes b = Load(Path("c.vol"));
    ASSERT_EQ(Le32(b, 52), text.size());  // the first record's size field
    // The directory now claims 2,147,483,647 bytes, while the chunk still codes 5,000.
    for (int i = 0; i < 4; ++i) b[52 + i] = static_cast<uint8_t>(0x7FFFFFFFu >> (8 * i));
    Save(Path("claims.vol"), b);
    VolumeRStream r;
    ASSERT_EQ(r.OpenVolume(Path("claims.vol")), 1);
    ASSERT_EQ(r.OpenEntryByName("ab"), 1);
    Bytes piece(1 << 16);
    // The limit of 100 passes ends the loop even if Read were to go on succeeding.
    int pieces = 0;
    while (pieces < 100 && r.Read(static_cast<int32_t>(piece.size()), piece.data())) ++pieces;
    EXPECT_EQ(pieces, 0);  // the first 64 KB already run out of coded bytes
    EXPECT_NE(r.GetStatus(), StreamStatus::Ok);
    // The readers that take an entry whole (animations, sounds) grow their buffer with what is
    // decoded, never to the size the directory claims.
    VolumeRStream whole;
    ASSERT_EQ(whole.OpenVolume(Path("claims.vol")), 1);
    ASSERT_EQ(whole.OpenEntryByName("ab"), 1);
    std::vector<uint8_t> got;
    EXPECT_FALSE(ReadClaimedBytes(whole, whole.GetEntrySizeByName("ab"), &got));
    EXPECT_TRUE(got.empty());
    EXPECT_LE(got.capacity(), size_t{1} << 17);
  }
  // A claim the stream holds is read whole.
  VolumeRStream r;
  // c.vol was last written in the Lzh pass of the loop, so this reads the Lzh form.
  ASSERT_EQ(r.OpenVolume(Path("c.vol")), 1);
  ASSERT_EQ(r.OpenEntryByName("ab"), 1);
  std::vector<uint8_t> got;
  EXPECT_TRUE(ReadClaimedBytes(r, static_cast<int32_t>(text.size()), &got));
  EXPECT_EQ(Bytes(got.begin(), got.end()), text);
}

}  // namespace
