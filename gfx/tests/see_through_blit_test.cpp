// The see-through polygon must leave exactly the pixels the polygon entry leaves with its own
// affine rows, with the wide rows and the portable ones, for the polygons its caller hands it and
// those it passes on; so must the entry where it takes the kernel's rows in place of its own.
#include "gfx/see_through_blit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/draw_polygon.h"
#include "gfx/tests/polygon_fixture.h"
#include "gfx/tests/surface_fixture.h"

namespace {

using polygon_fixture::MakePage;
using polygon_fixture::TestPolygon;
using surface_fixture::MakeSurface;
using surface_fixture::SurfacePtr;

// A page that is mostly holes: sparse streaks, a ring, and texels on the last row and column
// (whose offsets are the page's very end).
std::unique_ptr<GFXBitmap> SparsePage() {
  return MakePage([](int x, int y) {
    const int dx = x - 128, dy = y - 128, d2 = dx * dx + dy * dy;
    if (x == 255 || y == 255) return 200 + (x & 7);
    if (d2 > 120 * 120 && d2 < 124 * 124 && (x * 7 + y * 3) % 5 == 0) return 40;
    if (std::abs(dx - dy) < 2 && ((x + y) & 1) == 0) return 90 + (x & 3);
    return 0;
  });
}
std::unique_ptr<GFXBitmap> DensePage() {
  return MakePage([](int x, int y) { return (x * 13 + y * 7) % 5 == 0 ? 0 : 1 + ((x ^ y) & 127); });
}

// A square of half-side r about (cx, cy) turned by a degrees, in the disc's corner order and
// texture corners.
TestPolygon Turned(float cx, float cy, float r, float degrees) {
  const float a = degrees * 3.14159265f / 180, c = std::cos(a), s = std::sin(a);
  static constexpr float kCorners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
  std::vector<RasterVertex> v;
  TestPolygon p({{0, 0}, {0, 0}, {0, 0}, {0, 0}}, kPolyTextured | kPolyTransparent);
  for (int i = 0; i < 4; ++i) {
    const float x = r * (kCorners[i][0] * c - kCorners[i][1] * s), y = r * (kCorners[i][0] * s + kCorners[i][1] * c);
    p.v[size_t(i)] = RasterVertex{static_cast<int32_t>(cx + x), static_cast<int32_t>(cy - y)};
  }
  p.Tex({{0, 0}, {0.99f, 0}, {0.99f, 0.99f}, {0, 0.99f}});
  return p;
}

// The pixels each way leaves on a surface filled with a pattern beforehand.
struct Pair {
  SurfacePtr entry, blit;
};
// Two surfaces filled with the same pattern, clipped alike.
Pair PatternedPair(int32_t w, int32_t h, const ScreenRect* clip) {
  Pair out{MakeSurface(w, h), MakeSurface(w, h)};
  for (GFXMemSurface* s : {out.entry.get(), out.blit.get()}) {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) s->pixels[y * s->stride + x] = static_cast<uint8_t>(3 + (x + 2 * y) % 11);
    if (clip) {
      s->clip = *clip;
      s->flags |= kSurfaceClip;
    }
  }
  return out;
}
Pair Draw(TestPolygon& p, const GFXBitmap* page, int32_t w, int32_t h, const ScreenRect* clip, bool masked = false) {
  Pair out = PatternedPair(w, h, clip);
  if (masked) {
    out.entry->flags |= kSurfaceMasked;
    out.blit->flags |= kSurfaceMasked;
  }
  RasterPolygon* a = p.Get();
  a->texture = page;
  const uint32_t asked = a->flags;
  UseSeeThroughRowsInEntry(false);
  DrawPolygon(out.entry.get(), a);
  UseSeeThroughRowsInEntry(true);
  const uint32_t entryFlags = a->flags;
  RasterPolygon* b = p.Get();
  b->texture = page;
  b->flags = asked;
  DrawSeeThroughPolygon(out.blit.get(), b);
  EXPECT_EQ(b->flags, entryFlags) << "the effective flags are written back as the entry writes them";
  return out;
}

size_t Differences(const Pair& d, int32_t w, int32_t h, size_t* changed) {
  size_t diff = 0;
  *changed = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t a = d.entry->pixels[y * d.entry->stride + x], b = d.blit->pixels[y * d.blit->stride + x];
      diff += a != b;
      *changed += a != static_cast<uint8_t>(3 + (x + 2 * y) % 11);
    }
  return diff;
}

