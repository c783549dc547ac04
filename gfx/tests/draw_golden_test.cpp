// Pictures of every drawing entry in both draw modes, compared with the stored goldens; the same
// drawings on a sub-surface must land at its offset in the parent.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "gfx/tests/polygon_fixture.h"
#include "gfx/tests/surface_fixture.h"

namespace {

using namespace surface_fixture;

constexpr int32_t kW = 32, kH = 24;
const ScreenRect kClip{2, 2, 29, 21};

// The panel: colour 9 with see-through holes (colour 0) where the mask lets drawing through.
bool IsHole(int32_t x, int32_t y) {
  return (x >= 4 && x <= 13 && y >= 3 && y <= 10) || (x >= 17 && x <= 27 && y >= 8 && y <= 19) || y == 15;
}
uint8_t Background(int32_t x, int32_t y) { return static_cast<uint8_t>(1 + ((x + y) & 1)); }

struct Scene {
  GFXSurface* s;
  const DrawTable* t;
  GFXPalette* palette;
};

void Prepare(GFXSurface* s, bool masked, ColorSpanList* list) {
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) s->pixels[y * s->stride + x] = (!masked || IsHole(x, y)) ? 0 : 9;
  if (masked) {
    ASSERT_TRUE(list->Build(s, 0));
    s->spanList = list;
    s->flags |= kSurfaceMasked;
  }
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x)
      if (s->pixels[y * s->stride + x] == 0) s->pixels[y * s->stride + x] = Background(x, y);
  s->clip = kClip;
}

void DrawPoints(const Scene& c) {
  const IntPoint pts[] = {{2, 2},  {29, 2},  {2, 21}, {29, 21}, {15, 2}, {15, 21}, {2, 12}, {29, 12},
                          {1, 5},  {30, 5},  {10, 1}, {10, 22}, {6, 5},  {15, 5},  {20, 15}, {20, 14}};
  for (const IntPoint& p : pts) c.t->point(c.s, &p, 12);
}

void DrawRects(const Scene& c) {
  const ScreenRect frames[] = {{0, 0, 10, 6}, {20, 16, 31, 23}, {5, 12, 5, 18}, {8, 19, 15, 19}};
  for (const ScreenRect& r : frames) c.t->rectFrame(c.s, &r, 13);
  const ScreenRect fills[] = {{24, 0, 35, 5}, {-3, 14, 4, 17}, {12, 8, 12, 8}, {14, 10, 14, 16}, {18, 9, 22, 11}};
  for (const ScreenRect& r : fills) c.t->fillRect(c.s, &r, 14);
}

std::unique_ptr<GFXBitmap> Pattern(uint32_t attribute) {
  return MakeBitmap({"12345a", "b0c0de", "fg0hij", "klmn0p"}, attribute);
}

void DrawFlips(const Scene& c, const GFXBitmap* b) {
  const IntPoint at[] = {{3, 3}, {11, 3}, {3, 9}, {11, 9}};
  for (int flip = 0; flip < 4; ++flip) c.t->bitmap(c.s, b, &at[flip], flip);
}

void DrawBlits(const Scene& c) {
  auto b = Pattern(0);
  DrawFlips(c, b.get());
  const IntPoint cutRight{26, 19}, cutLeft{0, 16};
  c.t->bitmap(c.s, b.get(), &cutRight, 0);
  c.t->bitmap(c.s, b.get(), &cutLeft, 0);
  const ScreenRect part{1, 1, 4, 2}, beyond{3, 2, 9, 9};
  const IntPoint p1{19, 3}, p2{19, 7}, p3{19, 11};
  c.t->bitmapRect(c.s, b.get(), &part, &p1, 0);
  c.t->bitmapRect(c.s, b.get(), &part, &p2, 1);  // the rectangle of the mirrored bitmap
  c.t->bitmapRect(c.s, b.get(), &beyond, &p3, 0);
}

// Rows of every short width, cut by the clip rectangle on either side and at the top and bottom.
void DrawShortRows(const Scene& c) {
  const char* rows[] = {"1", "23", "345", "4567a", "56789abcd", "6789abcdefghijklm"};
  for (int32_t i = 0; i < 6; ++i) {
    auto b = MakeBitmap({rows[i], rows[i]});
    const IntPoint p{3, 3 + 3 * i};
    c.t->bitmap(c.s, b.get(), &p, i == 5 ? 2 : 0);
  }
  auto wide = MakeBitmap({"123456789abcdefghijklmnopqrs", "s0rqponmlkjihgfedcba98765432", "abcdefghijklmnopqrstuvwxyz12"});
  const IntPoint cutLeft{-5, 20}, cutRight{14, 1}, inside{1, 12};
  c.t->bitmap(c.s, wide.get(), &cutLeft, 0);
  c.t->bitmap(c.s, wide.get(), &cutRight, 0);
  const ScreenRect part{3, 0, 20, 2};
  c.t->bitmapRect(c.s, wide.get(), &part, &inside, 2);
}

