// The rasterizers' fill convention, winding, shared edges and clipping, and the span emitters.
#include "gfx/rasterize.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "gfx/color_span_list.h"
#include "gfx/raster_state.h"
#include "gfx/tests/polygon_fixture.h"
#include "gfx/tests/surface_fixture.h"

namespace {

using namespace polygon_fixture;
using namespace surface_fixture;

class Rasterize : public ::testing::Test {
 protected:
  void SetUp() override { ResetRasterStateForTest(); }
};

int32_t CountRow(const GFXSurface* s, int32_t y, uint8_t colour) {
  int32_t n = 0;
  for (int32_t x = 0; x < s->width; ++x) n += At(s, x, y) == colour;
  return n;
}

TEST_F(Rasterize, TriangleCoversItsRowsAndReversedDrawsNothing) {
  // (0,0), (10,10), (-10,10), moved right by 12.
  auto s = MakeSurface(32, 16);
  ClearSurface(s.get(), 0);
  TestPolygon tri({{12, 0}, {22, 10}, {2, 10}}, 0, 7);
  DrawPolygon(s.get(), tri.Get());
  for (int32_t y = 0; y < 16; ++y) {
    const int32_t expected = y < 10 ? 2 * y : 0;  // row 0 has zero width, row 10 is the bottom
    EXPECT_EQ(CountRow(s.get(), y, 7), expected) << "row " << y;
    for (int32_t x = 12 - y; y < 10 && x < 12 + y; ++x) EXPECT_EQ(At(s.get(), x, y), 7);
  }
  ClearSurface(s.get(), 0);
  TestPolygon back({{12, 0}, {2, 10}, {22, 10}}, 0, 7);
  DrawPolygon(s.get(), back.Get());
  for (int32_t y = 0; y < 16; ++y) EXPECT_EQ(CountRow(s.get(), y, 0), 32);
}

TEST_F(Rasterize, EdgesRoundUpAndSubPixelRowsStartAtTheCeiling) {
  auto s = MakeSurface(16, 16);
  ClearSurface(s.get(), 0);
  // x from 2.25 to 5.0, y from 2.5 (shift 3: 20) to 5.0: rows 3 and 4, columns 3 and 4.
  TestPolygon quad({{18, 20}, {40, 20}, {40, 40}, {18, 40}}, kPolySubPixel, 9);
  quad.poly.subPixelShift = 3;
  DrawPolygon(s.get(), quad.Get());
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) EXPECT_EQ(At(s.get(), x, y), (y >= 3 && y <= 4 && x >= 3 && x <= 4) ? 9 : 0);
  // Three vertices in one row draw nothing, even when their y differ within it.
  ClearSurface(s.get(), 0);
  TestPolygon flat({{9, 17}, {90, 20}, {20, 23}}, kPolySubPixel, 9);
  flat.poly.subPixelShift = 3;
  DrawPolygon(s.get(), flat.Get());
  for (int32_t y = 0; y < 16; ++y) EXPECT_EQ(CountRow(s.get(), y, 0), 16);
}

// Extra vertices on an edge, and two vertices in one row in the middle of a chain, change no
// pixel of the polygon.
TEST_F(Rasterize, VerticesInOneRowMidChainAreSkipped) {
  auto a = MakeSurface(24, 24), b = MakeSurface(24, 24);
  ClearSurface(a.get(), 0);
  ClearSurface(b.get(), 0);
  TestPolygon quad({{4, 2}, {20, 2}, {20, 20}, {4, 20}}, 0, 6);
  DrawPolygon(a.get(), quad.Get());
  TestPolygon more({{4, 2}, {20, 2}, {20, 9}, {20, 9}, {20, 20}, {12, 20}, {4, 20}, {4, 11}}, 0, 6);
  DrawPolygon(b.get(), more.Get());
  EXPECT_EQ(Dump(a.get(), 0, 0, 24, 24), Dump(b.get(), 0, 0, 24, 24));
}

