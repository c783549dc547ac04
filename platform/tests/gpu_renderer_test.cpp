#include "platform/gpu_renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::GpuBlend;
using platform::GpuTextureFormat;
using platform::GpuVertex;

constexpr int kW = 64, kH = 48;

struct Target {
  std::vector<uint16_t> px = std::vector<uint16_t>(kW * kH);
  uint16_t At(int x, int y) const { return px[y * kW + x]; }
};

Target Read(platform::GpuRendererDriver& r) {
  Target t;
  EXPECT_TRUE(r.ReadTarget(t.px.data(), kW * 2));
  return t;
}

// Two triangles covering x0..x1, y0..y1 with the whole texture.
void Quad(platform::GpuRendererDriver& r, platform::GpuTextureId tex, GpuBlend blend, float x0, float y0, float x1,
          float y1) {
  const GpuVertex v[4] = {{x0, y0, 0, 0}, {x1, y0, 1, 0}, {x1, y1, 1, 1}, {x0, y1, 0, 1}};
  const int i[6] = {0, 1, 2, 0, 2, 3};
  ASSERT_TRUE(r.DrawTriangles(tex, blend, v, 4, i, 6));
}

TEST(GpuRenderer, HeadlessDrawsTexturedTrianglesInBothFormatsWithClipAndBlend) {
  auto r = platform::MakeHeadlessGpuRendererDriver();
  std::string error;
  ASSERT_TRUE(r->Open(kW, kH, &error)) << error;
  EXPECT_FALSE(r->Accelerated());
  EXPECT_EQ(Read(*r).At(5, 5), 0u);  // opened clear

  struct Case {
    GpuTextureFormat format;
    uint16_t opaqueRed, clearTexel;
  } cases[] = {{GpuTextureFormat::Argb1555, 0x8000 | 0x7c00, 0x03e0},
               {GpuTextureFormat::Argb4444, 0xf000 | 0x0f00, 0x00f0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    ASSERT_TRUE(r->SupportsTextureFormat(c.format));
    const platform::GpuTextureId tex = r->CreateTexture(c.format, 2, 1);
    ASSERT_NE(tex, platform::kNoGpuTexture);
    // Left texel opaque red, right texel fully see-through green.
    const uint16_t texels[2] = {c.opaqueRed, c.clearTexel};
    ASSERT_TRUE(r->UpdateTexture(tex, texels, 4));
    std::vector<uint16_t> grey(kW * kH, 0x8410);
    ASSERT_TRUE(r->WriteTarget(grey.data(), kW * 2));

    Quad(*r, tex, GpuBlend::Alpha, 0, 0, 48, 10);
    const ScreenRect clip{0, 0, 39, kH - 1};
    r->SetClip(&clip);
    Quad(*r, tex, GpuBlend::Alpha, 30, 12, 78, 20);  // its red half crosses the clip at 40
    r->SetClip(nullptr);
    const Target t = Read(*r);
    EXPECT_EQ(t.At(5, 5), 0xf800u);    // red half
    EXPECT_EQ(t.At(30, 5), 0x8410u);   // see-through half keeps the grey
    EXPECT_EQ(t.At(35, 16), 0xf800u);  // inside the clip
    EXPECT_EQ(t.At(44, 16), 0x8410u);  // clipped
    EXPECT_EQ(t.At(5, 30), 0x8410u);   // below both

    // Without blending the see-through texel is drawn as it is.
    Quad(*r, tex, GpuBlend::None, 0, 24, 40, 40);
    EXPECT_EQ(Read(*r).At(30, 30) & 0x07e0u, 0x07e0u);
    r->DestroyTexture(tex);
  }
  EXPECT_EQ(r->TextureCount(), 0);

  // Untextured triangles take their vertex colour; fills obey the clip too.
  const GpuVertex v[3] = {{0, 0, 0, 0, 0, 0, 255}, {60, 0, 0, 0, 0, 0, 255}, {0, 40, 0, 0, 0, 0, 255}};
  const int i[3] = {0, 1, 2};
  ASSERT_TRUE(r->DrawTriangles(platform::kNoGpuTexture, GpuBlend::None, v, 3, i, 3));
  EXPECT_EQ(Read(*r).At(5, 5), 0x001fu);
  r->Fill(ScreenRect{10, 10, 19, 19}, 255, 255, 255);
  EXPECT_EQ(Read(*r).At(10, 10), 0xffffu);
  EXPECT_EQ(Read(*r).At(20, 20), 0x001fu);
  EXPECT_EQ(r->DrawCalls(), 7);

  // A texture id that does not exist draws nothing; closing frees everything.
  EXPECT_FALSE(r->DrawTriangles(12345, GpuBlend::None, v, 3, i, 3));
  r->CreateTexture(GpuTextureFormat::Argb1555, 4, 4);
  r->Close();
  EXPECT_FALSE(r->IsOpen());
  EXPECT_EQ(r->TextureCount(), 0);
  EXPECT_EQ(r->CreateTexture(GpuTextureFormat::Argb1555, 4, 4), platform::kNoGpuTexture);
  EXPECT_FALSE(r->Open(0, 10, &error));
}

}  // namespace
