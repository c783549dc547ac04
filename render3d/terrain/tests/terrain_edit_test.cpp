/*
 * Checks the building and editing of terrain blocks, from height samples to saved bitmaps and
 * stored volumes. Most tests build a block's levels from generated samples, change a vertex,
 * material or directory entry, and read the cells back to see which levels and neighbours
 * followed. A cell's corners run (x, y), (x, y + 1), (x + 1, y + 1), (x + 1, y), so an inner
 * vertex is held by four cells, and an edit must keep these copies in step. The last test compares
 * editable copies with the mapped levels of an opened volume.
 */
#include <gtest/gtest.h>

#include <climits>

#include "render3d/terrain/tests/terrain_fixture.h"

namespace terrain_test {
namespace {

using TerrainEditTest = TerrainTest;

// Reads a cell and records a failure if it is out of reach. EXPECT is used because gtest's ASSERT
// macros return without a value and so cannot stand in a function returning a cell; after a failed
// read the caller goes on with whatever the cell then holds.
TerrainCell CellOf(const TerrainBlock& b, int32_t level, int32_t x, int32_t y) {
  TerrainCell c;
  EXPECT_TRUE(GetLevelCell(b, level, x, y, &c)) << level << " " << x << " " << y;
  return c;
}

TEST_F(TerrainEditTest, AutomaticLevelCountBuildsDownToOneNode) {
  TerrainBlock b;
  ASSERT_TRUE(BuildBlockLevels(b, -1, *Samples(65, 65, [](int32_t x, int32_t y) { return static_cast<uint8_t>(x); })));
  // 65 samples make 64 cells, and each level halves that: 64, 32, 16, 8, 4, 2. The last is a
  // single node of 2 x 2 cells, where the automatic count stops.
  ASSERT_EQ(b.levelCount, 6);
  EXPECT_EQ(b.firstLevel, 0);
  EXPECT_EQ(b.topLevel, 5);
  EXPECT_EQ(b.levels[0].Width(), 64);
  EXPECT_EQ(b.levels[0].Height(), 64);
  EXPECT_EQ(b.levels[0].nodeCount, 32 * 32);
  EXPECT_EQ(b.levels[5].Width(), 2);
  EXPECT_EQ(b.levels[5].nodeCount, 1);
  EXPECT_EQ(b.sharedHeights, 1);
  EXPECT_EQ(b.inheritMaterials, 1);
  // A coarse cell spans its node: level 1 cell (3, 2) holds level-0 node 2 * 32 + 3 and its
  // outer corners, whose samples are the column numbers 6 and 8.
  const TerrainCell c = CellOf(b, 1, 3, 2);
  // The low bits are the child's node number, counted row by row in a level 32 nodes wide: 2 * 32
  // + 3 = 67.
  EXPECT_EQ(c.code, 0x4000 | (2 * 32 + 3));
  EXPECT_EQ(c.corner[0], 6);
  EXPECT_EQ(c.corner[1], 6);
  EXPECT_EQ(c.corner[2], 8);
  EXPECT_EQ(c.corner[3], 8);
  EXPECT_EQ(c.top, 8);
}

TEST_F(TerrainEditTest, LevelsWhoseChildrenAreOutOfIndexReachAreRefused) {
  // 512 x 512 cells are 65536 nodes; a 14-bit child index reaches 16384.
  auto big = Samples(513, 513, [](int32_t, int32_t) { return uint8_t{1}; });
  TerrainBlock b;
  EXPECT_FALSE(BuildBlockLevels(b, 2, *big));
  EXPECT_TRUE(b.levels.empty());
  // A single level has no parent cells, so no child index has to reach its 65536 nodes.
  EXPECT_TRUE(BuildBlockLevels(b, 1, *big));
  EXPECT_FALSE(BuildBlockLevels(b, 0, *big));
  EXPECT_EQ(b.levelCount, 1);  // the failed builds left the block as it was
  // Two samples a side make one cell, too few for a node of 2 x 2 cells.
  EXPECT_FALSE(BuildBlockLevels(b, 1, *Samples(2, 2, [](int32_t, int32_t) { return uint8_t{1}; })));
}

// Vertices of level n lie 2^n samples apart, so an edit reaches level n only when both coordinates
// divide by 2^n. (4, 4) is a vertex at spacings 1, 2 and 4, giving three levels; (3, 4) only at
// spacing 1; (8, 0) at 1, 2, 4 and 8; and (0, 0) on all six levels.
TEST_F(TerrainEditTest, VertexEditsReachTheLevelsWhereThePointIsAVertex) {
  struct Case {
    int32_t x, y;
    int32_t levelsChanged;
  } cases[] = {{4, 4, 3}, {3, 4, 1}, {8, 0, 4}, {0, 0, 6}};
  for (const Case& k : cases) {
    TerrainBlock b;
    ASSERT_TRUE(BuildBlockLevels(b, -1, *Samples(65, 65, [](int32_t, int32_t) { return uint8_t{7}; })));
    SetVertexHeightIndex(b, k.x, k.y, 99);
    for (int32_t level = 0; level <= b.topLevel; ++level) {
      int32_t changed = 0;
      const TerrainLevel& l = b.levels[static_cast<size_t>(level)];
      for (int32_t y = 0; y < l.Height(); ++y)
        for (int32_t x = 0; x < l.Width(); ++x) {
          const TerrainCell c = CellOf(b, level, x, y);
          for (uint8_t h : c.corner) changed += h == 99;
          // The other corners are 7, so a cell that took the 99 must also have it as its top; a
          // stale top would still read 7.
          if (c.corner[0] == 99 || c.corner[1] == 99 || c.corner[2] == 99 || c.corner[3] == 99) {
            EXPECT_EQ(c.top, 99);
          }
        }
      // Only the low edges are looked at, so a new case must not lie on column or row 64, where
      // fewer cells share the vertex.
      const bool inside = k.x > 0 && k.y > 0;
      // Four cells meet at an inner vertex, two at one on an edge and one at the block's corner.
      const int32_t expected = level < k.levelsChanged ? (inside ? 4 : (k.x == 0 && k.y == 0 ? 1 : 2)) : 0;
      EXPECT_EQ(changed, expected) << k.x << "," << k.y << " level " << level;
    }
  }
}

TEST_F(TerrainEditTest, RightEdgeVertexChangesOnlyTheCellsToItsLeft) {
  TerrainBlock b;
  ASSERT_TRUE(BuildBlockLevels(b, 1, *Samples(9, 9, [](int32_t, int32_t) { return uint8_t{7}; })));
  SetVertexHeightIndex(b, 8, 3, 50);
  EXPECT_EQ(CellOf(b, 0, 7, 3).corner[3], 50);  // +x corner of the cell to its left, above
  EXPECT_EQ(CellOf(b, 0, 7, 2).corner[2], 50);  // +x +y corner of the cell below-left
  EXPECT_EQ(CellOf(b, 0, 7, 3).corner[0], 7);
  // This corner is vertex (8, 4), the next one up the edge, and must keep its height.
  EXPECT_EQ(CellOf(b, 0, 7, 4).corner[3], 7);
  // Past the edge, nothing; an unstored corner stays unstored.
  SetVertexHeightIndex(b, 9, 3, 60);
  SetVertexHeightIndex(b, -1, 3, 60);
  TerrainCell c = CellOf(b, 0, 2, 2);
  c.corner[0] = kNoHeight;
  // Cell (2, 2) is one of the four around vertex (2, 2). With its own corner unstored, the edit
  // below must reach the other three and pass this one by.
  ASSERT_TRUE(SetLevelCell(b, 0, 2, 2, c));
  SetVertexHeightIndex(b, 2, 2, 60);
  EXPECT_EQ(CellOf(b, 0, 2, 2).corner[0], kNoHeight);
  EXPECT_EQ(CellOf(b, 0, 1, 1).corner[2], 60);
  // The cells left out are the three that rightly took the 60. Cell (2, 2) stays in the sweep,
  // which also covers the two edits past the edge, as they used the same value.
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x)
      if (!(x == 1 && y == 1) && !(x == 2 && y == 1) && !(x == 1 && y == 2)) {
        for (uint8_t h : CellOf(b, 0, x, y).corner) EXPECT_NE(h, 60) << x << "," << y;
      }
}

TEST_F(TerrainEditTest, NewTerrainIsRootBlockThreeHundredWithBoundsFromTheOrigin) {
  const std::string bmp = Path("h.bmp");
  // The remainder keeps every sample below 255, the value that would be stored as 254.
  auto samples = Samples(65, 65, [](int32_t x, int32_t y) { return static_cast<uint8_t>((x * y) % 255); });
  ASSERT_TRUE(GFXBitmap::SaveFile(samples.get(), bmp.c_str(), GFXBitmap::kSaveBmp));
  TerrainData t;
  ASSERT_TRUE(NewTerrainFromBitmap(t, -1, bmp.c_str()));
  ASSERT_NE(t.root, nullptr);
  EXPECT_EQ(t.root->levelKey, 300);
  EXPECT_EQ(t.baseShift, 9);
  ASSERT_NE(t.cache.Find(300), nullptr);
  // The directory entry owns the block; the root is a plain pointer to the same object.
  EXPECT_EQ(t.cache.Find(300)->block.get(), t.root);
  // Top level 5, width log2 0, base shift 9: 2 cells of 2^14 units.
  EXPECT_EQ(t.left, 0);
  EXPECT_EQ(t.top, 0);
  EXPECT_EQ(t.right, 1 << 15);
  EXPECT_EQ(t.bottom, 1 << 15);
  EXPECT_EQ(t.levelLimit1, 0);
  EXPECT_EQ(t.levelLimit2, 5);
  // Shared heights: the limits are the empty range until the root has a table.
  EXPECT_EQ(t.lowest, INT32_MAX);
  EXPECT_EQ(t.highest, INT32_MIN);
  int32_t table[256];
  // Heights fall as the index rises, so the lowest is at index 254: 1000 - 762 = 238. Index 255
  // would give 235, but it is left out of the limits and its entry is overwritten with INT32_MAX.
  for (int i = 0; i < 256; ++i) table[i] = 1000 - 3 * i;
  SetTerrainHeights(t, table);
  EXPECT_EQ(t.lowest, 1000 - 3 * 254);
  EXPECT_EQ(t.highest, 1000);
  EXPECT_EQ(t.root->heights[255], INT32_MAX);
  // The origin counts top-level cells of 2^14 units, so 3 gives 49152 and -2 gives -32768.
  ASSERT_TRUE(SetTerrainRootOrigin(t, 3, -2));
  EXPECT_EQ(t.left, 3 << 14);
  EXPECT_EQ(t.top, -2 << 14);
  EXPECT_EQ(t.right, (3 << 14) + (1 << 15));
  // 2^20 cells of 2^14 units would put the edge at 2^34. The refusal must leave the earlier bounds
  // alone.
  EXPECT_FALSE(SetTerrainRootOrigin(t, 1 << 20, 0));  // past the int32 range: refused
  EXPECT_EQ(t.left, 3 << 14);
  // A world-point vertex edit: (x, y) >> 9 is vertex (2, 1).
  SetTerrainVertexHeight(t, *t.root, 2 * 512 + 100, 512, 77);
  EXPECT_EQ(CellOf(*t.root, 0, 2, 1).corner[0], 77);
  EXPECT_FALSE(NewTerrainFromBitmap(t, -1, Path("missing.bmp").c_str()));
}

TEST_F(TerrainEditTest, HeightAndMaterialBitmapsRoundTrip) {
  // a = log2(width - 1) - 1: 17 samples make 16 cells, and the saved heights are 17 again.
  auto samples = Samples(17, 17, [](int32_t x, int32_t y) { return static_cast<uint8_t>(x == 3 && y == 5 ? 255 : x * 13 + y); });
  TerrainBlock b;
  ASSERT_TRUE(BuildBlockLevels(b, -1, *samples));
  EXPECT_EQ(CellOf(b, 0, 3, 5).corner[0], 254);  // 255 is stored as 254
  ASSERT_TRUE(SaveLevelHeights(b, 0, Path("h.bmp").c_str()));
  std::unique_ptr<GFXBitmap> back(GFXBitmap::LoadFile(Path("h.bmp").c_str(), 0));
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->width, 17);
  ASSERT_EQ(back->height, 17);
  for (int32_t y = 0; y < 17; ++y)
    for (int32_t x = 0; x < 17; ++x) {
      const uint8_t want = x == 3 && y == 5 ? 254 : static_cast<uint8_t>(x * 13 + y);
      // Grid row 0 is the bitmap's bottom row, so vertex row y is read from bitmap row 16 - y.
      EXPECT_EQ(back->Row(16 - y)[x], want) << x << "," << y;
    }
  TerrainBlock again;
  ASSERT_TRUE(BuildBlockLevelsFromFile(again, -1, Path("h.bmp").c_str()));
  // Whole cells compare equal because the 255 became 254 before saving, and 254 is kept as it is
  // on the second build.
  EXPECT_EQ(again.levels[0].owned->cells, b.levels[0].owned->cells);

