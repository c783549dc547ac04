/*
 * Runs the terrain, ground and los commands in process on a small volume built from scratch, and
 * compares their exit codes and printed text exactly. The fixture builds the volume in memory,
 * saves it to a file and gives each test only the path, so saving and loading are exercised too.
 * Input reaches a command through a string stream, one query per line. The expected numbers follow
 * from the fixture's slope and flat block, so a change there changes the texts below.
 */
#include "scene3d/terrain_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>

#include "services/state_reset.h"
#include "gfx/gfx_bitmap.h"
#include "render3d/terrain/terrain_edit.h"

namespace {

namespace fs = std::filesystem;

class Scene3dTerrain : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramStateForTest();
    // The test's own name is part of the path, so tests of this suite running side by side don't
    // delete each other's files.
    dir_ = fs::path(VOREL_BINARY_DIR) / "scene3d_terrain_test" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // 8 x 8 cells of 512 units, sample x + y, heights 10 x index; block 5 (flat 400) in the
    // root's level-2 cell (1, 0), with its own list.
    TerrainData t;
    std::unique_ptr<GFXBitmap> bm(GFXBitmap::Create(9, 9, 8));
    for (int32_t y = 0; y < 9; ++y)
      for (int32_t x = 0; x < 9; ++x) bm->Row(8 - y)[x] = static_cast<uint8_t>(x + y);
    ASSERT_TRUE(NewTerrainFromBitmap(t, -1, *bm));
    int32_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = 10 * i;
    SetTerrainHeights(t, table);
    std::unique_ptr<GFXBitmap> flat(GFXBitmap::Create(5, 5, 8));
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 5; ++x) flat->Row(y)[x] = 40;
    auto block = std::make_unique<TerrainBlock>();
    ASSERT_TRUE(BuildBlockLevels(*block, -1, *flat));
    ASSERT_TRUE(AddTerrainBlock(t, 5, std::move(block)));
    ASSERT_TRUE(SetBlockMaterialListName(t, 5, "five.dml"));
    TerrainCell c;
    ASSERT_TRUE(GetLevelCell(*t.root, 2, 1, 0, &c));
    // A level-2 cell spans 4 x 4 ground cells, so this one covers x 2048 to 4096 and y 0 to 2048;
    // queries there land on the flat block instead of the slope.
    c.code = kCellReference | 5;
    ASSERT_TRUE(SetLevelCell(*t.root, 2, 1, 0, c));
    std::string error;
    ASSERT_TRUE(SaveTerrainVolume(t, file(), &error)) << error;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string file() const { return (dir_ / "t.ted").string(); }
  int Run(int (*command)(const std::vector<std::string>&, std::istream&, std::ostream&), const std::vector<std::string>& args,
          const std::string& input, std::string& output) {
    std::istringstream in(input);
    std::ostringstream out;
    const int code = command(args, in, out);
    output = out.str();
    return code;
  }
  fs::path dir_;
};

TEST_F(Scene3dTerrain, TerrainGroundAndLosPrintTheirLines) {
  std::string out;
  ASSERT_EQ(Run(scene3d::TerrainCommand, {file()}, "", out), 0);
  EXPECT_EQ(out,
            "terrain version 100 shift 9 bounds 0 0 4096 4096 heights 0 2540 blocks 2\n"
            "block 300 levels 0-2 list -\n"
            "block 5 levels 0-1 list five.dml\n");
  ASSERT_EQ(Run(scene3d::GroundCommand, {file()}, "1124 1736\n# comment\n3000 1500\n-1 0\n", out), 0);
  // On the slope the height is 10 * (x + y) / 512: 10 * 2860 / 512 = 55.859. The point 3000 1500
  // lies in the block's square, hence 400. The comment line prints nothing.
  EXPECT_EQ(out,
            "ground 1124 1736 height 55.859 normal -10 -10 512 level 0\n"
            "ground 3000 1500 height 400.000 normal 0 0 512 level 0\n"
            "ground -1 0 outside\n");
  ASSERT_EQ(Run(scene3d::LosCommand, {file()}, "1124 1736 1000 1124 1736 -100 -1\n2000 2000 2600 3900 2100 2600 -1\n"
                                                 "100 100 300 4000 100 300 0\n", out), 0);
  // The first ray drops straight onto the slope and meets it at the height found above. The second
  // stays at 2600, over all the ground. The third runs at 300, under the block's 400 once past x
  // 2048; with 0 as its last field the hit prints without point or normal.
  EXPECT_EQ(out,
            "los 1 1124.000 1736.000 55.859 -10 -10 512\n"
            "los 0\n"
            "los 1\n");
}

TEST_F(Scene3dTerrain, BadFilesAndLinesAreRefused) {
  std::string out;
  // Exit code 2 covers a file that isn't there, a missing argument, a wrong number of fields,
  // fractions where whole numbers are wanted, and nan.
  EXPECT_EQ(Run(scene3d::TerrainCommand, {(dir_ / "none.ted").string()}, "", out), 2);
  EXPECT_EQ(Run(scene3d::GroundCommand, {}, "", out), 2);
  EXPECT_EQ(Run(scene3d::GroundCommand, {file()}, "1 2 3\n", out), 2);
  EXPECT_EQ(Run(scene3d::GroundCommand, {file()}, "1.5 2\n", out), 2);
  EXPECT_EQ(Run(scene3d::LosCommand, {file()}, "1 2 3 4 5 6\n", out), 2);
  EXPECT_EQ(Run(scene3d::LosCommand, {file()}, "1 2 3 4 5 6 0.5\n", out), 2);
  EXPECT_EQ(Run(scene3d::LosCommand, {file()}, "1 2 nan 4 5 6 0\n", out), 2);
}

}  // namespace
