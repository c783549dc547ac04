#include "services/record_layout.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(bytes, (std::vector<uint8_t>{4, 3, 2, 1, 0xD0, 0xC0, 0xB0, 0xA0, 7, 0, 0, 0, 3, 1}));
  EXPECT_EQ(StoredRecordSize<VolumeEntry>(), static_cast<size_t>(kVolumeEntryBytes));
  VolumeEntry back;
  ASSERT_TRUE(ReadRecord(bytes.data(), bytes.size(), back));
  EXPECT_EQ(back.nameOrId, e.nameOrId);
  EXPECT_EQ(back.blockOffset, e.blockOffset);
  EXPECT_EQ(back.storage, VolumeStorage::Lzh);
  EXPECT_EQ(back.named, 1);
}

TEST(RecordLayout, ReadingPastTheBytesFailsAndNeverReadsOutside) {
  // One byte short: the last field is not read, and the reader says so.
  const std::vector<uint8_t> bytes(13, 0xFF);
  VolumeEntry e;
  EXPECT_FALSE(ReadRecord(bytes.data(), bytes.size(), e));
  EXPECT_EQ(static_cast<uint8_t>(e.storage), 0xFF);  // the 13th byte
  EXPECT_EQ(e.named, 0);                             // not taken from past the end
  EXPECT_EQ(StoredRecordSize<StringRecordFields>(), static_cast<size_t>(StringTable::kRecordLength));
  EXPECT_EQ(StoredRecordSize<PrefTable>(), static_cast<size_t>(PrefTable::kFileSize));
}

}  // namespace
