// The polygon entry: flag masks, table choice, outline mode, and input it must refuse or clip.
#include "gfx/draw_polygon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include <cstring>
#include <iterator>
#include <vector>

#include "gfx/gfx_mem_surface.h"
#include "gfx/raster_clip.h"
#include "gfx/raster_state.h"
#include "gfx/tests/polygon_fixture.h"
#include "gfx/tests/surface_fixture.h"

namespace {

using namespace polygon_fixture;
using namespace surface_fixture;

class PolygonEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRasterStateForTest();
    ResetRasterRoundingForTest();
    pal_ = MakeShadePalette([](int b, int r, int c) { return (100 + 40 * b + 10 * r + c) & 0xff; });
    s_ = MakeSurface(32, 32);
    s_->palette = pal_.get();
    ClearSurface(s_.get(), 0);
  }
  void TearDown() override { ResetRasterRoundingForTest(); }
  int32_t Count(uint8_t colour) const {
    int32_t n = 0;
    for (int32_t y = 0; y < 32; ++y)
      for (int32_t x = 0; x < 32; ++x) n += At(s_.get(), x, y) == colour;
    return n;
  }
  std::unique_ptr<GFXPalette> pal_;
  SurfacePtr s_;
};

TEST_F(PolygonEntry, FlagsAreMaskedAndWrittenBack) {
  s_->allowedPolygonFlags = ~kPolyFlatLit;
  s_->forcedPolygonFlags = kPolyTestMask;
  TestPolygon quad({{4, 4}, {12, 4}, {12, 12}, {4, 12}}, kPolyFlatLit | kPolyHaze, 3);
  quad.Light(65536, 65536, 65536);
  DrawPolygon(s_.get(), quad.Get());
  EXPECT_EQ(quad.poly.flags, kPolyHaze | kPolyTestMask);
  // Drawn without the flat light: colour 3 unshaded.
  EXPECT_EQ(Count(3), 64);
}

TEST_F(PolygonEntry, FlatLightPicksTheShadeRowAndPreShadesTheColour) {
  struct Case {
    int32_t light;
    int32_t row;
  } cases[] = {{0, 0}, {65536, 7}, {32768, 3}};
  for (const Case& c : cases) {
    ClearSurface(s_.get(), 0);
    TestPolygon quad({{0, 0}, {8, 0}, {8, 8}, {0, 8}}, kPolyFlatLit, 2);
    quad.Light(c.light, c.light, c.light);
    quad.c[1].red = quad.c[1].green = quad.c[1].blue = 65536 - c.light;  // only the first vertex counts
    DrawPolygon(s_.get(), quad.Get());
    EXPECT_EQ(Count(static_cast<uint8_t>(100 + 10 * c.row + 2)), 64) << c.light;
  }
  // Under the haze level the row comes from that level's block.
  pal_->hazeLevel = 2;
  ClearSurface(s_.get(), 0);
  TestPolygon quad({{0, 0}, {8, 0}, {8, 8}, {0, 8}}, kPolyFlatLit, 2);
  DrawPolygon(s_.get(), quad.Get());
  EXPECT_EQ(Count(static_cast<uint8_t>(100 + 80 + 2)), 64) << int(At(s_.get(), 2, 2));
}

TEST_F(PolygonEntry, TranslucencyLevelComesFromTheFirstVertex) {
  auto blend = MakeBlendPalette();  // level 1: (s + d) / 2; level 2: d + 16
  s_->palette = blend.get();
  ClearSurface(s_.get(), 10);
  TestPolygon quad({{0, 0}, {8, 0}, {8, 8}, {0, 8}}, kPolyTranslucent, 4);
  quad.c[0].level = 2;
  quad.c[1].level = quad.c[2].level = quad.c[3].level = 1;
  DrawPolygon(s_.get(), quad.Get());
  EXPECT_EQ(At(s_.get(), 3, 3), 26);
  // Level 0 is opaque.
  TestPolygon opaque({{10, 0}, {18, 0}, {18, 8}, {10, 8}}, kPolyTranslucent, 4);
  DrawPolygon(s_.get(), opaque.Get());
  EXPECT_EQ(At(s_.get(), 12, 3), 4);
}

TEST_F(PolygonEntry, OutlineClosesBackToTheFirstVertex) {
  TestPolygon tri({{2, 2}, {20, 2}, {2, 20}}, kPolyOutline, 6);
  DrawPolygon(s_.get(), tri.Get());
  EXPECT_EQ(At(s_.get(), 10, 2), 6);
  EXPECT_EQ(At(s_.get(), 2, 10), 6);  // the closing line
  EXPECT_EQ(At(s_.get(), 11, 11), 6);
  EXPECT_EQ(At(s_.get(), 6, 6), 0);  // not filled
}

TEST_F(PolygonEntry, FirstPolygonLatchesTruncation) {
  EXPECT_EQ(GetRasterRounding(), RasterRounding::kNearest);
  TestPolygon tri({{2, 2}, {20, 2}, {2, 20}}, 0, 6);
  DrawPolygon(s_.get(), tri.Get());
  EXPECT_EQ(GetRasterRounding(), RasterRounding::kTruncate);
}

// Input that must not draw, or must draw only inside the clip rectangle.
TEST_F(PolygonEntry, RefusesOrClipsBadInput) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  auto page = MakePage([](int u, int v) { return 1 + ((u ^ v) & 15); });
  std::unique_ptr<GFXBitmap> small(GFXBitmap::Create(64, 64, 8));
  s_->clip = ScreenRect{4, 4, 27, 27};
  struct Case {
    const char* what;
    TestPolygon poly;
    const GFXBitmap* texture;
    bool draws;
  };
  const uint32_t tex = kPolyTextured, persp = kPolyTextured | kPolyPerspective;
  Case cases[] = {
      {"huge coordinates are clipped", TestPolygon({{-2000000000, -2000000000}, {2000000000, -5}, {5, 2000000000}}, 0, 7),
       nullptr, true},
      {"huge sub-pixel coordinates", TestPolygon({{INT32_MIN, INT32_MIN}, {INT32_MAX, 0}, {0, INT32_MAX}}, kPolySubPixel, 7),
       nullptr, true},
      {"degenerate line", TestPolygon({{5, 5}, {20, 20}, {10, 10}}, 0, 7), nullptr, false},
      {"13 vertices", TestPolygon({{4, 4}, {6, 4}, {8, 4}, {10, 4}, {12, 4}, {14, 4}, {16, 4}, {18, 4}, {20, 4},
                                   {20, 20}, {12, 22}, {8, 22}, {4, 20}},
                                  0, 7),
       nullptr, false},
      {"texture smaller than a page", TestPolygon({{4, 4}, {20, 4}, {20, 20}}, tex, 7), small.get(), false},
      {"no texture", TestPolygon({{4, 4}, {20, 4}, {20, 20}}, tex, 7), nullptr, false},
      {"NaN texture coordinates", TestPolygon({{-50, -50}, {60, 4}, {20, 60}}, tex, 7), page.get(), true},
      {"NaN depth", TestPolygon({{-50, -50}, {60, 4}, {20, 60}}, persp, 7), page.get(), true},
      {"infinite depth", TestPolygon({{-50, -50}, {60, 4}, {20, 60}}, persp | kPolyLit, 7), page.get(), true},
      {"z without a mode", TestPolygon({{4, 4}, {20, 4}, {20, 20}}, kPolyZ, 7), nullptr, false},
      {"perspective without texture", TestPolygon({{4, 4}, {20, 4}, {20, 20}}, kPolyPerspective, 7), nullptr, false},
      {"16-bit flag on an 8-bit surface", TestPolygon({{4, 4}, {20, 4}, {20, 20}}, kPolyWide, 7), nullptr, false},
  };
  cases[6].poly.Tex({{nan, 0}, {1e30f, nan}, {-inf, inf}});
  cases[7].poly.Tex({{0.5f, 0.5f}, {1e20f, 0.1f}, {0.2f, 3e9f}});
  for (auto& v : cases[7].poly.v) v.w = nan;
  cases[8].poly.Tex({{0.5f, 0.5f}, {1.0f, 0.1f}, {0.2f, 0.9f}}).Light(INT32_MAX, INT32_MIN, INT32_MAX);
  cases[8].poly.v[1].w = inf;
  cases[8].poly.v[2].w = 0;
  for (Case& c : cases) {
    ClearSurface(s_.get(), 0);
    c.poly.poly.texture = c.texture;
    c.poly.poly.subPixelShift = 3;
    DrawPolygon(s_.get(), c.poly.Get());
    int32_t inside = 0;
    for (int32_t y = 0; y < 32; ++y)
      for (int32_t x = 0; x < 32; ++x) {
        const bool in = x >= 4 && x <= 27 && y >= 4 && y <= 27;
        if (!in) {
          ASSERT_EQ(At(s_.get(), x, y), 0) << c.what << " wrote " << x << "," << y;
        }
        inside += in && At(s_.get(), x, y) != 0;
      }
    EXPECT_EQ(inside > 0, c.draws) << c.what;
  }
}

