/*
 * Checks what the drawing calls hand to the surface while a render context is current, with a spy
 * surface recording the result. A test activates a context on the surface, submits polygons, lines
 * or a quad, then compares the recorded vertices, flags and lights. The submission calls take no
 * context argument but look up the current one, so before activation or after deactivation they
 * must return false and draw nothing. The current context, the light records and the trace topics
 * are shared program state, which is why the fixture resets around each test.
 */
#include "render3d/shapes/render_context.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "services/state_reset.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/texture_page.h"
#include "platform/trace.h"
#include "render3d/shapes/material.h"
#include "render3d/shapes/tests/spy_surface.h"

namespace {

// Supplies vertex data for up to 12 corners, the largest lit polygon the tests expect to be
// accepted. The submitters take arrays of pointers, so positions and uvs point into corners and
// uv, and a submission is recognised later by the address of the pointer array.
class RenderContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramStateForTest();
    for (int i = 0; i < 12; ++i) {
      corners[i] = RasterVertex{10 * i, 5 * i, 0, 1.0f};
      positions[i] = &corners[i];
      uv[i] = RasterTexCoord{0.01f * i, 0.02f * i};
      uvs[i] = &uv[i];
      // Vertex 0 gets 1000, 2000, 3000 and vertex 1 gets 2000, 4000, 6000. No light is zero and no
      // two vertices agree, so a record left unfilled or filled from the wrong vertex shows up.
      lights[i] = VertexLight{1000 * (i + 1), 2000 * (i + 1), 3000 * (i + 1)};
    }
  }
  void TearDown() override {
    if (RenderContext::Current()) RenderContext::Current()->Deactivate();
    // The topics outlive the test that sets them, and a topic left on would add trace text to the
    // stderr of later tests.
    platform::SetTraceTopics("");
    ResetProgramStateForTest();
  }
  RasterVertex corners[12];
  const RasterVertex* positions[12];
  RasterTexCoord uv[12];
  const RasterTexCoord* uvs[12];
  VertexLight lights[12];
  spy::SpySurface surface;
};

// The lock is counted across contexts: the second activation raises the count to 2 without locking
// again, and the surface is unlocked when the count returns to 0. Activations do not form a stack,
// so ending b leaves no current context rather than bringing a back. a must still be deactivated
// to give up its count, although it is no longer current.
TEST_F(RenderContextTest, OnlyTheOutermostActivationLocksAndAnyDeactivateEndsTheCurrentContext) {
  RenderContext a(&surface), b(&surface);
  a.Activate();
  b.Activate();
  EXPECT_EQ(surface.locks, 1);
  EXPECT_EQ(surface.lockCount, 2);
  EXPECT_EQ(RenderContext::Current(), &b);
  b.Deactivate();
  EXPECT_EQ(RenderContext::Current(), nullptr);
  EXPECT_EQ(surface.lockCount, 1);
  EXPECT_EQ(surface.unlocks, 0);
  a.Deactivate();
  EXPECT_EQ(surface.unlocks, 1);
  EXPECT_EQ(surface.lockCount, 0);
}

// A material of a raster mode, bound (mode fixed) without touching a palette or a texture.
QVMaterial ModeMaterial(int32_t mode, uint32_t flags) {
  QVMaterial m;
  // Modes come in threes: 1 to 3 palette, 4 to 6 texture, 7 to 9 texture with perspective, and the
  // place within the three is the shading. Mode 8 gives kTexture, shading (8 - 1) % 3 = 1 and
  // kPerspective.
  m.type = mode <= 3 ? QVMaterial::kPalette : QVMaterial::kTexture;
  m.shading = (mode - 1) % 3;
  m.flags = flags | (mode >= 7 ? QVMaterial::kPerspective : 0);
  m.colorIndex = 44;
  m.textureName = "linen.bmp";
  // The raster mode is derived from the type, shading and flags, so this call has to follow their
  // assignment.
  m.UpdateRasterMode();
  return m;
}

using Member3 = bool (*)(const QVMaterial&, Vertices, TexCoords, const VertexLight*);
using MemberN = bool (*)(const QVMaterial&, Vertices, TexCoords, const VertexLight*, int32_t);

