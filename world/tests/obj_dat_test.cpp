// The object data table: lookups by class and type with their fallbacks, chains of boxes, the
// detail ranges and damaged files.
#include "world/obj_dat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "services/pref_table.h"
#include "services/state_reset.h"
#include "services/stream_io.h"
#include "datakit/object_data.h"

namespace {

class ObjDatTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProgramStateForTest(); }
  void TearDown() override { ResetProgramStateForTest(); }
  // Loads a record file made of the records, as the game reads it.
  static bool Load(const std::vector<ObjDatRecord>& records) { return LoadBytes(datakit::BuildObjDatFile(records)); }
  static bool LoadBytes(std::vector<uint8_t> bytes) {
    MemRWStream s(static_cast<int32_t>(bytes.size()), bytes.data());
    return LoadObjDat(&s);
  }
  static ObjDatRecord Record(uint32_t c, uint32_t t, uint32_t hp, float size = 10) {
    const float box[6] = {-size, 0, -size, size, size, size};
    ObjDatRecord r = datakit::MakeObjDatRecord(c, t, hp, box);
    r.dotColor = 0x1234 + hp;
    r.shadow = hp;
    return r;
  }
};

TEST_F(ObjDatTest, LookupsFallBackToTheClassThenToTheDefaultRecord) {
  // Out of order in the file: the table sorts by class, type and file position.
  ASSERT_TRUE(Load({Record(kObjDatAny, kObjDatAny, 3), Record(6, kObjDatAny, 2), Record(6, 3, 1)}));
  ASSERT_EQ(ObjDatCount(), 3);
  struct Case {
    uint32_t c, t, hp;
  } cases[] = {{6, 3, 1}, {6, 7, 2}, {9, 1, 3}};
  for (const Case& k : cases) {
    const int32_t i = FindObjDatIndex(k.c, k.t);
    ASSERT_GE(i, 0);
    EXPECT_EQ(GetObjDatRecord(i)->damage, k.hp) << k.c << "," << k.t;
    EXPECT_EQ(FindObjDatRecord(k.c, k.t), GetObjDatRecord(i));
    EXPECT_EQ(GetObjDatHitPoints(k.c, k.t), k.hp);
    EXPECT_EQ(GetObjDatDotColor(k.c, k.t), uint8_t(0x34 + k.hp));
    EXPECT_EQ(GetObjDatShadow(k.c, k.t), k.hp);
    EXPECT_EQ(GetObjDatShadowBox(k.c, k.t), GetObjDatRecord(i)->shadowBox);
    EXPECT_EQ(GetObjDatRangeWorld(k.c, k.t, 1), 8 * GetObjDatRange(k.c, k.t, 1));
  }
  // Only the low byte of a range column counts; a column past the five gives 0.
  EXPECT_EQ(GetObjDatRange(6, 3, 0x102), GetObjDatRange(6, 3, 2));
  EXPECT_EQ(GetObjDatRange(6, 3, 5), 0);
  // Without the default record an unknown class finds nothing.
  ASSERT_TRUE(Load({Record(6, 3, 1)}));
  EXPECT_EQ(FindObjDatIndex(9, 1), -1);
  EXPECT_EQ(FindObjDatRecord(9, 1), nullptr);
  EXPECT_EQ(GetObjDatHitPoints(9, 1), 0u);
  EXPECT_EQ(GetObjDatShadowBox(9, 1), nullptr);
  EXPECT_EQ(GetObjDatRecord(1), nullptr);
  EXPECT_EQ(GetObjDatRecord(-1), nullptr);
}

TEST_F(ObjDatTest, RecordsOfOneObjectFormAChainInFileOrder) {
  ASSERT_TRUE(Load({Record(9, 16, 1), Record(9, 17, 5), Record(9, 16, 2), Record(9, 15, 9)}));
  const int32_t first = FindObjDatIndex(9, 16);
  EXPECT_EQ(GetObjDatRecord(first)->damage, 1u);
  const int32_t second = NextObjDatIndex(first);
  ASSERT_EQ(second, first + 1);
  EXPECT_EQ(GetObjDatRecord(second)->damage, 2u);
  EXPECT_EQ(NextObjDatIndex(second), -1);
  EXPECT_EQ(NextObjDatIndex(ObjDatCount() - 1), -1);
  EXPECT_EQ(NextObjDatIndex(-1), -1);
}