// Every pixel of a surface tiled by random triangles and quads with shared edges is drawn once:
// each polygon adds 1 through a translucency table.
TEST_F(Rasterize, SharedEdgesCoverEveryPixelOnce) {
  constexpr int32_t kW = 48, kH = 40, kCells = 6, kShift = 3;
  auto palette = std::make_unique<GFXPalette>();
  palette->AllocTranslucencyTables(0, 256, 3);
  for (int i = 0; i < 65536; ++i) palette->translucencyTables[i] = static_cast<uint8_t>((i & 255) + 1);
  std::mt19937 rng(1234);
  for (int round = 0; round < 20; ++round) {
    auto s = MakeSurface(kW, kH);
    s->palette = palette.get();
    ClearSurface(s.get(), 0);
    // A jittered grid whose outer points lie on the surface edges.
    std::vector<RasterVertex> grid((kCells + 1) * (kCells + 1));
    std::uniform_int_distribution<int32_t> jitter(-20, 20);
    for (int j = 0; j <= kCells; ++j)
      for (int i = 0; i <= kCells; ++i) {
        int32_t x = (i * kW << kShift) / kCells, y = (j * kH << kShift) / kCells;
        if (i > 0 && i < kCells) x += jitter(rng);
        if (j > 0 && j < kCells) y += jitter(rng);
        grid[j * (kCells + 1) + i] = RasterVertex{x, y};
      }
    for (int j = 0; j < kCells; ++j)
      for (int i = 0; i < kCells; ++i) {
        const RasterVertex a = grid[j * (kCells + 1) + i], b = grid[j * (kCells + 1) + i + 1];
        const RasterVertex c = grid[(j + 1) * (kCells + 1) + i + 1], d = grid[(j + 1) * (kCells + 1) + i];
        const uint32_t flags = kPolySubPixel | kPolyTranslucent;
        std::vector<TestPolygon> parts;
        switch (rng() % 3) {
          case 0:
            parts.push_back(TestPolygon({a, b, c}, flags));
            parts.push_back(TestPolygon({a, c, d}, flags));
            break;
          case 1:
            parts.push_back(TestPolygon({b, c, d}, flags));
            parts.push_back(TestPolygon({d, a, b}, flags));
            break;
          default:
            parts.push_back(TestPolygon({a, b, c, d}, flags));
        }
        for (auto& part : parts) {
          for (auto& col : part.c) col.level = 1;
          part.poly.subPixelShift = kShift;
          DrawPolygon(s.get(), part.Get());
        }
      }
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) ASSERT_EQ(At(s.get(), x, y), 1) << "round " << round << " at " << x << "," << y;
  }
}

// A triangle crossing the clip rectangle's corner is the unclipped triangle inside the window,
// its texture continuous across the cut.
TEST_F(Rasterize, CornerClipMatchesTheUnclippedTriangle) {
  auto page = MakePage([](int u, int v) { return ((u >> 3) + 3 * (v >> 3)) % 31 + 1; });
  for (uint32_t flags : {0u, uint32_t{kPolyTextured}}) {
    // The whole triangle fits the larger surface unclipped.
    auto clipped = MakeSurface(128, 128);
    auto whole = MakeSurface(128, 128);
    ClearSurface(clipped.get(), 0);
    ClearSurface(whole.get(), 0);
    clipped->clip = ScreenRect{56, 56, 111, 111};
    whole->flags &= ~kSurfaceClip;
    // In 1/8 pixels; the cuts through the window's corner lie on the pixel grid.
    auto tri = [&] {
      TestPolygon t({{320, 320}, {832, 576}, {64, 704}}, flags | kPolySubPixel, 5);
      t.poly.subPixelShift = 3;
      t.poly.texture = page.get();
      t.Tex({{0.013f, 0.0217f}, {0.5131f, 0.1093f}, {0.0571f, 0.6037f}});
      return t;
    };
    auto a = tri(), b = tri();
    DrawPolygon(clipped.get(), a.Get());
    DrawPolygon(whole.get(), b.Get());
    int32_t drawn = 0;
    for (int32_t y = 0; y < 128; ++y)
      for (int32_t x = 0; x < 128; ++x) {
        const bool inside = x >= 56 && x <= 111 && y >= 56 && y <= 111;
        if (inside) {
          ASSERT_EQ(At(clipped.get(), x, y), At(whole.get(), x, y)) << x << "," << y << " flags " << flags;
          drawn += At(clipped.get(), x, y) != 0;
        } else {
          ASSERT_EQ(At(clipped.get(), x, y), 0) << x << "," << y;
        }
      }
    EXPECT_GT(drawn, 100);
  }
}

