/*
 * Checks that a single field-by-field description of a record serves for sizing, writing and
 * reading it, and that chunked files are built and walked by the same rules. A Layout function is
 * handed a sizer, writer or reader and names the fields in stored order. The Sample record
 * exercises versions, counted arrays, fixed texts and the errors they give. The chunk tests build
 * nested chunks with ChunkBuilder, then follow them with a ChunkWalker for each level.
 */
#include "services/record_layout.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "services/pref_table.h"
#include "services/string_table.h"
#include "services/volume_stream.h"

namespace {

TEST(RecordLayout, OneLayoutWritesAndReadsTheSameLittleEndianBytes) {
  VolumeEntry e;
  e.nameOrId = 0x01020304;
  e.blockOffset = 0xA0B0C0D0;
  e.size = 7;
  e.storage = VolumeStorage::Lzh;
  e.named = 1;
  std::vector<uint8_t> bytes;
  AppendRecord(bytes, e);
  // Three 4-byte fields and two single bytes make 14 bytes with no padding; the 3 near the end is
  // the stored value of Lzh.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{4, 3, 2, 1, 0xD0, 0xC0, 0xB0, 0xA0, 7, 0, 0, 0, 3, 1}));
  EXPECT_EQ(StoredRecordSize<VolumeEntry>(), static_cast<size_t>(kVolumeEntryBytes));
  VolumeEntry back;
  ASSERT_TRUE(ReadRecord(bytes.data(), bytes.size(), back));
  EXPECT_EQ(back.nameOrId, e.nameOrId);
  EXPECT_EQ(back.blockOffset, e.blockOffset);
  EXPECT_EQ(back.storage, VolumeStorage::Lzh);
  EXPECT_EQ(back.named, 1);
}

// A float field is its IEEE bits, little-endian, kept exactly (signed zero and NaN payloads too).
TEST(RecordLayout, FloatFieldsAreTheirFourBitsKeptExactly) {
  // In order: 1.0, negative zero, two NaNs with payloads and the smallest positive subnormal.
  for (uint32_t bits : {0x3F800000u, 0x80000000u, 0x7FC12345u, 0xFF800001u, 0x00000001u}) {
    float value = std::bit_cast<float>(bits);
    std::vector<uint8_t> bytes;
    RecordWriter w(bytes);
    w.Field(value);
    ASSERT_EQ(bytes, (std::vector<uint8_t>{static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                                           static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)}));
    RecordReader r(bytes.data(), bytes.size());
    float back = 0;
    r.Field(back);
    // Compared as bits, because a NaN is unequal even to itself and negative zero equals positive
    // zero.
    EXPECT_EQ(std::bit_cast<uint32_t>(back), bits);
    RecordSizer z;
    z.Field(value);
    EXPECT_EQ(z.size, 4u);
  }
}

TEST(RecordLayout, ReadingPastTheBytesFailsAndNeverReadsOutside) {
  // One byte short: the last field is not read, and the reader says so.
  const std::vector<uint8_t> bytes(13, 0xFF);
  VolumeEntry e;
  EXPECT_FALSE(ReadRecord(bytes.data(), bytes.size(), e));
  EXPECT_EQ(static_cast<uint8_t>(e.storage), 0xFF);  // the 13th byte
  EXPECT_EQ(e.named, 0);                             // not taken from past the end
  // The sizes summed from the layouts must agree with the constants that other code uses for the
  // same records.
  EXPECT_EQ(StoredRecordSize<StringRecordFields>(), static_cast<size_t>(StringTable::kRecordLength));
  EXPECT_EQ(StoredRecordSize<PrefTable>(), static_cast<size_t>(PrefTable::kFileSize));
}


// A small versioned record with a counted array, a fixed text and a fixed tag.
struct Sample {
  // Starting at 2 makes a default Sample store its extra field too.
  uint16_t version = 2;
  uint16_t count = 0;
  std::vector<uint16_t> values;
  std::string name;
  int32_t extra = 0;  // from version 2 on
};

// Order matters here beyond the byte positions: when reading, the version and the count must be
// filled in before the lines that depend on them. Nothing returns early, so the later calls still
// run after a refusal.
template <class Io>
void Layout(Io& io, Sample& s) {
  io.Tag("SMPL", "tag");
  io.Field(s.version, "version");
  io.Check(s.version >= 1 && s.version <= 2, "version", "is not 1 or 2");
  // When writing, the stored count comes from the size of the vector, so callers set values and
  // leave count alone. More than 3 is refused both ways.
  Count(io, s.count, s.values.size(), 3, "value count");
  Elements(io, s.values, s.count, "values");
  // The 6 bytes include the end zero, so a name has at most 5 characters; shorter ones are filled
  // up with zeros.
  io.Text(s.name, 6, "name");
  // For a version 1 record nothing is stored or read here, and extra keeps the value it had.
  FieldSince(io, s.version, 2, s.extra, "extra");
}

