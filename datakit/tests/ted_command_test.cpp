// "datakit ted": a terrain volume from height bitmaps, a height table and placed blocks.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "services/state_reset.h"
#include "datakit/datakit.h"
#include "gfx/gfx_bitmap.h"
#include "render3d/terrain/terrain_data.h"

namespace {

namespace fs = std::filesystem;

// Each test works in a folder named after itself under the build directory. It is removed before
// as well as after, so files left by an aborted run cannot affect the next one.
class TedCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramStateForTest();
    dir_ = fs::path(VOREL_BINARY_DIR) / "ted_command_test" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string P(const std::string& name) const { return (dir_ / name).string(); }
  // A bitmap of w x h samples, each `value(x, y)` with y from the bottom.
  template <typename F>
  std::string Bitmap(const std::string& name, int32_t w, int32_t h, F value) {
    std::unique_ptr<GFXBitmap> bm(GFXBitmap::Create(w, h, 8));
    // Row 0 of the bitmap is the top, so y = 0 goes into the last row: row 16 when h is 17.
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) bm->Row(h - 1 - y)[x] = static_cast<uint8_t>(value(x, y));
    // EXPECT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(GFXBitmap::SaveFile(bm.get(), P(name).c_str(), GFXBitmap::kSaveBmp));
    return P(name);
  }
  fs::path dir_;
};

TEST_F(TedCommandTest, BuildsTheTerrainTheOptionsDescribe) {
  const std::string heights = Bitmap("h.bmp", 17, 17, [](int32_t x, int32_t y) { return x + y; });
  const std::string materials = Bitmap("m.bmp", 16, 16, [](int32_t x, int32_t) { return x % 3; });
  const std::string block = Bitmap("b.bmp", 5, 5, [](int32_t, int32_t) { return 9; });
  {
    // The inner scope closes the table file before the command reads it. Height byte i stands for
    // 5 * i.
    std::ofstream table(P("t.txt"));
    for (int i = 0; i < 256; ++i) table << 5 * i << (i % 16 == 15 ? "\n" : " ");
  }
  // The block is referenced from the root's level-2 cell holding (5000, 1000): cell (2, 0).
  ASSERT_EQ(datakit::RunCommand({"ted", P("out.ted"), heights, "--materials", materials, "--heights", P("t.txt"), "--block",
                                 "12:" + block + ":b.dml:5000:1000", "--block", "13:" + block + ":"}),
            0);
  TerrainData t;
  ASSERT_EQ(OpenTerrainVolume(t, P("out.ted")), 1);
  // 17 samples a side bound 16 cells of 512 units.
  EXPECT_EQ(t.right, 16 * 512);
  // The expected value is that of table entry 254, not of the tallest sample, which is 16 + 16 =
  // 32.
  EXPECT_EQ(t.highest, 5 * 254);
  LocatedCell c;
  // One unit inside cell (3, 5), which no block covers, so the root answers; its material is 3 % 3
  // = 0.
  ASSERT_TRUE(LocateCell(t, 3 * 512 + 1, 5 * 512 + 1, &c));
  EXPECT_EQ(c.block, t.root);
  EXPECT_EQ(c.cell.material, 0);
  int32_t h[4];
  CellCornerHeights(c.heights, c.cell, h);
  EXPECT_EQ(h[0], 5 * 8);   // sample 3 + 5
  EXPECT_EQ(h[2], 5 * 10);  // sample 4 + 6
  // Level 2 splits the 8192 units into four cells of 2048 a side: 5000 falls in cell 2 and 1000 in
  // cell 0, so block 12 answers in place of the root.
  ASSERT_TRUE(LocateCell(t, 5000, 1000, &c));
  EXPECT_EQ(c.block->levelKey, 12);
  CellCornerHeights(c.heights, c.cell, h);
  EXPECT_EQ(h[1], 45);  // the block shares the root's table
  ASSERT_TRUE(t.cache.Find(12)->listName);
  EXPECT_EQ(*t.cache.Find(12)->listName, "b.dml");
  // Nothing follows the last colon of block 13's option, so it has no material list name.
  EXPECT_FALSE(t.cache.Find(13)->listName);
  // Block 13 is stored but no cell leads to it.
  EXPECT_NE(t.GetBlock(13), nullptr);
  EXPECT_EQ(t.GetBlock(13)->inheritMaterials, 1);
}

TEST_F(TedCommandTest, RefusesWhatCannotBeBuilt) {
  const std::string heights = Bitmap("h.bmp", 9, 9, [](int32_t, int32_t) { return 1; });
  {
    std::ofstream(P("short.txt")) << "1 2 3";
  }
  // Refused here are a height bitmap that is not given or not found, level counts below 1, a table
  // of three values, block numbers 300 and 20000, a position beyond the 8 * 512 = 4096 units of
  // this terrain, a block number used twice and an unknown option.
  const std::vector<std::vector<std::string>> bad = {
      {"ted", P("o.ted")},
      {"ted", P("o.ted"), P("missing.bmp")},
      {"ted", P("o.ted"), heights, "--levels", "0"},
      {"ted", P("o.ted"), heights, "--levels", "-2"},
      {"ted", P("o.ted"), heights, "--heights", P("short.txt")},
      {"ted", P("o.ted"), heights, "--block", "300:" + heights + ":x.dml"},
      {"ted", P("o.ted"), heights, "--block", "20000:" + heights + ":x.dml"},
      {"ted", P("o.ted"), heights, "--block", "7:" + heights + ":x.dml:99999:0"},
      {"ted", P("o.ted"), heights, "--block", "7:" + heights + ":", "--block", "7:" + heights + ":"},
      {"ted", P("o.ted"), heights, "--colour"},
  };
  for (const auto& args : bad) {
    EXPECT_NE(datakit::RunCommand(args), 0) << args.back();
    // Checked after every command, so a refusal that leaves a file behind is traced to its own
    // arguments.
    EXPECT_FALSE(fs::exists(P("o.ted"))) << args.back();
  }
}

}  // namespace