TEST_F(Rasterize, ClipPassesCutAtTheBoundaries) {
  // A vertex on the left boundary counts as outside: the entry point is the vertex itself.
  TestPolygon tri({{0, 0}, {10, 5}, {0, 10}}, 0);
  const ExclusiveClipBounds b{0, -100, 100, 100};
  const RasterPolygon* out = ClipPolygonLeftRight(tri.Get(), &b);
  ASSERT_EQ(out->count, 3);
  EXPECT_EQ(out->positions[0]->x, 0);
  EXPECT_EQ(out->positions[0]->y, 0);
  EXPECT_EQ(out->positions[1]->x, 10);
  EXPECT_EQ(out->positions[2]->x, 0);
  EXPECT_EQ(out->positions[2]->y, 10);
  // A square through both side boundaries keeps its corners inside and gains the cuts.
  TestPolygon sq({{-10, 0}, {30, 0}, {30, 10}, {-10, 10}}, 0);
  const ExclusiveClipBounds c{0, 0, 20, 100};
  out = ClipPolygonLeftRight(sq.Get(), &c);
  ASSERT_EQ(out->count, 4);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(out->positions[i]->x == 0 || out->positions[i]->x == 20);
  // Wholly outside: nothing.
  TestPolygon far({{200, 0}, {300, 0}, {300, 10}}, 0);
  EXPECT_EQ(ClipPolygonLeftRight(far.Get(), &c)->count, 0);
  // Strictly inside one axis (crossing only the other's boundaries): that pass keeps the very
  // records, vertex, texture coordinates and colour together, from the last one on; the other
  // pass cuts.
  TestPolygon tall({{5, -20}, {15, 40}, {2, 90}}, kPolyTextured | kPolyLit);
  out = ClipPolygonLeftRight(tall.Get(), &c);
  ASSERT_EQ(out->count, 3);
  for (int i = 0; i < 3; ++i) {
    const int from = (i + 2) % 3;
    EXPECT_EQ(out->positions[i], &tall.v[from]) << i;
    EXPECT_EQ(out->texCoords[i], &tall.t[from]) << i;
    EXPECT_EQ(out->colours[i], &tall.c[from]) << i;
  }
  const ExclusiveClipBounds rows{0, 0, 20, 50};
  out = ClipPolygonTopBottom(ClipPolygonLeftRight(tall.Get(), &rows), &rows);
  // The middle vertex and four cuts (the long edge crosses both boundaries).
  ASSERT_EQ(out->count, 5);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(out->positions[i]->y >= 0 && out->positions[i]->y <= 50) << i;
}

// A cut lands on the exact point of its edge whether the products of the cut fit 64 bits or not:
// edges along y = x and y = k - x from near the screen and from the far ends of the coordinate range.
TEST_F(Rasterize, ClipCutsAreExactForNearAndFarEdges) {
  struct Case {
    int32_t ax, ay, bx, by;
    int32_t left, right;
    int32_t yAtLeft, yAtRight;
  };
  const int32_t far = 2147483000;
  const Case cases[] = {
      {-50, -50, 300, 300, 100, 200, 100, 200},
      {-far, -far, far, far, 100, 200, 100, 200},
      {-far, far, far, -far, 100, 200, -100, -200},
      {-far, far - 7, far, -far - 7, -300, 5, 300 - 7, -5 - 7},
      {-3, 1000, 1000, -3, 0, 500, 997, 497},
      // Products past 2^63.
      {-2147483600, -2147483600, 2147483600, 2147483600, 1000, 3000, 1000, 3000},
      {-2147483600, 2147483600, 2147483600, -2147483600, 1000, 3000, -1000, -3000},
  };
  for (const Case& k : cases) {
    // The third vertex well below the edge, so that the pass keeps a triangle's cuts.
    TestPolygon tri({{k.ax, k.ay}, {k.bx, k.by}, {k.ax, -far - 1}}, 0);
    const ExclusiveClipBounds b{k.left, -2147483647, k.right, 2147483647};
    const RasterPolygon* out = ClipPolygonLeftRight(tri.Get(), &b);
    bool sawLeft = false, sawRight = false;
    for (int32_t i = 0; i < out->count; ++i) {
      const RasterVertex& v = *out->positions[i];
      if (v.x == k.left && v.y == k.yAtLeft) sawLeft = true;
      if (v.x == k.right && v.y == k.yAtRight) sawRight = true;
    }
    EXPECT_TRUE(sawLeft && sawRight) << k.ax << "," << k.ay << " " << k.bx << "," << k.by;
  }
}

