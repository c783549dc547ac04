#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "gfx/color_span_list.h"
#include "gfx/tests/surface_fixture.h"

namespace {

using namespace surface_fixture;

// Paints rows of characters ('.' = key colour 0, anything else panel colour 9) into a surface.
SurfacePtr MaskSurface(std::initializer_list<const char*> rows) {
  const int32_t w = static_cast<int32_t>(std::string(*rows.begin()).size());
  SurfacePtr s = MakeSurface(w, static_cast<int32_t>(rows.size()));
  int32_t y = 0;
  for (const char* r : rows) {
    for (int32_t x = 0; x < w; ++x) s->pixels[y * s->stride + x] = r[x] == '.' ? 0 : 9;
    ++y;
  }
  return s;
}

std::vector<std::pair<int, int>> Runs(const ColorSpanList& l, int32_t row) {
  std::vector<std::pair<int, int>> out;
  for (const SpanNode* n = l.RowRuns(row); n; n = n->next) out.emplace_back(n->first, n->last);
  return out;
}
using Row = std::vector<std::pair<int, int>>;

TEST(ColorSpanList, BuildGivesTheRunsOfEachRow) {
  SurfacePtr s = MaskSurface({
      "##########",
      "#..####..#",
      "##########",
      ".#.#....##",
      "##########",
  });
  ColorSpanList l(5, 20);
  ASSERT_TRUE(l.Build(s.get(), 0));
  EXPECT_EQ(l.firstRow, 1);
  EXPECT_EQ(l.rowCount, 3);
  EXPECT_EQ(l.rowsBuilt, 3);
  EXPECT_EQ(Runs(l, 1), (Row{{1, 2}, {7, 8}}));
  EXPECT_EQ(Runs(l, 2), Row{});
  EXPECT_EQ(Runs(l, 3), (Row{{0, 0}, {2, 2}, {4, 7}}));
  EXPECT_EQ(Runs(l, 0), Row{});
  EXPECT_EQ(Runs(l, 4), Row{});
}

TEST(ColorSpanList, NoKeyColourGivesNoRows) {
  SurfacePtr s = MaskSurface({"####", "####"});
  ColorSpanList l(2, 4);
  ASSERT_TRUE(l.Build(s.get(), 0));
  EXPECT_LE(l.rowCount, 0);
  EXPECT_EQ(Runs(l, 0), Row{});
  EXPECT_EQ(Runs(l, 1), Row{});
}

TEST(ColorSpanList, RunningOutOfNodesStopsWithoutWritingPastThePool) {
  SurfacePtr s = MaskSurface({
      ".#.#.#",
      ".#.#.#",
      ".#.#.#",
  });
  ColorSpanList l(3, 4);
  EXPECT_FALSE(l.Build(s.get(), 0));
  EXPECT_EQ(l.rowsBuilt, 0);
  EXPECT_EQ(Runs(l, 0), (Row{{0, 0}, {2, 2}, {4, 4}}));
  EXPECT_EQ(Runs(l, 1), (Row{{0, 0}}));  // the interrupted row keeps what it found
  EXPECT_EQ(Runs(l, 2), Row{});
  EXPECT_EQ(l.freeNodes, nullptr);

  // A pool exactly as large as the runs is enough.
  ColorSpanList exact(3, 9);
  EXPECT_TRUE(exact.Build(s.get(), 0));
  EXPECT_EQ(Runs(exact, 2), (Row{{0, 0}, {2, 2}, {4, 4}}));

  // More rows than the row table holds: refused, nothing written past the table.
  ColorSpanList shortTable(2, 20);
  EXPECT_FALSE(shortTable.Build(s.get(), 0));
  EXPECT_EQ(Runs(shortTable, 1), (Row{{0, 0}, {2, 2}, {4, 4}}));

  // A list whose allocations failed (or the empty state) builds nothing.
  ColorSpanList none;
  EXPECT_FALSE(none.Build(s.get(), 0));
}

TEST(ColorSpanList, SnapshotRestoresTheRuns) {
  SurfacePtr s = MaskSurface({"..##..", "#....#", "######", "#.#.#."});
  ColorSpanList l(4, 16);
  ASSERT_TRUE(l.Build(s.get(), 0));
  const int32_t* snap = l.TakeSnapshot();
  ASSERT_NE(snap, nullptr);
  EXPECT_EQ(snap[0], 2);
  EXPECT_EQ(snap[1], 0);
  EXPECT_EQ(snap[2], 1);
  l.Reset();
  EXPECT_EQ(Runs(l, 0), Row{});
  l.RestoreSnapshot();
  EXPECT_EQ(l.rowsBuilt, 4);
  EXPECT_EQ(Runs(l, 0), (Row{{0, 1}, {4, 5}}));
  EXPECT_EQ(Runs(l, 1), (Row{{1, 4}}));
  EXPECT_EQ(Runs(l, 2), Row{});
  EXPECT_EQ(Runs(l, 3), (Row{{1, 1}, {3, 3}, {5, 5}}));
  // Remaining nodes are free again: 16 - 6 used.
  int free = 0;
  for (SpanNode* n = l.freeNodes; n; n = n->next) ++free;
  EXPECT_EQ(free, 10);
}

TEST(ColorSpanList, ClipToRectCopiesClampedRunsIntoSpareRows) {
  SurfacePtr s = MaskSurface({"..##..", "#....#", "######", "#.#.#."});
  ColorSpanList l(8, 32);
  ASSERT_TRUE(l.Build(s.get(), 0));
  SpanRows out;
  // Rows 0 up to (not including) 3, columns 1..4.
  ASSERT_TRUE(l.ClipToRect(&out, 1, 0, 4, 3));
  EXPECT_EQ(out.firstRow, 0);
  EXPECT_EQ(out.rowCount, 2);  // row 2 has no run and trails: dropped
  EXPECT_EQ(out.rows, l.rowTable + 4);
  ASSERT_NE(out.rows[0], nullptr);
  EXPECT_EQ(out.rows[0]->first, 4);  // run 0-1 ends at the left edge: not copied
  EXPECT_EQ(out.rows[0]->last, 4);
  EXPECT_EQ(out.rows[1]->first, 1);
  EXPECT_EQ(out.rows[1]->last, 4);
  EXPECT_EQ(l.rowsBuilt, 6);
  EXPECT_FALSE(l.ClipToRect(&out, 0, 10, 5, 20));  // no overlap
}

}  // namespace
