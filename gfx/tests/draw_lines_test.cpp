#include "gfx/draw_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <cstdlib>
#include <vector>

#include "gfx/draw_ellipse.h"
#include "gfx/raster_clip.h"
#include "gfx/tests/surface_fixture.h"

namespace {

using namespace surface_fixture;

// A repeatable run of numbers from lo to hi.
struct Draws {
  uint32_t seed;
  int32_t operator()(int32_t lo, int32_t hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(hi - lo + 1));
  }
};

struct LineRun {
  int32_t x, length;
  bool operator==(const LineRun&) const = default;
};

std::vector<LineRun> LineRuns(IntPoint a, IntPoint b) {
  std::vector<ScanlineRecord> records(static_cast<size_t>(std::abs(b.y - a.y) + 1));
  const int32_t n = BuildLineScanlines(records.data(), a, b);
  std::vector<LineRun> runs;
  for (int32_t i = 0; i < n; ++i) {
    EXPECT_EQ(records[i].flags, i == 0 ? 0u : kScanNewRow);
    EXPECT_EQ(records[i].next, i + 1 < n ? i + 1 : kNoRecord);
    runs.push_back(LineRun{records[i].x, records[i].lengthMinusOne + 1});
  }
  return runs;
}

TEST(DrawLines, RunSlicesTileTheSegmentFromEndToEnd) {
  EXPECT_EQ(LineRuns({0, 0}, {9, 2}), (std::vector<LineRun>{{0, 3}, {3, 4}, {7, 3}}));
  EXPECT_EQ(LineRuns({9, 2}, {0, 0}), LineRuns({0, 0}, {9, 2}));
  // Over many segments: the same runs either way round; the upper end in the first run, the
  // lower end in the last; shallow lines tiled without gap or overlap, steep ones one pixel a
  // row moving at most one column.
  Draws rnd{7};
  for (int i = 0; i < 3000; ++i) {
    const int32_t span = i < 1000 ? 6 : 300;
    IntPoint a{rnd(-span, span), rnd(-span, span)}, b{rnd(-span, span), rnd(-span, span)};
    const std::vector<LineRun> runs = LineRuns(a, b);
    ASSERT_EQ(LineRuns(b, a), runs);
    if (a.y > b.y) std::swap(a, b);
    auto contains = [](const LineRun& r, int32_t x) { return x >= r.x && x < r.x + r.length; };
    ASSERT_TRUE(contains(runs.front(), a.x)) << a.x << "," << a.y << " " << b.x << "," << b.y;
    ASSERT_TRUE(contains(runs.back(), b.x)) << a.x << "," << a.y << " " << b.x << "," << b.y;
    const int32_t dir = b.x >= a.x ? 1 : -1;
    const bool shallow = std::abs(b.x - a.x) + 1 >= static_cast<int32_t>(runs.size());
    for (size_t k = 1; k < runs.size(); ++k) {
      const LineRun &p = runs[k - 1], &q = runs[k];
      if (shallow) {
        ASSERT_EQ(dir > 0 ? q.x : q.x + q.length, dir > 0 ? p.x + p.length : p.x)
            << a.x << "," << a.y << " " << b.x << "," << b.y << " row " << k;
      } else {
        ASSERT_EQ(q.length, 1);
        ASSERT_TRUE(q.x == p.x || q.x == p.x + dir) << a.x << "," << a.y << " " << b.x << "," << b.y;
      }
    }
  }
}