  auto types = Samples(16, 16, [](int32_t x, int32_t y) { return static_cast<uint8_t>(x + 16 * y); });
  EXPECT_EQ(SetLevelMaterials(b, 0, *types), 0);
  EXPECT_EQ(CellOf(b, 0, 5, 2).material, 5 + 32);
  // Level 2 is only 4 x 4 cells. It takes the bitmap's values at the same coordinates, without
  // scaling, so cell (1, 3) gets 1 + 3 * 16 = 49.
  EXPECT_EQ(SetLevelMaterials(b, 2, *types), 2);
  EXPECT_EQ(b.kept2, 2);  // the second kept value follows the highest level given materials
  EXPECT_EQ(CellOf(b, 2, 1, 3).material, 1 + 48);
  ASSERT_TRUE(SaveLevelMaterials(b, 0, Path("m.bmp").c_str()));
  EXPECT_EQ(SetLevelMaterialsFromFile(again, 0, Path("m.bmp").c_str()), 0);
  // Only level 0 is compared, since the other block was never given level 2 materials.
  EXPECT_EQ(again.levels[0].owned->cells, b.levels[0].owned->cells);
  // Level numbers outside the block are refused.
  EXPECT_EQ(SetLevelMaterials(b, 4, *types), -1);
  EXPECT_EQ(SetLevelMaterials(b, -1, *types), -1);
  EXPECT_FALSE(SaveLevelHeights(b, 9, Path("x.bmp").c_str()));
}

