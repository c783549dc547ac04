/*
 * Builds palettes in memory, saves them through Write and reads them back to check stored sizes,
 * byte layout, table contents and refusal messages. Two stored forms are covered: a "PPAL" chunk
 * file, whose head counts the chunks after it, and a RIFF palette that carries entries but no
 * tables. Save and LoadBytes form the round trip, and FullPalette supplies the shade, translucency
 * and mask data that must survive it. Later tests work directly on a palette: colour searches,
 * translucency levels, and the 16-bit, light and blend tables derived from its entries. Expected
 * values are mostly worked out from the index and packing formulas, so a change of table layout
 * shows up here.
 */
#include "gfx/gfx_palette.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gfx/chunk_file.h"

namespace {

// Uses EXPECT rather than ASSERT because googletest's fatal assertions need a void function. A
// failed write is therefore recorded, and whatever bytes were produced are still returned.
std::vector<uint8_t> Save(const GFXPalette& p, int32_t options) {
  BufferWStream s;
  EXPECT_TRUE(GFXPalette::Write(&p, s, options));
  return s.bytes;
}

// Takes the bytes by value because the stream needs writable memory, so the caller's copy stays
// intact. The buffer dies on return, yet tests read the tables afterwards, so a loaded palette
// must hold its own data. A null result means the load was refused.
std::unique_ptr<GFXPalette> LoadBytes(std::vector<uint8_t> bytes) {
  const int32_t size = static_cast<int32_t>(bytes.size());
  bytes.reserve(1);  // a non-null block even when empty
  MemRWStream s(size, bytes.data());
  return std::unique_ptr<GFXPalette>(GFXPalette::Load(s, 0));
}

// Packs red into the low byte, the order the colour searches take: Rgb(255, 0, 0) is 0x0000FF.
// CreateFromRGB, tested below, expects red in bits 16 to 23 instead.
uint32_t Rgb(int r, int g, int b) { return static_cast<uint32_t>(r | g << 8 | b << 16); }

// A palette with every optional table, filled with recognisable bytes.
std::unique_ptr<GFXPalette> FullPalette() {
  auto p = std::make_unique<GFXPalette>();
  for (int i = 0; i < 256; ++i)
    p->entries[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7), 4};
  // Four shade bits and two haze bits give 64 rows of 256 bytes, 16384 in total, which is the
  // bound of the fill loop below.
  EXPECT_TRUE(p->AllocShadeTable(4, 2));
  for (int i = 0; i < (1 << (4 + 2 + 8)); ++i) p->shadeTable[i] = static_cast<uint8_t>(i * 13 + 1);
  // First colour 10, 85 rows per level, 5 levels. The first and last levels store no rows, so the
  // block holds 3 * 85 * 256 = 65280 bytes, just under the 65536 limit tested further down.
  EXPECT_TRUE(p->AllocTranslucencyTables(10, 85, 5));
  for (int i = 0; i < 3 * 85 * 256; ++i) p->translucencyTables[i] = static_cast<uint8_t>(i * 31 + 7);
  p->colorMask = new uint8_t[32];
  for (int i = 0; i < 32; ++i) p->colorMask[i] = static_cast<uint8_t>(0xA5 ^ i);
  return p;
}

// Compares field by field and prints the entry index on a mismatch. The flags byte counts too, so
// a format that dropped it would fail.
void ExpectSameEntries(const GFXPalette& a, const GFXPalette& b) {
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(a.entries[i].red, b.entries[i].red) << i;
    EXPECT_EQ(a.entries[i].green, b.entries[i].green) << i;
    EXPECT_EQ(a.entries[i].blue, b.entries[i].blue) << i;
    EXPECT_EQ(a.entries[i].flags, b.entries[i].flags) << i;
  }
}

TEST(GFXPalette, ConstructedEmpty) {
  GFXPalette p;
  EXPECT_EQ(p.version, 0x300);
  EXPECT_EQ(p.entryCount, 256);
  // The four bytes are unsigned and summed as int, so a zero sum means each of them is zero.
  EXPECT_EQ(p.entries[255].red + p.entries[255].green + p.entries[255].blue + p.entries[255].flags, 0);
  EXPECT_EQ(p.shadeTable, nullptr);
  EXPECT_EQ(p.translucencyTables, nullptr);
  EXPECT_EQ(p.colorMask, nullptr);
  // A 12-byte "head" chunk (8 of header, 4 of count) plus a "data" chunk of 8 + 1024 bytes. The
  // 8-byte "PPAL" header is not part of the stored size.
  EXPECT_EQ(p.GetStoredSize(), 1044);
}