// Flat fills whose rows follow on in memory are filled as one run: the same pixels as on a
// surface whose rows have room after them (where no row follows on), and nothing else written.
TEST_F(PolygonEntry, FlatRowsThatFollowOnFillTheSamePixels) {
  SurfacePtr wide = MakeSurface(40, 32);
  wide->palette = pal_.get();
  wide->clip = ScreenRect{0, 0, 31, 31};
  const std::vector<std::vector<RasterVertex>> shapes = {
      {{0, 0}, {32, 0}, {32, 32}, {0, 32}},              // the whole surface
      {{-9, 5}, {50, 5}, {50, 21}, {-9, 21}},             // whole rows, beyond both sides
      {{0, -10}, {32, -10}, {32, 7}, {0, 7}},             // from above the top
      {{0, 0}, {32, 0}, {32, 32}},                        // a triangle whose rows end at the edge
      {{3, 25}, {32, 25}, {32, 40}, {3, 40}},             // rows ending at the edge, below the bottom
      {{0, 10}, {32, 10}, {32, 12}, {16, 14}, {0, 12}},   // whole rows, then parts
  };
  for (size_t i = 0; i < shapes.size(); ++i) {
    ClearSurface(s_.get(), 0);
    ClearSurface(wide.get(), 0);
    TestPolygon a({}, 0, 9), b({}, 0, 9);
    a.v = b.v = shapes[i];
    a.t.resize(a.v.size()), a.c.resize(a.v.size()), b.t.resize(b.v.size()), b.c.resize(b.v.size());
    DrawPolygon(s_.get(), a.Get());
    DrawPolygon(wide.get(), b.Get());
    int32_t drawn = 0;
    for (int32_t y = 0; y < 32; ++y) {
      for (int32_t x = 0; x < 32; ++x) {
        ASSERT_EQ(At(s_.get(), x, y), At(wide.get(), x, y)) << "shape " << i << " pixel " << x << "," << y;
        drawn += At(s_.get(), x, y) != 0;
      }
      for (int32_t x = 32; x < 40; ++x) ASSERT_EQ(At(wide.get(), x, y), 0) << "shape " << i;
    }
    EXPECT_GT(drawn, 0) << "shape " << i;
  }
}

// One flag set of each kernel family, lit, hazed, textured and perspective among them.
constexpr uint32_t kKernelKinds[] = {
    0,
    kPolyFlatLit,
    kPolyLit,
    kPolyLit | kPolyHaze,
    kPolyFlatLit | kPolyHazeShading,
    kPolyTextured,
    kPolyTextured | kPolyFlatLit,
    kPolyTextured | kPolyTransparent,
    kPolyTextured | kPolyLit,
    kPolyTextured | kPolyHaze | kPolyFlatLit,
    kPolyTextured | kPolyPerspective,
    kPolyTextured | kPolyPerspective | kPolyFlatLit,
    kPolyTextured | kPolyPerspective | kPolyLit | kPolyTransparent,
    kPolyTextured | kPolyPerspective | kPolyFlatLit | kPolyHazeShading,
};

// A triangle or polygon inside the region goes from the record straight to the edge walk; the
// same one sent the long way (the mask test with no mask list takes it through the work polygon
// and the clip test) must give the same pixels, for every kind of kernel and with sub-pixel
// positions, whether its set-up is kept from the one before or made afresh.
TEST_F(PolygonEntry, PolygonsInsideTheRegionDrawAsThroughTheWorkPolygon) {
  auto page = MakePage([](int u, int v) { return (u * 7 + v * 3) & 0xff; });
  SurfacePtr other = MakeSurface(32, 32);
  other->palette = pal_.get();
  pal_->hazeLevel = 1;
  const auto& kinds = kKernelKinds;
  // Thin, wide, flat-topped and flat-bottomed, in pixels and in sixteenths.
  struct Shape {
    int32_t shift;
    std::vector<RasterVertex> v;
  };
  const Shape shapes[] = {
      {0, {{3, 2, 0, 0.5f}, {29, 9, 0, 0.25f}, {11, 30, 0, 0.125f}}},
      {0, {{2, 4, 0, 0.2f}, {30, 4, 0, 0.3f}, {16, 27, 0, 0.1f}}},
      {0, {{16, 1, 0, 0.3f}, {30, 28, 0, 0.2f}, {1, 28, 0, 0.4f}}},
      {4, {{37, 21, 0, 0.5f}, {501, 130, 0, 0.05f}, {170, 497, 0, 0.2f}}},
      {4, {{250, 3, 0, 0.1f}, {290, 509, 0, 0.6f}, {16, 260, 0, 0.3f}}},
      {0, {{2, 3, 0, 0.5f}, {28, 2, 0, 0.25f}, {30, 27, 0, 0.125f}, {4, 29, 0, 0.3f}}},
      {0, {{15, 1, 0, 0.3f}, {30, 10, 0, 0.2f}, {25, 30, 0, 0.6f}, {6, 29, 0, 0.1f}, {1, 9, 0, 0.4f}}},
      {4, {{40, 30, 0, 0.5f}, {480, 20, 0, 0.05f}, {500, 470, 0, 0.2f}, {20, 490, 0, 0.3f}}},
      {4, {{256, 8, 0, 0.1f}, {500, 180, 0, 0.6f}, {400, 500, 0, 0.3f}, {90, 480, 0, 0.2f}, {10, 150, 0, 0.45f}}},
  };
  const std::vector<RasterTexCoord> texCoords = {{0.05f, 0.1f}, {0.9f, 0.3f}, {0.4f, 0.95f}, {0.7f, 0.6f}, {0.2f, 0.5f}};
  const std::vector<RasterVertexColour> colours = {{0, 5000, 60000, 30000, 10000, 0},
                                                   {0, 40000, 20000, 65535, 3000, 0},
                                                   {0, 20000, 9000, 1000, 50000, 0},
                                                   {0, 60000, 45000, 12000, 30000, 0},
                                                   {0, 1000, 30000, 50000, 64000, 0}};
  for (uint32_t kind : kinds) {
    for (size_t i = 0; i < std::size(shapes); ++i) {
      const Shape& shape = shapes[i];
      ClearSurface(s_.get(), 0);
      ClearSurface(other.get(), 0);
      const uint32_t flags = kind | (shape.shift ? kPolySubPixel : 0);
      TestPolygon a({}, flags, 5), b({}, flags | kPolyTestMask, 5);
      for (TestPolygon* t : {&a, &b}) {
        t->v = shape.v;
        t->t.assign(texCoords.begin(), texCoords.begin() + static_cast<std::ptrdiff_t>(shape.v.size()));
        t->c.assign(colours.begin(), colours.begin() + static_cast<std::ptrdiff_t>(shape.v.size()));
        t->poly.texture = page.get();
        t->poly.subPixelShift = shape.shift;
      }
      DrawPolygon(s_.get(), a.Get());
      DrawPolygon(other.get(), b.Get());
      int32_t drawn = 0;
      for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) {
          ASSERT_EQ(At(s_.get(), x, y), At(other.get(), x, y)) << "flags " << flags << " shape " << i << " at " << x << "," << y;
          drawn += At(s_.get(), x, y) != 0;
        }
      EXPECT_GT(drawn, 100) << "flags " << flags << " shape " << i;
    }
  }
}