// Takes ints so that character literals and numbers can be mixed in one list without narrowing
// errors.
std::vector<uint8_t> Bytes(std::initializer_list<int> b) {
  std::vector<uint8_t> v;
  for (int x : b) v.push_back(static_cast<uint8_t>(x));
  return v;
}

TEST(RecordLayout, VersionedCountedRecordRoundTripsAtItsLimits) {
  struct Case {
    uint16_t version;
    std::vector<uint16_t> values;
    std::string name;
    size_t size;
  };
  // The sizes add up tag, version, count, 2 bytes for each value, the name and, for version 2,
  // extra: 14, 20 and 20 bytes.
  const Case cases[] = {
      {1, {}, "", 4 + 2 + 2 + 6},
      {1, {1, 2, 3}, "abcde", 4 + 2 + 2 + 6 + 6},  // the most values, the longest name
      {2, {0xFFFF}, "x", 4 + 2 + 2 + 2 + 6 + 4},
  };
  for (const Case& c : cases) {
    Sample s;
    s.version = c.version;
    s.values = c.values;
    s.name = c.name;
    // Set for version 1 as well, to show that it is left out there: the record read back has 0,
    // not -5.
    s.extra = -5;
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_TRUE(AppendCheckedRecord(out, s, &error)) << error;
    EXPECT_EQ(out.size(), c.size);
    Sample back;
    RecordReader in(out.data(), out.size());
    Layout(in, back);
    ASSERT_TRUE(in.ok()) << in.error();
    EXPECT_EQ(back.values, c.values);
    EXPECT_EQ(back.name, c.name);
    EXPECT_EQ(back.extra, c.version >= 2 ? -5 : 0);
  }
  // By hand: version 2, one value 0x0102, name "ab", extra 7.
  Sample s;
  s.values = {0x0102};
  s.name = "ab";
  s.extra = 7;
  std::vector<uint8_t> out;
  AppendRecord(out, s);
  EXPECT_EQ(out, Bytes({'S', 'M', 'P', 'L', 2, 0, 1, 0, 2, 1, 'a', 'b', 0, 0, 0, 0, 7, 0, 0, 0}));
}

TEST(RecordLayout, RefusalsNameTheField) {
  // The tag is at byte 0, the version at 4, the count at 6, the values 5 and 6 at 8 and 10, and
  // the name at 12, for 18 bytes in all.
  const auto good = Bytes({'S', 'M', 'P', 'L', 1, 0, 2, 0, 5, 0, 6, 0, 'h', 'i', 0, 0, 0, 0});
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* error;
  };
  // Changes one byte of a copy and keeps the rest valid, so the refusal can be traced to that
  // byte.
  auto with = [&](size_t at, uint8_t v) {
    auto b = good;
    b[at] = v;
    return b;
  };
  const Case cases[] = {
      {"tag", with(0, 'X'), "tag: is not \"SMPL\""},
      {"version", with(4, 3), "version: is not 1 or 2"},
      {"count over the bound", with(6, 4), "value count: 4 is over 3"},
      {"count past the end", std::vector<uint8_t>(good.begin(), good.begin() + 10), "values: 2 entries run past the end"},
      {"text cut", std::vector<uint8_t>(good.begin(), good.end() - 1), "name: runs past the end"},
  };
  for (const Case& c : cases) {
    Sample s;
    RecordReader in(c.bytes.data(), c.bytes.size());
    Layout(in, s);
    EXPECT_FALSE(in.ok()) << c.what;
    // The first refusal is the one kept. With version 3, for example, the layout goes on to ask
    // for extra beyond the 18 bytes, yet the error still names the version.
    EXPECT_EQ(in.error(), c.error) << c.what;
  }
  Sample s;
  ASSERT_TRUE(ReadRecord(good.data(), good.size(), s));
  EXPECT_EQ(s.values, (std::vector<uint16_t>{5, 6}));
  EXPECT_EQ(s.name, "hi");
}