TEST(GFXPalette, ChunkRoundTripKeepsEveryTable) {
  auto p = FullPalette();
  const auto bytes = Save(*p, 0);
  // "PPAL" header plus the stored size the palette reports.
  ASSERT_EQ(bytes.size(), 8u + static_cast<size_t>(p->GetStoredSize()));
  // After the 1044 bytes of head and data come three optional chunks, each with an 8-byte header.
  // Shade adds 2 parameter bytes, translucency adds 3, and the mask is 32 bytes with none. The sum
  // is 82769, the size quoted in the truncation messages below.
  EXPECT_EQ(p->GetStoredSize(), 1044 + (1 << 14) + 10 + 3 * 85 * 256 + 11 + 40);
  EXPECT_EQ(std::memcmp(bytes.data(), "PPAL", 4), 0);
  auto q = LoadBytes(bytes);
  ASSERT_TRUE(q);
  ExpectSameEntries(*p, *q);
  EXPECT_EQ(q->shadeBits, 4);
  EXPECT_EQ(q->hazeBits, 2);
  ASSERT_TRUE(q->shadeTable);
  EXPECT_EQ(std::memcmp(p->shadeTable, q->shadeTable, 1 << 14), 0);
  // The shade table must start on a 4096-byte boundary, which is 2^(4 + 8): sixteen shade rows of
  // 256 bytes. Loading has to keep this alignment, not just the contents.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(q->shadeTable) % (1 << 12), 0u);
  EXPECT_EQ(q->firstColor, 10);
  EXPECT_EQ(q->rowsPerLevel, 85);
  EXPECT_EQ(q->levelCount, 5);
  // The selected level is not restored from the file: a loaded palette starts at level 0 with its
  // remap pointer at the start of the block.
  EXPECT_EQ(q->currentLevel, 0);
  EXPECT_EQ(q->currentRemapTable, q->translucencyTables);
  EXPECT_EQ(std::memcmp(p->translucencyTables, q->translucencyTables, 3 * 85 * 256), 0);
  ASSERT_TRUE(q->colorMask);
  EXPECT_EQ(std::memcmp(p->colorMask, q->colorMask, 32), 0);
  // Saving the loaded palette gives the same bytes.
  EXPECT_EQ(Save(*q, 0), bytes);
}

TEST(GFXPalette, RiffRoundTripAndLayout) {
  auto p = FullPalette();
  const auto bytes = Save(*p, GFXPalette::kWriteRiff);
  // 12 bytes of RIFF header and form, 8 of "data" header, 4 of version and count, then 256 entries
  // of 4 bytes make 1048. The two sizes checked below follow from it: 1048 - 8 = 1040 and 4 + 1024
  // = 1028, both little-endian.
  ASSERT_EQ(bytes.size(), 1048u);
  EXPECT_EQ(std::memcmp(bytes.data(), "RIFF", 4), 0);
  EXPECT_EQ(bytes[4] | bytes[5] << 8, 1040);
  EXPECT_EQ(std::memcmp(bytes.data() + 8, "PAL data", 8), 0);
  EXPECT_EQ(bytes[16] | bytes[17] << 8, 1028);
  EXPECT_EQ(bytes[20] | bytes[21] << 8, 0x300);
  EXPECT_EQ(bytes[22] | bytes[23] << 8, 256);
  auto q = LoadBytes(bytes);
  ASSERT_TRUE(q);
  ExpectSameEntries(*p, *q);
  EXPECT_EQ(q->shadeTable, nullptr);
  EXPECT_EQ(q->translucencyTables, nullptr);
}

// Starts from a full palette so that stale tables would be noticed. Read replaces the whole state
// of an existing object, including the level count, and does not merely overwrite the entries.
TEST(GFXPalette, ReadingRiffIntoAPaletteClearsItsTables) {
  auto p = FullPalette();
  auto bytes = Save(*p, GFXPalette::kWriteRiff);
  const int32_t size = static_cast<int32_t>(bytes.size());
  bytes.reserve(1);  // a non-null block even when empty
  MemRWStream s(size, bytes.data());
  ASSERT_TRUE(GFXPalette::Read(p.get(), s, 0));
  EXPECT_EQ(p->shadeTable, nullptr);
  EXPECT_EQ(p->translucencyTables, nullptr);
  EXPECT_EQ(p->colorMask, nullptr);
  EXPECT_EQ(p->levelCount, 0);
}

