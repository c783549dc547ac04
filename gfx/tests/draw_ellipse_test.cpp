#include "gfx/draw_ellipse.h"

#include <gtest/gtest.h>

#include <vector>

#include "gfx/tests/surface_fixture.h"

namespace {

using namespace surface_fixture;

struct Span {
  int32_t x, last;
  bool operator==(const Span&) const = default;
};

// Row by row, what a builder made for rows from..to: one span per row for the fill, the two arcs
// for the outline.
std::vector<std::vector<Span>> Build(const ScreenRect& r, bool fill, int32_t from, int32_t to) {
  const int32_t n = to - from + 1;
  std::vector<ScanlineRecord> records(2 * static_cast<size_t>(n));
  const int32_t used = fill ? BuildEllipseFillScanlines(records.data(), r, from, to)
                            : BuildEllipseScanlines(records.data(), r, from, to);
  EXPECT_EQ(used, fill ? n : 2 * n);
  std::vector<std::vector<Span>> rows;
  for (int32_t i = 0; i != kNoRecord; i = records[i].next) {
    const ScanlineRecord& rec = records[i];
    EXPECT_EQ(rec.flags & ~kScanEmpty, (i == 0 || i >= n) ? 0u : kScanNewRow) << "record " << i;
    if (i < n) rows.emplace_back();
    if (!(rec.flags & kScanEmpty) && rec.lengthMinusOne >= 0)
      rows.back().push_back(Span{rec.x, rec.x + rec.lengthMinusOne});
  }
  EXPECT_EQ(static_cast<int32_t>(rows.size()), n);
  return rows;
}

TEST(DrawEllipse, OnePixelHighIsOneRunAcrossTheRectangle) {
  const ScreenRect r{3, 5, 14, 5};
  EXPECT_EQ(Build(r, true, 0, 0), (std::vector<std::vector<Span>>{{{3, 14}}}));
  EXPECT_EQ(Build(r, false, 0, 0), (std::vector<std::vector<Span>>{{{3, 14}}}));
  const ScreenRect tall{6, 0, 6, 3};  // one pixel wide: a column
  EXPECT_EQ(Build(tall, true, 0, 3), (std::vector<std::vector<Span>>(4, {{6, 6}})));

  SurfacePtr s = MakeSurface(20, 10);
  ClearSurface(s.get(), 0);
  DirectDrawTable.ellipse(s.get(), &r, 4);
  EXPECT_EQ(Dump(s.get(), 0, 4, 20, 3), "00000000000000000000\n00044444444444400000\n00000000000000000000\n");
}

// The set-up in 64 bits: screen-sized and larger ellipses keep their shape, and those more than
// 256 times as wide as high (whose squared ratio is 0 in 16.16) are still drawn, as wide as the
// midpoint steps make a two- or three-row ellipse.
TEST(DrawEllipse, LargeAndVeryFlatEllipsesKeepTheirShape) {
  struct Case {
    ScreenRect r;
    int32_t widest;  // at least
  } cases[] = {{{0, 0, 639, 479}, 638},    {{10, 20, 2009, 1519}, 1998}, {{0, 0, 32767, 32767}, 32766},
               {{0, 0, 999, 1}, 700},      {{0, 0, 1999, 2}, 940},       {{0, 0, 3, 1999}, 3},
               {{0, 0, 32767, 3}, 16000}};
  for (const Case& c : cases) {
    const ScreenRect& r = c.r;
    const int32_t h = r.bottom - r.top + 1, w = r.right - r.left + 1;
    const auto rows = Build(r, true, 0, h - 1);
    int32_t widest = 0, left = INT32_MAX, right = INT32_MIN, previous = -1;
    for (int32_t i = 0; i < h; ++i) {
      ASSERT_LE(rows[i].size(), 1u) << "row " << i;
      ASSERT_EQ(rows[i], rows[h - 1 - i]) << "rows mirror top to bottom";
      if (rows[i].empty()) continue;  // a zero-length run at the very top and bottom
      const Span s = rows[i][0];
      widest = std::max(widest, s.last - s.x + 1);
      left = std::min(left, s.x);
      right = std::max(right, s.last);
      if (i <= h / 2) {
        ASSERT_GE(s.last - s.x, previous) << "row " << i;  // widening toward the middle
      }
      previous = s.last - s.x;
    }
    EXPECT_GE(widest, c.widest) << w << "x" << h;
    EXPECT_GE(left, r.left - 1) << w << "x" << h;
    EXPECT_LE(right, r.right + 1) << w << "x" << h;
  }
  EXPECT_FALSE(EllipseAccepted(ScreenRect{0, 0, kMaxEllipseSide, 10}));
  EXPECT_FALSE(EllipseAccepted(ScreenRect{0, 0, 10, -1}));
  EXPECT_FALSE(EllipseAccepted(ScreenRect{INT32_MIN, 0, INT32_MIN + 10, 10}));
}

// A window of rows is exactly those rows of the whole shape, and the outline's arcs lie on the
// fill's edge rows.
TEST(DrawEllipse, RowWindowsAreRowsOfTheWholeShape) {
  uint32_t seed = 3;
  auto rnd = [&](int32_t lo, int32_t hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(hi - lo + 1));
  };
  for (int i = 0; i < 300; ++i) {
    const ScreenRect r{rnd(-50, 50), rnd(-50, 50), 0, 0};
    const ScreenRect e{r.left, r.top, r.left + rnd(0, 120), r.top + rnd(0, 90)};
    const int32_t h = e.bottom - e.top + 1;
    const int32_t from = rnd(0, h - 1), to = rnd(from, h - 1);
    for (bool fill : {true, false}) {
      const auto whole = Build(e, fill, 0, h - 1);
      const auto part = Build(e, fill, from, to);
      for (int32_t row = from; row <= to; ++row) ASSERT_EQ(part[row - from], whole[row]) << "row " << row;
    }
  }
}