// A transparent bitmap that carries opaque runs, as a loaded one does: whole, clipped on every
// side, upside down, mirrored and as a rectangle of it.
void DrawTransparentRuns(const Scene& c) {
  auto b = MakeBitmap({"00123456789abcdefghi0000", "0000bcdefghijklmnopqrs00", "lmnopqrst000000uvwxyz123",
                       "000000000000000000000000", "tuvwxyz123456789ab000000", "0000000006789abcdefghijk"},
                      1);
  b->BuildOpaqueRuns();
  ASSERT_TRUE(b->HasOpaqueRuns());
  const IntPoint at[] = {{4, 3}, {4, 10}, {-6, 18}, {20, 19}, {22, -2}};
  const int32_t flips[] = {0, 2, 0, 0, 1};
  for (int i = 0; i < 5; ++i) c.t->bitmap(c.s, b.get(), &at[i], flips[i]);
  const ScreenRect part{3, 1, 13, 4};
  const IntPoint p{15, 10};
  c.t->bitmapRect(c.s, b.get(), &part, &p, 0);
}

// Each flip lands where a see-through run of the panel starts inside the bitmap, not at its left
// edge, so a mirrored bitmap's span offset shows in the masked picture.
void DrawMirroredSpans(const Scene& c) {
  auto b = MakeBitmap({"123456789a", "bcdef12345", "6789abcdef", "fedcba9876"});
  const IntPoint at[] = {{14, 8}, {14, 12}, {1, 3}, {1, 7}};
  for (int flip = 0; flip < 4; ++flip) c.t->bitmap(c.s, b.get(), &at[flip], flip);
}

void DrawTransparent(const Scene& c) {
  auto b = Pattern(1);
  DrawFlips(c, b.get());
  auto wide = MakeBitmap({"1020304050a0", "0b0c0d0e0f0g"}, 1);  // zeros inside the 8-pixel body
  const IntPoint p{3, 16};
  c.t->bitmap(c.s, wide.get(), &p, 0);
  const IntPoint q{18, 12};
  c.t->bitmap(c.s, wide.get(), &q, 3);
}

void DrawTranslucent(const Scene& c) {
  auto b = MakeBitmap({"123450", "6789ab", "c0def1", "234567"}, 4);
  const IntPoint at[] = {{3, 3}, {11, 3}, {3, 9}, {11, 9}};
  for (int level = 0; level < 4; ++level) {
    c.palette->SetTranslucencyLevel(level);
    c.t->bitmap(c.s, b.get(), &at[level], 0);
  }
  c.palette->SetTranslucencyLevel(1);
  const IntPoint m{19, 3};
  c.t->bitmap(c.s, b.get(), &m, 1);
  auto b5 = MakeBitmap({"fff", "f0f"}, 5);
  const IntPoint m5{26, 3};
  c.t->bitmap(c.s, b5.get(), &m5, 0);
  const IntPoint st{19, 16}, stSize{8, 3};
  c.t->stretchBitmap(c.s, b.get(), &st, &stSize, 0);
  c.palette->SetTranslucencyLevel(2);
  const ScreenRect fill{3, 15, 14, 17};
  c.t->fillRect(c.s, &fill, 3);
  const ScreenRect frame{19, 8, 27, 13};
  c.t->rectFrame(c.s, &frame, 3);  // corners are remapped twice
  c.palette->SetTranslucencyLevel(0);
}

void DrawStretch(const Scene& c) {
  auto b = MakeBitmap({"123456789a", "bcdefghijk", "lmnopqrstu", "v123456789"});
  const IntPoint p1{2, 2}, s20{20, 8}, p2{22, 2}, s5{5, 2}, p3{22, 5}, p4{14, 14}, p5{-6, 12};
  c.t->stretchBitmap(c.s, b.get(), &p1, &s20, 0);  // 10 -> 20: every column twice
  c.t->stretchBitmap(c.s, b.get(), &p2, &s5, 0);   // 10 -> 5: every second column
  c.t->stretchBitmap(c.s, b.get(), &p3, &s5, 1);
  c.t->stretchBitmap(c.s, b.get(), &p4, &s20, 0);  // cut by the right and bottom clip edges
  c.t->stretchBitmap(c.s, b.get(), &p5, &s20, 3);  // mirrored, upside down, cut at the left
  auto t = MakeBitmap({"1020304050", "0607080900"}, 1);
  const IntPoint p6{22, 8}, s6{5, 4};
  c.t->stretchBitmap(c.s, t.get(), &p6, &s6, 2);
}