TEST(GFXPalette, HeadAndDataOnlyHasNoTables) {
  GFXPalette p;
  p.entries[17] = {1, 2, 3, 4};
  auto q = LoadBytes(Save(p, 0));
  ASSERT_TRUE(q);
  EXPECT_EQ(q->entries[17].blue, 3);
  EXPECT_EQ(q->shadeTable, nullptr);
  EXPECT_EQ(q->translucencyTables, nullptr);
  EXPECT_EQ(q->colorMask, nullptr);
}

TEST(GFXPalette, ShadeChunkWithBits4And2Holds64Rows) {
  GFXPalette p;
  ASSERT_TRUE(p.AllocShadeTable(4, 2));
  // Marks offset 16383, the last byte of row 63, so a table cut short or sized without the haze
  // bits would lose it.
  p.shadeTable[63 * 256 + 255] = 99;
  auto bytes = Save(p, 0);
  // Find "pspl" and check its two parameter bytes.
  size_t at = 0;
  // The scan keeps the last match. Offset 0 always holds "PPAL", so an `at` still at 0 means the
  // tag was not found.
  for (size_t i = 0; i + 4 <= bytes.size(); ++i)
    if (std::memcmp(bytes.data() + i, "pspl", 4) == 0) at = i;
  ASSERT_NE(at, 0u);
  // Skips the 4-byte tag and 4-byte size to reach the shade bits, then the haze bits. The rows
  // start at `at + 10` and run to the end of the file, since no other table follows here.
  EXPECT_EQ(bytes[at + 8], 4);
  EXPECT_EQ(bytes[at + 9], 2);
  EXPECT_EQ(bytes.size() - (at + 10), 64u * 256u);
  auto q = LoadBytes(bytes);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->shadeTable[63 * 256 + 255], 99);
}

TEST(GFXPalette, RiffWith1028BytesLoads256Entries) {
  std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 0x10, 4, 0, 0, 'P', 'A', 'L', ' ', 'd', 'a', 't', 'a', 4, 4, 0, 0,
                            0, 3, 0, 1};
  // The header above spells out 1040, 1028, version 0x300 and count 256 in little-endian bytes.
  // Each entry is then stored as red, green, blue, flags.
  for (int i = 0; i < 256; ++i) {
    b.push_back(static_cast<uint8_t>(i));
    b.push_back(1);
    b.push_back(2);
    b.push_back(0);
  }
  auto q = LoadBytes(b);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->entries[255].red, 255);
  EXPECT_EQ(q->entries[255].blue, 2);
  EXPECT_EQ(q->version, 0x300);
}