class SeeThroughBlit : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { UsePortableSeeThroughRows(GetParam()); }
  void TearDown() override {
    UsePortableSeeThroughRows(false);
    UseSeeThroughRowsInEntry(true);
  }
};

TEST_P(SeeThroughBlit, TurnedDiscsMatchThePolygonEntry) {
  const auto sparse = SparsePage(), dense = DensePage();
  constexpr int32_t kW = 640, kH = 480;
  const ScreenRect view{8, 20, 631, 459};
  struct Case {
    float cx, cy, r, degrees;
    bool clip;
  };
  // The disc's own placement at many turns, and squares inside, across an edge and off screen.
  std::vector<Case> cases;
  for (float a = 0; a < 360; a += 13.7f) cases.push_back({320, 455, 320, a, a > 180});
  cases.push_back({300, 200, 90, 7, false});    // wholly inside: no clip
  cases.push_back({630, 10, 60, 31, false});    // over a corner
  cases.push_back({2000, 200, 100, 0, false});  // off the surface
  cases.push_back({320, 240, 3, 45, false});    // a few pixels
  cases.push_back({320, 240, 300, 90, true});
  for (const GFXBitmap* page : {sparse.get(), dense.get()}) {
    for (const Case& c : cases) {
      TestPolygon p = Turned(c.cx, c.cy, c.r, c.degrees);
      const Pair d = Draw(p, page, kW, kH, c.clip ? &view : nullptr);
      size_t changed = 0;
      EXPECT_EQ(Differences(d, kW, kH, &changed), 0u)
          << "centre " << c.cx << "," << c.cy << " r " << c.r << " turn " << c.degrees
          << (page == sparse.get() ? " sparse" : " dense");
      if (c.cx < kW && c.r > 50) {
        EXPECT_GT(changed, 0u) << "the case draws something";
      }
    }
  }
}

// Single texels at the corners of 8- and 16-texel blocks and of the page, between empty blocks:
// the rows pass over empty blocks quickly and must still meet each of these. The radii step
// the texels from a fifth of one a pixel to about two, on both sides of the longest steps that
// may pass over blocks (the disc's own are just under it).
TEST_P(SeeThroughBlit, LoneTexelsAtBlockCornersStillShow) {
  const auto page = MakePage([](int x, int y) {
    // Texels in every fourth block across and down (rows and columns 0 and 255 among them),
    // so the blocks between have none beside them.
    const bool cornerX = (x & 15) == 0 || (x & 15) == 15, cornerY = (y & 15) == 0 || (y & 15) == 15;
    return cornerX && cornerY && (x >> 4) % 4 == 0 && ((y >> 4) + 1) % 4 < 2 ? 60 + ((x + y) & 15) : 0;
  });
  constexpr int32_t kW = 640, kH = 480;
  for (float r : {640.0f, 330.0f, 320.0f, 300.0f, 200.0f, 141.0f, 100.0f, 60.0f}) {
    for (float a = 0; a < 360; a += 41.3f) {
      TestPolygon p = Turned(320, 240, r, a);
      const Pair d = Draw(p, page.get(), kW, kH, nullptr);
      size_t changed = 0;
      EXPECT_EQ(Differences(d, kW, kH, &changed), 0u) << "r " << r << " turn " << a;
      EXPECT_GT(changed, 0u);
    }
  }
}

// One texel in every other 8 x 8 block, at a different place in each (its edges and corners
// among them, and the page's last row and column), so that a row passing over a block meets
// that texel at any step: every block a step's texels lie in must be asked, in both directions
// and across the page's wrap.
TEST_P(SeeThroughBlit, OneTexelAnywhereInABlockStillShows) {
  const auto page = MakePage([](int x, int y) {
    const int bx = x >> 3, by = y >> 3;
    if ((bx + by) % 2 != 0) return 0;
    return (x & 7) == (bx * 3 + by) % 8 && (y & 7) == (by * 5 + bx * 7) % 8 ? 30 + ((x * 5 + y) & 31) : 0;
  });
  constexpr int32_t kW = 640, kH = 480;
  for (float r : {640.0f, 320.0f, 250.0f, 160.0f, 128.0f, 90.0f}) {
    for (float a = 0; a < 360; a += 29.9f) {
      TestPolygon p = Turned(320, 240, r, a);
      const Pair d = Draw(p, page.get(), kW, kH, nullptr);
      size_t changed = 0;
      EXPECT_EQ(Differences(d, kW, kH, &changed), 0u) << "r " << r << " turn " << a;
      EXPECT_GT(changed, 0u);
    }
  }
  // Coordinates running backwards and past the page's edge, in both axes.
  TestPolygon p({{0, 0}, {639, 0}, {639, 479}, {0, 479}}, kPolyTextured | kPolyTransparent);
  p.Tex({{1.3f, 1.2f}, {-0.4f, 1.2f}, {-0.4f, -0.3f}, {1.3f, -0.3f}});
  const Pair d = Draw(p, page.get(), kW, kH, nullptr);
  size_t changed = 0;
  EXPECT_EQ(Differences(d, kW, kH, &changed), 0u) << "backwards";
  EXPECT_GT(changed, 0u);
}