void DrawLines(const Scene& c) {
  // A star of sixteen lines from inside the left hole, one in each octant and on each axis and
  // diagonal, the long ones cut by the clip rectangle.
  const IntPoint centre{9, 7};
  const IntPoint ends[] = {{22, 7}, {22, 11}, {20, 20}, {12, 23}, {9, 23}, {5, 23}, {-4, 20}, {-5, 10},
                           {-4, 7}, {-5, 4}, {-2, -4}, {6, -5}, {9, -3}, {13, -5}, {20, -4}, {31, 3}};
  for (int i = 0; i < 16; ++i) c.t->line(c.s, &centre, &ends[i], 10 + i % 6);
  // Lines crossing each edge, and one outside beyond each edge.
  const IntPoint cross[][2] = {{{0, 14}, {7, 18}},  {{28, 18}, {34, 15}}, {{18, 0}, {24, 6}},
                               {{21, 19}, {26, 26}}, {{0, 0}, {1, 30}},   {{40, 0}, {30, 30}},
                               {{3, 0}, {29, 1}},    {{3, 22}, {29, 23}}};
  for (const auto& l : cross) c.t->line(c.s, &l[0], &l[1], 16);
  // At a translucency level the line shows the pixels under it.
  c.palette->SetTranslucencyLevel(1);
  const IntPoint t1{16, 16}, t2{28, 13};
  c.t->line(c.s, &t1, &t2, 8);
  c.palette->SetTranslucencyLevel(0);
}

void DrawEllipses(const Scene& c) {
  const ScreenRect outlines[] = {{3, 3, 14, 10}, {16, 8, 28, 20}, {-4, 12, 9, 26}, {24, -3, 36, 6}, {5, 15, 14, 15}};
  for (const ScreenRect& r : outlines) c.t->ellipse(c.s, &r, 17);
  const ScreenRect fills[] = {{5, 4, 12, 9}, {18, 10, 26, 18}, {25, 17, 40, 30}, {-3, -3, 4, 4}};
  for (const ScreenRect& r : fills) c.t->fillEllipse(c.s, &r, 18);
  c.palette->SetTranslucencyLevel(2);
  const ScreenRect t{13, 12, 22, 17};
  c.t->fillEllipse(c.s, &t, 3);  // remapped
  c.t->ellipse(c.s, &t, 3);      // never remapped
  c.palette->SetTranslucencyLevel(0);
}

// Polygons: the shade table has 8 rows in 4 haze blocks; entry (block, row, c) is c + row + 3 block
// for the low colours, and the texture page repeats colours 10-21 in 16-texel blocks.
void AddShadeTable(GFXPalette* p) {
  p->AllocShadeTable(3, 2);
  for (int b = 0; b < 4; ++b)
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 256; ++c) {
        const int v = c % 24 + r + 3 * b;
        p->shadeTable[((b << 3 | r) << 8) | c] = static_cast<uint8_t>(v > 35 ? 35 : v);
      }
}

std::unique_ptr<GFXBitmap> GoldenPage(bool holes) {
  return polygon_fixture::MakePage([&](int u, int v) {
    if (holes && (((u >> 3) ^ (v >> 3)) & 1)) return 0;
    return 10 + ((u >> 4) + 2 * (v >> 4)) % 12;
  });
}

void DrawGouraud(const Scene& c) {
  AddShadeTable(c.palette);
  polygon_fixture::TestPolygon tri({{40, 8}, {232, 72}, {24, 176}}, kPolyLit | kPolySubPixel, 4);
  tri.poly.subPixelShift = 3;
  tri.c[0].red = tri.c[0].green = tri.c[0].blue = 0;
  tri.c[1].red = tri.c[1].green = tri.c[1].blue = 32768;
  tri.c[2].red = tri.c[2].green = tri.c[2].blue = 65536;
  c.t->polygon(c.s, tri.Get());
  // A lit quad through the right and bottom clip edges.
  polygon_fixture::TestPolygon quad({{18, 12}, {34, 14}, {31, 26}, {16, 22}}, kPolyLit, 12);
  quad.c[0].red = quad.c[0].green = quad.c[0].blue = 65536;
  quad.c[2].green = 40000;
  c.t->polygon(c.s, quad.Get());
}