// Each case damages one thing in an otherwise good file and gives the exact message expected. The
// order of the reader's checks matters as well, because a case that also breaks a later rule must
// still report the earlier one.
TEST(GFXPalette, BadFilesAreRefusedNamingTheChunkOrField) {
  const auto good = Save(*FullPalette(), 0);
  auto riff = Save(*FullPalette(), GFXPalette::kWriteRiff);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string why;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, "chunk header: runs past the end"});
  cases.push_back({"unknown first chunk", {'X', 'Y', 'Z', 'W', 0, 0, 0, 0}, "chunk \"XYZW\": is not a palette's"});
  // A cut at 4 leaves half a chunk header, so the header itself fails. From 12 bytes on, the
  // header is readable and its declared 82769 bytes are compared with what is left, so the other
  // cuts share one message, even when a single byte is missing.
  for (size_t cut : {4ul, 12ul, 20ul, 500ul, 1100ul, good.size() - 1})
    cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut)),
                     cut == 4 ? "chunk header: runs past the end" : "chunk \"PPAL\": size 82769 runs past the end"});
  {
    auto b = riff;
    std::memcpy(b.data() + 8, "WAVE", 4);
    cases.push_back({"RIFF without PAL", b, "RIFF form: is not \"PAL \""});
  }
  {
    auto b = riff;
    b[16] = 0x08;  // data size 1288: 321 entries
    b[17] = 0x05;
    cases.push_back({"RIFF over 256 entries", b, "chunk \"data\": size 1288 runs past its parent"});
  }
  {
    auto b = riff;
    b[16] = 2;
    b[17] = 0;
    cases.push_back({"RIFF data too small", b, "data: size 2 is not 4 to 1028 bytes"});
  }
  {
    auto b = riff;
    std::memcpy(b.data() + 12, "fmt ", 4);
    cases.push_back({"RIFF without data", b, "chunk \"fmt \": where the RIFF palette's \"data\" belongs"});
  }
  // A minimal chunk palette; chunks added to it are counted in its head and its size.
  auto minimal = Save(GFXPalette(), 0);
  // Rewrites the outer "PPAL" size, little-endian, as the total less its 8-byte header. Call it
  // after the last byte is added; otherwise the outer size would not cover the new content and a
  // different check could fail first.
  auto resize = [](std::vector<uint8_t>& b) {
    const uint32_t n = static_cast<uint32_t>(b.size() - 8);
    for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<uint8_t>(n >> (8 * i));
  };
  {
    auto b = minimal;
    // Offsets in the minimal file: "head" at 8, its size at 12, its count at 16, "data" at 20, its
    // size at 24. Setting the low size byte turns 0x400 into 0x401. The extra byte pushed below
    // lets 1025 bytes fit the parent, so the 1024 limit is what refuses it.
    b[24] = 0x01;  // "data" size 1025
    b.push_back(0);
    resize(b);
    cases.push_back({"data over 1024", b, "data: size 1025 is over 1024"});
  }
  {
    auto b = minimal;
    b[24] = 0xFF;
    b[25] = 0xFF;
    b[26] = 0xFF;
    cases.push_back({"data past end", b, "chunk \"data\": size 16777215 runs past its parent"});
  }
  {
    auto b = minimal;
    // The head counts the chunks after itself, so "data" alone is 1. With 2, the reader looks for
    // another chunk where the content has ended.
    b[16] = 2;  // one more chunk than present
    cases.push_back({"head count past end", b, "palette: ends before the chunks its head counts"});
  }
  {
    auto b = minimal;
    b[12] = 5;  // "head" of 5 bytes
    cases.push_back({"head not 4", b, "head: size 5 is not 4"});
  }
  // Appends a well-formed chunk after "data" and corrects both the count and the outer size, so
  // what remains to be refused is the chunk's own content.
  auto withChunk = [&](const char* tag, std::vector<uint8_t> content) {
    auto b = minimal;
    b[16] = 2;
    const uint32_t n = static_cast<uint32_t>(content.size());
    b.insert(b.end(), tag, tag + 4);
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(n >> (8 * i)));
    b.insert(b.end(), content.begin(), content.end());
    resize(b);
    return b;
  };
  cases.push_back({"pcmt not 32", withChunk("pcmt", std::vector<uint8_t>(31)), "pcmt: size 31 is not 32"});
  // 4 + 2 + 8 = 14 bits call for 16384 bytes, and only 2 follow the parameters. The reported size
  // of 4 includes the parameter bytes.
  cases.push_back({"pspl size mismatch", withChunk("pspl", {4, 2, 0, 0}), "pspl: size 4 does not hold 2^14 entries"});
  // The sum of the bits, 400, must be refused before it is used as a shift to work out a table
  // size.
  cases.push_back({"pspl huge bits", withChunk("pspl", {200, 200}), "pspl: shade and haze bits 400 are over 10"});
  cases.push_back({"pspl cut", withChunk("pspl", {4}), "pspl: haze bits: runs past the end"});
  cases.push_back({"ptpl over 65536", withChunk("ptpl", [] {
                     // The row byte holds the count less one, so 255 means 256 rows and 0 means
                     // one. Four levels store two, giving 2 * 256 * 256 = 131072 bytes. The
                     // content really has that length, so the limit is what fails, not the size
                     // match.
                     std::vector<uint8_t> c = {0, 255, 4};  // 2 levels x 256 rows
                     c.resize(3 + 2 * 256 * 256);
                     return c;
                   }()),
                   "ptpl: 2 levels of 256 rows are over 65536 bytes"});
  // Three levels of one row need 256 bytes, but 2 follow the three parameter bytes.
  cases.push_back({"ptpl size mismatch", withChunk("ptpl", {0, 0, 3, 1, 2}), "ptpl: size 5 does not hold its levels' rows"});
  cases.push_back({"ptpl one level", withChunk("ptpl", {0, 0, 1}), "ptpl: level count 1 is under 2"});
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case goes through both Load, which must return null, and Read, which must return false
    // and set the message. LoadBytes works on a copy, so the second pass sees the same bytes.
    EXPECT_FALSE(LoadBytes(c.bytes));
    const int32_t size = static_cast<int32_t>(c.bytes.size());
    c.bytes.reserve(1);
    MemRWStream s(size, c.bytes.data());
    GFXPalette p;
    std::string why;
    EXPECT_FALSE(GFXPalette::Read(&p, s, 0, &why));
    EXPECT_EQ(why, c.why);
  }
}