// Once the rounding has latched, triangles above one first row are refused at the entry: inside,
// across the clip edges and beyond them, they draw nothing on any way. Positions whose 16.16 form
// would wrap into one row are not taken for such a triangle: the tall one still draws.
TEST_F(PolygonEntry, TrianglesWithinOneRowDrawNothingAndFarOnesStillDraw) {
  struct Case {
    int32_t shift;
    std::vector<RasterVertex> v;
    bool draws;
  };
  const Case cases[] = {
      {0, {{3, 5}, {20, 5}, {9, 5}}, false},
      {4, {{3 * 16 + 1, 5 * 16 + 2}, {20 * 16, 5 * 16 + 9}, {9 * 16, 5 * 16 + 15}}, false},
      {4, {{-40 * 16, 7 * 16 + 1}, {20 * 16, 7 * 16 + 16}, {-9 * 16, 7 * 16 + 8}}, false},  // across the left edge
      {0, {{10, 31}, {50, 31}, {20, 31}}, false},                                      // across the right edge
      {0, {{10, -3}, {20, -3}, {15, -3}}, false},                                      // above the surface
      {0, {{5, 10}, {30, 10 + 65536}, {0, 10 + 65536}}, true},                         // tall, clipped below
      {4, {{5 * 16, 10 * 16}, {30 * 16, 10 * 16 + 4096 * 16}, {0, 10 * 16 + 4096 * 16}}, true},
  };
  for (uint32_t kind : {0u, kPolyTextured | kPolyFlatLit}) {
    auto page = MakePage([](int u, int v) { return 1 + ((u + v) & 0x7f); });
    for (size_t i = 0; i < std::size(cases); ++i) {
      LatchRasterTruncation();
      ClearSurface(s_.get(), 0);
      const Case& k = cases[i];
      TestPolygon t({}, kind | (k.shift ? kPolySubPixel : 0), 9);
      t.v = k.v;
      t.t.assign({{0.1f, 0.1f}, {0.9f, 0.2f}, {0.3f, 0.9f}});
      t.c.assign({{0, 0, 50000, 50000, 50000, 0}, {0, 0, 50000, 50000, 50000, 0}, {0, 0, 50000, 50000, 50000, 0}});
      t.poly.texture = page.get();
      t.poly.subPixelShift = k.shift;
      // Twice: the second one meets the first one's kept set-up.
      for (int twice = 0; twice < 2; ++twice) {
        DrawPolygon(s_.get(), t.Get());
        EXPECT_EQ(Count(0) < 32 * 32, k.draws) << "kind " << kind << " case " << i << " pass " << twice;
      }
      if (k.draws) {
        EXPECT_GT(32 * 32 - Count(0), 10) << "kind " << kind << " case " << i;  // a pixel or so in each row from 10 on
      }
    }
  }
}

TEST_F(PolygonEntry, SurfaceWithoutClipIsKeptToItsPixels) {
  s_->flags &= ~kSurfaceClip;
  TestPolygon big({{-100, -100}, {300, -100}, {300, 300}, {-100, 300}}, 0, 8);
  DrawPolygon(s_.get(), big.Get());
  EXPECT_EQ(Count(8), 32 * 32);
}

}  // namespace