// The consuming emitter cuts what it draws out of the runs.
TEST_F(Rasterize, ConsumingSpansCutTheirRuns) {
  auto s = MakeSurface(32, 4);
  ClearSurface(s.get(), 9);
  for (int32_t x = 10; x <= 20; ++x) s->pixels[1 * s->stride + x] = 0;
  ColorSpanList list(4, 16);
  ASSERT_TRUE(list.Build(s.get(), 0));
  s->spanList = &list;
  s->flags |= kSurfaceMasked;
  auto rect = [] { return TestPolygon({{12, 1}, {16, 1}, {16, 2}, {12, 2}}, kPolyConsumeMask, 4); };
  auto first = rect();
  DrawPolygon(s.get(), first.Get());
  const SpanNode* n = list.RowRuns(1);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->first, 10);
  EXPECT_EQ(n->last, 11);
  ASSERT_NE(n->next, nullptr);
  EXPECT_EQ(n->next->first, 16);
  EXPECT_EQ(n->next->last, 20);
  EXPECT_EQ(n->next->next, nullptr);
  for (int32_t x = 0; x < 32; ++x) EXPECT_EQ(At(s.get(), x, 1), (x >= 12 && x <= 15) ? 4 : (x >= 10 && x <= 20 ? 0 : 9));
  // The same polygon again finds nothing left to draw.
  ClearSurface(s.get(), 9);
  auto second = rect();
  DrawPolygon(s.get(), second.Get());
  EXPECT_EQ(CountRow(s.get(), 1, 4), 0);
  // A run used up whole returns its node to the free list.
  SpanNode* freeBefore = list.freeNodes;
  auto all = TestPolygon({{0, 1}, {32, 1}, {32, 2}, {0, 2}}, kPolyConsumeMask, 4);
  DrawPolygon(s.get(), all.Get());
  EXPECT_EQ(list.RowRuns(1), nullptr);
  EXPECT_NE(list.freeNodes, freeBefore);
  EXPECT_EQ(CountRow(s.get(), 1, 4), 2 + 5);
}

TEST_F(Rasterize, ClippedSpansDrawOnlyTheRunsAndTheMaskTestSkipsPolygons) {
  auto s = MakeSurface(24, 12);
  ClearSurface(s.get(), 9);
  for (int32_t y = 4; y <= 7; ++y)
    for (int32_t x = 0; x < 24; ++x)
      if (x < 5 || (x >= 10 && x <= 12)) s->pixels[y * s->stride + x] = 0;
  ColorSpanList list(12, 64);
  ASSERT_TRUE(list.Build(s.get(), 0));
  s->spanList = &list;
  s->flags |= kSurfaceMasked;
  auto quad = TestPolygon({{2, 0}, {20, 0}, {20, 12}, {2, 12}}, 0, 3);
  DrawPolygon(s.get(), quad.Get());
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 24; ++x) {
      const bool hole = y >= 4 && y <= 7 && (x < 5 || (x >= 10 && x <= 12));
      EXPECT_EQ(At(s.get(), x, y), hole ? (x >= 2 ? 3 : 0) : 9) << x << "," << y;
    }
  // A row ending just left of a run does not touch it.
  auto miss = TestPolygon({{5, 4}, {10, 4}, {10, 8}, {5, 8}}, kPolyTestMask, 3);
  EXPECT_FALSE(PolygonTouchesMask(miss.Get(), &list));
  auto hit = TestPolygon({{5, 4}, {11, 4}, {11, 8}, {5, 8}}, kPolyTestMask, 3);
  EXPECT_TRUE(PolygonTouchesMask(hit.Get(), &list));
  auto above = TestPolygon({{0, 0}, {20, 0}, {20, 4}, {0, 4}}, kPolyTestMask, 3);
  EXPECT_FALSE(PolygonTouchesMask(above.Get(), &list));
}