// Read in line, as a bitmap reader does once it has taken the "PPAL" header: the head's count
// says how many chunks follow, and the stream is left just past them.
TEST(GFXPalette, APaletteReadInLineStopsAfterTheChunksItsHeadCounts) {
  auto full = FullPalette();
  std::vector<uint8_t> bytes = Save(*full, 0);
  // Drops the 8-byte outer header, so the stream starts at "head" and no size says where the
  // palette ends. The head's count is all that can stop the reader before the extra byte.
  bytes.erase(bytes.begin(), bytes.begin() + 8);
  const size_t content = bytes.size();
  bytes.push_back(0x5A);  // what follows the palette in its file
  MemRWStream s(static_cast<int32_t>(bytes.size()), bytes.data());
  std::unique_ptr<GFXPalette> p(GFXPalette::Load(s, 0));
  ASSERT_TRUE(p);
  EXPECT_EQ(s.GetPosition(), static_cast<int32_t>(content));
  ExpectSameEntries(*p, *full);
  EXPECT_EQ(p->shadeBits, 4);
  EXPECT_EQ(p->levelCount, 5);
  ASSERT_NE(p->colorMask, nullptr);
  EXPECT_EQ(p->colorMask[31], 0xA5 ^ 31);
  // The same content held whole reads alike.
  GFXPalette q;
  std::string why;
  // Passes the content length without the trailing byte, since here the caller states where the
  // chunks end.
  ASSERT_TRUE(GFXPalette::ReadChunks(&q, bytes.data(), content, &why)) << why;
  ExpectSameEntries(q, *full);
  EXPECT_EQ(std::memcmp(q.shadeTable, full->shadeTable, 1 << 14), 0);
}

// Round trips over the limits of each table: no tables, the smallest and the largest of each.
TEST(GFXPalette, EveryTableRoundTripsAtItsLimits) {
  // One row of the limits table. The translucency block takes (levels - 2) * rows * 256 bytes: two
  // levels need none, 255 levels of one row take 64768, and 4 levels of 128 rows take exactly
  // 65536. Shade and haze bits may add up to 10, which makes 2^18 bytes.
  struct Case {
    const char* what;
    int shade, haze;            // -1: no shade table
    int first, rows, levels;    // levels 0: no translucency tables
    bool mask;
  };
  const Case cases[] = {
      {"no tables", -1, 0, 0, 0, 0, false},
      {"smallest tables", 0, 0, 0, 1, 2, true},
      {"largest shade table", 10, 0, 255, 256, 3, false},
      {"most translucency levels", 4, 6, 0, 1, 255, true},
      {"largest translucency block", 2, 2, 17, 128, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GFXPalette p;
    for (int i = 0; i < 256; ++i) p.entries[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i ^ 0x55), 3, 4};
    if (c.shade >= 0) {
      ASSERT_TRUE(p.AllocShadeTable(c.shade, c.haze));
      for (int i = 0; i < (1 << (c.shade + c.haze + 8)); ++i) p.shadeTable[i] = static_cast<uint8_t>(i * 5);
    }
    if (c.levels > 0) {
      ASSERT_TRUE(p.AllocTranslucencyTables(c.first, c.rows, c.levels));
      for (int i = 0; i < (c.levels - 2) * c.rows * 256; ++i) p.translucencyTables[i] = static_cast<uint8_t>(i * 3 + 1);
    }
    if (c.mask) {
      p.colorMask = new uint8_t[32];
      for (int i = 0; i < 32; ++i) p.colorMask[i] = static_cast<uint8_t>(i * 9);
    }
    const std::vector<uint8_t> bytes = Save(p, 0);
    EXPECT_EQ(bytes.size(), 8u + static_cast<size_t>(p.GetStoredSize()));
    auto q = LoadBytes(bytes);
    ASSERT_TRUE(q);
    ExpectSameEntries(*q, p);
    EXPECT_EQ(q->shadeTable != nullptr, c.shade >= 0);
    if (c.shade >= 0) {
      EXPECT_EQ(q->shadeBits, c.shade);
      EXPECT_EQ(q->hazeBits, c.haze);
      EXPECT_EQ(std::memcmp(q->shadeTable, p.shadeTable, size_t{1} << (c.shade + c.haze + 8)), 0);
    }
    // With two levels the block has no bytes, yet the pointer must still be non-null, because it
    // is what tells a palette with translucency from one without. The comparison below then covers
    // zero bytes.
    EXPECT_EQ(q->translucencyTables != nullptr, c.levels > 0);
    if (c.levels > 0) {
      EXPECT_EQ(q->firstColor, c.first);
      EXPECT_EQ(q->rowsPerLevel, c.rows);
      EXPECT_EQ(q->levelCount, c.levels);
      EXPECT_EQ(std::memcmp(q->translucencyTables, p.translucencyTables,
                            static_cast<size_t>((c.levels - 2) * c.rows * 256)),
                0);
    }
    EXPECT_EQ(q->colorMask != nullptr, c.mask);
    if (c.mask) {
      EXPECT_EQ(std::memcmp(q->colorMask, p.colorMask, 32), 0);
    }
    EXPECT_EQ(Save(*q, 0), bytes);
  }
}

