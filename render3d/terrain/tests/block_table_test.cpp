#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "render3d/terrain/tests/terrain_fixture.h"
#include "render3d/math/vector3.h"

namespace terrain_test {
namespace {

using TerrainCellGridTest = TerrainTest;
using TerrainBlockTableTest = TerrainTest;

TEST_F(TerrainCellGridTest, BitmapCellsTakeCornersFromTheBottomUpAndNeverStore255) {
  // 5 x 3 samples: 4 x 2 cells; row 0 of the grid is the bitmap's bottom row.
  auto bm = Samples(5, 3, [](int32_t x, int32_t y) { return static_cast<uint8_t>(y == 2 && x == 4 ? 255 : 10 * y + x); });
  TerrainCellGrid g;
  ASSERT_TRUE(g.BuildFromBitmap(*bm));
  EXPECT_EQ(g.xBits, 1);
  EXPECT_EQ(g.yBits, 0);
  EXPECT_EQ(g.quadCount, 2);
  EXPECT_EQ(g.rowCells, 8);
  const TerrainCell c = g.Cell(3, 1);
  EXPECT_EQ(c.corner[0], 13);   // (3, 1)
  EXPECT_EQ(c.corner[1], 23);   // (3, 2)
  EXPECT_EQ(c.corner[2], 254);  // (4, 2): 255 stored as 254
  EXPECT_EQ(c.corner[3], 14);   // (4, 1)
  EXPECT_EQ(c.top, 254);
  EXPECT_EQ(c.material, 255);
  EXPECT_EQ(c.code, 0);
  // Stored order: quads row by row, inside a quad (even, even), (odd, even), (even, odd), (odd, odd).
  EXPECT_EQ(DecodeCell(&g.cells[32 + 8]).corner[0], 3);  // quad 1 holds cells 2-3; +8 is (3, 0)
  EXPECT_EQ(DecodeCell(&g.cells[32 + 16]).corner[0], 12);  // +16 is (2, 1)

  auto flat = Samples(3, 3, [](int32_t, int32_t) { return uint8_t{0}; });
  ASSERT_TRUE(g.BuildFromBitmap(*flat));
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 2; ++x) EXPECT_EQ(g.Cell(x, y).top, 0);
}

// Every cell of grids wide enough for the vector steps and of ones that are not: code 0, its
// four samples (edges repeated, 255 as 254), no material, the largest corner as its top; and
// the vertex rows read back.
TEST_F(TerrainCellGridTest, EveryBitmapCellHoldsItsFourSamples) {
  const struct {
    int32_t w, h;
  } sizes[] = {{3, 3}, {5, 9}, {9, 9}, {17, 5}, {20, 11}, {33, 65}, {129, 3}};
  for (const auto& size : sizes) {
    uint32_t seed = static_cast<uint32_t>(size.w * 131 + size.h);
    std::vector<uint8_t> v(static_cast<size_t>(size.w) * size.h);
    for (uint8_t& b : v) {
      seed = seed * 1664525u + 1013904223u;
      b = (seed >> 24) < 20 ? 255 : static_cast<uint8_t>(seed >> 16);
    }
    auto at = [&](int32_t x, int32_t y) {
      const uint8_t b = v[static_cast<size_t>(std::min(y, size.h - 1)) * size.w + std::min(x, size.w - 1)];
      return b == 255 ? uint8_t{254} : b;
    };
    auto bm = Samples(size.w, size.h, [&](int32_t x, int32_t y) { return v[static_cast<size_t>(y) * size.w + x]; });
    TerrainCellGrid g;
    ASSERT_TRUE(g.BuildFromBitmap(*bm)) << size.w << "x" << size.h;
    for (int32_t y = 0; y < g.Height(); ++y)
      for (int32_t x = 0; x < g.Width(); ++x) {
        const TerrainCell c = g.Cell(x, y);
        const uint8_t want[4] = {at(x, y), at(x, y + 1), at(x + 1, y + 1), at(x + 1, y)};
        ASSERT_EQ(c.code, 0) << size.w << "x" << size.h << " " << x << "," << y;
        for (int k = 0; k < 4; ++k) ASSERT_EQ(c.corner[k], want[k]) << size.w << "x" << size.h << " " << x << "," << y;
        ASSERT_EQ(c.material, kNoMaterial);
        ASSERT_EQ(c.top, std::max(std::max(want[0], want[1]), std::max(want[2], want[3])));
      }
    // Read back a row at a time: every vertex is its sample again, the far column and row too.
    std::vector<uint8_t> row(static_cast<size_t>(g.Width()) + 1);
    for (int32_t y = 0; y <= g.Height(); ++y) {
      g.VertexRow(y, row.data());
      for (int32_t x = 0; x <= g.Width(); ++x) ASSERT_EQ(row[x], at(x, y)) << size.w << "x" << size.h << " " << x << "," << y;
    }
  }
}

TEST_F(TerrainCellGridTest, CoarseGridTakesTheNodesOuterCornersAndIndex) {
  // A 4 x 4-cell grid of distinct corners, then its 2 x 2 coarse grid.
  TerrainCellGrid fine;
  ASSERT_TRUE(fine.Allocate(1, 1));
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) {
      TerrainCell c;
      for (int k = 0; k < 4; ++k) c.corner[k] = static_cast<uint8_t>(16 * (y * 4 + x) + k);
      c.material = static_cast<uint8_t>(y * 4 + x);
      fine.SetCell(x, y, c);
    }
  TerrainCellGrid coarse;
  ASSERT_TRUE(coarse.BuildFromTerrain(fine.cells.data(), fine.quadCount, fine.xBits, fine.yBits));
  EXPECT_EQ(coarse.quadCount, 1);
  const TerrainCell c = coarse.Cell(1, 1);  // node 3: fine cells (2..3, 2..3)
  EXPECT_EQ(c.code, 0x4003);
  EXPECT_EQ(c.corner[0], 16 * 10 + 0);  // (2, 2) c0
  EXPECT_EQ(c.corner[1], 16 * 14 + 1);  // (2, 3) c1
  EXPECT_EQ(c.corner[2], 16 * 15 + 2);  // (3, 3) c2
  EXPECT_EQ(c.corner[3], 16 * 11 + 3);  // (3, 2) c3
  EXPECT_EQ(c.material, 10);
  EXPECT_EQ(c.top, 16 * 15 + 2);
  // A source one node wide: one quad, the cells beyond it empty.
  TerrainCellGrid single;
  ASSERT_TRUE(single.BuildFromTerrain(coarse.cells.data(), coarse.quadCount, 0, 0));
  EXPECT_EQ(single.Cell(0, 0).code, 0x4000);
  EXPECT_EQ(single.Cell(1, 0).code, kCellEmpty);
  EXPECT_FALSE(single.BuildFromTerrain(coarse.cells.data(), 1, 1, 1));  // 4 nodes wanted, 1 given
}