namespace {

// 16-bit surfaces: pixels come from the palette's 16-bit, light and translucency tables.
TEST(PolygonEntry16, FlatTexturedLitAndShadedPixelsComeFromTheTables) {
  ResetRasterStateForTest();
  std::unique_ptr<GFXMemSurface> s(GFXMemSurface::CreateWithBitmap(16, 8, 16));
  LockSurface(s.get());
  GFXPalette pal;
  for (int i = 0; i < 256; ++i) pal.entries[i] = GFXPaletteEntry{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
  const GFXPixelFormat f{5, 11, 6, 5, 5, 0};
  pal.Build16BitTable(f);
  const int32_t target[3] = {0, 0, 0};
  ASSERT_TRUE(pal.BuildLightTables(f, 3, 1, target, nullptr));
  s->palette = &pal;
  auto px = [&](int x, int y) {
    uint16_t v;
    std::memcpy(&v, s->pixels + y * s->stride + 2 * x, 2);
    return v;
  };
  auto lit = [&](int c, int level) {
    const size_t at = (size_t(level) << 8) | size_t(c);
    return uint16_t((uint32_t{pal.redLightTable[at]} << 8) | pal.blueLightTable[at] | pal.greenLightTable[at]);
  };
  auto page = MakePage([](int u, int) { return u < 8 ? 3 : 9; });
  const std::initializer_list<RasterVertex> quad = {{0, 0}, {16, 0}, {16, 8}, {0, 8}};
  // Flat.
  TestPolygon flat(quad, kPolyWide, 40);
  DrawPolygon(s.get(), flat.Get());
  EXPECT_EQ(px(5, 5), uint16_t(pal.table16[40]));
  // Textured: the texel's 16-bit pixel.
  TestPolygon tex(quad, kPolyWide | kPolyTextured, 0);
  tex.poly.texture = page.get();
  tex.Tex({{0, 0}, {16 / 256.0f, 0}, {16 / 256.0f, 0}, {0, 0}});
  DrawPolygon(s.get(), tex.Get());
  EXPECT_EQ(px(2, 3), uint16_t(pal.table16[3]));
  EXPECT_EQ(px(12, 3), uint16_t(pal.table16[9]));
  // Flat light: level 4 of 8 for light one half.
  TestPolygon flatLit(quad, kPolyWide | kPolyTextured | kPolyFlatLit, 0);
  flatLit.poly.texture = page.get();
  flatLit.Tex({{0, 0}, {16 / 256.0f, 0}, {16 / 256.0f, 0}, {0, 0}}).Light(32768, 32768, 32768);
  DrawPolygon(s.get(), flatLit.Get());
  EXPECT_EQ(px(2, 3), lit(3, 4));
  EXPECT_EQ(px(12, 3), lit(9, 4));
  // Smooth light across the row: full light on the right, none on the left.
  TestPolygon smooth(quad, kPolyWide | kPolyLit, 40);
  smooth.Light(0, 0, 0);
  for (int i : {1, 2}) smooth.c[i].red = smooth.c[i].green = smooth.c[i].blue = 65536;
  DrawPolygon(s.get(), smooth.Get());
  EXPECT_EQ(px(0, 4), lit(40, 0));
  EXPECT_EQ(px(15, 4), lit(40, 7));
  // An 8-bit-only kernel (perspective) draws nothing on a 16-bit surface.
  ClearSurface(s.get(), 0);
  const uint16_t cleared = px(4, 4);
  TestPolygon persp(quad, kPolyWide | kPolyTextured | kPolyPerspective, 0);
  persp.poly.texture = page.get();
  DrawPolygon(s.get(), persp.Get());
  EXPECT_EQ(px(4, 4), cleared);
  UnlockSurface(s.get());
}

}  // namespace

namespace {

// The entry keeps the last polygon's set-up for the next one. Random runs of polygons, with the
// surface, palette (its haze level, shade table and its contents), flags, colour, light, texture,
// clip and sub-pixel shift changing between some of them, must draw exactly what the same polygons
// draw when each is set up from scratch.
struct SetupWorld {
  std::unique_ptr<GFXPalette> palettes[2];
  std::unique_ptr<GFXBitmap> pages[2];
  SurfacePtr surfaces[2];

  SetupWorld() {
    palettes[0] = MakeShadePalette([](int b, int r, int c) { return (100 + 40 * b + 10 * r + c) & 0xff; });
    palettes[1] = MakeShadePalette([](int b, int r, int c) { return (7 * b + 31 * r + 3 * c + 1) & 0xff; });
    pages[0] = MakePage([](int u, int v) { return (u * 7 + v * 3) & 0xff; });
    pages[1] = MakePage([](int u, int v) { return ((u / 8 + v / 8) & 1) ? 0 : (u ^ v) & 0xff; });
    for (SurfacePtr& s : surfaces) {
      s = MakeSurface(48, 40);
      s->palette = palettes[0].get();
      ClearSurface(s.get(), 0);
    }
  }
};

struct SetupStep {
  int surface, palette, page;
  int hazeLevel;
  bool rewriteShades;  // new shade table contents in the same table
  ScreenRect clip;
  uint32_t allowed;
  uint32_t flags;
  int32_t colour;
  int32_t shift;
  RasterVertex v[3];
  RasterVertexColour c[3];
  RasterTexCoord t[3];
  bool quad = false;  // a fourth vertex after the third
  RasterVertex v3;
  RasterVertexColour c3;
  RasterTexCoord t3;
};

std::vector<SetupStep> RandomSteps(uint32_t seed, int count) {
  uint32_t x = seed;
  auto next = [&](uint32_t n) {
    x = x * 1664525u + 1013904223u;
    return (x >> 8) % n;
  };
  std::vector<uint32_t> kinds(std::begin(kKernelKinds), std::end(kKernelKinds));
  kinds.insert(kinds.end(), {kPolyHaze, kPolyTranslucent});
  std::vector<SetupStep> steps;
  SetupStep s{};
  s.clip = ScreenRect{0, 0, 47, 39};
  s.allowed = 0xffffffffu;
  s.colour = 5;
  for (int i = 0; i < count; ++i) {
    // Most polygons share everything with the one before, as a real frame's do.
    if (next(8) == 0) s.surface ^= 1;
    if (next(8) == 0) s.palette ^= 1;
    if (next(8) == 0) s.page ^= 1;
    if (next(5) == 0) s.hazeLevel = static_cast<int>(next(4));
    s.rewriteShades = next(12) == 0;
    if (next(16) == 0) s.clip = next(2) ? ScreenRect{0, 0, 47, 39} : ScreenRect{3, 5, 40, 30};
    if (next(16) == 0) s.allowed = next(2) ? 0xffffffffu : ~kPolyFlatLit;
    if (i == 0 || next(4) == 0) s.flags = kinds[next(static_cast<uint32_t>(std::size(kinds)))];
    if (next(4) == 0) s.colour = static_cast<int32_t>(next(256));
    if (next(6) == 0) s.shift = static_cast<int32_t>(next(2)) * 4;
    const int32_t unit = 1 << s.shift;
    // Mostly inside, sometimes across the clip; clockwise, so that it draws.
    const int32_t cx = static_cast<int32_t>(next(48)), cy = static_cast<int32_t>(next(40));
    const int32_t r = 2 + static_cast<int32_t>(next(next(5) == 0 ? 20 : 7));
    s.v[0] = RasterVertex{(cx - r) * unit + static_cast<int32_t>(next(unit)), (cy - r) * unit, 0, 0.5f};
    s.v[1] = RasterVertex{(cx + r) * unit, (cy - r / 2) * unit + static_cast<int32_t>(next(unit)), 0, 0.25f};
    s.v[2] = RasterVertex{cx * unit, (cy + r) * unit, 0, 0.125f + 0.01f * static_cast<float>(next(10))};
    const int32_t light = next(3) == 0 ? static_cast<int32_t>(next(65537)) : 40000;
    for (int k = 0; k < 3; ++k) {
      s.c[k] = RasterVertexColour{0, static_cast<int32_t>(next(60000)), light, light - 3000 * k, light / 2, 1};
      s.t[k] = RasterTexCoord{0.1f * static_cast<float>(next(10)), 0.1f * static_cast<float>(next(10))};
    }
    steps.push_back(s);
  }
  return steps;
}

// Runs the steps on a fresh world; `fresh` sets up every polygon from scratch.
void RunSteps(SetupWorld& w, const std::vector<SetupStep>& steps, bool fresh) {
  ResetRasterStateForTest();
  ForgetPolygonSetup();
  for (const SetupStep& s : steps) {
    GFXSurface* surface = w.surfaces[s.surface].get();
    GFXPalette* pal = w.palettes[s.palette].get();
    surface->palette = pal;
    surface->clip = s.clip;
    surface->allowedPolygonFlags = s.allowed;
    pal->hazeLevel = s.hazeLevel;
    if (s.rewriteShades)
      for (int32_t i = 0; i < (32 << 8); ++i) pal->shadeTable[i] = static_cast<uint8_t>(pal->shadeTable[i] * 5 + 11);
    const uint32_t flags = s.flags | (s.shift ? kPolySubPixel : 0);
    TestPolygon p = s.quad ? TestPolygon({s.v[0], s.v[1], s.v[2], s.v3}, flags, s.colour)
                           : TestPolygon({s.v[0], s.v[1], s.v[2]}, flags, s.colour);
    p.c = {s.c[0], s.c[1], s.c[2]};
    p.t = {s.t[0], s.t[1], s.t[2]};
    if (s.quad) p.c.push_back(s.c3), p.t.push_back(s.t3);
    p.poly.texture = w.pages[s.page].get();
    p.poly.subPixelShift = s.shift;
    if (fresh) ForgetPolygonSetup();
    DrawPolygon(surface, p.Get());
  }
}

// Both runs' surfaces agree pixel for pixel, and each is more than half drawn.
void ExpectSameFullSurfaces(const SetupWorld& kept, const SetupWorld& fresh, uint32_t seed) {
  for (int k = 0; k < 2; ++k) {
    int32_t drawn = 0;
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 48; ++x) {
        ASSERT_EQ(At(kept.surfaces[k].get(), x, y), At(fresh.surfaces[k].get(), x, y))
            << "seed " << seed << " surface " << k << " at " << x << "," << y;
        drawn += At(kept.surfaces[k].get(), x, y) != 0;
      }
    EXPECT_GT(drawn, 48 * 40 / 2) << "seed " << seed << " surface " << k;
  }
}

TEST(PolygonSetupReuse, RandomRunsDrawAsFreshSetUps) {
  for (uint32_t seed : {1u, 77u, 4242u, 90001u}) {
    const std::vector<SetupStep> steps = RandomSteps(seed, 400);
    SetupWorld kept, fresh;
    RunSteps(kept, steps, false);
    RunSteps(fresh, steps, true);
    ExpectSameFullSurfaces(kept, fresh, seed);
  }
  ResetRasterStateForTest();
}

// Each change on its own, between two otherwise equal polygons: the second must draw as it would
// first. (A kept set-up that missed one of these would paint the old colour, row or table.)
// Slivers whose three vertices all lie above the same first row cover no row: between ordinary
// polygons (some with two vertices in one row) they draw nothing, and what follows them draws as
// from a fresh set-up.
TEST(PolygonSetupReuse, SliversWithinOneRowDrawNothing) {
  for (uint32_t seed : {5u, 606u}) {
    std::vector<SetupStep> steps = RandomSteps(seed, 300);
    std::vector<bool> sliver(steps.size());
    for (size_t i = 0; i < steps.size(); i += 3) {
      SetupStep& s = steps[i];
      const int32_t unit = 1 << s.shift;
      // Rows are 1 / unit apart: the three lie strictly inside one row's span of y.
      const int32_t x = s.v[0].x, y = (s.v[0].y / unit) * unit + (unit > 1 ? 1 : 0);
      const int32_t dy = unit > 1 ? unit - 2 : 0;
      s.v[0] = RasterVertex{x, y, 0, 0.5f};
      s.v[1] = RasterVertex{x + 9 * unit, y + dy / 2, 0, 0.25f};
      s.v[2] = RasterVertex{x + 4 * unit, y + dy, 0, 0.125f};
      s.rewriteShades = false;  // so that the run without the slivers meets the same tables
      sliver[i] = true;
      // The next one starts with two vertices in one row: it has rows, and draws.
      if (i + 1 < steps.size()) steps[i + 1].v[1].y = steps[i + 1].v[0].y;
    }
    SetupWorld kept, fresh, without;
    RunSteps(kept, steps, false);
    RunSteps(fresh, steps, true);
    std::vector<SetupStep> others;
    for (size_t i = 0; i < steps.size(); ++i)
      if (!sliver[i]) others.push_back(steps[i]);
    RunSteps(without, others, false);
    for (int k = 0; k < 2; ++k)
      for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 48; ++x) {
          const uint8_t drawn = At(kept.surfaces[k].get(), x, y);
          ASSERT_EQ(drawn, At(fresh.surfaces[k].get(), x, y)) << "seed " << seed << " surface " << k << " at " << x << "," << y;
          ASSERT_EQ(drawn, At(without.surfaces[k].get(), x, y)) << "seed " << seed << " surface " << k << " at " << x << "," << y;
        }
  }
  ResetRasterStateForTest();
}