TEST(GFXPalette, NearestColourTiesTakeTheLowestIndex) {
  GFXPalette p;
  for (int i = 0; i < 256; ++i) p.entries[i] = {0, 0, 200, 0};
  p.entries[20] = {255, 0, 0, 0};
  p.entries[30] = {255, 0, 0, 0};
  p.entries[5] = {255, 0, 0, 0};    // static: never chosen by FindNearestColor
  p.entries[250] = {255, 0, 0, 0};  // static
  // Four entries match exactly. 5 and 250 are passed over as static, and of 20 and 30 the lower
  // index wins. The next check shows the same tie rule for a colour that matches nothing exactly.
  EXPECT_EQ(p.FindNearestColor(Rgb(255, 0, 0)), 20);
  EXPECT_EQ(p.FindNearestColor(Rgb(250, 10, 0)), 20);
  // An exact match later on still beats a near one earlier.
  p.entries[40] = {10, 20, 30, 0};
  // Entry 40 differs from the wanted colour by one in blue, so a search that stopped at the first
  // close entry would return it instead of 41.
  p.entries[41] = {10, 20, 31, 0};
  EXPECT_EQ(p.FindNearestColor(Rgb(10, 20, 31)), 41);
}

TEST(GFXPalette, ColourMaskLimitsTheSearch) {
  GFXPalette p;
  for (int i = 0; i < 256; ++i) p.entries[i] = {static_cast<uint8_t>(i), 0, 0, 0};
  // The trailing parentheses zero the array, so no colour is allowed and the search falls back to
  // 0. The mask has one bit per index, lowest bit first: index 200 is bit 0 of byte 25. Once it is
  // set, 200 wins even though entry 100 matches exactly.
  p.colorMask = new uint8_t[32]();
  EXPECT_EQ(p.FindNearestColor(Rgb(100, 0, 0)), 0);
  p.colorMask[200 / 8] |= 1 << (200 % 8);
  EXPECT_EQ(p.FindNearestColor(Rgb(100, 0, 0)), 200);
  EXPECT_TRUE(p.IsColorAllowed(200));
  EXPECT_FALSE(p.IsColorAllowed(100));
}

TEST(GFXPalette, StaticSearchUsesOnlyStaticEntriesAndMayReturn245) {
  GFXPalette p;
  for (int i = 0; i < 256; ++i) p.entries[i] = {0, 0, 0, 0};
  p.entries[245] = {255, 255, 255, 0};
  p.entries[100] = {255, 255, 255, 0};
  EXPECT_EQ(p.FindNearestStaticColor(Rgb(255, 255, 255)), 245);
  EXPECT_EQ(p.FindNearestColor(Rgb(255, 255, 255)), 100);
  // Black everywhere: entry 0 would match exactly but is never the search's answer.
  EXPECT_EQ(p.FindNearestStaticColor(Rgb(0, 0, 0)), 1);
  // Now entry 0 is the single black one and all others are white. The static search must still
  // return some white entry rather than 0.
  for (int i = 0; i < 256; ++i) p.entries[i] = {255, 255, 255, 0};
  p.entries[0] = {0, 0, 0, 0};
  EXPECT_NE(p.FindNearestStaticColor(Rgb(0, 0, 0)), 0);
}

TEST(GFXPalette, CreateFromRgbTakesRedFromTheHighByte) {
  std::vector<uint32_t> v(256, 0);
  v[3] = 255u << 16 | 128u << 8;
  std::unique_ptr<GFXPalette> p(GFXPalette::CreateFromRGB(v.data()));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->entries[3].red, 255);
  EXPECT_EQ(p->entries[3].green, 128);
  EXPECT_EQ(p->entries[3].blue, 0);
  EXPECT_EQ(p->entries[3].flags, 4);
  uint8_t quads[1024];
  GFXPalette::ToRGBQuads(p.get(), quads);
  // Entry 3 starts at byte 12, and the bytes come out as blue, green, red, zero. The last stays 0
  // although the entry's flags are 4.
  EXPECT_EQ(quads[12], 0);
  EXPECT_EQ(quads[13], 128);
  EXPECT_EQ(quads[14], 255);
  EXPECT_EQ(quads[15], 0);
}

