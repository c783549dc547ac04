// Terrain test helpers: a folder per test, height bitmaps from a function, and the bytes of a
// volume's entries for the tests that break them.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "services/state_reset.h"
#include "services/volume_stream.h"
#include "gfx/gfx_bitmap.h"
#include "render3d/terrain/terrain_edit.h"

namespace terrain_test {

using Bytes = std::vector<uint8_t>;

// An 8-bit bitmap whose sample (x, y) counts y from the bottom row, as the terrain reads it.
inline std::unique_ptr<GFXBitmap> Samples(int32_t w, int32_t h, const std::function<uint8_t(int32_t, int32_t)>& f) {
  std::unique_ptr<GFXBitmap> bm(GFXBitmap::Create(w, h, 8));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) bm->Row(h - 1 - y)[x] = f(x, y);
  return bm;
}

inline Bytes Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void Save(const std::string& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// File offset of a numbered entry's data.
inline size_t EntryData(const std::string& path, uint32_t id) {
  VolumeRStream v;
  EXPECT_TRUE(v.OpenVolume(path));
  const VolumeEntry* e = v.FindEntryById(id);
  EXPECT_NE(e, nullptr) << id;
  return e ? e->blockOffset + 8 : 0;
}

inline void Put32(Bytes& b, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

class TerrainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramStateForTest();
    dir_ = std::filesystem::path(VOREL_BINARY_DIR) / "terrain_test" /
           ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // A small terrain: a 9 x 9-sample root (8 x 8 cells, levels 0-2) with heights 10 x index, and
  // block 5 (a 5 x 5-sample block, levels 0-1) referenced from the root's level-2 cell (1, 0).
  // Sample heights: root x + y, block 5 all 40.
  std::string SmallTerrain(const std::function<void(TerrainData&)>& edit = nullptr) {
    TerrainData t;
    auto root = Samples(9, 9, [](int32_t x, int32_t y) { return static_cast<uint8_t>(x + y); });
    EXPECT_TRUE(NewTerrainFromBitmap(t, -1, *root));
    int32_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = 10 * i;
    SetTerrainHeights(t, table);
    auto block = std::make_unique<TerrainBlock>();
    EXPECT_TRUE(BuildBlockLevels(*block, -1, *Samples(5, 5, [](int32_t, int32_t) { return uint8_t{40}; })));
    EXPECT_TRUE(AddTerrainBlock(t, 5, std::move(block)));
    TerrainCell c;
    EXPECT_TRUE(GetLevelCell(*t.root, 2, 1, 0, &c));
    c.code = kCellReference | 5;
    EXPECT_TRUE(SetLevelCell(*t.root, 2, 1, 0, c));
    if (edit) edit(t);
    const std::string path = Path("small.ted");
    std::string error;
    EXPECT_TRUE(SaveTerrainVolume(t, path, &error)) << error;
    return path;
  }

  std::filesystem::path dir_;
};

}  // namespace terrain_test