TEST_F(ObjDatTest, RangesGrowOutwardFromTheBaseAndDoubleWithFullDetail) {
  // A 30 x 40 x 0 box: a diagonal of 50 ft and a base range of 16 diagonals.
  const float box[6] = {0, 0, 0, 30, 40, 0};
  ObjDatRecord r = datakit::MakeObjDatRecord(6, 1, 10, box);
  ASSERT_EQ(r.baseRange, 800);
  SetPref(pref::kGroundObjectRange, 0);
  ComputeObjDatRecordRanges(r);
  EXPECT_EQ(r.dist, 50);
  EXPECT_EQ(r.multiplier, 16);
  // The next ranges are 50 x s x 16^(1.178^i): 16^1.178 = 26.209, 16^1.3877 = 46.875,
  // 16^1.6347 = 92.975 and 16^1.9257 = 208.32, so with s = 0.5 655.2, 1171.9, 2324.4 and 5208.0,
  // the last raised to the dot's 15840.
  const int32_t lowDetail[5] = {400, 655, 1171, 2324, 15840};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(r.ranges[i], lowDetail[i]) << i;
  // Full detail (s = 1): 1310.5, 2343.7, 4648.7 and 10416.1, the last raised again.
  SetPref(pref::kGroundObjectRange, 100);
  ComputeObjDatRecordRanges(r);
  const int32_t fullDetail[5] = {800, 1310, 2343, 4648, 15840};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(r.ranges[i], fullDetail[i]) << i;
  // The dot shows to 15840 ft at least.
  const float small[6] = {0, 0, 0, 3, 4, 0};
  ObjDatRecord dot = datakit::MakeObjDatRecord(6, 2, 1, small);
  ComputeObjDatRecordRanges(dot);
  EXPECT_EQ(dot.ranges[4], 15840);
  // Aircraft follow their own detail preference.
  ObjDatRecord plane = datakit::MakeObjDatRecord(3, 1, 10, box);
  SetPref(pref::kAircraftRange, 0);
  ComputeObjDatRecordRanges(plane);
  EXPECT_EQ(plane.ranges[0], 400);
}

TEST_F(ObjDatTest, DamagedFilesLeaveAnEmptyOrShortTableAndBadBoxesStayDefined) {
  std::vector<uint8_t> bytes = datakit::BuildObjDatFile({Record(6, 3, 1), Record(6, 4, 2)});
  // Another record length is not this table.
  std::vector<uint8_t> wrongLength = bytes;
  wrongLength[22] = 96;
  EXPECT_FALSE(LoadBytes(wrongLength));
  EXPECT_EQ(ObjDatCount(), 0);
  EXPECT_EQ(FindObjDatIndex(6, 3), -1);
  // A count past the end keeps the whole records there are; a cut record is dropped.
  std::vector<uint8_t> cut = bytes;
  cut[20] = 50;
  cut.resize(cut.size() - 10);
  EXPECT_TRUE(LoadBytes(cut));
  EXPECT_EQ(ObjDatCount(), 1);
  // A negative count and a short header give nothing.
  std::vector<uint8_t> negative = bytes;
  negative[21] = 0xff;
  EXPECT_FALSE(LoadBytes(negative));
  EXPECT_FALSE(LoadBytes(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 60)));
  // A flat box and a box of NaNs and huge sizes give ranges without undefined conversions.
  ObjDatRecord flat = Record(6, 5, 1, 0);
  ObjDatRecord wild = Record(6, 6, 1);
  wild.box[0] = std::nanf("");
  wild.box[3] = 3e38f;
  wild.baseRange = 2000000000;
  ComputeObjDatRecordRanges(flat);
  ComputeObjDatRecordRanges(wild);
  EXPECT_EQ(flat.dist, 0);
  EXPECT_EQ(flat.ranges[4], 15840);
  EXPECT_EQ(wild.dist, 0);
  // The sample table loads whole and sorted, every record with a box.
  ASSERT_TRUE(Load(datakit::SampleObjDat()));
  ASSERT_EQ(ObjDatCount(), static_cast<int32_t>(datakit::SampleObjDat().size()));
  for (int32_t i = 0; i < ObjDatCount(); ++i) {
    EXPECT_GT(GetObjDatRecord(i)->dist, 0) << i;
    if (i > 0) {
      EXPECT_LE(GetObjDatRecord(i - 1)->entityClass, GetObjDatRecord(i)->entityClass);
    }
  }
  FreeObjDat();
  EXPECT_EQ(ObjDatCount(), 0);
}

TEST(AircraftSize, CategoriesByType) {
  EXPECT_EQ(GetAircraftSizeCategory(3, 0), 1);
  EXPECT_EQ(GetAircraftSizeCategory(3, 19), 1);
  EXPECT_EQ(GetAircraftSizeCategory(3, 10), 3);
  EXPECT_EQ(GetAircraftSizeCategory(3, 34), 3);
  EXPECT_EQ(GetAircraftSizeCategory(3, 5), 2);
  EXPECT_EQ(GetAircraftSizeCategory(6, 0), 0);
}

}  // namespace