TEST(GFXPalette, TranslucencyLevelsAddressTheirRows) {
  auto p = FullPalette();  // first colour 10, 85 rows, 5 levels
  for (int level = 1; level <= 3; ++level) {
    p->SetTranslucencyLevel(level);
    EXPECT_EQ(p->currentLevel, level);
    // The rows cover colours 10 to 94: the first, one inside and the last are tried here, and the
    // neighbours 9 and 95 must give null.
    for (int c : {10, 50, 94}) {
      const uint8_t* row = p->RemapRow(c);
      ASSERT_TRUE(row);
      // Level 1 is the first with rows, hence `level - 1`. At level 2, colour 50 is row 85 + 40 =
      // 125, at byte 32000.
      const uint8_t* expect = p->translucencyTables + (85 * (level - 1) + c - 10) * 256;
      EXPECT_EQ(row, expect);
      // The remap pointer is shifted back by the first colour, so code can index it with the plain
      // colour number times 256 and need not subtract 10.
      EXPECT_EQ(p->currentRemapTable + c * 256 + 77, expect + 77);
    }
    EXPECT_EQ(p->RemapRow(9), nullptr);
    EXPECT_EQ(p->RemapRow(95), nullptr);
  }
  p->SetTranslucencyLevel(0);
  EXPECT_EQ(p->RemapRow(50), nullptr);
  p->SetTranslucencyLevel(4);  // the invisible level has no rows
  EXPECT_EQ(p->RemapRow(50), nullptr);
}

TEST(GFXPalette, Table16BuiltOncePerFormat) {
  GFXPalette p;
  p.entries[1] = {255, 255, 255, 0};
  // Loses nothing but low bits against white, so in 5-6-5 both entries pack to 0xFFFF.
  p.entries[2] = {0xF8, 0xFC, 0xF8, 0};
  p.entries[3] = {0x12, 0x34, 0x56, 0};
  const GFXPixelFormat f565{5, 11, 6, 5, 5, 0};
  p.Build16BitTable(f565);
  ASSERT_TRUE(p.table16);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p.table16) % 1024, 0u);
  EXPECT_EQ(p.table16[0], 0u);
  EXPECT_EQ(p.table16[1], 0xFFFFu);
  EXPECT_EQ(p.table16[2], 0xFFFFu);
  // Each component keeps its top bits: 2 << 11, 13 << 5 and 10 combine to 0x11AA.
  EXPECT_EQ(p.table16[3], (0x12u >> 3) << 11 | (0x34u >> 2) << 5 | 0x56u >> 3);
  // Same format again: the table is not rebuilt, so an entry change does not show.
  p.entries[3] = {0, 0, 0, 0};
  uint32_t* before = p.table16;
  // The pixel format alone decides whether to rebuild. Code that edits entries under an unchanged
  // format keeps seeing the old values, as the nonzero entry 3 shows.
  p.Build16BitTable(f565);
  EXPECT_EQ(p.table16, before);
  EXPECT_NE(p.table16[3], 0u);
  const GFXPixelFormat f555{5, 10, 5, 5, 5, 0};
  // A different format forces a rebuild, which also picks up the earlier change to entry 3. White
  // is now 15 bits, 0x7FFF.
  p.Build16BitTable(f555);
  EXPECT_EQ(p.table16[3], 0u);
  EXPECT_EQ(p.table16[1], 0x7FFFu);
}

}  // namespace

namespace {

// Fields run as bit count then shift for red, green and blue: 5 bits at 11, 6 at 5, 5 at 0.
const GFXPixelFormat k565{5, 11, 6, 5, 5, 0};

// Gives each index its own colour. Green wraps at 256, so index 100 gets 300 - 256 = 44.
std::unique_ptr<GFXPalette> Colourful() {
  auto p = std::make_unique<GFXPalette>();
  for (int i = 0; i < 256; ++i)
    p->entries[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3), static_cast<uint8_t>(255 - i), 0};
  return p;
}

// Rebuilds a pixel from the three light tables. They are indexed by ramp, level and colour, with
// 256 colours to a level. Red is stored as the pixel's high byte and has to be shifted back up by
// 8; green and blue are stored in place.
uint32_t Lit(const GFXPalette& p, int ramp, int level, int index) {
  const size_t at = (static_cast<size_t>((ramp << p.lightLevelBits) + level) << 8) + index;
  return static_cast<uint32_t>(p.redLightTable[at]) << 8 | p.blueLightTable[at] | p.greenLightTable[at];
}