TEST_P(SeeThroughBlit, TrianglesAndOtherPolygonsMatchThePolygonEntry) {
  const auto page = DensePage();
  const ScreenRect view{4, 4, 90, 70};
  std::vector<TestPolygon> polygons;
  polygons.push_back(TestPolygon({{10, 5}, {80, 30}, {20, 60}}, kPolyTextured | kPolyTransparent)
                         .Tex({{0.1f, 0.1f}, {0.9f, 0.3f}, {0.2f, 0.95f}}));
  polygons.push_back(TestPolygon({{-30, 5}, {120, 20}, {40, 90}}, kPolyTextured | kPolyTransparent)  // clipped
                         .Tex({{0, 0}, {0.99f, 0.2f}, {0.5f, 0.99f}}));
  polygons.push_back(TestPolygon({{20, 2}, {70, 8}, {95, 40}, {60, 75}, {5, 50}}, kPolyTextured | kPolyTransparent)
                         .Tex({{0.2f, 0}, {0.7f, 0.05f}, {0.95f, 0.4f}, {0.6f, 0.75f}, {0.05f, 0.5f}}));
  // Past the page's edge the coordinates wrap.
  polygons.push_back(TestPolygon({{0, 0}, {99, 0}, {99, 79}, {0, 79}}, kPolyTextured | kPolyTransparent)
                         .Tex({{-0.3f, -0.2f}, {1.7f, -0.2f}, {1.7f, 1.4f}, {-0.3f, 1.4f}}));
  for (TestPolygon& p : polygons) {
    for (const ScreenRect* clip : {static_cast<const ScreenRect*>(nullptr), &view}) {
      const Pair d = Draw(p, page.get(), 100, 80, clip);
      size_t changed = 0;
      EXPECT_EQ(Differences(d, 100, 80, &changed), 0u) << p.v.size() << " corners" << (clip ? " clipped" : "");
      EXPECT_GT(changed, 0u);
    }
  }
}

// The polygon entry's own see-through polygons (sub-pixel positions among them, as the sky's
// horizon draws) through the kernel's rows and through the entry's: the same pixels.
Pair DrawEntryBoth(TestPolygon& p, const GFXBitmap* page, int32_t w, int32_t h, const ScreenRect* clip) {
  Pair out = PatternedPair(w, h, clip);
  const uint32_t asked = p.poly.flags;
  for (GFXMemSurface* s : {out.entry.get(), out.blit.get()}) {
    UseSeeThroughRowsInEntry(s == out.blit.get());
    // Twice, so that the second goes the way of a kept set-up.
    for (int k = 0; k < 2; ++k) {
      RasterPolygon* a = p.Get();
      a->texture = page;
      a->flags = asked;
      DrawPolygon(s, a);
    }
  }
  UseSeeThroughRowsInEntry(true);
  return out;
}

// A quad in 2^-shift pixels from (x0, y0) to (x1, y1) with its left side leaning by lean, and
// texture coordinates from (u0, v0) at the top left to (u1, v1) at the bottom right.
TestPolygon SubPixelQuad(int32_t shift, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t lean, float u0,
                         float v0, float u1, float v1) {
  TestPolygon p({{x0, y0}, {x1, y0 + lean / 3}, {x1 - lean, y1}, {x0 + lean, y1}},
                kPolySubPixel | kPolyTextured | kPolyTransparent);
  p.poly.subPixelShift = shift;
  p.Tex({{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}});
  return p;
}