void DrawTexturedQuads(const Scene& c) {
  AddShadeTable(c.palette);
  auto page = GoldenPage(false);
  auto holes = GoldenPage(true);
  struct Quad {
    RasterVertex at[4];
    uint32_t flags;
    const GFXBitmap* page;
  } quads[] = {
      {{{1, 1}, {13, 3}, {11, 12}, {0, 10}}, kPolyTextured, page.get()},
      {{{16, 1}, {30, 1}, {30, 10}, {16, 10}}, kPolyTextured | kPolyTransparent, holes.get()},
      {{{1, 13}, {14, 13}, {14, 23}, {1, 23}}, kPolyTextured | kPolyFlatLit, page.get()},
      {{{17, 12}, {31, 14}, {29, 24}, {15, 22}}, kPolyTextured | kPolyLit | kPolyTransparent, holes.get()},
  };
  for (const Quad& q : quads) {
    polygon_fixture::TestPolygon t({q.at[0], q.at[1], q.at[2], q.at[3]}, q.flags, 0);
    t.poly.texture = q.page;
    t.Tex({{0.05f, 0.0f}, {0.3f, 0.05f}, {0.28f, 0.3f}, {0.02f, 0.25f}});
    t.Light(20000, 20000, 20000);
    t.c[2].red = t.c[2].green = t.c[2].blue = 65536;
    c.t->polygon(c.s, t.Get());
  }
}

// A floor receding toward the top: two perspective triangles, far vertices at a quarter of the
// near ones' 1/depth. Rows stay within one 24-pixel sub-span.
void DrawPerspectiveFloor(const Scene& c) {
  AddShadeTable(c.palette);
  auto page = GoldenPage(false);
  const RasterVertex farL{9, 3, 0, 0.25f}, farR{22, 3, 0, 0.25f}, nearR{28, 22, 0, 1.0f}, nearL{3, 22, 0, 1.0f};
  for (int half = 0; half < 2; ++half) {
    polygon_fixture::TestPolygon t(half ? std::initializer_list<RasterVertex>{farL, farR, nearR}
                                        : std::initializer_list<RasterVertex>{farL, nearR, nearL},
                                   kPolyTextured | kPolyPerspective | (half ? 0u : uint32_t{kPolyLit}), 0);
    t.poly.texture = page.get();
    if (half)
      t.Tex({{0.0f, 0.0f}, {0.5f, 0.0f}, {0.5f, 0.5f}});
    else
      t.Tex({{0.0f, 0.0f}, {0.5f, 0.5f}, {0.0f, 0.5f}});
    t.Light(65536, 65536, 65536);
    t.c[0].red = t.c[0].green = t.c[0].blue = 0;
    c.t->polygon(c.s, t.Get());
  }
}

// Translucent flat and textured polygons, and front-to-back polygons that consume the mask.
void DrawPolygonBlends(const Scene& c) {
  auto page = polygon_fixture::MakePage([](int u, int v) { return ((u >> 4) + (v >> 4)) % 3 == 0 ? 0 : 6 + (u >> 5); });
  polygon_fixture::TestPolygon flat({{1, 1}, {15, 4}, {4, 14}}, kPolyTranslucent, 8);
  for (auto& col : flat.c) col.level = 1;
  c.t->polygon(c.s, flat.Get());
  polygon_fixture::TestPolygon tex({{14, 2}, {30, 2}, {30, 12}, {14, 12}}, kPolyTextured | kPolyTranslucent, 0);
  tex.poly.texture = page.get();
  tex.Tex({{0.0f, 0.0f}, {0.25f, 0.0f}, {0.25f, 0.2f}, {0.0f, 0.2f}});
  for (auto& col : tex.c) col.level = 2;
  c.t->polygon(c.s, tex.Get());
  polygon_fixture::TestPolygon front({{3, 14}, {12, 14}, {12, 21}, {3, 21}}, kPolyConsumeMask, 13);
  c.t->polygon(c.s, front.Get());
  polygon_fixture::TestPolygon behind({{8, 12}, {26, 12}, {26, 22}, {8, 22}}, kPolyConsumeMask, 14);
  c.t->polygon(c.s, behind.Get());
}