TEST_F(TerrainEditTest, DirectoryEditsCheckTheirIds) {
  TerrainData t;
  ASSERT_TRUE(NewTerrainFromBitmap(t, 2, *Samples(9, 9, [](int32_t, int32_t) { return uint8_t{1}; })));
  EXPECT_TRUE(SetBlockName(t, 300, "front"));
  EXPECT_TRUE(SetBlockMaterialListName(t, 300, "front.dml"));
  EXPECT_EQ(*t.cache.Find(300)->name, "front");
  // A null name clears the entry back to having no name at all.
  EXPECT_TRUE(SetBlockName(t, 300, nullptr));
  EXPECT_FALSE(t.cache.Find(300)->name.has_value());
  EXPECT_FALSE(SetBlockName(t, 301, "nobody"));
  EXPECT_FALSE(SetBlockMaterialListName(t, 301, "x.dml"));
  // Id 300 already belongs to the root, and a second block under it is refused.
  EXPECT_FALSE(AddTerrainBlock(t, 300, std::make_unique<TerrainBlock>()));
}

TEST_F(TerrainEditTest, ReadBlockLevelsGivesOwnedCopiesOfTheStoredLevels) {
  const std::string path = SmallTerrain();
  TerrainData t;
  ASSERT_TRUE(OpenTerrainVolume(t, path));
  VolumeRStream v;
  ASSERT_TRUE(v.OpenVolume(path));
  TerrainBlock copy;
  // The caller sets the key and the level count first: the key chooses the volume's entry, and the
  // count says how many levels to read from it.
  copy.levelKey = 300;
  copy.levelCount = t.root->levelCount;
  ASSERT_EQ(ReadBlockLevels(copy, v), 1);
  ASSERT_EQ(copy.levels.size(), t.root->levels.size());
  for (size_t k = 0; k < copy.levels.size(); ++k) {
    const TerrainLevel &a = copy.levels[k], &m = t.root->levels[k];
    ASSERT_TRUE(a.owned);
    EXPECT_EQ(a.nodeCount, m.nodeCount);
    EXPECT_EQ(a.widthLog2, m.widthLog2);
    // The node bytes must match exactly, though the copy holds them in its own memory and the
    // root's levels are mapped.
    EXPECT_TRUE(std::equal(a.nodes, a.nodes + a.nodeCount * kNodeBytes, m.nodes));
  }
  // Owned levels can be edited; the mapped ones refuse.
  SetVertexHeightIndex(copy, 0, 0, 9);
  EXPECT_EQ(CellOf(copy, 0, 0, 0).corner[0], 9);
  TerrainCell c;
  EXPECT_FALSE(GetLevelCell(*t.root, 0, 0, 0, &c));
  // A missing entry or a level count the entry does not hold: 0, nothing kept.
  TerrainBlock missing;
  missing.levelKey = 77;
  missing.levelCount = 1;
  EXPECT_EQ(ReadBlockLevels(missing, v), 0);
  TerrainBlock tooMany;
  // The entry exists this time, so the level count alone makes the read fail.
  tooMany.levelKey = 300;
  tooMany.levelCount = 9;
  EXPECT_EQ(ReadBlockLevels(tooMany, v), 0);
  EXPECT_TRUE(tooMany.levels.empty());
}

}  // namespace
}  // namespace terrain_test