// Drawing through the mask changes which pixels are written, never their values: a general
// polygon's row split into pieces takes its steps once, from the row's edges.
TEST_F(Rasterize, MaskedPiecesMatchTheUnmaskedPolygon) {
  auto pal = MakeShadePalette([](int b, int r, int c) { return (c + 8 * r + 32 * b) & 0xff; });
  auto page = MakePage([](int u, int v) { return 1 + ((u + 2 * v) & 15); });
  auto plain = MakeSurface(32, 24), masked = MakeSurface(32, 24);
  auto hole = [](int32_t x, int32_t y) { return (x % 7) < 3 || y % 5 == 0; };
  for (auto* s : {plain.get(), masked.get()}) {
    s->palette = pal.get();
    ClearSurface(s, 0);
  }
  for (int32_t y = 0; y < 24; ++y)
    for (int32_t x = 0; x < 32; ++x) masked->pixels[y * masked->stride + x] = hole(x, y) ? 0 : 255;
  ColorSpanList list(24, 400);
  ASSERT_TRUE(list.Build(masked.get(), 0));
  masked->spanList = &list;
  masked->flags |= kSurfaceMasked;
  for (auto* s : {plain.get(), masked.get()}) {
    TestPolygon quad({{1, 2}, {29, 0}, {31, 22}, {3, 20}, {0, 12}}, kPolyTextured | kPolyLit, 0);
    quad.poly.texture = page.get();
    quad.Tex({{0.0f, 0.0f}, {0.12f, 0.01f}, {0.13f, 0.1f}, {0.01f, 0.09f}, {0.0f, 0.05f}});
    quad.Light(0, 0, 0);
    quad.c[2].red = quad.c[2].green = quad.c[2].blue = 65536;
    DrawPolygon(s, quad.Get());
  }
  int32_t drawn = 0;
  for (int32_t y = 0; y < 24; ++y)
    for (int32_t x = 0; x < 32; ++x) {
      if (!hole(x, y)) {
        EXPECT_EQ(At(masked.get(), x, y), 255);
        continue;
      }
      EXPECT_EQ(At(masked.get(), x, y), At(plain.get(), x, y)) << x << "," << y;
      drawn += At(plain.get(), x, y) != 0;
    }
  EXPECT_GT(drawn, 200);
}