// Clamping full rows to an ellipse leaves the ellipse's own runs; rows beyond it are emptied.
TEST(DrawEllipse, ClippingAListToAnEllipseLeavesItsRuns) {
  const ScreenRect e{4, 3, 25, 16};
  std::vector<ScanlineRecord> records(20);
  ScanlineBuffer b;
  b.records = records.data();
  b.capacity = 20;
  for (int32_t i = 0; i < 20; ++i) {
    records[i] = ScanlineRecord{};
    records[i].flags = i == 0 ? 0 : kScanNewRow;
    records[i].x = i == 5 ? 10 : 0;  // row 6 starts inside the ellipse: only its end is cut
    records[i].lengthMinusOne = 39 - records[i].x;
    records[i].next = i + 1 < 20 ? i + 1 : kNoRecord;
  }
  StartScanlineList(&b, 1, 20, 20, 1);
  ClipScanlinesToEllipse(&b, e);
  const auto fill = Build(e, true, 0, 13);
  for (int32_t i = 0; i < 20; ++i) {
    const int32_t row = 1 + i;
    if (row < e.top || row > e.bottom || fill[row - e.top].empty()) {
      EXPECT_TRUE(records[i].flags & kScanEmpty) << "row " << row;
      continue;
    }
    const Span want = fill[row - e.top][0];
    EXPECT_EQ(records[i].x, i == 5 ? std::max(10, want.x) : want.x) << "row " << row;
    EXPECT_EQ(records[i].x + records[i].lengthMinusOne, want.last) << "row " << row;
    EXPECT_TRUE(records[i].flags & kScanEndClipped);
    EXPECT_EQ(records[i].clippedLast, want.last);
  }
}

TEST(DrawEllipse, OnlyTheVisibleRowsAreBuiltAndReported) {
  FreeScanlineBuffer();
  SurfacePtr s = MakeSurface(40, 30);
  ClearSurface(s.get(), 0);
  s->clip = ScreenRect{2, 3, 37, 26};
  const ScreenRect huge{-16000, -100, 16020, 30000};
  DirectDrawTable.fillEllipse(s.get(), &huge, 6);
  EXPECT_LE(ScreenBuffer().scanlines.capacity, 30);  // the clip's 24 rows, not 30101
  EXPECT_EQ(s->lastDrawn.left, 2);
  EXPECT_EQ(s->lastDrawn.right, 37);
  EXPECT_EQ(s->lastDrawn.top, 3);
  EXPECT_EQ(s->lastDrawn.bottom, 26);
  EXPECT_EQ(At(s.get(), 2, 3), 6);
  EXPECT_EQ(At(s.get(), 37, 26), 6);
  EXPECT_EQ(At(s.get(), 1, 3), 0);
  EXPECT_EQ(At(s.get(), 2, 2), 0);
  FreeScanlineBuffer();
}

TEST(DrawEllipse, FillIsRemappedAtATranslucencyLevelButNotTheOutline) {
  SurfacePtr s = MakeSurface(20, 12);
  auto palette = MakeBlendPalette();
  s->palette = palette.get();
  ClearSurface(s.get(), 4);
  palette->SetTranslucencyLevel(2);
  const ScreenRect r{2, 1, 17, 10};
  DirectDrawTable.fillEllipse(s.get(), &r, 3);
  EXPECT_EQ(At(s.get(), 10, 5), 20);
  DirectDrawTable.ellipse(s.get(), &r, 3);
  EXPECT_EQ(At(s.get(), 2, 5), 3);
  palette->SetTranslucencyLevel(0);
}

}  // namespace