// Runs nine modes with three material flags each, and submits four polygons per combination: the
// fixed three and four corner entries, the counted entry, and the one looked up by mode number.
TEST_F(RenderContextTest, EachModesSubmittersSetItsFlagsAndFillItsLightRecords) {
  std::unique_ptr<GFXBitmap> page(GFXBitmap::Create(256, 256, 8));
  TextureEntry texture;
  texture.pageBitmap = page.get();
  // The submitters differ in which arrays they take, so lambdas without captures wrap them into
  // one common pointer type and drop the unused arguments. The expected flags are built from bits:
  // 0x2 for texture, 0x4 for perspective, 0x10 for one flat light, 0x1 for a light per vertex.
  // Mode 8 therefore expects 0x2 + 0x4 + 0x10 = 0x16.
  struct Case {
    int32_t mode;
    uint32_t flags;  // added to the context's
    int32_t lit;     // light records filled: 0, 1 (flat) or one per vertex (-1)
    Member3 three, four;
    MemberN n;
  } cases[] = {
      {1, 0x0, 0, [](auto& m, auto v, auto, auto) { return SubmitFlat3(m, v); },
       [](auto& m, auto v, auto, auto) { return SubmitFlat4(m, v); },
       [](auto& m, auto v, auto, auto, int32_t n) { return SubmitFlatN(m, v, n); }},
      {2, 0x10, 1, [](auto& m, auto v, auto, auto l) { return SubmitFlatLit3(m, v, l); },
       [](auto& m, auto v, auto, auto l) { return SubmitFlatLit4(m, v, l); },
       [](auto& m, auto v, auto, auto l, int32_t n) { return SubmitFlatLitN(m, v, l, n); }},
      {3, 0x1, -1, [](auto& m, auto v, auto, auto l) { return SubmitSmooth3(m, v, l); },
       [](auto& m, auto v, auto, auto l) { return SubmitSmooth4(m, v, l); },
       [](auto& m, auto v, auto, auto l, int32_t n) { return SubmitSmoothN(m, v, l, n); }},
      {4, 0x2, 0, [](auto& m, auto v, auto t, auto) { return SubmitTextured3(m, v, t); },
       [](auto& m, auto v, auto t, auto) { return SubmitTextured4(m, v, t); },
       [](auto& m, auto v, auto t, auto, int32_t n) { return SubmitTexturedN(m, v, t, n); }},
      {5, 0x12, 1, [](auto& m, auto v, auto t, auto l) { return SubmitTexturedFlat3(m, v, t, l); },
       [](auto& m, auto v, auto t, auto l) { return SubmitTexturedFlat4(m, v, t, l); },
       [](auto& m, auto v, auto t, auto l, int32_t n) { return SubmitTexturedFlatN(m, v, t, l, n); }},
      {6, 0x3, -1, [](auto& m, auto v, auto t, auto l) { return SubmitTexturedSmooth3(m, v, t, l); },
       [](auto& m, auto v, auto t, auto l) { return SubmitTexturedSmooth4(m, v, t, l); },
       [](auto& m, auto v, auto t, auto l, int32_t n) { return SubmitTexturedSmoothN(m, v, t, l, n); }},
      {7, 0x6, 0, [](auto& m, auto v, auto t, auto) { return SubmitPerspective3(m, v, t); },
       [](auto& m, auto v, auto t, auto) { return SubmitPerspective4(m, v, t); },
       [](auto& m, auto v, auto t, auto, int32_t n) { return SubmitPerspectiveN(m, v, t, n); }},
      {8, 0x16, 1, [](auto& m, auto v, auto t, auto l) { return SubmitPerspectiveFlat3(m, v, t, l); },
       [](auto& m, auto v, auto t, auto l) { return SubmitPerspectiveFlat4(m, v, t, l); },
       [](auto& m, auto v, auto t, auto l, int32_t n) { return SubmitPerspectiveFlatN(m, v, t, l, n); }},
      {9, 0x7, -1, [](auto& m, auto v, auto t, auto l) { return SubmitPerspectiveSmooth3(m, v, t, l); },
       [](auto& m, auto v, auto t, auto l) { return SubmitPerspectiveSmooth4(m, v, t, l); },
       [](auto& m, auto v, auto t, auto l, int32_t n) { return SubmitPerspectiveSmoothN(m, v, t, l, n); }},
  };
  RenderContext rc(&surface);
  rc.SetShift(3);
  // This flag belongs to no mode or material, so finding it in a recorded polygon proves that the
  // context's own flags are merged in.
  rc.flags = kPolySubPixel;
  rc.Activate();
  for (const Case& c : cases) {
    // No flag, transparent and translucent. The palette modes must ignore the last two.
    for (uint32_t materialFlags : {0u, 1u, 2u}) {
      QVMaterial m = ModeMaterial(c.mode, materialFlags);
      m.texture = &texture;
      ASSERT_EQ(m.rasterMode, c.mode);
      ASSERT_EQ(SubmitterOfMode(c.mode), SubmitterOfMode(m.rasterMode));
      surface.polygons.clear();
      // The light records are shared between submissions. Without this reset, a per-vertex mode
      // would leave 2000 in record 1, and the check below that a flat mode fills record 0 alone
      // would fail on that leftover.
      for (int32_t i = 0; i < kLightRecords; ++i) SharedLightRecords()[i] = RasterVertexColour{};
      ASSERT_TRUE(c.three(m, positions, uvs, lights));
      ASSERT_TRUE(c.four(m, positions, uvs, lights));
      ASSERT_TRUE(c.n(m, positions, uvs, lights, 7));
      ASSERT_TRUE(SubmitterOfMode(c.mode)(m, positions, uvs, lights, 5));
      ASSERT_EQ(surface.polygons.size(), 4u);
      const bool textured = c.mode >= 4;
      uint32_t expected = kPolySubPixel | c.flags;
      if (textured && materialFlags == 1) expected |= kPolyTransparent;
      if (textured && materialFlags == 2) expected |= kPolyTranslucent;
      const int32_t counts[] = {3, 4, 7, 5};
      for (int k = 0; k < 4; ++k) {
        const spy::Polygon& p = surface.polygons[static_cast<size_t>(k)];
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " flags " << materialFlags << " call " << k);
        EXPECT_EQ(p.count, counts[k]);
        EXPECT_EQ(p.flags, expected);
        EXPECT_EQ(p.shift, 3);
        EXPECT_EQ(p.positions, positions);
        if (textured) {
          EXPECT_EQ(p.texture, page.get());
          EXPECT_EQ(p.texCoords, uvs);
        } else {
          EXPECT_EQ(p.colour, 44);
          EXPECT_EQ(p.texture, nullptr);
        }
        // Mode 6 checks 3, 4, 7 and 5 records over the four calls, mode 5 checks one each time,
        // and mode 4 checks none.
        const int32_t filled = c.lit < 0 ? counts[k] : c.lit;
        for (int32_t i = 0; i < filled; ++i) {
          EXPECT_EQ(p.lights[static_cast<size_t>(i)].red, lights[i].red);
          EXPECT_EQ(p.lights[static_cast<size_t>(i)].blue, lights[i].blue);
        }
        if (c.lit == 1) {
          EXPECT_NE(p.lights[1].red, lights[1].red);  // the flat light only
        }
        // A translucent texture carries level 1 whether lit or not.
        if (textured && materialFlags == 2) {
          EXPECT_EQ(p.lights[0].level, 1);
        }
      }
    }
  }
  rc.Deactivate();
}