struct Case {
  const char* name;
  std::function<void(const Scene&)> draw;
};
const Case kCases[] = {
    {"points", DrawPoints},           {"rects", DrawRects},   {"blits", DrawBlits},
    {"transparent", DrawTransparent}, {"translucent", DrawTranslucent}, {"stretch", DrawStretch},
    {"lines", DrawLines},             {"ellipses", DrawEllipses},
    {"gouraud", DrawGouraud},         {"textured", DrawTexturedQuads},  {"floor", DrawPerspectiveFloor},
    {"polygon_blends", DrawPolygonBlends}, {"mirrored_spans", DrawMirroredSpans},
    {"short_rows", DrawShortRows},    {"transparent_runs", DrawTransparentRuns},
};

// Draws a case on a plain surface, or on a sub-surface at (ox, oy) of a larger parent.
std::string Render(const Case& c, bool masked, GFXSurface* target, GFXPalette* palette,
                   const DrawTable* table = nullptr) {
  ColorSpanList list(kH, 4 * 40);
  Prepare(target, masked, &list);
  target->palette = palette;
  GFXMemSurface::SetDrawTable(table ? table : masked ? &MaskedDrawTable : &DirectDrawTable);
  c.draw(Scene{target, target->GetDrawTable(), palette});
  GFXMemSurface::SetDrawTable(&DirectDrawTable);
  target->spanList = nullptr;
  return Dump(target, 0, 0, kW, kH);
}

class DrawGolden : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(DrawGolden, MatchesAndLandsAtTheSubSurfaceOffset) {
  const Case& c = kCases[std::get<0>(GetParam())];
  const bool masked = std::get<1>(GetParam());
  auto palette = MakeBlendPalette();
  SurfacePtr s = MakeSurface(kW, kH);
  const std::string picture = Render(c, masked, s.get(), palette.get());
  EXPECT_TRUE(MatchesGolden(std::string(c.name) + (masked ? "_masked" : "_direct"), picture));
  if (!masked) {
    // The masked table on a surface without the mask flag draws like the direct one.
    SurfacePtr plain = MakeSurface(kW, kH);
    EXPECT_EQ(Render(c, false, plain.get(), palette.get(), &MaskedDrawTable), picture);
  }

  SurfacePtr parent = MakeSurface(48, 40);
  ClearSurface(parent.get(), 7);
  GFXSubSurface* sub = nullptr;
  const ScreenRect r{9, 11, 9 + kW, 11 + kH};
  ASSERT_EQ(GFXSubSurface::Create(&sub, parent.get(), &r), 1);
  LockSurface(sub);
  const std::string onSub = Render(c, masked, sub, palette.get());
  EXPECT_EQ(onSub, picture);
  EXPECT_EQ(Dump(parent.get(), 9, 11, kW, kH), picture);
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 48; ++x)
      if (x < 9 || x >= 9 + kW || y < 11 || y >= 11 + kH) {
        ASSERT_EQ(At(parent.get(), x, y), 7) << x << "," << y;
      }
  UnlockSurface(sub);
  delete sub;
}

INSTANTIATE_TEST_SUITE_P(Entries, DrawGolden,
                         ::testing::Combine(::testing::Range(0, int(std::size(kCases))), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(kCases[std::get<0>(info.param)].name) +
                                  (std::get<1>(info.param) ? "_masked" : "_direct");
                         });

TEST(DrawGoldenClear, FillsWholeSurfaceAndLeavesRowPaddingAlone) {
  SurfacePtr s = MakeSurface(kW, kH);
  s->clip = kClip;  // the clear ignores the clip rectangle
  ClearSurface(s.get(), 5);
  EXPECT_TRUE(MatchesGolden("clear", Dump(s.get(), 0, 0, kW, kH)));

  // On a sub-surface the stride is wider than the width: bytes beyond it stay.
  SurfacePtr parent = MakeSurface(16, 6);
  ClearSurface(parent.get(), 7);
  GFXSubSurface* sub = nullptr;
  const ScreenRect r{3, 1, 8, 5};
  ASSERT_EQ(GFXSubSurface::Create(&sub, parent.get(), &r), 1);
  LockSurface(sub);
  sub->GetDrawTable()->clear(sub, 2);
  EXPECT_EQ(Dump(parent.get(), 0, 0, 16, 6),
            "7777777777777777\n"
            "7772222277777777\n"
            "7772222277777777\n"
            "7772222277777777\n"
            "7772222277777777\n"
            "7777777777777777\n");
  UnlockSurface(sub);
  delete sub;
}

}  // namespace
