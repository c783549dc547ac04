#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>

#include "datakit/terrain_sample.h"
#include "render3d/terrain/ground_query.h"
#include "render3d/terrain/terrain_edit.h"
#include "render3d/terrain/tests/terrain_fixture.h"

namespace terrain_test {
namespace {

using TerrainVolumeTest = TerrainTest;

TEST_F(TerrainVolumeTest, SmallTerrainOpensAndLocatesCellsThroughReferences) {
  TerrainData t;
  ASSERT_EQ(OpenTerrainVolume(t, SmallTerrain()), 1);
  EXPECT_TRUE(t.loaded);
  EXPECT_EQ(t.baseShift, 9);
  EXPECT_EQ(t.right, 4096);
  EXPECT_EQ(t.bottom, 4096);
  EXPECT_EQ(t.lowest, 0);
  EXPECT_EQ(t.highest, 2540);
  EXPECT_EQ(t.cache.Find(300)->stamp, BlockTable::kPinned);
  EXPECT_EQ(t.cache.Find(5)->block, nullptr);  // loaded on first use

  // Root cell (2, 3) at level 0: corners are the samples x + y at its vertices, times 10.
  LocatedCell c;
  ASSERT_TRUE(LocateCell(t, 2 * 512 + 7, 3 * 512 + 500, &c));
  EXPECT_EQ(c.block, t.root);
  EXPECT_EQ(c.level, 0);
  EXPECT_EQ(c.x, 2);
  EXPECT_EQ(c.y, 3);
  EXPECT_TRUE(c.hasParent);
  int32_t h[4];
  CellCornerHeights(c.heights, c.cell, h);
  EXPECT_EQ(h[0], 50);
  EXPECT_EQ(h[1], 60);
  EXPECT_EQ(h[2], 70);
  EXPECT_EQ(h[3], 60);
  // A coarser finest level stops at the subdivided cell there.
  ASSERT_TRUE(LocateCell(t, 2 * 512 + 7, 3 * 512 + 500, &c, 1));
  EXPECT_EQ(c.level, 1);
  EXPECT_EQ(c.x, 1);
  EXPECT_TRUE(IsSubdividedCell(c.cell.code));

  // Inside block 5 (the root's level-2 cell (1, 0)): its own cells, the root's heights.
  ASSERT_TRUE(LocateCell(t, 3000, 1500, &c));
  EXPECT_EQ(c.block, t.cache.Find(5)->block.get());
  EXPECT_EQ(c.level, 0);
  EXPECT_EQ(c.x, 3000 >> 9);
  CellCornerHeights(c.heights, c.cell, h);
  EXPECT_EQ(h[0], 400);
  EXPECT_EQ(h[2], 400);
  const std::vector<LocatedCell> path = CollectCellPath(t, 3000, 1500);
  ASSERT_EQ(path.size(), 3u);  // the root's reference cell, then block 5's levels 1 and 0
  EXPECT_EQ(path[0].block, t.root);
  EXPECT_EQ(path[0].level, 2);
  EXPECT_EQ(path[1].level, 1);
  EXPECT_EQ(path[2].level, 0);
  // Block 5 inherits the root's list until it is given one of its own.
  int worldList = 0, townList = 0;
  const auto* world = reinterpret_cast<const MaterialList*>(&worldList);
  const auto* own = reinterpret_cast<const MaterialList*>(&townList);
  SetWorldMaterialList(t, world);
  EXPECT_EQ(t.root->inheritMaterials, 0);
  ASSERT_TRUE(LocateCell(t, 3000, 1500, &c));
  EXPECT_EQ(c.materials, world);
  ASSERT_TRUE(SetBlockMaterialList(t, 5, own));
  EXPECT_EQ(t.cache.Find(5)->block->inheritMaterials, 0);
  ASSERT_TRUE(LocateCell(t, 3000, 1500, &c));
  EXPECT_EQ(c.materials, own);
  ASSERT_TRUE(LocateCell(t, 100, 100, &c));
  EXPECT_EQ(c.materials, world);
  EXPECT_FALSE(SetBlockMaterialList(t, 6, own));
  // A list given before the block loads reaches it when it does.
  TerrainData again;
  ASSERT_EQ(OpenTerrainVolume(again, SmallTerrain()), 1);
  ASSERT_TRUE(SetBlockMaterialList(again, 5, own));
  ASSERT_TRUE(LocateCell(again, 3000, 1500, &c));
  EXPECT_EQ(c.materials, own);
  // Outside the bounds: nothing.
  EXPECT_FALSE(LocateCell(t, 4096, 10, &c));
  EXPECT_FALSE(LocateCell(t, -1, 10, &c));
  EXPECT_TRUE(CollectCellPath(t, 10, 4096).empty());
}

TEST_F(TerrainVolumeTest, BrokenVolumesAreRefused) {
  const std::string good = SmallTerrain();
  const Bytes bytes = Load(good);
  const size_t header = EntryData(good, 100), dir = EntryData(good, 200), root = EntryData(good, 300),
               levels = EntryData(good, 300 | 0x40000);
  struct Break {
    const char* what;
    size_t at;
    int32_t value;
  } breaks[] = {
      {"version 99", header, 99},
      {"base shift 31", header + 8, 31},
      {"base shift -1", header + 8, -1},
      {"directory count past the entry", dir + 4, 40},
      {"no root in the directory", dir + 8 + 4, 301},
      {"root with no levels", root + 36 + 1024 + 4, 0},
      {"root levels past its top", root + 36 + 1024 + 4, 4},
      {"root first level negative", root + 16, -1},
      {"level nodes past the entry", levels + 4 + 4, 1000},
      {"top level larger than its nodes", levels + 4 + 48 + 8, 1},
      {"level width log2 negative", levels + 4 + 8, -1},
  };
  for (const Break& b : breaks) {
    Bytes bad = bytes;
    Put32(bad, b.at, b.value);
    Save(Path("bad.ted"), bad);
    TerrainData t;
    EXPECT_EQ(OpenTerrainVolume(t, Path("bad.ted")), 0) << b.what;
    EXPECT_EQ(t.root, nullptr) << b.what;
    EXPECT_FALSE(t.loaded);
  }
  // A child index past its level empties the cell; the rest of the terrain stays.
  Bytes bad = bytes;
  const size_t topNode = levels + 4 + 3 * 24 + 16 * 32 + 4 * 32;  // level 2's one node
  bad[topNode] = 99;
  bad[topNode + 1] = 0x40;
  Save(Path("bad.ted"), bad);
  TerrainData t;
  ASSERT_EQ(OpenTerrainVolume(t, Path("bad.ted")), 1);
  LocatedCell c;
  EXPECT_FALSE(LocateCell(t, 100, 100, &c));
  EXPECT_TRUE(LocateCell(t, 100, 3000, &c));
}

TEST_F(TerrainVolumeTest, ReferencesToUnknownBlocksAndCyclesGiveNoCell) {
  struct Case {
    const char* what;
    std::function<void(TerrainData&)> edit;
  } cases[] = {
      {"unknown block", [](TerrainData& t) {
         TerrainCell c;
         GetLevelCell(*t.root, 2, 1, 0, &c);
         c.code = kCellReference | 77;
         SetLevelCell(*t.root, 2, 1, 0, c);
       }},
      {"block reaching itself", [](TerrainData& t) {
         TerrainBlock& b = *t.cache.Find(5)->block;
         TerrainCell c;
         GetLevelCell(b, 1, 1, 1, &c);
         c.code = kCellReference | 5;
         SetLevelCell(b, 1, 1, 1, c);
       }},
      {"two blocks reaching each other", [](TerrainData& t) {
         auto six = std::make_unique<TerrainBlock>();
         BuildBlockLevels(*six, 1, *Samples(3, 3, [](int32_t, int32_t) { return uint8_t{2}; }));
         TerrainCell c;
         GetLevelCell(*six, 0, 0, 0, &c);
         c.code = kCellReference | 5;
         SetLevelCell(*six, 0, 0, 0, c);
         AddTerrainBlock(t, 6, std::move(six));
         TerrainBlock& five = *t.cache.Find(5)->block;
         GetLevelCell(five, 1, 1, 1, &c);
         c.code = kCellReference | 6;
         SetLevelCell(five, 1, 1, 1, c);
       }},
  };
  for (const Case& k : cases) {
    TerrainData t;
    ASSERT_EQ(OpenTerrainVolume(t, SmallTerrain(k.edit)), 1) << k.what;
    LocatedCell c;
    EXPECT_FALSE(LocateCell(t, 2048 + 1024 + 10, 1024 + 10, &c)) << k.what;
    EXPECT_TRUE(CollectCellPath(t, 2048 + 1024 + 10, 1024 + 10).empty()) << k.what;
    EXPECT_TRUE(LocateCell(t, 100, 100, &c)) << k.what;  // the root's own cells are still there
  }
}

TEST_F(TerrainVolumeTest, BlocksTooCoarseForTheShiftGiveNoCell) {
  // An edited block of 25 levels (its top cells 2^33 units) referenced from the root: the walk
  // refuses it in memory, and the reader refuses it in the volume.
  TerrainData t;
  ASSERT_TRUE(NewTerrainFromBitmap(t, -1, *Samples(9, 9, [](int32_t, int32_t) { return uint8_t{3}; })));
  auto tall = std::make_unique<TerrainBlock>();
  ASSERT_TRUE(BuildBlockLevels(*tall, 25, *Samples(3, 3, [](int32_t, int32_t) { return uint8_t{2}; })));
  ASSERT_TRUE(AddTerrainBlock(t, 9, std::move(tall)));
  TerrainCell c;
  ASSERT_TRUE(GetLevelCell(*t.root, 2, 0, 0, &c));
  c.code = kCellReference | 9;
  ASSERT_TRUE(SetLevelCell(*t.root, 2, 0, 0, c));
  LocatedCell found;
  EXPECT_FALSE(LocateCell(t, 100, 100, &found));
  EXPECT_TRUE(LocateCell(t, 3000, 3000, &found));
  std::string error;
  ASSERT_TRUE(SaveTerrainVolume(t, Path("tall.ted"), &error)) << error;
  TerrainData back;
  ASSERT_EQ(OpenTerrainVolume(back, Path("tall.ted")), 1);
  EXPECT_EQ(back.GetBlock(9), nullptr);
  EXPECT_FALSE(LocateCell(back, 100, 100, &found));
}

TEST_F(TerrainVolumeTest, SampleSectorHoldsEverySourceHeight) {
  TerrainData built;
  std::string error;
  ASSERT_TRUE(datakit::BuildSampleTerrain(built, &error)) << error;
  ASSERT_TRUE(SaveTerrainVolume(built, Path("vorel1.ted"), &error)) << error;
  TerrainData t;
  ASSERT_EQ(OpenTerrainVolume(t, Path("vorel1.ted")), 1);
  const datakit::SampleTerrainSources s = datakit::MakeSampleTerrainSources();
  // The quick mission's start lies well inside.
  EXPECT_GT(datakit::kQuickStartX - t.left, 10000);
  EXPECT_GT(t.right - datakit::kQuickStartX, 10000);
  EXPECT_GT(datakit::kQuickStartY - t.top, 10000);
  EXPECT_GT(t.bottom - datakit::kQuickStartY, 10000);
  const BlockTableEntry* town = t.cache.Find(datakit::kTownBlockId);
  ASSERT_NE(town, nullptr);
  ASSERT_TRUE(town->listName);
  EXPECT_EQ(*town->listName, "vorel1t.dml");

  auto sector = [&](int32_t x, int32_t y) { return s.table[s.heights->Row(256 - y)[x]]; };
  auto townAt = [&](int32_t x, int32_t y) { return s.table[s.town->Row(16 - y)[x]]; };
  int32_t holes = 0, unstored = 0, inTown = 0;
  for (int32_t y = 0; y < 256; ++y)
    for (int32_t x = 0; x < 256; ++x) {
      LocatedCell c;
      if (!LocateCell(t, t.left + x * 512 + 256, t.top + y * 512 + 256, &c)) {
        ++holes;
        EXPECT_TRUE(x >= 252 && y >= 252) << x << "," << y;
        continue;
      }
      ASSERT_EQ(c.level, 0);
      int32_t h[4];
      CellCornerHeights(c.heights, c.cell, h);
      const int32_t dx[4] = {0, 0, 1, 1}, dy[4] = {0, 1, 1, 0};
      const bool townCell = c.block != t.root;
      inTown += townCell;
      for (int k = 0; k < 4; ++k) {
        if (c.cell.corner[k] == kNoHeight) {
          ++unstored;
          EXPECT_EQ(h[k], INT32_MAX);
          continue;
        }
        const int32_t want = townCell ? townAt(x - 48 + dx[k], y - 176 + dy[k]) : sector(x + dx[k], y + dy[k]);
        ASSERT_EQ(h[k], want) << x << "," << y << " corner " << k;
      }
    }
  EXPECT_EQ(holes, 16);
  EXPECT_EQ(unstored, 16);
  EXPECT_EQ(inTown, 256);
}

// The walk-start table built when a volume opens answers every cell query as the walk from the
// top does (one copy has its table dropped), leaves the block stamps as the walk leaves them,
// and gives way once the root is edited.
TEST_F(TerrainVolumeTest, WalkStartTableGivesTheWalksAnswers) {
  TerrainData built;
  std::string error;
  ASSERT_TRUE(datakit::BuildSampleTerrain(built, &error)) << error;
  ASSERT_TRUE(SaveTerrainVolume(built, Path("vorel1.ted"), &error)) << error;
  TerrainData t, plain;
  ASSERT_EQ(OpenTerrainVolume(t, Path("vorel1.ted")), 1);
  ASSERT_EQ(OpenTerrainVolume(plain, Path("vorel1.ted")), 1);
  ASSERT_FALSE(t.walkStart.start.empty());
  EXPECT_EQ(t.walkStart.level, t.root->firstLevel);
  plain.walkStart = WalkStartTable{};

  auto same = [&](int32_t x, int32_t y, int32_t finest) {
    LocatedCell a, b;
    const bool fa = LocateCell(t, x, y, &a, finest), fb = LocateCell(plain, x, y, &b, finest);
    ASSERT_EQ(fa, fb) << x << "," << y << " finest " << finest;
    const GroundCell ga = QueryGround(&t, x, y), gb = QueryGround(&plain, x, y);
    EXPECT_EQ(ga.height, gb.height) << x << "," << y;
    EXPECT_EQ(GetGroundHeight(&t, static_cast<float>(x), static_cast<float>(y)),
              GetGroundHeight(&plain, static_cast<float>(x), static_cast<float>(y)));
    if (!fa) return;
    EXPECT_EQ(a.block == t.root, b.block == plain.root) << x << "," << y;
    EXPECT_EQ(a.level, b.level);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.hasParent, b.hasParent);
    EXPECT_EQ(std::memcmp(&a.cell, &b.cell, sizeof a.cell), 0) << x << "," << y;
    EXPECT_EQ(std::memcmp(&a.parent, &b.parent, sizeof a.parent), 0) << x << "," << y;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(a.heights[a.cell.corner[k]], b.heights[b.cell.corner[k]]);
  };
  // Every cell's corners and middle (the town's reference, the empty corner cells), then random
  // points, at several finest levels.
  for (int32_t y = 0; y < 256; ++y)
    for (int32_t x = 0; x < 256; ++x)
      for (const int32_t dx : {0, 255, 511}) same(t.left + x * 512 + dx, t.top + y * 512 + (dx == 255 ? 256 : dx), 0);
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> px(t.left - 600, t.right + 600), py(t.top - 600, t.bottom + 600);
  for (int i = 0; i < 20000; ++i)
    for (const int32_t finest : {INT32_MIN, 0, 1, 4}) same(px(rng), py(rng), finest);
  for (const BlockTableEntry& e : t.cache.entries) EXPECT_EQ(e.stamp, plain.cache.Find(e.blockId)->stamp) << e.blockId;