TEST_F(TerrainCellGridTest, TypeBitmapsRoundTripAndSetAllTypes) {
  TerrainCellGrid g;
  ASSERT_TRUE(g.Allocate(1, 0));
  g.SetAllTypes(7);
  EXPECT_EQ(g.Cell(3, 1).material, 7);
  auto types = Samples(4, 2, [](int32_t x, int32_t y) { return static_cast<uint8_t>(x + 4 * y); });
  EXPECT_EQ(g.SetTypesFromBitmap(*types), 4);
  ASSERT_TRUE(g.SaveTypesToBitmap(Path("t.bmp").c_str()));
  TerrainCellGrid h;
  ASSERT_TRUE(h.Allocate(1, 0));
  ASSERT_TRUE(h.LoadTypesFromBitmap(Path("t.bmp").c_str()));
  EXPECT_EQ(h.Cell(2, 1).material, 6);
  EXPECT_EQ(h.cells, g.cells);
  EXPECT_FALSE(h.LoadTypesFromBitmap(Path("missing.bmp").c_str()));
  EXPECT_FALSE(h.LoadFromBitmapFile(Path("missing.bmp").c_str()));
}

TEST_F(TerrainCellGridTest, PlaneSideTestsCountNegativeZeroAsBehind) {
  const Vector3 origin{0, 0, 0}, up{0, 0, 1};
  struct Case {
    Vector3 point, normal;
    bool front;
  } cases[] = {
      {{0, 0, 1}, up, true},
      {{0, 0, -1}, up, false},
      {{5, 3, 0}, up, true},                         // +0.0 in front
      {{-1, -1, -1}, {0, 0, 0}, false},              // -0.0 + -0.0 + -0.0
      {{1, 2, 3}, {-0.0f, -0.0f, -0.0f}, false},     // the same from the normal's side
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PointsFacePlane(origin, c.point, c.normal), c.front) << c.point.x << " " << c.point.y << " " << c.point.z;
    EXPECT_EQ(PointInFrontOfPlane(origin, c.point, c.normal), c.front);
  }
}

// A table with one block per id, each a one-level 2 x 2-cell block.
BlockTable TableOf(std::initializer_list<int32_t> ids) {
  BlockTable t;
  for (int32_t id : ids) {
    auto b = std::make_unique<TerrainBlock>();
    EXPECT_TRUE(BuildBlockLevels(*b, 1, *Samples(3, 3, [](int32_t, int32_t) { return uint8_t{1}; })));
    b->levelKey = id;
    t.Add(std::move(b));
  }
  return t;
}

bool Loaded(BlockTable& t, int32_t id) { return t.Find(id) && t.Find(id)->block != nullptr; }

