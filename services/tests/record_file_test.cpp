/*
 * Checks opening a record file: a 100-byte header whose count and length sit in bytes 20 to 23,
 * followed by the records. The tests build files in memory, open them through a memory stream,
 * then read records from the stream, which Open leaves at the first one. A header cut short must
 * fail without changing the object.
 */
#include <gtest/gtest.h>

#include <vector>

#include "services/stream_io.h"
#include "services/record_file.h"

namespace {

TEST(RecordFile, ReadsCountAndLengthAndStopsAtTheRecords) {
  // 324 is 3 records of 108 bytes. Record r therefore starts with the byte r * 108, giving 0, 108
  // and 216, so a read from the wrong place shows.
  std::vector<uint8_t> records(324);
  for (size_t i = 0; i < records.size(); ++i) records[i] = static_cast<uint8_t>(i);
  std::vector<uint8_t> file = BuildRecordFile(3, 108, records);
  // Bytes around the fields are not interpreted.
  for (int i = 0; i < 20; ++i) file[i] = 0xEE;
  for (int i = 24; i < 100; ++i) file[i] = 0x77;
  file.push_back(0xAB);  // beyond the records

  MemRWStream s(static_cast<int32_t>(file.size()), file.data());
  RecordFile rf;
  ASSERT_EQ(rf.Open(&s), 1);
  EXPECT_EQ(rf.count, 3);
  EXPECT_EQ(rf.length, 108);
  EXPECT_EQ(s.GetPosition(), 100);
  std::vector<uint8_t> got(108);
  for (int r = 0; r < rf.count; ++r) {
    ASSERT_EQ(rf.Stream()->Read(rf.length, got.data()), 1);
    EXPECT_EQ(got[0], static_cast<uint8_t>(r * 108));
  }
  EXPECT_EQ(s.GetPosition(), 424);
}

TEST(RecordFile, HeaderValuesAreSignedAndShortHeadersFail) {
  std::vector<uint8_t> file = BuildRecordFile(-2, -164, {});
  ASSERT_EQ(file.size(), 100u);
  MemRWStream s(100, file.data());
  RecordFile rf;
  ASSERT_EQ(rf.Open(&s), 1);
  EXPECT_EQ(rf.count, -2);
  EXPECT_EQ(rf.length, -164);

  std::vector<uint8_t> empty = BuildRecordFile(0, 164, {});
  MemRWStream e(100, empty.data());
  RecordFile zero;
  EXPECT_EQ(zero.Open(&e), 1);
  EXPECT_EQ(zero.count, 0);

  MemRWStream shortStream(99, file.data());
  RecordFile bad;
  // Values other than the defaults, so that a failed Open that wrote either field would be
  // noticed.
  bad.count = 7;
  bad.length = 9;
  EXPECT_EQ(bad.Open(&shortStream), 0);
  EXPECT_EQ(bad.count, 7);
  EXPECT_EQ(bad.length, 9);
  EXPECT_EQ(bad.Stream(), nullptr);
}

}  // namespace