// Runs mixing quads (which share the surfaces, palettes and flags of the triangles around them)
// with triangles draw as from fresh set-ups.
TEST(PolygonSetupReuse, QuadsBetweenTrianglesDrawAsFreshSetUps) {
  for (uint32_t seed : {3u, 2718u, 31415u}) {
    std::vector<SetupStep> steps = RandomSteps(seed, 400);
    uint32_t x = seed;
    int32_t quads = 0;
    for (SetupStep& s : steps) {
      x = x * 1664525u + 1013904223u;
      if ((x >> 8) % 2 == 0) continue;
      // The triangle's corners are (cx - r, cy - r), (cx + r, cy - r / 2) and (cx, cy + r); the
      // fourth at (cx - r, cy + r / 2) keeps the quad convex and clockwise.
      const int32_t unit = 1 << s.shift;
      const int32_t cx = s.v[2].x / unit, r = (s.v[2].y - s.v[1].y) / unit * 2 / 3;
      s.quad = true;
      s.v3 = RasterVertex{(cx - r) * unit, s.v[2].y - r / 2 * unit, 0, 0.3f};
      s.c3 = RasterVertexColour{0, 1234, s.c[0].red, s.c[0].green, s.c[0].blue, 1};
      s.t3 = RasterTexCoord{0.9f, 0.05f};
      ++quads;
    }
    ASSERT_GT(quads, 100);
    SetupWorld kept, fresh;
    RunSteps(kept, steps, false);
    RunSteps(fresh, steps, true);
    ExpectSameFullSurfaces(kept, fresh, seed);
  }
  ResetRasterStateForTest();
}

// A polygon on a page with one texture coordinate and one light at every vertex.
TestPolygon EvenPolygon(std::vector<RasterVertex> v, uint32_t flags, const GFXBitmap* page,
                        const RasterVertexColour& light) {
  TestPolygon p({}, flags, 9);
  p.v = std::move(v);
  p.t.assign(p.v.size(), RasterTexCoord{0.3f, 0.6f});
  p.c.assign(p.v.size(), light);
  p.poly.texture = page;
  return p;
}