  // The ground height's corner table holds, for each finest cell of the root with four stored
  // corners, those corner indices, and marks every other cell (holes, the town's reference,
  // unstored corners) to be walked.
  const WalkStartTable& w = t.walkStart;
  ASSERT_EQ(w.level, 0);
  ASSERT_EQ(w.corners.size(), size_t{256} * 256);
  int32_t direct = 0;
  for (int32_t y = 0; y < 256; ++y)
    for (int32_t x = 0; x < 256; ++x) {
      LocatedCell c;
      const bool found = LocateCell(plain, t.left + x * 512 + 100, t.top + y * 512 + 100, &c);
      const bool stored = found && c.block == plain.root && c.level == 0 && std::count(c.cell.corner, c.cell.corner + 4, kNoHeight) == 0;
      const uint32_t want = stored ? uint32_t{c.cell.corner[0]} | c.cell.corner[1] << 8 | c.cell.corner[2] << 16 |
                                         uint32_t{c.cell.corner[3]} << 24
                                   : WalkStartTable::kNoCorners;
      ASSERT_EQ(w.corners[static_cast<size_t>(y) * 256 + x], want) << x << "," << y;
      direct += stored;
    }
  EXPECT_GT(direct, 256 * 256 - 600);
  // The sample's heights fit 16 bits, so the same cells hold their corner heights too.
  auto heightsMatch = [&] {
    ASSERT_EQ(w.cornerHeights.size(), w.corners.size());
    for (size_t i = 0; i < w.corners.size(); ++i) {
      const uint32_t e = w.corners[i];
      if (e == WalkStartTable::kNoCorners) {
        ASSERT_EQ(w.cornerHeights[i], WalkStartTable::kNoHeights) << i;
        continue;
      }
      for (int k = 0; k < 4; ++k)
        ASSERT_EQ(static_cast<int16_t>(w.cornerHeights[i] >> (16 * k)), t.root->heights[(e >> (8 * k)) & 0xFF]) << i;
    }
  };
  heightsMatch();
  // A new height table (in place, the levels still mapped) shows at the next query, which copies
  // the corner heights again; with a height past 16 bits, or an entry holding the unstored value
  // (filled from the parent as the walk does), the corners are read through the table.
  ASSERT_EQ(t.root->heights.size(), size_t{256});
  ASSERT_TRUE(t.root->mapped);
  int32_t kept[256], table[256];
  std::copy(t.root->heights.begin(), t.root->heights.end(), kept);
  auto allAgree = [&] {
    for (int32_t y = 0; y < 256; y += 3)
      for (int32_t x = 0; x < 256; x += 3)
        for (const int32_t dx : {0, 255, 511}) same(t.left + x * 512 + dx, t.top + y * 512 + (dx == 255 ? 256 : dx), 0);
    for (int i = 0; i < 3000; ++i) same(px(rng), py(rng), 0);
  };
  const struct {
    int32_t at, value;
    bool sixteenBits;
  } edits[] = {{40, -1200, true}, {40, 40000, false}, {40, INT32_MAX, false}, {7, -32767, true}};
  for (const auto& edit : edits) {
    for (int i = 0; i < 256; ++i) table[i] = 3000 - 11 * i;
    table[edit.at] = edit.value;
    SetBlockHeightTable(*t.root, table);
    SetBlockHeightTable(*plain.root, table);
    allAgree();
    EXPECT_EQ(w.cornerHeights.empty(), !edit.sixteenBits) << edit.value;
    if (edit.sixteenBits) heightsMatch();
  }
  SetBlockHeightTable(*t.root, kept);
  SetBlockHeightTable(*plain.root, kept);
  allAgree();
  heightsMatch();