// Short, level and upright lines, worked by hand: the runs from the upper end down, each by its
// left end.
TEST(DrawLines, ShortLevelAndUprightLinesGiveTheirRuns) {
  struct Case {
    IntPoint a, b;
    std::vector<LineRun> runs;
  } cases[] = {
      {{5, 3}, {5, 3}, {{5, 1}}},
      {{7, 3}, {4, 3}, {{4, 4}}},
      {{4, 3}, {7, 3}, {{4, 4}}},
      {{-2, 9}, {1, 9}, {{-2, 4}}},
      {{2, 2}, {2, 4}, {{2, 1}, {2, 1}, {2, 1}}},
      {{2, 4}, {2, 2}, {{2, 1}, {2, 1}, {2, 1}}},
      {{2, 2}, {7, 3}, {{2, 3}, {5, 3}}},
      {{7, 2}, {2, 3}, {{5, 3}, {2, 3}}},
      {{3, 2}, {4, 3}, {{3, 1}, {4, 1}}},
      {{4, 2}, {3, 3}, {{4, 1}, {3, 1}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LineRuns(c.a, c.b), c.runs) << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
  // A tall upright line stays in its column to the last row.
  for (int32_t height : {2, 3, 700, 5000, 40000}) {
    const std::vector<LineRun> runs = LineRuns({11, 0}, {11, height - 1});
    ASSERT_EQ(runs.size(), static_cast<size_t>(height));
    for (const LineRun& r : runs) ASSERT_EQ(r, (LineRun{11, 1})) << height;
  }
}

// Row counts that are powers of two and their neighbours, both ways, steep and shallow, with and
// without a remainder: the runs as the game has always drawn them, from the records and directly.
TEST(DrawLines, ShortLinesKeepTheirRuns) {
  struct Case {
    IntPoint a, b;
    std::vector<LineRun> runs;
  } cases[] = {
      {{0, 0}, {9, 1}, {{0, 5}, {5, 5}}},
      {{9, 0}, {0, 1}, {{5, 5}, {0, 5}}},
      {{0, 0}, {1, 3}, {{0, 1}, {0, 1}, {1, 1}, {1, 1}}},
      {{5, 0}, {3, 3}, {{5, 1}, {4, 1}, {4, 1}, {3, 1}}},
      {{0, 0}, {-13, 3}, {{-3, 4}, {-6, 3}, {-10, 4}, {-13, 3}}},
      {{0, 0}, {21, 7}, {{0, 3}, {3, 3}, {6, 2}, {8, 3}, {11, 3}, {14, 3}, {17, 2}, {19, 3}}},
      {{0, 0},
       {-5, 15},
       {{0, 1}, {0, 1}, {0, 1}, {-1, 1}, {-1, 1}, {-2, 1}, {-2, 1}, {-2, 1}, {-3, 1}, {-3, 1}, {-3, 1}, {-4, 1},
        {-4, 1}, {-5, 1}, {-5, 1}, {-5, 1}}},
      {{3, 1},
       {-30, 16},
       {{2, 2}, {0, 2}, {-2, 2}, {-5, 3}, {-7, 2}, {-9, 2}, {-11, 2}, {-13, 2}, {-15, 2}, {-17, 2}, {-19, 2},
        {-22, 3}, {-24, 2}, {-26, 2}, {-28, 2}, {-30, 2}}},
      {{0, 0}, {10, 2}, {{0, 4}, {4, 3}, {7, 4}}},
      {{10, 0}, {0, 2}, {{7, 4}, {4, 3}, {0, 4}}},
      {{0, 5}, {7, 0}, {{7, 1}, {5, 2}, {4, 1}, {3, 1}, {1, 2}, {0, 1}}},
      {{0, 0}, {2, 7}, {{0, 1}, {0, 1}, {0, 1}, {1, 1}, {1, 1}, {2, 1}, {2, 1}, {2, 1}}},
  };
  SurfacePtr s = MakeSurface(64, 48);
  for (const Case& c : cases) {
    EXPECT_EQ(LineRuns(c.a, c.b), c.runs) << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
    // The direct path draws the same runs, moved into the surface.
    ClearSurface(s.get(), 0);
    const IntPoint a{c.a.x + 32, c.a.y + 8}, b{c.b.x + 32, c.b.y + 8};
    DrawLine(s.get(), &a, &b, 9);
    const int32_t top = (a.y < b.y ? a.y : b.y);
    for (int32_t y = 0; y < 48; ++y)
      for (int32_t x = 0; x < 64; ++x) {
        const int32_t k = y - top;
        const bool in = k >= 0 && k < static_cast<int32_t>(c.runs.size()) && x - 32 >= c.runs[k].x &&
                        x - 32 < c.runs[k].x + c.runs[k].length;
        ASSERT_EQ(s->pixels[y * s->stride + x], in ? 9 : 0) << c.a.x << "," << c.a.y << " " << x << "," << y;
      }
  }
}

// A line on a plain surface fills exactly the runs its clipped segment's records give, each row
// on its own, whatever other pixels hold.
TEST(DrawLines, DirectLinesFillTheRunsOfTheirClippedSegment) {
  SurfacePtr s = MakeSurface(64, 48);
  s->flags |= kSurfaceClip;
  s->clip = ScreenRect{3, 2, 60, 45};
  Draws rnd{99};
  for (int i = 0; i < 2000; ++i) {
    const int32_t span = i < 1000 ? 70 : 400;
    const IntPoint a{rnd(-span, span), rnd(-span, span)}, b{rnd(-span, span), rnd(-span, span)};
    ClearSurface(s.get(), 250);
    std::vector<uint8_t> want(s->pixels, s->pixels + s->stride * 48);
    IntPoint ca = a, cb = b;
    if (ClipLine(&ca, &cb, &s->clip)) {
      const int32_t top = ca.y < cb.y ? ca.y : cb.y;
      const std::vector<LineRun> runs = LineRuns(ca, cb);
      for (size_t k = 0; k < runs.size(); ++k)
        for (int32_t x = runs[k].x; x < runs[k].x + runs[k].length; ++x)
          want[(top + static_cast<int32_t>(k)) * s->stride + x] = 5;
    }
    DrawLine(s.get(), &a, &b, 5);
    ASSERT_TRUE(std::equal(want.begin(), want.end(), s->pixels)) << a.x << "," << a.y << " " << b.x << "," << b.y;
  }
}

// Short runs (the ones written without a call) cover exactly their pixels: every length from one
// to past the short limit, level and in two or three rows, both ways, at each alignment.
TEST(DrawLines, ShortDirectRunsWriteNoNeighbour) {
  SurfacePtr s = MakeSurface(40, 8);
  for (int32_t length = 1; length <= 12; ++length)
    for (int32_t x = 0; x + 3 * length <= 40; x += 1)
      for (int32_t rows = 1; rows <= 3; ++rows)
        for (int32_t flip = 0; flip < 2; ++flip) {
          IntPoint a{x, 2}, b{x + rows * length - 1, 2 + rows - 1};
          if (flip) std::swap(a, b);
          ClearSurface(s.get(), 250);
          std::vector<uint8_t> want(s->pixels, s->pixels + s->stride * 8);
          const std::vector<LineRun> runs = LineRuns(a, b);
          for (size_t k = 0; k < runs.size(); ++k)
            for (int32_t px = runs[k].x; px < runs[k].x + runs[k].length; ++px)
              want[(2 + static_cast<int32_t>(k)) * s->stride + px] = 7;
          DrawLine(s.get(), &a, &b, 7);
          ASSERT_TRUE(std::equal(want.begin(), want.end(), s->pixels))
              << a.x << "," << a.y << " " << b.x << "," << b.y;
        }
}

// The panel of the masked tests: see-through blocks, single holes and a few full rows.
struct Panel {
  SurfacePtr plain = MakeSurface(48, 32);
  SurfacePtr masked = MakeSurface(48, 32);
  ColorSpanList list{32, 4 * 58};
  std::vector<bool> hole = std::vector<bool>(48 * 32);
  explicit Panel(uint32_t seed) {
    auto rnd = [&]() {
      seed = seed * 1664525u + 1013904223u;
      return seed >> 8;
    };
    for (int32_t y = 0; y < 32; ++y)
      for (int32_t x = 0; x < 48; ++x)
        hole[y * 48 + x] = ((x / 5 + y / 3) % 3 == 0) || rnd() % 7 == 0 || y == 20;
    for (int32_t y = 0; y < 32; ++y)
      for (int32_t x = 0; x < 48; ++x) {
        masked->pixels[y * masked->stride + x] = hole[y * 48 + x] ? 0 : 9;
        plain->pixels[y * plain->stride + x] = static_cast<uint8_t>(1 + ((x + y) & 1));
      }
    EXPECT_TRUE(list.Build(masked.get(), 0));
    for (int32_t y = 0; y < 32; ++y)
      for (int32_t x = 0; x < 48; ++x)
        if (hole[y * 48 + x]) masked->pixels[y * masked->stride + x] = plain->pixels[y * plain->stride + x];
    masked->spanList = &list;
    masked->flags |= kSurfaceMasked;
  }
  // The masked picture must be the direct one where the panel lets it through, panel elsewhere.
  ::testing::AssertionResult Agree() const {
    for (int32_t y = 0; y < 32; ++y)
      for (int32_t x = 0; x < 48; ++x) {
        const uint8_t want = hole[y * 48 + x] ? At(plain.get(), x, y) : 9;
        if (At(masked.get(), x, y) != want)
          return ::testing::AssertionFailure() << "at " << x << "," << y << ": " << int(At(masked.get(), x, y))
                                               << " instead of " << int(want);
      }
    return ::testing::AssertionSuccess();
  }
};

// Every masked entry draws exactly the direct entry's pixels that fall on the see-through runs,
// however many runs a span crosses.
TEST(DrawLines, MaskedEntriesDrawTheDirectPixelsThatFallOnSeeThroughRuns) {
  auto palette = MakeBlendPalette();
  auto bitmap = MakeBitmap({"123456789abc", "def0ghijk0mn", "pqrstuvwxyz1", "0123456789ab"});
  Draws rnd{99};
  for (int iter = 0; iter < 600; ++iter) {
    Panel p(static_cast<uint32_t>(iter));
    const ScreenRect clip{rnd(-5, 10), rnd(-5, 8), rnd(30, 52), rnd(20, 36)};
    const int level = rnd(0, 2);
    palette->SetTranslucencyLevel(level);
    const IntPoint a{rnd(-20, 70), rnd(-20, 50)}, b{rnd(-20, 70), rnd(-20, 50)};
    const ScreenRect r{a.x, a.y, a.x + rnd(0, 50), a.y + rnd(0, 40)};
    const IntPoint size{rnd(1, 60), rnd(1, 40)};
    const int flip = rnd(0, 3);
    for (GFXSurface* s : {static_cast<GFXSurface*>(p.plain.get()), static_cast<GFXSurface*>(p.masked.get())}) {
      s->clip = clip;
      s->palette = palette.get();
      const DrawTable* t = s == p.plain.get() ? &DirectDrawTable : &MaskedDrawTable;
      switch (iter % 6) {
        case 0:
          t->line(s, &a, &b, 20);
          t->point(s, &b, 21);
          break;
        case 1:
          t->rectFrame(s, &r, 22);
          break;
        case 2:
          t->ellipse(s, &r, 23);
          break;
        case 3:
          t->fillEllipse(s, &r, 5);
          break;
        case 4:
          t->bitmap(s, bitmap.get(), &a, flip);
          break;
        default:
          t->stretchBitmap(s, bitmap.get(), &a, &size, flip);
          break;
      }
    }
    ASSERT_TRUE(p.Agree()) << "iteration " << iter;
  }
  palette->SetTranslucencyLevel(0);
}

TEST(DrawLines, MaskedWholeBitmapRespectsThePanelWhilePartOfABitmapIgnoresIt) {
  Panel p(5);
  auto bitmap = MakeBitmap({"cccccccccccccccccccc", "cccccccccccccccccccc", "cccccccccccccccccccc"});
  const IntPoint at{10, 19};
  MaskedDrawTable.bitmap(p.masked.get(), bitmap.get(), &at, kFlipNone);
  const ScreenRect all{0, 0, 19, 2};
  const IntPoint below{10, 25};
  MaskedDrawTable.bitmapRect(p.masked.get(), bitmap.get(), &all, &below, kFlipNone);
  int32_t onPanel7 = 0, onHoles7 = 0;
  for (int32_t y = 19; y <= 21; ++y)
    for (int32_t x = 10; x < 30; ++x) {
      const uint8_t v = At(p.masked.get(), x, y);
      if (p.hole[y * 48 + x]) {
        EXPECT_EQ(v, 12);
        ++onHoles7;
      } else {
        EXPECT_EQ(v, 9);
        ++onPanel7;
      }
    }
  EXPECT_GT(onPanel7, 0);
  EXPECT_GT(onHoles7, 20);
  for (int32_t y = 25; y <= 27; ++y)
    for (int32_t x = 10; x < 30; ++x) EXPECT_EQ(At(p.masked.get(), x, y), 12) << x << "," << y;
}

// A line much taller than the screen on a surface that does not clip, with the buffer the
// display makes (twice the screen height): it is cut to the surface, every row drawn once.
TEST(DrawLines, TallLineOnANonClippingSurfaceStaysOnIt) {
  SurfacePtr parent = MakeSurface(40, 40);
  ClearSurface(parent.get(), 250);
  GFXSubSurface* sub = nullptr;
  const ScreenRect r{4, 8, 36, 32};  // 32 x 24 (right and bottom exclusive)
  ASSERT_EQ(GFXSubSurface::Create(&sub, parent.get(), &r), 1);
  LockSurface(sub);
  sub->flags &= ~kSurfaceClip;
  ASSERT_EQ(AllocScanlineBuffer(2 * 24), 1);
  const IntPoint a{2, -200}, b{30, 200};
  DirectDrawTable.line(sub, &a, &b, 7);
  EXPECT_EQ(sub->lastDrawn.top, -200);  // the unclipped segment, as without a clip
  EXPECT_EQ(sub->lastDrawn.bottom, 200);
  for (int32_t y = 0; y < 40; ++y) {
    int32_t drawn = 0;
    for (int32_t x = 0; x < 40; ++x) {
      const bool inside = x >= r.left && x < r.left + 32 && y >= r.top && y < r.top + 24;
      if (At(parent.get(), x, y) == 7) {
        ASSERT_TRUE(inside) << x << "," << y;
        ++drawn;
      }
    }
    if (y >= r.top && y < r.top + 24) {
      EXPECT_EQ(drawn, 1) << "row " << y;
    }
  }
  UnlockSurface(sub);
  delete sub;
  FreeScanlineBuffer();
}

// Random lines, points, outlines and ellipses of every size, far outside and huge, on clipping
// and non-clipping sub-surfaces, masked and direct: nothing lands outside the sub-surface, nor
// outside its clip rectangle when it clips, nor on the panel in masked mode.
TEST(DrawLines, RandomShapesNeverLeaveTheSurface) {
  SurfacePtr parent = MakeSurface(64, 48);
  GFXSubSurface* sub = nullptr;
  const ScreenRect r{8, 6, 56, 42};
  ASSERT_EQ(GFXSubSurface::Create(&sub, parent.get(), &r), 1);
  LockSurface(sub);
  auto palette = MakeBlendPalette();
  sub->palette = palette.get();
  ColorSpanList list(36, 400);
  uint32_t seed = 31337;
  auto rnd = [&](int32_t lo, int32_t hi) {
    seed = seed * 1664525u + 1013904223u;
    const uint64_t v = (static_cast<uint64_t>(seed) * 2654435761u) % static_cast<uint64_t>(int64_t{hi} - lo + 1);
    return static_cast<int32_t>(int64_t{lo} + static_cast<int64_t>(v));
  };
  auto plus = [](int32_t a, int64_t d) {
    const int64_t v = a + d;
    return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
  };
  auto coordinate = [&]() {
    switch (rnd(0, 9)) {
      case 0:
        return rnd(INT32_MIN, INT32_MAX);
      case 1:
        return rnd(-100000, 100000);
      default:
        return rnd(-60, 110);
    }
  };
  int drawn[4] = {};
  for (int iter = 0; iter < 3000; ++iter) {
    ClearSurface(parent.get(), 250);
    const bool clips = rnd(0, 2) != 0;
    sub->flags = clips ? (sub->flags | kSurfaceClip) : (sub->flags & ~kSurfaceClip);
    const ScreenRect clip{rnd(-20, 20), rnd(-20, 15), rnd(20, 70), rnd(15, 60)};
    sub->clip = clip;
    const bool masked = (iter & 1) != 0;
    if (masked) {
      for (int32_t y = 0; y < sub->height; ++y)
        for (int32_t x = 0; x < sub->width; ++x) sub->pixels[y * sub->stride + x] = rnd(0, 3) == 0 ? 0 : 250;
      list.Build(sub, 0);
      ClearSurface(sub, 250);
      sub->spanList = &list;
      sub->flags |= kSurfaceMasked;
    } else {
      sub->flags &= ~kSurfaceMasked;
    }
    palette->SetTranslucencyLevel(rnd(0, 2));
    const IntPoint a{coordinate(), coordinate()}, b{coordinate(), coordinate()};
    ScreenRect e{coordinate(), coordinate(), 0, 0};
    switch (rnd(-2, 3)) {
      case -2:
      case -1:
      case 0:  // small to screen sized
        e.right = plus(e.left, rnd(-2, 90));
        e.bottom = plus(e.top, rnd(-2, 70));
        break;
      case 1: {  // very flat or very narrow
        int32_t w = rnd(0, 40000), h = rnd(0, 3);
        if (rnd(0, 1)) std::swap(w, h);
        e.right = plus(e.left, w);
        e.bottom = plus(e.top, h);
        break;
      }
      case 2:  // around the largest accepted size
        e = ScreenRect{rnd(-40000, 40), rnd(-40000, 40), 0, 0};
        e.right = e.left + kMaxEllipseSide - rnd(0, 2) + rnd(0, 2);
        e.bottom = e.top + kMaxEllipseSide - rnd(0, 2) + rnd(0, 2);
        break;
      default:
        e.right = coordinate();
        e.bottom = coordinate();
        break;
    }
    const DrawTable* t = masked ? &MaskedDrawTable : &DirectDrawTable;
    switch (iter % 4) {
      case 0:
        t->line(sub, &a, &b, 2);
        t->point(sub, &a, 1);
        break;
      case 1:
        t->rectFrame(sub, &e, 4);
        break;
      case 2:
        t->ellipse(sub, &e, 5);
        break;
      default:
        t->fillEllipse(sub, &e, 6);
        break;
    }
    bool changed = false;
    for (int32_t y = 0; y < 48; ++y)
      for (int32_t x = 0; x < 64; ++x) {
        const int32_t sx = x - r.left, sy = y - r.top;
        bool allowed = sx >= 0 && sy >= 0 && sx < sub->width && sy < sub->height;
        if (clips) allowed = allowed && sx >= clip.left && sx <= clip.right && sy >= clip.top && sy <= clip.bottom;
        if (allowed && masked) {
          bool onRun = false;
          for (const SpanNode* n = list.RowRuns(sy); n; n = n->next) onRun |= sx >= n->first && sx <= n->last;
          allowed = onRun;
        }
        if (At(parent.get(), x, y) != 250) changed = true;
        if (!allowed) {
          ASSERT_EQ(At(parent.get(), x, y), 250) << "iteration " << iter << " at " << x << "," << y;
        }
      }
    drawn[iter % 4] += changed;
  }
  for (int kind = 0; kind < 4; ++kind) EXPECT_GT(drawn[kind], 20) << "kind " << kind << " hardly ever shows";
  palette->SetTranslucencyLevel(0);
  UnlockSurface(sub);
  delete sub;
}

}  // namespace