TEST_P(SeeThroughBlit, SubPixelPolygonsOfTheEntryMatchItsOwnRows) {
  const auto sparse = SparsePage();
  const auto lone = MakePage([](int x, int y) {
    const int bx = x >> 3, by = y >> 3;
    if ((bx + by) % 2 != 0) return 0;
    return (x & 7) == (bx * 3 + by) % 8 && (y & 7) == (by * 5 + bx * 7) % 8 ? 30 + ((x * 5 + y) & 31) : 0;
  });
  constexpr int32_t kW = 320, kH = 64;
  const ScreenRect view{5, 3, 301, 57};
  struct Span {
    float u0, v0, u1, v1;
    const char* what;
  };
  // Rows of about 290 pixels: up to 0.45 of the page across them keeps the steps short enough
  // to pass over blocks.
  const Span spans[] = {
      {0.0f, 0.0f, 0.4f, 0.2f, "a part of the page"},
      {0.85f, 0.1f, 1.25f, 0.35f, "across the page's edge"},
      {0.3f, 1.1f, -0.1f, 0.8f, "backwards past the edge"},
      {-0.2f, 0.9f, 0.12f, 0.55f, "up the page"},
      {0.1f, 0.2f, 3.7f, 0.6f, "steps too long to pass over blocks"},
  };
  int32_t drawn = 0;
  for (const int32_t shift : {3, 4, 0}) {
    const int32_t one = 1 << shift;
    // Every alignment of the rows' first pixel within sixteen, and every fraction.
    for (int32_t dx = -one * 18; dx < one * 17; dx += (shift ? 11 : 1)) {
      for (const Span& t : spans) {
        for (const GFXBitmap* page : {sparse.get(), lone.get()}) {
          const bool clipped = (dx & 3) == 1;
          TestPolygon p =
              SubPixelQuad(shift, dx + one * 3, one * 2 + dx % one, dx + one * 290, one * 50 + 3, one * 7 + dx % 7,
                           t.u0, t.v0, t.u1, t.v1);
          const Pair d = DrawEntryBoth(p, page, kW, kH, clipped ? &view : nullptr);
          size_t changed = 0;
          ASSERT_EQ(Differences(d, kW, kH, &changed), 0u)
              << "shift " << shift << " dx " << dx << " " << t.what << (clipped ? " clipped" : "")
              << (page == sparse.get() ? " sparse" : " lone");
          drawn += changed > 0;
        }
      }
    }
  }
  EXPECT_GT(drawn, 0) << "the cases draw something";
  // Triangles, and polygons reaching past every side of the surface.
  std::vector<TestPolygon> others;
  others.push_back(TestPolygon({{13, 9}, {2301, 250}, {403, 501}}, kPolySubPixel | kPolyTextured | kPolyTransparent)
                       .Tex({{-0.1f, 0.1f}, {0.3f, 0.3f}, {0.2f, -0.5f}}));
  others.push_back(TestPolygon({{-300, -41}, {2900, 60}, {2700, 700}, {-90, 590}},
                               kPolySubPixel | kPolyTextured | kPolyTransparent)
                       .Tex({{0.0f, 0.0f}, {0.5f, 0.1f}, {0.45f, 0.8f}, {-0.05f, 0.7f}}));
  for (TestPolygon& p : others) {
    p.poly.subPixelShift = 3;
    for (const ScreenRect* clip : {static_cast<const ScreenRect*>(nullptr), &view}) {
      const Pair d = DrawEntryBoth(p, lone.get(), kW, kH, clip);
      size_t changed = 0;
      EXPECT_EQ(Differences(d, kW, kH, &changed), 0u) << p.v.size() << " corners" << (clip ? " clipped" : "");
      EXPECT_GT(changed, 0u);
    }
  }
}

// What the kernel does not cover still draws, through the entry: translucent and opaque
// textures, and a masked surface.
TEST_P(SeeThroughBlit, PolygonsItDoesNotCoverGoThroughTheEntry) {
  const auto page = DensePage();
  struct Case {
    uint32_t flags;
    bool masked;
  };
  for (const Case c : {Case{kPolyTextured, false}, Case{kPolyTextured | kPolyTransparent | kPolyTranslucent, false},
                       Case{kPolyTextured | kPolyTransparent, true}}) {
    TestPolygon p = Turned(50, 40, 30, 20);
    p.poly.flags = c.flags;
    for (auto& colour : p.c) colour.level = 1;
    const Pair d = Draw(p, page.get(), 100, 80, nullptr, c.masked);
    size_t changed = 0;
    EXPECT_EQ(Differences(d, 100, 80, &changed), 0u) << "flags " << c.flags << (c.masked ? " masked" : "");
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, SeeThroughBlit, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Portable" : "Wide"; });

}  // namespace