  // An edited root (its levels read into its own cells) is walked from the top: the edit shows.
  ASSERT_EQ(ReadBlockLevels(*t.root, *t.volume), 1);
  TerrainCell c;
  ASSERT_TRUE(GetLevelCell(*t.root, 0, 10, 10, &c));
  c.code = kCellEmpty;
  ASSERT_TRUE(SetLevelCell(*t.root, 0, 10, 10, c));
  EXPECT_FALSE(LocateCell(t, t.left + 10 * 512 + 5, t.top + 10 * 512 + 5, nullptr));
  EXPECT_EQ(GetGroundHeight(&t, static_cast<float>(t.left + 10 * 512 + 5), static_cast<float>(t.top + 10 * 512 + 5)), 0);
  EXPECT_EQ(GetGroundHeight(&t, static_cast<float>(t.left + 11 * 512 + 5), static_cast<float>(t.top + 10 * 512 + 5)),
            GetGroundHeight(&plain, static_cast<float>(t.left + 11 * 512 + 5), static_cast<float>(t.top + 10 * 512 + 5)));
  EXPECT_TRUE(LocateCell(t, t.left + 11 * 512 + 5, t.top + 10 * 512 + 5, nullptr));
  // So is a root moved to another origin.
  ASSERT_EQ(OpenTerrainVolume(t, Path("vorel1.ted")), 1);
  ASSERT_TRUE(SetTerrainRootOrigin(t, t.originX + 1, t.originY));
  ASSERT_TRUE(SetTerrainRootOrigin(plain, plain.originX + 1, plain.originY));
  for (int i = 0; i < 2000; ++i) same(px(rng), py(rng), 0);
}

}  // namespace
}  // namespace terrain_test