TEST(RecordLayout, WriterRefusesContentTheFormatCannotHold) {
  struct Case {
    std::vector<uint16_t> values;
    std::string name;
    const char* error;
  };
  const Case cases[] = {
      {{1, 2, 3, 4}, "", "value count: 4 is over 3"},
      {{}, "abcdef", "name: \"abcdef\" does not fit 6 bytes"},  // no room for the end zero
  };
  for (const Case& c : cases) {
    Sample s;
    s.values = c.values;
    s.name = c.name;
    // A byte already in the buffer shows that a refused record is taken back out without touching
    // what stood before it.
    std::vector<uint8_t> out = {9};
    std::string error;
    EXPECT_FALSE(AppendCheckedRecord(out, s, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(out, std::vector<uint8_t>{9});  // nothing half-written is left
  }
}

TEST(ChunkWalker, WalksNestedChunksAndRefusesAChildPastItsParent) {
  // "OUTR" holding "AAAA" (3 bytes, padded) and "BBBB" (empty); then "NEXT" (1 byte).
  std::vector<uint8_t> file;
  ChunkBuilder b(file, kPaddedChunk);
  // Begin returns a handle that End needs to fill in the size, so an inner chunk must be ended
  // before the chunk around it.
  const size_t outer = b.Begin(ChunkTag("OUTR"));
  const size_t a = b.Begin(ChunkTag("AAAA"));
  file.insert(file.end(), {1, 2, 3});
  ASSERT_TRUE(b.End(a));
  ASSERT_TRUE(b.End(b.Begin(ChunkTag("BBBB"))));
  ASSERT_TRUE(b.End(outer));
  const size_t next = b.Begin(ChunkTag("NEXT"));
  file.push_back(7);
  ASSERT_TRUE(b.End(next));
  // By hand: the outer size is 8 + 3 + 1 (pad) + 8 = 20.
  ASSERT_EQ(file.size(), 8u + 20u + 8u + 2u);
  EXPECT_EQ(file[4], 20);
  // The header of "AAAA" starts at byte 8 and its size at 12. The size counts the 3 data bytes
  // without the pad, while the parent's size does include the pad.
  EXPECT_EQ(file[12], 3);

  ChunkWalker top(file.data(), file.size(), kPaddedChunk);
  Chunk c;
  ASSERT_TRUE(top.Next(&c));
  EXPECT_EQ(c.tag, ChunkTag("OUTR"));
  // The inner walker is made before c is used again for the children; top keeps its own place and
  // later goes on to "NEXT".
  ChunkWalker inner = top.Children(c);
  ASSERT_TRUE(inner.Next(&c));
  EXPECT_EQ(c.size, 3u);
  EXPECT_EQ(c.data[2], 3);
  ASSERT_TRUE(inner.Next(&c));
  EXPECT_EQ(c.tag, ChunkTag("BBBB"));
  EXPECT_FALSE(inner.Next(&c));
  EXPECT_TRUE(inner.ok());
  ASSERT_TRUE(top.Next(&c));
  EXPECT_EQ(c.data[0], 7);
  EXPECT_FALSE(top.Next(&c));
  EXPECT_TRUE(top.ok()) << top.error();

  // The inner "AAAA" claims 13 bytes: more than the 20 of its parent hold after its header.
  auto bad = file;
  // The parent has 20 - 8 = 12 bytes left for this data. The file itself has 22 after that header,
  // so the parent's end is the limit that refuses 13.
  bad[12] = 13;
  ChunkWalker t2(bad.data(), bad.size(), kPaddedChunk);
  ASSERT_TRUE(t2.Next(&c));
  ChunkWalker i2 = t2.Children(c);
  EXPECT_FALSE(i2.Next(&c));
  EXPECT_EQ(i2.error(), "chunk \"AAAA\": size 13 runs past its parent");
}

TEST(ChunkWalker, SizesCountingTheirHeaderAndTheNestingLimit) {
  // Size first, counting its own 6-byte header: 5 is too small, 7 runs past the 6 bytes there are.
  for (uint8_t size : {5, 7}) {
    const auto bytes = Bytes({size, 0, 0, 0, 0x34, 0x12});
    ChunkWalker w(bytes.data(), bytes.size(), kSizedChunk);
    Chunk c;
    EXPECT_FALSE(w.Next(&c));
    // The type bytes 0x34, 0x12 are little-endian 0x1234, which is 4660 in decimal.
    EXPECT_NE(w.error().find("chunk type 4660: size"), std::string::npos) << w.error();
  }
  const auto fits = Bytes({6, 0, 0, 0, 0x34, 0x12});
  ChunkWalker w(fits.data(), fits.size(), kSizedChunk);
  Chunk c;
  ASSERT_TRUE(w.Next(&c));
  EXPECT_EQ(c.tag, 0x1234u);
  EXPECT_EQ(c.size, 0u);

  // A chain of chunks each holding the next: the walk stops at the limit, whatever the sizes say.
  std::vector<uint8_t> deep;
  ChunkBuilder b(deep);
  std::vector<size_t> open;
  // Opens kMaxDepth + 2 chunks, one more than the walk is expected to reach.
  for (int i = 0; i <= ChunkWalker::kMaxDepth + 1; ++i) open.push_back(b.Begin(ChunkTag("NEST")));
  // Ends the innermost chunk first, so that each size covers the chunks within it.
  while (!open.empty()) {
    ASSERT_TRUE(b.End(open.back()));
    open.pop_back();
  }
  ChunkWalker level(deep.data(), deep.size());
  int reached = 0;
  // Each step replaces the walker with one for the children, so after the loop level is the walker
  // that refused and holds the error.
  while (level.Next(&c)) {
    ++reached;
    level = level.Children(c);
  }
  EXPECT_EQ(reached, ChunkWalker::kMaxDepth + 1);
  EXPECT_EQ(level.error(), "chunk: nested deeper than 64 levels");
}

}  // namespace