// Through a mask that lets everything through, every row is one piece handed on by the general
// emitter, row walk and kernel; without a mask the kernels walk their own rows. Both draw the same.
TEST_F(Rasterize, OwnRowWalksMatchTheGeneralOnes) {
  auto pal = MakeShadePalette([](int b, int r, int c) { return (c * 3 + 8 * r + 32 * b) & 0xff; });
  auto page = MakePage([](int u, int v) { return (u + v) % 9 == 0 ? 0 : 1 + ((u * 5 + 3 * v) & 127); });
  ASSERT_TRUE(pal->AllocTranslucencyTables(0, 256, 3));
  for (int32_t i = 0; i < 65536; ++i) pal->translucencyTables[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  auto plain = MakeSurface(48, 40), masked = MakeSurface(48, 40);
  ClearSurface(masked.get(), 0);
  ColorSpanList list(40, 200);
  ASSERT_TRUE(list.Build(masked.get(), 0));
  masked->spanList = &list;
  masked->flags |= kSurfaceMasked;
  const uint32_t flagSets[] = {
      kPolyLit,
      kPolyTextured,
      kPolyTextured | kPolyTransparent,
      kPolyTextured | kPolyLit,
      kPolyTextured | kPolyLit | kPolyTransparent,
      kPolyTextured | kPolyFlatLit | kPolyHaze,
      kPolyTextured | kPolyFlatLit | kPolyTransparent,
      kPolyTextured | kPolyTranslucent,
      kPolyTextured | kPolyPerspective,
      kPolyTextured | kPolyPerspective | kPolyLit,
      kPolyTextured | kPolyPerspective | kPolyFlatLit | kPolyHaze,
      kPolyTextured | kPolyPerspective | kPolyTransparent | kPolyLit,
      kPolyTextured | kPolyPerspective | kPolyTranslucent,
      kPolyFlatLit | kPolyHazeShading,
      kPolyTextured | kPolyPerspective | kPolyFlatLit | kPolyHazeShading,
  };
  const std::vector<std::vector<RasterVertex>> shapes = {
      {{2 << 3, 1 << 3, 0, 1.0f}, {45 << 3, 9 << 3, 0, 0.3f}, {11 << 3, 37 << 3, 0, 0.6f}},  // a triangle
      {{-60, 30, 0, 0.9f}, {300, -20, 0, 0.4f}, {420, 350, 0, 0.2f}},                     // clipped on three sides
      {{20, 8, 0, 1.0f}, {360, 40, 0, 0.5f}, {330, 300, 0, 0.25f}, {10, 250, 0, 0.7f}},   // a quad
  };
  for (uint32_t flags : flagSets)
    for (size_t shape = 0; shape < shapes.size(); ++shape) {
      for (auto* s : {plain.get(), masked.get()}) {
        s->palette = pal.get();
        for (int32_t y = 0; y < 40; ++y)
          for (int32_t x = 0; x < 48; ++x) s->pixels[y * s->stride + x] = static_cast<uint8_t>(x * 5 + y);
        TestPolygon p({}, flags | kPolySubPixel, 77);
        p.v = shapes[shape];
        p.t.resize(p.v.size());
        p.c.resize(p.v.size());
        for (size_t k = 0; k < p.v.size(); ++k) {
          p.t[k] = RasterTexCoord{0.3f * float(k) - 0.2f, 0.9f - 0.45f * float(k)};
          p.c[k] = RasterVertexColour{0, int32_t(k) * 30000, int32_t(k) * 25000 + 5000, 40000, 12000, 1};
        }
        p.poly.subPixelShift = 3;
        p.poly.texture = page.get();
        DrawPolygon(s, p.Get());
      }
      int32_t changed = 0;
      for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 48; ++x) {
          ASSERT_EQ(At(plain.get(), x, y), At(masked.get(), x, y))
              << "flags " << std::hex << flags << std::dec << " shape " << shape << " at " << x << "," << y;
          changed += At(plain.get(), x, y) != static_cast<uint8_t>(x * 5 + y);
        }
      EXPECT_GT(changed, 100) << "flags " << std::hex << flags << std::dec << " shape " << shape;
    }
}

// Which vertex starts the walk, and which edges leave it, cannot depend on where the list begins:
// every rotation of a triangle draws the same pixels, with the top or bottom two vertices level,
// in one first row at different heights, or all in one row (nothing).
TEST_F(Rasterize, EveryRotationOfATriangleDrawsTheSamePixels) {
  struct Case {
    std::vector<RasterVertex> v;  // clockwise, 1/8 pixels
    bool empty;
  } cases[] = {
      {{{40, 8}, {150, 90}, {10, 120}}, false},    // one top vertex
      {{{16, 16}, {140, 16}, {60, 130}}, false},   // level top
      {{{80, 4}, {150, 100}, {20, 100}}, false},   // level bottom
      {{{17, 20}, {140, 23}, {70, 150}}, false},   // top two in one first row, at different heights
      {{{90, 10}, {160, 97}, {30, 100}}, false},   // bottom two in one first row
      {{{9, 17}, {90, 20}, {20, 23}}, true},       // all in one row
      {{{30, 30}, {50, 38}, {10, 37}}, false},     // one row of a speck
      {{{-16, 40}, {200, 60}, {100, 180}}, false}, // crossing the left edge
  };
  for (size_t k = 0; k < std::size(cases); ++k) {
    std::string first;
    for (int rot = 0; rot < 3; ++rot) {
      auto s = MakeSurface(24, 24);
      ClearSurface(s.get(), 0);
      TestPolygon tri({}, kPolySubPixel, 5);
      for (int i = 0; i < 3; ++i) tri.v.push_back(cases[k].v[(i + rot) % 3]);
      tri.t.resize(3);
      tri.c.resize(3);
      tri.poly.subPixelShift = 3;
      DrawPolygon(s.get(), tri.Get());
      const std::string d = Dump(s.get(), 0, 0, 24, 24);
      if (rot == 0) {
        first = d;
        EXPECT_EQ(d.find('5') == std::string::npos, cases[k].empty) << "case " << k << "\n" << d;
      } else {
        EXPECT_EQ(d, first) << "case " << k << " rotation " << rot;
      }
    }
  }
}

}  // namespace