TEST_F(RenderContextTest, SubmissionsNeedACurrentContextAndAPolygonTheEntryCanTake) {
  QVMaterial m = ModeMaterial(3, 0);
  EXPECT_FALSE(SubmitSmooth3(m, positions, lights));  // no context
  RenderContext rc(&surface);
  rc.Activate();
  EXPECT_FALSE(SubmitSmoothN(m, positions, lights, 2));
  // Both oversized counts exceed the 12 pointers in positions, so they have to be refused before
  // any vertex is read. The polygon count below confirms that a refusal draws nothing.
  EXPECT_FALSE(SubmitSmoothN(m, positions, lights, 13));
  EXPECT_FALSE(SubmitFlatN(m, positions, 21));
  EXPECT_TRUE(SubmitSmoothN(m, positions, lights, 12));
  EXPECT_EQ(surface.polygons.size(), 1u);
  // Modes run from 1 to 9. Outside that range there is no submitter, so a caller has to test the
  // pointer before calling it.
  EXPECT_EQ(SubmitterOfMode(0), nullptr);
  EXPECT_EQ(SubmitterOfMode(10), nullptr);
  rc.Deactivate();
  EXPECT_FALSE(SubmitFlat3(m, positions));
  EXPECT_EQ(surface.polygons.size(), 1u);
}