// Quads and pentagons whose vertices all start in one row draw nothing, from a kept set-up as
// from a fresh one, and their walk latches the rounding as a drawn polygon's does.
TEST(PolygonSetupReuse, PolygonsWithinOneRowDrawNothingAndLatchTheRounding) {
  struct Case {
    uint32_t flags;
    int32_t shift;
    std::vector<RasterVertex> v;
  } cases[] = {
      {0, 0, {{4, 9}, {30, 9}, {28, 9}, {6, 9}}},
      {kPolyLit, 0, {{4, 12}, {30, 12}, {40, 12}, {20, 12}, {6, 12}}},
      {kPolyTextured | kPolyFlatLit, 4, {{64, 161}, {480, 170}, {470, 176}, {80, 173}}},
      {kPolyTextured | kPolyPerspective, 4, {{64, 321}, {300, 322}, {480, 330}, {300, 336}, {70, 329}}},
  };
  auto page = MakePage([](int u, int v) { return (u + v) | 1; });
  for (const Case& c : cases) {
    for (bool kept : {true, false}) {
      SetupWorld w;
      ResetRasterStateForTest();
      ForgetPolygonSetup();
      GFXSurface* s = w.surfaces[0].get();
      const uint32_t flags = c.flags | (c.shift ? kPolySubPixel : 0);
      const int32_t unit = 1 << c.shift;
      auto make = [&](std::vector<RasterVertex> v) {
        TestPolygon p = EvenPolygon(std::move(v), flags, page.get(), {0, 0, 30000, 30000, 30000, 0});
        for (RasterVertex& x : p.v) x.w = 0.5f;
        p.poly.subPixelShift = c.shift;
        return p;
      };
      // A quad with rows under the same flags leaves its set-up kept.
      TestPolygon big = make({{2 * unit, 20 * unit}, {40 * unit, 21 * unit}, {38 * unit, 36 * unit}, {3 * unit, 35 * unit}});
      DrawPolygon(s, big.Get());
      const std::vector<uint8_t> before(s->pixels, s->pixels + s->stride * 40);
      ASSERT_NE(std::count(before.begin(), before.end(), uint8_t{0}), static_cast<std::ptrdiff_t>(before.size()));
      ResetRasterRoundingForTest();
      if (!kept) ForgetPolygonSetup();
      TestPolygon sliver = make(c.v);
      DrawPolygon(s, sliver.Get());
      EXPECT_EQ(GetRasterRounding(), RasterRounding::kTruncate) << c.flags << " kept " << kept;
      EXPECT_TRUE(std::equal(before.begin(), before.end(), s->pixels)) << c.flags << " kept " << kept;
    }
  }
  ResetRasterRoundingForTest();
  ResetRasterStateForTest();
}

// Polygons wholly beyond one side of the clip after one that kept its set-up are refused as from a
// fresh set-up: nothing drawn, and only a triangle with gradients latches the rounding.
TEST(PolygonSetupReuse, RefusedPolygonsAfterAKeptSetUpLatchTheRoundingAsFreshOnes) {
  struct Case {
    uint32_t flags;
    std::vector<RasterVertex> inside, beyond;
    RasterRounding after;
  } cases[] = {
      {kPolyTextured, {{3, 2}, {30, 9}, {11, 30}}, {{-30, 2}, {-10, 4}, {-20, 20}}, RasterRounding::kTruncate},
      {kPolyLit | kPolyFlatLit, {{3, 2}, {30, 9}, {11, 30}}, {{70, 2}, {90, 9}, {80, 30}}, RasterRounding::kTruncate},
      {kPolyFlatLit, {{3, 2}, {30, 9}, {11, 30}}, {{3, -40}, {30, -30}, {11, -5}}, RasterRounding::kNearest},
      {kPolyTextured, {{2, 3}, {28, 2}, {30, 27}, {4, 29}}, {{2, 50}, {28, 52}, {30, 70}, {4, 69}}, RasterRounding::kNearest},
  };
  auto page = MakePage([](int u, int v) { return (u * 3 + v) | 1; });
  for (const Case& c : cases) {
    for (bool kept : {true, false}) {
      SetupWorld w;
      ResetRasterStateForTest();
      ForgetPolygonSetup();
      GFXSurface* s = w.surfaces[0].get();
      auto make = [&](const std::vector<RasterVertex>& v) {
        return EvenPolygon(v, c.flags, page.get(), {0, 0, 30000, 20000, 10000, 0});
      };
      TestPolygon inside = make(c.inside);
      DrawPolygon(s, inside.Get());
      const std::vector<uint8_t> before(s->pixels, s->pixels + s->stride * 40);
      ResetRasterRoundingForTest();
      if (!kept) ForgetPolygonSetup();
      TestPolygon beyond = make(c.beyond);
      DrawPolygon(s, beyond.Get());
      EXPECT_EQ(GetRasterRounding(), c.after) << c.flags << " with " << c.inside.size() << " kept " << kept;
      EXPECT_TRUE(std::equal(before.begin(), before.end(), s->pixels)) << c.flags << " kept " << kept;
    }
  }
  ResetRasterRoundingForTest();
  ResetRasterStateForTest();
}

TEST(PolygonSetupReuse, EachChangeBetweenTwoPolygonsIsSeen) {
  struct Case {
    const char* what;
    uint32_t flags;
    void (*change)(SetupWorld&, TestPolygon&);
  } cases[] = {
      {"haze level", kPolyFlatLit, [](SetupWorld& w, TestPolygon&) { w.palettes[0]->hazeLevel = 2; }},
      {"shade contents", kPolyFlatLit,
       [](SetupWorld& w, TestPolygon&) {
         for (int32_t i = 0; i < (32 << 8); ++i) w.palettes[0]->shadeTable[i] ^= 0x55;
       }},
      {"palette", kPolyFlatLit, [](SetupWorld& w, TestPolygon&) { w.surfaces[0]->palette = w.palettes[1].get(); }},
      {"light", kPolyFlatLit, [](SetupWorld&, TestPolygon& p) { p.Light(9000, 9000, 9000); }},
      {"colour", 0, [](SetupWorld&, TestPolygon& p) { p.poly.colour = 77; }},
      {"allowed flags", kPolyFlatLit,
       [](SetupWorld& w, TestPolygon&) { w.surfaces[0]->allowedPolygonFlags = ~kPolyFlatLit; }},
      {"texture", kPolyTextured, [](SetupWorld& w, TestPolygon& p) { p.poly.texture = w.pages[1].get(); }},
      {"clip", 0, [](SetupWorld& w, TestPolygon&) { w.surfaces[0]->clip = ScreenRect{0, 0, 20, 20}; }},
      {"clip top", 0, [](SetupWorld& w, TestPolygon&) { w.surfaces[0]->clip = ScreenRect{0, 10, 47, 39}; }},
      {"shift", kPolySubPixel, [](SetupWorld&, TestPolygon& p) { p.poly.subPixelShift = 1; }},
  };
  for (const Case& c : cases) {
    SetupWorld kept, fresh;
    auto draw = [&](SetupWorld& w, bool forget) {
      TestPolygon p({{2, 2}, {44, 6}, {20, 38}}, c.flags, 5);
      p.Light(50000, 50000, 50000).Tex({{0.1f, 0.1f}, {0.8f, 0.2f}, {0.3f, 0.9f}});
      p.poly.texture = w.pages[0].get();
      DrawPolygon(w.surfaces[0].get(), p.Get());
      ClearSurface(w.surfaces[0].get(), 0);
      c.change(w, p);
      if (forget) ForgetPolygonSetup();
      DrawPolygon(w.surfaces[0].get(), p.Get());
    };
    ResetRasterStateForTest();
    draw(kept, false);
    ResetRasterStateForTest();
    draw(fresh, true);
    int32_t drawn = 0;
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 48; ++x) {
        ASSERT_EQ(At(kept.surfaces[0].get(), x, y), At(fresh.surfaces[0].get(), x, y))
            << c.what << " at " << x << "," << y;
        drawn += At(kept.surfaces[0].get(), x, y) != 0;
      }
    EXPECT_GT(drawn, 100) << c.what;
  }
  ResetRasterStateForTest();
}