TEST_F(TerrainBlockTableTest, StoredTableReadsBackWithStringsOnlyWhereFlagged) {
  BlockTable t = TableOf({300, 12, 13});
  t.Find(12)->name = "farm";
  t.Find(13)->listName = "town.dml";
  const Bytes stored = t.Stored();
  // Head, three records, then "farm\0" and "town.dml\0" with their lengths: nothing for the rest.
  EXPECT_EQ(stored.size(), 8u + 3 * 48 + (4 + 5) + (4 + 9));
  BlockTable back;
  back.nextStamp = 42;
  ASSERT_TRUE(back.ReadBytes(stored.data(), stored.size()));
  ASSERT_EQ(back.entries.size(), 3u);
  EXPECT_FALSE(back.Find(300)->name);
  EXPECT_EQ(*back.Find(12)->name, "farm");
  EXPECT_FALSE(back.Find(12)->listName);
  EXPECT_EQ(*back.Find(13)->listName, "town.dml");
  for (const BlockTableEntry& e : back.entries) {
    EXPECT_EQ(e.block, nullptr);
    EXPECT_EQ(e.stamp, 42);
    EXPECT_EQ(e.across, 1);
    EXPECT_EQ(e.topLevel, 0);
  }

  BlockTable empty;
  const Bytes none = empty.Stored();
  EXPECT_EQ(none.size(), 8u);
  ASSERT_TRUE(back.ReadBytes(none.data(), none.size()));
  EXPECT_TRUE(back.entries.empty());

  // Counts and strings that do not fit the entry refuse the table.
  struct Break {
    size_t at;
    int32_t value;
  } breaks[] = {{4, 4}, {4, -1}, {4, 0x7FFFFFFF}, {8 + 3 * 48, 0}, {8 + 3 * 48, 6}, {8 + 3 * 48, 1000}};
  for (const Break& b : breaks) {
    Bytes bad = stored;
    Put32(bad, b.at, b.value);
    EXPECT_FALSE(back.ReadBytes(bad.data(), bad.size())) << b.at << " := " << b.value;
    EXPECT_TRUE(back.entries.empty());
  }
  Bytes unterminated = stored;
  unterminated[8 + 3 * 48 + 4 + 4] = 'x';
  EXPECT_FALSE(back.ReadBytes(unterminated.data(), unterminated.size()));
}

TEST_F(TerrainBlockTableTest, PinnedBlocksSurviveTrimsUntilTouched) {
  BlockTable t = TableOf({1, 2, 3, 4});
  t.GetBlock(1, nullptr, 9);
  t.GetBlock(2, nullptr, 9);
  t.GetBlock(3, nullptr, 9);
  t.GetBlock(4, nullptr, 9);
  t.Pin(1);
  t.Trim(1);  // the pinned entry ranks first
  EXPECT_TRUE(Loaded(t, 1));
  EXPECT_FALSE(Loaded(t, 2) || Loaded(t, 3) || Loaded(t, 4));
  t.Trim(0);
  EXPECT_TRUE(Loaded(t, 1));
  t.GetBlock(1, nullptr, 9);  // using a pinned entry keeps it pinned
  EXPECT_EQ(t.Find(1)->stamp, BlockTable::kPinned);
  t.Touch(1);
  EXPECT_NE(t.Find(1)->stamp, BlockTable::kPinned);
  t.Trim(0);
  EXPECT_FALSE(Loaded(t, 1));
}

TEST_F(TerrainBlockTableTest, TrimKeepsTheMostRecentAndNeverMoreThanItHas) {
  BlockTable t = TableOf({1, 2, 3});
  t.GetBlock(3, nullptr, 9);
  t.GetBlock(1, nullptr, 9);
  t.GetBlock(2, nullptr, 9);
  t.Trim(10);
  EXPECT_TRUE(Loaded(t, 1) && Loaded(t, 2) && Loaded(t, 3));
  t.Trim(2);
  EXPECT_FALSE(Loaded(t, 3));  // the oldest use
  EXPECT_TRUE(Loaded(t, 1) && Loaded(t, 2));
  EXPECT_EQ(t.GetBlock(99, nullptr, 9), nullptr);  // an unknown id
  EXPECT_EQ(t.GetBlock(3, nullptr, 9), nullptr);   // unloaded and nothing to load it from
}

TEST_F(TerrainBlockTableTest, StampsNearThePinnedRankAreRenumberedInOrder) {
  BlockTable t = TableOf({1, 2, 3});
  t.nextStamp = BlockTable::kRenumberAt - 2;
  t.GetBlock(2, nullptr, 9);
  t.GetBlock(1, nullptr, 9);
  t.GetBlock(3, nullptr, 9);  // renumbers first
  EXPECT_LT(t.nextStamp, 10);
  EXPECT_LT(t.Find(2)->stamp, t.Find(1)->stamp);
  EXPECT_LT(t.Find(1)->stamp, t.Find(3)->stamp);
  t.Pin(2);
  t.nextStamp = BlockTable::kPinnedRank + 5;  // would rank above the pinned entry unrenumbered
  t.Touch(1);
  EXPECT_LT(t.Find(1)->stamp, BlockTable::kRenumberAt);
  t.GetBlock(3, nullptr, 9);
  EXPECT_GT(t.Find(3)->stamp, t.Find(1)->stamp);
  t.Trim(2);
  EXPECT_TRUE(Loaded(t, 2) && Loaded(t, 3));
  EXPECT_FALSE(Loaded(t, 1));
}

}  // namespace
}  // namespace terrain_test