TEST_F(RenderContextTest, LinesAreDrawnInPixelsOfTheContextsShift) {
  RenderContext rc(&surface);
  EXPECT_FALSE(DrawLine3D(7, corners[0], corners[1]));
  rc.SetShift(3);
  rc.Activate();
  // With shift 3 a pixel is 8 units: 80 / 8 = 10, and 163 / 8 = 20.375 gives 20. The negative
  // coordinate is an exact multiple, -16 / 8 = -2, so the test does not settle how negative
  // fractions round.
  const RasterVertex a{80, 163, 0, 1.0f}, b{-16, 8, 0, 1.0f};
  EXPECT_TRUE(DrawLine3D(7, a, b));
  ASSERT_EQ(surface.lines.size(), 1u);
  EXPECT_EQ(surface.lines[0].a.x, 10);
  EXPECT_EQ(surface.lines[0].a.y, 20);
  EXPECT_EQ(surface.lines[0].b.x, -2);
  EXPECT_EQ(surface.lines[0].b.y, 1);
  EXPECT_EQ(surface.lines[0].colour, 7);
  rc.Deactivate();
}

TEST_F(RenderContextTest, AQuadPolygonTexturesTheWholeBitmapAtTranslucencyLevelOne) {
  std::unique_ptr<GFXBitmap> bitmap(GFXBitmap::Create(256, 256, 8));
  const int32_t points[8] = {100, 50, 200, 60, 190, 160, 90, 150};
  RenderContext rc(&surface);
  rc.flags = kPolySubPixel;  // not added to the quad
  EXPECT_FALSE(DrawQuadPolygon(bitmap.get(), points));
  rc.Activate();
  struct Case {
    // Each expectation starts from 0x2 for texture; transparency adds 0x8 and translucency 0x20.
    // Attribute 5 yields both, 0x2 + 0x8 + 0x20 = 0x2A.
    uint32_t attribute, flags;
  } cases[] = {{0, 0x2}, {GFXBitmap::kTransparent, 0xA}, {GFXBitmap::kTranslucent, 0x22}, {5, 0x2A}};
  for (const Case& c : cases) {
    surface.polygons.clear();
    // Replaces the low three attribute bits and keeps whatever other flags the bitmap was created
    // with.
    bitmap->flags = (bitmap->flags & ~7u) | c.attribute;
    ASSERT_TRUE(DrawQuadPolygon(bitmap.get(), points));
    ASSERT_EQ(surface.polygons.size(), 1u);
    const spy::Polygon& p = surface.polygons[0];
    EXPECT_EQ(p.flags, c.flags);
    EXPECT_EQ(p.count, 4);
    EXPECT_EQ(p.texture, bitmap.get());
    EXPECT_EQ(p.shift, 0);
    // Texture corners follow the order of the points: (0, 0), (0.99, 0), (0.99, 0.99), (0, 0.99).
    // The far edge is 0.99 rather than 1, and exact comparison works because both sides hold the
    // same float constant.
    const float u[4] = {0, 0.99f, 0.99f, 0}, v[4] = {0, 0, 0.99f, 0.99f};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(p.uv[static_cast<size_t>(i)].u, u[i]);
      EXPECT_EQ(p.uv[static_cast<size_t>(i)].v, v[i]);
      // Level 1 is expected even when the bitmap is opaque and the flags carry no translucency
      // bit.
      EXPECT_EQ(p.lights[static_cast<size_t>(i)].level, 1);
      EXPECT_EQ(p.lights[static_cast<size_t>(i)].red, 0);
    }
  }
  rc.Deactivate();
}

TEST_F(RenderContextTest, TheSubmitTraceNamesModeCountFlagsAndColourOrTexture) {
  platform::SetTraceTopics("submit");
  RenderContext rc(&surface);
  rc.flags = kPolySubPixel;
  rc.Activate();
  QVMaterial flat = ModeMaterial(1, 0), textured = ModeMaterial(8, QVMaterial::kTranslucent);
  testing::internal::CaptureStderr();
  SubmitFlat4(flat, positions);
  SubmitPerspectiveFlat3(textured, positions, uvs, lights);
  // Flags are printed in hexadecimal without a prefix. The first polygon has just the context's
  // 0x800; the second adds 0x16 for mode 8 and 0x20 for translucency, giving 836. The texture is
  // reported by the material's name, since no texture entry was assigned to it.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "submit mode 1 n 4 flags 800 colour 44\n"
            "submit mode 8 n 3 flags 836 texture linen.bmp\n");
  rc.Deactivate();
}

}  // namespace