// Vertices on, just inside and just outside the region's edges, in pixels and in sixteenths,
// after a set-up was kept: the kept triangle must clip (or not) exactly as a fresh one.
TEST(PolygonSetupReuse, VerticesOnTheRegionEdgesClipAsFreshSetUps) {
  for (int32_t shift : {0, 4}) {
    const int32_t u = 1 << shift;
    // Region 3..40 x 5..30 (inclusive); the bounds run to 41 and 31.
    const int32_t xs[] = {3 * u - 1, 3 * u, 3 * u + 1, 41 * u - 1, 41 * u, 41 * u + 1};
    const int32_t ys[] = {5 * u - 1, 5 * u, 31 * u, 31 * u + 1};
    for (int32_t x : xs)
      for (int32_t y : ys) {
        SetupWorld kept, fresh;
        for (SetupWorld* w : {&kept, &fresh}) {
          ResetRasterStateForTest();
          w->surfaces[0]->clip = ScreenRect{3, 5, 40, 30};
          const uint32_t flags = kPolyTextured | kPolyFlatLit | (shift ? kPolySubPixel : 0);
          auto make = [&](std::initializer_list<RasterVertex> v) {
            TestPolygon p(v, flags, 5);
            p.Light(30000, 30000, 30000).Tex({{0.1f, 0.1f}, {0.8f, 0.2f}, {0.3f, 0.9f}});
            p.poly.texture = w->pages[0].get();
            p.poly.subPixelShift = shift;
            return p;
          };
          TestPolygon first = make({{10 * u, 10 * u}, {20 * u, 12 * u}, {12 * u, 20 * u}});
          DrawPolygon(w->surfaces[0].get(), first.Get());
          // A triangle with one vertex at (x, y) and the others well inside.
          TestPolygon edge = make({{x, y}, {22 * u, 15 * u}, {15 * u, 24 * u}});
          if (x > 22 * u) edge = make({{15 * u, 8 * u}, {x, y}, {18 * u, 24 * u}});
          if (w == &fresh) ForgetPolygonSetup();
          DrawPolygon(w->surfaces[0].get(), edge.Get());
        }
        for (int32_t py = 0; py < 40; ++py)
          for (int32_t px = 0; px < 48; ++px)
            ASSERT_EQ(At(kept.surfaces[0].get(), px, py), At(fresh.surfaces[0].get(), px, py))
                << "shift " << shift << " vertex " << x << "," << y << " pixel " << px << "," << py;
      }
  }
  ResetRasterStateForTest();
}

}  // namespace

namespace {

// Polygons wholly beyond one side of the clip rectangle are refused before any set-up. The test
// keeps a pixel of margin, in the polygon's own units.
struct RejectCase {
  const char* what;
  int32_t shift;
  std::vector<RasterVertex> v;  // in pixels; scaled by the shift below
  int32_t fraction;             // added to every x and y after scaling (sub-pixel cases)
  bool beyond;
  bool reaches;  // covers pixels of the rectangle
};

// The rectangle 8..40 x 6..30 (inclusive) on a 64 x 48 surface.
const ScreenRect kRejectRect{8, 6, 40, 30};

std::vector<RejectCase> RejectCases() {
  return {
      {"left", 0, {{-30, 10}, {5, 12}, {-2, 25}}, 0, true, false},
      {"right", 0, {{43, 10}, {60, 12}, {50, 25}}, 0, true, false},
      {"above", 0, {{10, -9}, {30, 4}, {12, 4}}, 0, true, false},
      {"below", 0, {{10, 33}, {30, 33}, {12, 47}}, 0, true, false},
      {"left, in sixteenths", 4, {{-30, 10}, {6, 12}, {-2, 25}}, 15, true, false},
      {"below, in sixteenths", 4, {{10, 33}, {30, 33}, {12, 47}}, 0, true, false},
      // A sixteenth from the bounds: a pixel outside the rectangle is still kept.
      {"within a pixel of the left", 0, {{-30, 10}, {7, 12}, {-2, 25}}, 0, false, false},
      {"within a pixel of the right", 0, {{42, 10}, {60, 12}, {50, 25}}, 0, false, false},
      {"within a pixel of the top", 4, {{10, -9}, {30, 5}, {12, 4}}, 0, false, false},
      {"within a pixel of the bottom", 4, {{10, 33}, {30, 32}, {12, 47}}, 0, false, false},
      // An edge a sixteenth into the first column: it covers pixels there.
      {"into the first column", 4, {{-30, 10}, {8, 10}, {8, 25}}, 1, false, true},
      {"across the left edge", 0, {{-10, 10}, {20, 14}, {-4, 25}}, 0, false, true},
      {"across the bottom edge", 4, {{12, 20}, {30, 40}, {14, 44}}, 0, false, true},
      // Every corner beyond some side, but not all beyond one: the rectangle lies within.
      {"around the rectangle", 0, {{-20, -20}, {70, 18}, {-20, 60}}, 0, false, true},
      {"across a corner", 0, {{20, -10}, {50, 20}, {55, -5}}, 0, false, true},
      {"degenerate, beyond the right", 0, {{50, 10}, {50, 10}, {50, 10}}, 0, true, false},
      {"degenerate, a line across", 0, {{0, 18}, {60, 18}, {30, 18}}, 0, false, false},
  };
}

RasterVertex Scaled(const RasterVertex& v, int32_t shift, int32_t fraction) {
  return RasterVertex{v.x * (1 << shift) + fraction, v.y * (1 << shift) + fraction, 0, 0.5f};
}

TEST(PolygonRejection, EachSideWithAPixelOfMarginInThePolygonsUnits) {
  for (const RejectCase& c : RejectCases()) {
    std::vector<RasterVertex> v;
    for (const RasterVertex& p : c.v) v.push_back(Scaled(p, c.shift, c.fraction));
    std::vector<const RasterVertex*> vp;
    for (const RasterVertex& p : v) vp.push_back(&p);
    const int32_t n = static_cast<int32_t>(vp.size());
    EXPECT_EQ(PolygonBeyondBounds(PolygonRejectBoundsOf(kRejectRect, c.shift), vp.data(), n), c.beyond) << c.what;
  }
  // No vertices say nothing.
  EXPECT_FALSE(PolygonBeyondBounds(PolygonRejectBoundsOf(kRejectRect, 0), nullptr, 0));
}

// For a caller that does not know the reading: refused only when beyond under both.
TEST(PolygonRejection, EitherWayBoundsHoldForBothReadings) {
  struct Case {
    RasterVertex at;
    bool beyond;
  } cases[] = {
      {{5, 10}, true},      // 5 pixels or 5/16: left of 8 either way
      {{100, 10}, false},   // 100/16 is left, 100 pixels is inside
      {{600, 10}, false},   // 600 pixels is right, 600/16 inside
      {{700, 700}, true},   // right and below either way
      {{20, -1}, true},     // above either way
      {{20, 40}, false},    // 40 is below 30 + 1, 40/16 inside
  };
  const PolygonRejectBounds either = PolygonRejectBoundsEitherWay(kRejectRect, 4);
  for (const Case& c : cases) {
    const RasterVertex v[3] = {c.at, c.at, c.at};
    const RasterVertex* vp[3] = {&v[0], &v[1], &v[2]};
    EXPECT_EQ(PolygonBeyondBounds(either, vp, 3), c.beyond) << c.at.x << "," << c.at.y;
    // Beyond either way means beyond under each reading.
    if (c.beyond) {
      EXPECT_TRUE(PolygonBeyondBounds(PolygonRejectBoundsOf(kRejectRect, 4), vp, 3));
      EXPECT_TRUE(PolygonBeyondBounds(PolygonRejectBoundsOf(kRejectRect, 0), vp, 3));
    }
  }
}

// Against the rasterizer itself: drawn on a surface that does not clip (so nothing refuses it
// there), a polygon the test refuses covers no pixel of the rectangle; drawn with the rectangle
// as the clip, every polygon covers pixels of it exactly when it does without the clip, and none
// outside it. Flat, textured and lit kernels, as the sky's, the ground's and the effects' are.
TEST(PolygonRejection, RefusedPolygonsCoverNoPixelOfTheRectangle) {
  auto pal = MakeShadePalette([](int b, int r, int c) { return (1 + 40 * b + 10 * r + c) & 0xff; });
  auto page = MakePage([](int u, int v) { return 1 + ((u * 7 + v * 3) % 250); });
  SurfacePtr open = MakeSurface(64, 48), clipped = MakeSurface(64, 48);
  open->flags &= ~kSurfaceClip;
  clipped->clip = kRejectRect;
  for (GFXSurface* s : {open.get(), clipped.get()}) s->palette = pal.get();
  for (uint32_t kind : {0u, kPolyTextured | kPolyTransparent, kPolyLit | kPolyHaze, kPolyTextured | kPolyFlatLit}) {
    for (const RejectCase& c : RejectCases()) {
      auto make = [&] {
        TestPolygon p({}, kind | (c.shift ? kPolySubPixel : 0), 9);
        for (const RasterVertex& v : c.v) p.v.push_back(Scaled(v, c.shift, c.fraction));
        p.t.resize(p.v.size());
        p.c.assign(p.v.size(), RasterVertexColour{0, 20000, 40000, 40000, 40000, 0});
        p.poly.texture = page.get();
        p.poly.subPixelShift = c.shift;
        return p;
      };
      ClearSurface(open.get(), 0);
      ClearSurface(clipped.get(), 0);
      TestPolygon a = make(), b = make();
      // Both windings, so that the cases need not care which way they run.
      for (TestPolygon* p : {&a, &b}) {
        if (p == &b) std::reverse(p->v.begin(), p->v.end());
        DrawPolygon(open.get(), p->Get());
      }
      a = make(), b = make();
      std::reverse(b.v.begin(), b.v.end());
      DrawPolygon(clipped.get(), a.Get());
      DrawPolygon(clipped.get(), b.Get());
      int32_t openInside = 0, clippedInside = 0;
      for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x) {
          const bool in = x >= kRejectRect.left && x <= kRejectRect.right && y >= kRejectRect.top && y <= kRejectRect.bottom;
          if (!in) {
            ASSERT_EQ(At(clipped.get(), x, y), 0) << c.what << " kind " << kind << " at " << x << "," << y;
            continue;
          }
          openInside += At(open.get(), x, y) != 0;
          clippedInside += At(clipped.get(), x, y) != 0;
        }
      EXPECT_EQ(openInside > 0, c.reaches) << c.what << " kind " << kind;
      EXPECT_EQ(clippedInside > 0, c.reaches) << c.what << " kind " << kind;
    }
  }
  ResetRasterStateForTest();
}

