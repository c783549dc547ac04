/*
 * Tests the string table from both sides: the writer that lays out its bytes, and the loader,
 * lookup and text replacement that use them. Bytes pass through a memory stream and a RecordFile
 * into StringTable::Load. A file is a 100-byte header followed by 164-byte records, each a
 * little-endian 32-bit id and 160 bytes of text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "services/little_endian.h"
#include "services/stream_io.h"
#include "services/string_table.h"
#include "services/record_file.h"

namespace {

// The services' writer's table; a refusal fails the test with its reason.
std::vector<uint8_t> Table(const std::vector<StringEntry>& entries) {
  std::vector<uint8_t> out;
  std::string error;
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
  EXPECT_TRUE(BuildStringTable(entries, &out, &error)) << error;
  return out;
}

// Loads a table from bytes in memory, as the locator's stream would deliver them.
int LoadBytes(StringTable& t, std::vector<uint8_t> bytes) {
  // The bytes live only until this function returns, yet callers search the table afterwards, so
  // Load has to keep its own copy of the texts.
  MemRWStream s(static_cast<int32_t>(bytes.size()), bytes.data());
  RecordFile rf;
  if (!rf.Open(&s)) return 0;
  return t.Load(rf);
}

// SetText takes a position in sorted order, not an id. Sorted unsigned, the ids are 5, 10, 20, 30,
// 0x80000000, so position 4 is the high one; a signed sort would put it first. Position 5 is past
// the end and is ignored.
TEST(StringTable, SortsByUnsignedIdAndFindsEveryOne) {
  StringTable t;
  ASSERT_EQ(LoadBytes(t, Table({{30, "thirty"}, {0x80000000u, "high"}, {10, "ten"}, {20, "twenty"}, {5, "five"}})), 1);
  EXPECT_EQ(t.Count(), 5);
  EXPECT_STREQ(t.Find(10), "ten");
  EXPECT_STREQ(t.Find(20), "twenty");
  EXPECT_STREQ(t.Find(30), "thirty");
  EXPECT_STREQ(t.Find(5), "five");
  EXPECT_STREQ(t.Find(0x80000000u), "high");
  EXPECT_EQ(t.Find(15), nullptr);
  EXPECT_EQ(t.Find(0), nullptr);
  EXPECT_EQ(t.Find(0xFFFFFFFFu), nullptr);
  // Sorted order: the last position holds the highest unsigned id.
  t.SetText(4, "top");
  EXPECT_STREQ(t.Find(0x80000000u), "top");
  t.SetText(5, "ignored");
  EXPECT_STREQ(t.Find(30), "thirty");
}

TEST(StringTable, AFullLengthTextStaysTerminated) {
  std::vector<uint8_t> records;
  AppendLe32(records, 7);
  // Four id bytes plus 160 characters fill the record. Loading keeps all 160 and ends them itself,
  // while SetText cuts its text to 159.
  records.resize(164, 'x');  // 160 characters, no NUL
  StringTable t;
  ASSERT_EQ(LoadBytes(t, BuildRecordFile(1, 164, records)), 1);
  ASSERT_NE(t.Find(7), nullptr);
  EXPECT_EQ(std::strlen(t.Find(7)), 160u);

  t.SetText(0, std::string(300, 'y').c_str());
  EXPECT_EQ(std::strlen(t.Find(7)), 159u);
}

TEST(StringTable, UntrustedHeadersLeaveAnEmptyTable) {
  std::vector<uint8_t> two = Table({{1, "one"}, {2, "two"}});
  // count and length are what the header claims; recordBytes is how much data really follows.
  // Three records claim 492 bytes where only 328 exist.
  struct Case {
    const char* what;
    int16_t count, length;
    size_t recordBytes;
  } cases[] = {
      {"count runs past the end", 3, 164, 2 * 164},
      {"last record cut short", 2, 164, 2 * 164 - 1},
      {"record length 108", 2, 108, 2 * 164},
      {"record length 200", 2, 200, 2 * 164},
      {"record length 0", 2, 0, 2 * 164},
      {"negative count", -1, 164, 2 * 164},
      {"count -32768", -32768, 164, 2 * 164},
      {"count 32767", 32767, 164, 2 * 164},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> body(two.begin() + 100, two.begin() + 100 + static_cast<long>(c.recordBytes));
    StringTable t;
    // Loads a good table first, so a refused load must also drop the old entries, not just return
    // 0.
    ASSERT_EQ(LoadBytes(t, Table({{9, "old"}})), 1);
    EXPECT_EQ(LoadBytes(t, BuildRecordFile(c.count, c.length, body)), 0) << c.what;
    EXPECT_EQ(t.Count(), 0) << c.what;
    EXPECT_EQ(t.Find(1), nullptr) << c.what;
    EXPECT_EQ(t.Find(9), nullptr) << c.what;
  }
}

TEST(StringTable, EmptyTableFindsNothing) {
  StringTable t;
  EXPECT_EQ(t.Find(1), nullptr);
  // A table of no records loads successfully and returns 1, unlike a refused one.
  ASSERT_EQ(LoadBytes(t, Table({})), 1);
  EXPECT_EQ(t.Count(), 0);
  EXPECT_EQ(t.Find(0), nullptr);
  t.SetText(0, "nothing to change");
}

TEST(StringTableWriter, TableBytesAreTheRecordLayout) {
  std::vector<uint8_t> b = Table({{0x01020304u, "Hi"}, {5, ""}});
  ASSERT_EQ(b.size(), 100u + 2 * 164);
  EXPECT_EQ(b[20], 2);
  EXPECT_EQ(b[21], 0);
  EXPECT_EQ(b[22], 164);
  EXPECT_EQ(b[23], 0);
  EXPECT_EQ(b[100], 0x04);
  EXPECT_EQ(b[103], 0x01);
  EXPECT_EQ(b[104], 'H');
  EXPECT_EQ(b[105], 'i');
  for (size_t i = 106; i < 264; ++i) ASSERT_EQ(b[i], 0) << i;
  // The second record starts at 100 + 164 = 264. Id 5 stands after the larger id, so the writer
  // keeps the caller's order and sorting is left to loading.
  EXPECT_EQ(b[264], 5);
}

TEST(StringTableWriter, RefusesTextsAndCountsTheFileCannotHold) {
  std::vector<uint8_t> out;
  std::string error;
  // 159 characters is the longest text accepted, leaving one of the 160 bytes for the NUL. The
  // count is limited to 32767, the largest signed 16-bit value.
  EXPECT_TRUE(BuildStringTable({{1, std::string(159, 'a')}}, &out, &error)) << error;
  const std::pair<std::vector<StringEntry>, const char*> refused[] = {
      {{{7, std::string(160, 'a')}}, "text of id 7: longer than 159 characters or holding a NUL"},
      {{{8, std::string("a\0b", 3)}}, "text of id 8: longer than 159 characters or holding a NUL"},
      {std::vector<StringEntry>(32768, StringEntry{1, "x"}), "record count: 32768 is over 32767"},
  };
  for (const auto& [entries, why] : refused) {
    EXPECT_FALSE(BuildStringTable(entries, &out, &error)) << why;
    EXPECT_EQ(error, why);
  }
}

}  // namespace
