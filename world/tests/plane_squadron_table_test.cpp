// The paint-scheme table: sorted pairs, the walk through one plane type's squadrons, and damaged
// files.
#include "world/plane_squadron_table.h"

#include <gtest/gtest.h>

#include <vector>

#include "services/state_reset.h"
#include "services/stream_io.h"
#include "datakit/plane_squadrons.h"

namespace {

class PlaneSquadronTableTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProgramStateForTest(); }
  void TearDown() override { ResetProgramStateForTest(); }
  static bool LoadBytes(std::vector<uint8_t> bytes) {
    MemRWStream s(static_cast<int32_t>(bytes.size()), bytes.data());
    return LoadPlaneSquadronTable(&s);
  }
  static bool Load(const std::vector<PlaneSquadronPair>& pairs) { return LoadBytes(datakit::BuildPlaneSquadronFile(pairs)); }
  // The squadrons FindFirst and FindNext give for a type.
  static std::vector<int32_t> Walk(int32_t type) {
    std::vector<int32_t> out;
    for (const PlaneSquadronPair* p = PlaneSquadronTable::FindFirst(type); p != nullptr; p = PlaneSquadronTable::FindNext())
      out.push_back(p->squadronId);
    return out;
  }
};

TEST_F(PlaneSquadronTableTest, PairsAreSortedAndWalkedOneTypeAtATime) {
  ASSERT_TRUE(Load({{5, 30}, {3, 7}, {5, 2}, {43, 192}, {5, 11}, {2, 4}}));
  EXPECT_EQ(PlaneSquadronTable::Count(), 6);
  EXPECT_EQ(Walk(5), (std::vector<int32_t>{2, 11, 30}));
  EXPECT_EQ(Walk(3), (std::vector<int32_t>{7}));
  EXPECT_EQ(Walk(43), (std::vector<int32_t>{192}));
  EXPECT_TRUE(Walk(4).empty());
  EXPECT_EQ(PlaneSquadronTable::FindNext(), nullptr);  // after a type with none
  EXPECT_TRUE(PlaneSquadronTable::Contains(5, 11));
  EXPECT_FALSE(PlaneSquadronTable::Contains(5, 12));
  EXPECT_FALSE(PlaneSquadronTable::Contains(11, 5));
  // Type 44 and beyond are no plane types, even when the file names them.
  ASSERT_TRUE(Load({{44, 1}, {45, 2}}));
  EXPECT_EQ(PlaneSquadronTable::FindFirst(44), nullptr);
  EXPECT_TRUE(PlaneSquadronTable::Contains(44, 1));
}

TEST_F(PlaneSquadronTableTest, DamagedOrMissingFilesGiveAnEmptyOrShortTable) {
  const std::vector<uint8_t> good = datakit::BuildPlaneSquadronFile({{1, 2}, {1, 3}, {2, 4}});
  std::vector<uint8_t> wrongLength = good;
  wrongLength[22] = 12;
  EXPECT_FALSE(LoadBytes(wrongLength));
  EXPECT_FALSE(PlaneSquadronTable::Contains(1, 2));
  std::vector<uint8_t> cut = good;
  cut[20] = 100;  // more than there are
  cut.resize(cut.size() - 3);
  EXPECT_TRUE(LoadBytes(cut));
  EXPECT_EQ(PlaneSquadronTable::Count(), 2);
  EXPECT_FALSE(LoadBytes(std::vector<uint8_t>(good.begin(), good.begin() + 50)));
  EXPECT_EQ(PlaneSquadronTable::FindFirst(1), nullptr);
  // Through the locator, with no file: empty.
  EXPECT_FALSE(LoadPlaneSquadronTable());
  EXPECT_EQ(PlaneSquadronTable::Count(), 0);
  // The sample loads whole; every plane type has squadrons of its own paint.
  ASSERT_TRUE(Load(datakit::SamplePlaneSquadrons()));
  EXPECT_EQ(PlaneSquadronTable::Count(), static_cast<int32_t>(datakit::SamplePlaneSquadrons().size()));
  for (int32_t t = 0; t < kPlaneTypeCount; ++t) EXPECT_GE(Walk(t).size(), 2u) << t;
  FreePlaneSquadronTable();
  EXPECT_EQ(PlaneSquadronTable::Count(), 0);
}

}  // namespace