// Refused polygons between others change nothing the set-up reuse sees: runs with polygons moved
// wholly beyond one side (by all kinds of set-up change) draw what the runs without them draw,
// and what fresh set-ups draw. The first refused textured triangle still latches the rounding.
TEST(PolygonRejection, RefusedPolygonsLeaveTheKeptSetUpsAndTheRoundingAsTheyWere) {
  for (uint32_t seed : {11u, 5150u}) {
    std::vector<SetupStep> steps = RandomSteps(seed, 300);
    std::vector<bool> beyond(steps.size());
    for (size_t i = 1; i < steps.size(); i += 3) {
      SetupStep& s = steps[i];
      // Move the triangle past one side of the clip (further than the largest reaches).
      const int32_t unit = 1 << s.shift;
      const int32_t side = static_cast<int32_t>(i / 3 % 4);
      for (RasterVertex& v : s.v) {
        if (side == 0) v.x -= 120 * unit;
        if (side == 1) v.x += 120 * unit;
        if (side == 2) v.y -= 120 * unit;
        if (side == 3) v.y += 120 * unit;
      }
      s.rewriteShades = false;
      beyond[i] = true;
    }
    SetupWorld kept, fresh, without;
    RunSteps(kept, steps, false);
    RunSteps(fresh, steps, true);
    std::vector<SetupStep> others;
    for (size_t i = 0; i < steps.size(); ++i)
      if (!beyond[i]) others.push_back(steps[i]);
    RunSteps(without, others, false);
    for (int k = 0; k < 2; ++k) {
      int32_t drawn = 0;
      for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 48; ++x) {
          const uint8_t got = At(kept.surfaces[k].get(), x, y);
          ASSERT_EQ(got, At(fresh.surfaces[k].get(), x, y)) << "seed " << seed << " surface " << k << " at " << x << "," << y;
          ASSERT_EQ(got, At(without.surfaces[k].get(), x, y)) << "seed " << seed << " surface " << k << " at " << x << "," << y;
          drawn += got != 0;
        }
      EXPECT_GT(drawn, 48 * 40 / 2) << "seed " << seed << " surface " << k;
    }
  }
  // Refused before anything was drawn: a triangle with gradients latches truncation as its set-up
  // did; a flat quad, which clipped to nothing before its walk, does not.
  struct Case {
    uint32_t flags;
    std::vector<RasterVertex> v;
    RasterRounding after;
  } cases[] = {
      {kPolyTextured, {{-30, 2}, {-10, 4}, {-20, 20}}, RasterRounding::kTruncate},
      {kPolyLit, {{2, 50}, {20, 52}, {4, 60}}, RasterRounding::kTruncate},
      {0, {{-30, 2}, {-10, 4}, {-20, 20}}, RasterRounding::kNearest},
      {kPolyTextured, {{70, 2}, {90, 2}, {90, 20}, {70, 20}}, RasterRounding::kNearest},
  };
  auto page = MakePage([](int, int) { return 3; });
  for (const Case& c : cases) {
    SetupWorld w;
    ResetRasterStateForTest();
    ResetRasterRoundingForTest();
    TestPolygon p({}, c.flags, 5);
    p.v = c.v;
    p.t.resize(p.v.size());
    p.c.resize(p.v.size());
    p.poly.texture = page.get();
    DrawPolygon(w.surfaces[0].get(), p.Get());
    EXPECT_EQ(GetRasterRounding(), c.after) << c.flags << " with " << c.v.size();
    for (int32_t y = 0; y < 40; ++y) {
      for (int32_t x = 0; x < 48; ++x) ASSERT_EQ(At(w.surfaces[0].get(), x, y), 0);
    }
  }
  ResetRasterRoundingForTest();
  ResetRasterStateForTest();
}

}  // namespace