TEST(GFXPalette, LightTablesRunFromBlackToTheEntryAndToTheTarget) {
  auto p = Colourful();
  const int32_t target[3] = {200, 100, 40};
  // Four level bits give levels 0 to 15, no ramp bits give a single ramp, and a null curve selects
  // the default one.
  ASSERT_TRUE(p->BuildLightTables(k565, 4, 0, target, nullptr));
  for (int k = 0; k < 256; ++k) {
    EXPECT_EQ(Lit(*p, 0, 0, k), 0u) << k;
    const GFXPaletteEntry& e = p->entries[k];
    const size_t top = (15u << 8) + k;
    EXPECT_EQ(p->redLightTable[top], e.red & 0xF8) << k;
    EXPECT_EQ(p->blueLightTable[top], e.blue >> 3) << k;
    EXPECT_EQ(p->greenLightTable[top], static_cast<uint32_t>(e.green >> 2) << 5) << k;
  }
  // Level 8 of 16 with the default curve: components times 8/15, truncated.
  const GFXPaletteEntry& e = p->entries[77];
  // For entry 77, red 77 becomes 41 and is stored as 40, while green 231 becomes 123 and is stored
  // as 30 << 5. The cast must truncate as the builder does, since rounding could move a value into
  // the next step.
  const int r = static_cast<int>(e.red * (8.0f / 15.0f)), g = static_cast<int>(e.green * (8.0f / 15.0f));
  EXPECT_EQ(p->redLightTable[(8u << 8) + 77], r & 0xF8);
  EXPECT_EQ(p->greenLightTable[(8u << 8) + 77], static_cast<uint32_t>(g >> 2) << 5);

  // A second ramp holds the target colour at every level and index; the storage is
  // reused for the same total of bits.
  ASSERT_TRUE(p->BuildLightTables(k565, 3, 1, target, nullptr));
  const uint32_t want = (200u & 0xF8) << 8 | (100u >> 2) << 5 | 40u >> 3;
  for (int level = 0; level < 8; ++level)
    for (int k : {0, 9, 128, 255}) EXPECT_EQ(Lit(*p, 1, level, k), want) << level << " " << k;
  EXPECT_EQ(p->lightLevelBits, 3);
  EXPECT_EQ(p->rampBits, 1);
  // A curve of our own: constant half light.
  ASSERT_TRUE(p->BuildLightTables(k565, 2, 0, target, [](float) { return 0.5f; }));
  // The curve returns 0.5 for each level, so even level 0, black under the default curve, is half
  // lit: red 200 becomes 100, stored as 96.
  EXPECT_EQ(p->redLightTable[(0u << 8) + 200], 100 & 0xF8);
  EXPECT_FALSE(p->BuildLightTables(k565, 10, 10, target, nullptr));
  EXPECT_FALSE(p->BuildLightTables(GFXPixelFormat{9, 0, 6, 5, 5, 0}, 2, 0, target, nullptr));
}

TEST(GFXPalette, TranslucencyTables16) {
  auto p = Colourful();
  ASSERT_TRUE(p->BuildTranslucencyTables16(k565));
  // A 16-bit pixel is reduced to an 8-bit class with the top 3 bits of red highest and the top 2
  // of blue lowest. Pure red gives 224 and pure blue gives 3.
  EXPECT_EQ(p->destinationClassTable[0xFFFF], 255);
  EXPECT_EQ(p->destinationClassTable[0], 0);
  EXPECT_EQ(p->destinationClassTable[0xF800], 7 << 5);
  EXPECT_EQ(p->destinationClassTable[0x001F], 3);
  auto to565 = [](int r, int g, int b) { return static_cast<uint32_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)); };
  for (int k = 0; k < 16; ++k) {
    const GFXPaletteEntry& e = p->entries[k];
    // The first 16 rows are weight 0, where the entry's colour appears unchanged whatever the
    // destination class.
    for (int cls : {0, 77, 255}) EXPECT_EQ(p->translucencyResultTable[(k << 8) + cls], to565(e.red, e.green, e.blue));
  }
  // Half weight of entry 0 (black) over a white destination is half-bright grey, not near black.
  const uint32_t half = p->translucencyResultTable[((16 * 8 + 0) << 8) + 255];
  // Rows are numbered weight * 16 + entry, so this is weight 8. Class 255 has red 7: 56 << 5 is
  // 1792, >> 4 gives 112, and >> 3 gives 14 of 31. Entry 0 has no red, so all of it comes from the
  // destination.
  EXPECT_EQ(half >> 11, (((7u * 8) << 5) >> 4) >> 3);
  EXPECT_GE(half >> 11, 12u);
  GFXPixelFormat narrow{2, 0, 6, 2, 5, 8};
  // Red has 2 bits here, too few for the 3 a destination class takes, so the build must be
  // refused.
  EXPECT_FALSE(p->BuildTranslucencyTables16(narrow));
}

}  // namespace
