#include "gfx/display_config.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "services/resource_locator.h"
#include "gfx/color_span_list.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_cds_surface.h"
#include "gfx/gfx_d3d_surface.h"
#include "gfx/gfx_dd_surface.h"
#include "gfx/gfx_mem_surface.h"
#include "gfx/gfx_palette.h"
#include "gfx/raster_polygon.h"
#include "gfx/software_pointer.h"
#include "platform/gpu_renderer.h"
#include "platform/platform.h"
#include "platform/tests/temp_folder.h"
#include "platform/video.h"
#include "platform/window.h"

namespace {

int g_windowToken;  // what the configurations take for the window
// Colours away from the static ones a window palette takes.
constexpr int kRed = 100, kBlue = 101;

class DisplayConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(platform::Init(&error)) << error;
    ASSERT_TRUE(platform::CreateMainWindow(640, 480, &error)) << error;
    Reset();
    for (int i = 0; i < 256; ++i)
      palette.entries[i] = GFXPaletteEntry{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
    palette.entries[0] = GFXPaletteEntry{0, 0, 0, 0};
    palette.entries[kRed] = GFXPaletteEntry{255, 0, 0, 0};
    palette.entries[kBlue] = GFXPaletteEntry{0, 0, 255, 0};
    SetDisplayConfigurationState(kConfigNone, 640, 480, 8);
    SetDisplayWindows(&g_windowToken, nullptr, 1, 0);
  }
  void TearDown() override {
    Reset();
    platform::Shutdown(nullptr);
  }
  static void Reset() {
    ResetDisplayConfigurationForTest();
    ResetDirect3DForTest();
    ResetSoftwarePointerForTest();
    ResetScreenBufferForTest();
    ResetWindowPaletteForTest();
    SetDirectDrawAvailableForTest(true);
    ShutdownDirectDraw();
  }

  // Every surface pointer the configurations hold is null.
  static ::testing::AssertionResult NothingHeld() {
    const DisplayConfigurationState& c = DisplayConfiguration();
    bool any = c.window || c.windowBack || c.fullScreenBack || c.bordered || c.borderedPicture || c.d3dChain[0] ||
               c.d3dChain[1];
    for (GFXDDSurface* s : c.chain) any = any || s;
    if (any) return ::testing::AssertionFailure() << "a surface is still held";
    if (platform::GpuRenderer().IsOpen() || platform::GpuRenderer().TextureCount() != 0)
      return ::testing::AssertionFailure() << "the renderer still holds textures";
    return ::testing::AssertionSuccess();
  }

  static void Fill(GFXSurface* s, uint8_t colour) {
    LockSurface(s);
    const ScreenRect all{0, 0, s->width - 1, s->height - 1};
    if (s->bitsPerPixel == 8)
      for (int y = 0; y < s->height; ++y)
        for (int x = 0; x < s->width; ++x) s->pixels[y * s->stride + x] = colour;
    else
      FillRect(s, &all, colour);
    UnlockSurface(s);
  }
  static uint32_t PixelAt(GFXSurface* s, int x, int y) {
    LockSurface(s);
    uint32_t v = s->bitsPerPixel == 8 ? s->pixels[y * s->stride + x]
                                      : uint32_t(s->pixels[y * s->stride + 2 * x]) |
                                            uint32_t(s->pixels[y * s->stride + 2 * x + 1]) << 8;
    UnlockSurface(s);
    return v;
  }
  static uint32_t Shown(int x, int y) {
    const platform::ClientCanvas& c = platform::ShownPicture();
    return c.pixels()[y * c.width() + x] & 0xffffffu;
  }
  static uint16_t As565(const GFXPaletteEntry& e) {
    return uint16_t((e.red >> 3) << 11 | (e.green >> 2) << 5 | (e.blue >> 3));
  }

  GFXPalette palette;
};

struct Path {
  const char* name;
  std::vector<int32_t> steps;
  int32_t separateBack;
};

TEST_F(DisplayConfigTest, SwitchesThroughEveryConfigurationHandingOverAndReleasesAll) {
  const Path paths[] = {
      {"window-border-full-3d-window", {1, 2, 0, 3, 1, 4}, 0},
      {"full-3d-full-border", {0, 3, 0, 2, 4}, 0},
      {"3d-border-window-full with back surfaces", {3, 2, 1, 0, 3, 4}, 1},
      {"full with back surface then release", {0, 1, 2}, 1},
  };
  const int32_t kinds[] = {kSurfaceDirectDraw, kSurfaceWindow, kSurfaceSub, kSurfaceDirect3D};
  for (const Path& path : paths) {
    SCOPED_TRACE(path.name);
    Reset();
    SetDisplayConfigurationState(kConfigNone, 640, 480, 8);
    SetDisplayWindows(&g_windowToken, nullptr, 1, path.separateBack);
    ColorSpanList spans(480, 4000);
    bool first = true;
    for (int32_t to : path.steps) {
      SCOPED_TRACE(to);
      ASSERT_EQ(SwitchDisplayConfiguration(to, 0), 1);
      EXPECT_EQ(DisplayConfiguration().current, to);
      GFXSurface* draw = ConfigurationDrawSurface();
      if (to == kConfigNone) {
        EXPECT_EQ(draw, nullptr);
        EXPECT_TRUE(NothingHeld());
        continue;
      }
      ASSERT_NE(draw, nullptr);
      ASSERT_NE(ConfigurationShownSurface(), nullptr);
      EXPECT_EQ(ConfigurationShownSurface()->kind, kinds[to]);
      EXPECT_EQ(draw->width, 640);
      EXPECT_EQ(draw->height, 480);
      EXPECT_EQ(draw->bitsPerPixel, to == kConfigDirect3D ? 16 : 8);
      EXPECT_EQ(DirectDrawExists(), to == kConfigFullScreen || to == kConfigDirect3D);
      EXPECT_EQ(platform::IsFullScreen(), to == kConfigFullScreen || to == kConfigDirect3D);
      EXPECT_EQ(platform::GpuRenderer().IsOpen(), to == kConfigDirect3D);
      if (first) {
        // What the first configuration is given travels with the picture.
        draw->SetPalette(&palette, 0, 256, 0);
        draw->spanList = &spans;
        draw->flags |= kSurfaceMasked;
        first = false;
      } else {
        EXPECT_EQ(draw->palette, &palette);
        EXPECT_EQ(draw->spanList, &spans);
        EXPECT_TRUE(draw->flags & kSurfaceMasked);
      }
      if (to == kConfigFullScreen) {
        EXPECT_EQ(DisplayConfiguration().chainSize, 2);
        EXPECT_EQ(DisplayConfiguration().fullScreenBack != nullptr, path.separateBack != 0);
        EXPECT_EQ(DisplayConfiguration().chain[0]->next, DisplayConfiguration().chain[1]);
      }
    }
    ReleaseConfigurationSurfaces();
    EXPECT_EQ(DisplayConfiguration().current, kConfigNone);
    EXPECT_TRUE(NothingHeld());
  }
}

TEST_F(DisplayConfigTest, BorderedWindowDrawsThroughItsSubSurfaceAndChainSizeFollowsTheWidth) {
  ASSERT_EQ(SwitchDisplayConfiguration(kConfigBorderedWindow, 0), 1);
  const DisplayConfigurationState& c = DisplayConfiguration();
  ASSERT_NE(c.bordered, nullptr);
  EXPECT_EQ(c.bordered->width, 740);
  EXPECT_EQ(c.bordered->height, 580);
  EXPECT_EQ(c.borderedPicture->x, 50);
  EXPECT_EQ(c.borderedPicture->y, 50);
  EXPECT_EQ(c.borderedPicture->parent, c.bordered);
  EXPECT_NE(c.window, nullptr);  // the way in from none is the window

  // Three back buffers make a chain of four, except at width 320 where two members are made.
  EXPECT_EQ(SetDisplayWindows(&g_windowToken, nullptr, 3, 0), 4);
  ASSERT_EQ(SwitchDisplayConfiguration(kConfigFullScreen, 0), 1);
  EXPECT_EQ(c.chainSize, 4);
  EXPECT_EQ(c.chain[3]->next, c.chain[0]);
  ASSERT_EQ(ResizeDisplayConfiguration(320, 240, 8), 1);
  EXPECT_EQ(c.chainSize, 2);
  EXPECT_EQ(c.chain[0]->width, 320);
}

TEST_F(DisplayConfigTest, KeepPictureCopiesTheShownPictureIntoTheNextConfiguration) {
  ASSERT_EQ(SwitchDisplayConfiguration(kConfigWindow, 0), 1);
  GFXSurface* window = ConfigurationDrawSurface();
  window->SetPalette(&palette, 0, 256, 0);
  LockSurface(window);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) window->pixels[y * window->stride + x] = uint8_t(20 + (x + y) % 200);
  UnlockSurface(window);

  ASSERT_EQ(SwitchDisplayConfiguration(kConfigBorderedWindow, 1), 1);
  GFXSurface* sub = ConfigurationDrawSurface();
  EXPECT_EQ(PixelAt(sub, 0, 0), 20u);
  EXPECT_EQ(PixelAt(sub, 639, 479), uint32_t(20 + (639 + 479) % 200));
  EXPECT_EQ(PixelAt(DisplayConfiguration().bordered, 10, 10), 0u);  // the border stays clear

  // Into full screen: the back buffer takes it and the update shows it.
  ASSERT_EQ(SwitchDisplayConfiguration(kConfigFullScreen, 1), 1);
  GFXSurface* front = ConfigurationShownSurface();
  EXPECT_EQ(PixelAt(front, 100, 7), uint32_t(20 + 107 % 200));
  const GFXPaletteEntry& e = palette.entries[20 + 107 % 200];
  EXPECT_EQ(Shown(100, 7), uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue);
  // One pending copy put the picture into the new back buffer too.
  EXPECT_EQ(PixelAt(ConfigurationDrawSurface(), 100, 7), uint32_t(20 + 107 % 200));

  // Into the 16-bit configuration: colours through the palette.
  ASSERT_EQ(SwitchDisplayConfiguration(kConfigDirect3D, 1), 1);
  EXPECT_EQ(PixelAt(ConfigurationShownSurface(), 100, 7), As565(palette.entries[20 + 107 % 200]));

  // Without the flag nothing is copied.
  ASSERT_EQ(SwitchDisplayConfiguration(kConfigWindow, 0), 1);
  Fill(ConfigurationDrawSurface(), 0);
  ASSERT_EQ(SwitchDisplayConfiguration(kConfigFullScreen, 0), 1);
  EXPECT_EQ(PixelAt(ConfigurationShownSurface(), 100, 7), 0u);
}

TEST_F(DisplayConfigTest, ResizeRebuildsEveryConfigurationAtTheNewSizeWithItsPalette) {
  for (int32_t config : {kConfigWindow, kConfigBorderedWindow, kConfigFullScreen, kConfigDirect3D}) {
    SCOPED_TRACE(config);
    Reset();
    SetDisplayConfigurationState(kConfigNone, 640, 480, 8);
    SetDisplayWindows(&g_windowToken, nullptr, 1, 1);
    ASSERT_EQ(SwitchDisplayConfiguration(config, 0), 1);
    ConfigurationShownSurface()->SetPalette(&palette, 0, 256, 0);
    ConfigurationDrawSurface()->SetPalette(&palette, 0, 256, 0);
    ASSERT_EQ(ResizeDisplayConfiguration(320, 240, 8), 1);
    EXPECT_EQ(DisplayConfiguration().current, config);
    GFXSurface* draw = ConfigurationDrawSurface();
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->width, 320);
    EXPECT_EQ(draw->height, 240);
    EXPECT_EQ(ConfigurationShownSurface()->width, 320);
    if (config == kConfigBorderedWindow) {
      EXPECT_EQ(DisplayConfiguration().bordered->width, 420);
    }
    // The picture's palette comes back to the rebuilt surfaces.
    GFXSurface* picture = config == kConfigFullScreen ? DisplayConfiguration().chain[1]
                          : config == kConfigDirect3D ? static_cast<GFXSurface*>(DisplayConfiguration().d3dChain[1])
                                                      : DisplayConfiguration().window;
    EXPECT_EQ(picture->palette, &palette);
    if (config == kConfigFullScreen || config == kConfigWindow) {
      EXPECT_EQ(draw->palette, &palette);  // the separate back surface's own palette
    }
  }
  // A configuration taken as current without its surfaces is built by the resize and the switch.
  Reset();
  SetDisplayConfigurationState(kConfigBorderedWindow, 640, 480, 8);
  ASSERT_EQ(ResizeDisplayConfiguration(320, 240, 8), 1);
  ASSERT_NE(DisplayConfiguration().borderedPicture, nullptr);
  EXPECT_EQ(DisplayConfiguration().borderedPicture->width, 320);
  Reset();
  SetDisplayConfigurationState(kConfigFullScreen, 640, 480, 8);
  SetDisplayWindows(&g_windowToken, nullptr, 1, 0);
  ASSERT_EQ(SwitchDisplayConfiguration(kConfigWindow, 0), 1);
  EXPECT_NE(DisplayConfiguration().window, nullptr);

  // With no configuration only the size is recorded.
  Reset();
  EXPECT_EQ(ResizeDisplayConfiguration(800, 600, 8), 1);
  EXPECT_EQ(DisplayConfiguration().width, 800);
  EXPECT_TRUE(NothingHeld());
}

TEST_F(DisplayConfigTest, AFailedSwitchReleasesWhatItMadeAndKeepsTheOldConfiguration) {
  // No full screen to be had.
  ASSERT_EQ(SwitchDisplayConfiguration(kConfigWindow, 0), 1);
  SetDirectDrawAvailableForTest(false);
  for (int32_t config : {kConfigFullScreen, kConfigDirect3D}) {
    SCOPED_TRACE(config);
    EXPECT_EQ(SwitchDisplayConfiguration(config, 1), 0);
    EXPECT_EQ(DisplayConfiguration().current, kConfigWindow);
    EXPECT_EQ(DisplayConfiguration().chain[0], nullptr);
    EXPECT_EQ(DisplayConfiguration().d3dChain[0], nullptr);
    EXPECT_FALSE(platform::GpuRenderer().IsOpen());
    EXPECT_FALSE(platform::IsFullScreen());
    EXPECT_NE(DisplayConfiguration().window, nullptr);
  }
  SetDirectDrawAvailableForTest(true);

  // A size no mode has: the full-screen object made for the attempt goes again.
  ASSERT_EQ(ResizeDisplayConfiguration(123, 77, 8), 1);  // windows take any size
  for (int32_t config : {kConfigFullScreen, kConfigDirect3D}) {
    SCOPED_TRACE(config);
    EXPECT_EQ(SwitchDisplayConfiguration(config, 0), 0);
    EXPECT_FALSE(DirectDrawExists());
    EXPECT_FALSE(platform::GpuRenderer().IsOpen());
    EXPECT_EQ(ScreenBuffer().modeBitsPerPixel, 0);
    EXPECT_EQ(DisplayConfiguration().current, kConfigWindow);
  }

  // From one full screen to the other: the first has gone when the second fails, so the
  // window is left, with the picture.
  ASSERT_EQ(ResizeDisplayConfiguration(640, 480, 8), 1);
  ASSERT_EQ(SwitchDisplayConfiguration(kConfigFullScreen, 0), 1);
  ConfigurationDrawSurface()->SetPalette(&palette, 0, 256, 0);
  Fill(ConfigurationShownSurface(), 7);
  SetDirectDrawAvailableForTest(false);
  EXPECT_EQ(SwitchDisplayConfiguration(kConfigDirect3D, 1), 0);
  EXPECT_EQ(DisplayConfiguration().current, kConfigWindow);
  EXPECT_EQ(DisplayConfiguration().chain[0], nullptr);
  EXPECT_EQ(PixelAt(DisplayConfiguration().window, 3, 3), 7u);

  // A resize that cannot rebuild full screen reports it.
  SetDirectDrawAvailableForTest(true);
  ASSERT_EQ(SwitchDisplayConfiguration(kConfigFullScreen, 0), 1);
  EXPECT_EQ(ResizeDisplayConfiguration(123, 77, 8), 0);
  EXPECT_FALSE(DirectDrawExists());
  EXPECT_EQ(DisplayConfiguration().chain[0], nullptr);
  ReleaseConfigurationSurfaces();
  EXPECT_TRUE(NothingHeld());
}

TEST_F(DisplayConfigTest, WindowOriginReachesTheWindowSurface) {
  SetWindowOrigin(IntPoint{30, 40});
  ASSERT_EQ(SwitchDisplayConfiguration(kConfigWindow, 0), 1);
  EXPECT_EQ(DisplayConfiguration().window->originX, 30);
  SetWindowOrigin(IntPoint{5, 6});
  EXPECT_EQ(DisplayConfiguration().window->originY, 6);
  EXPECT_EQ(ClearWindowOrigin(), 0);
  EXPECT_EQ(DisplayConfiguration().origin.x, 0);
  EXPECT_EQ(DisplayConfiguration().window->originX, 5);  // the surface keeps what it was given
}

// The 16-bit configuration draws through the renderer.
class Direct3DTest : public DisplayConfigTest {
 protected:
  void SetUp() override {
    DisplayConfigTest::SetUp();
    ASSERT_EQ(SwitchDisplayConfiguration(kConfigDirect3D, 0), 1);
    back = ConfigurationDrawSurface();
    back->SetPalette(&palette, 0, 256, 0);
    texture.reset(GFXBitmap::Create(16, 16, 8));
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) texture->pixels[y * texture->stride + x] = kRed;
  }

  // A triangle with corners (x0,y0), (x1,y1), (x2,y2) textured with the whole texture.
  void Triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint32_t flags = kPolyTextured,
                const GFXBitmap* tex = nullptr) {
    const RasterVertex v[3] = {{x0, y0}, {x1, y1}, {x2, y2}};
    Triangle(v, flags, tex);
  }
  void Triangle(const RasterVertex (&v)[3], uint32_t flags = kPolyTextured, const GFXBitmap* tex = nullptr) {
    RasterTexCoord t[3] = {{0, 0}, {1.0f / 16, 0}, {0, 1.0f / 16}};  // 16 texels of 256
    const RasterVertex* vp[3] = {&v[0], &v[1], &v[2]};
    const RasterTexCoord* tp[3] = {&t[0], &t[1], &t[2]};
    RasterPolygon p;
    p.positions = vp;
    p.texCoords = tp;
    p.count = 3;
    p.flags = flags;
    p.colour = kBlue;
    p.texture = tex ? tex : texture.get();
    back->GetDrawTable()->polygon(back, &p);
  }

  GFXSurface* back = nullptr;
  std::unique_ptr<GFXBitmap> texture;
};

TEST_F(Direct3DTest, TexturedTriangleLandsInThePixelsAndOnTheScreen) {
  EXPECT_EQ(Direct3DTextureFormat(), platform::GpuTextureFormat::Argb1555);
  const DrawTable* t = back->GetDrawTable();
  EXPECT_EQ(t, &Direct3DDrawTable);
  LockSurface(back);
  t->clear(back, 0);
  t->unused20(back);  // scene begins: the lock is dropped for it
  EXPECT_EQ(back->pixels, nullptr);
  EXPECT_EQ(back->lockCount, 0);
  Triangle(10, 10, 110, 10, 10, 110);
  EXPECT_EQ(ExecuteBufferVertices(), 3);
  t->unused21(back);  // scene ends: drawn, and locked again
  EXPECT_EQ(ExecuteBufferVertices(), 0);
  ASSERT_NE(back->pixels, nullptr);
  EXPECT_EQ(back->lockCount, 1);
  UnlockSurface(back);

  const uint32_t red = As565(palette.entries[kRed]);
  EXPECT_EQ(PixelAt(back, 30, 30), red);  // inside
  EXPECT_EQ(PixelAt(back, 100, 100), 0u);  // beyond the long edge
  EXPECT_EQ(PixelAt(back, 5, 5), 0u);

  // Outside a scene a polygon gets one of its own; untextured ones take the palette colour.
  Triangle(200, 200, 260, 200, 200, 260, 0);
  EXPECT_EQ(PixelAt(back, 210, 210), As565(palette.entries[kBlue]));

  // Half light on every vertex halves the colour.
  {
    RasterVertex v[3] = {{300, 300}, {360, 300}, {300, 360}};
    RasterVertexColour half{0, 0, 32768, 32768, 32768, 0};
    const RasterVertex* vp[3] = {&v[0], &v[1], &v[2]};
    const RasterVertexColour* cp[3] = {&half, &half, &half};
    RasterPolygon p;
    p.positions = vp;
    p.colours = cp;
    p.count = 3;
    p.flags = kPolyFlatLit;
    p.colour = kBlue;
    back->GetDrawTable()->polygon(back, &p);
    EXPECT_EQ(PixelAt(back, 310, 310), 127u >> 3);
  }

  ConfigurationShownSurface()->Flip();
  EXPECT_EQ(Shown(30, 30), 0xff0000u);
  EXPECT_EQ(Shown(210, 210), 0x0000ffu);
  EXPECT_EQ(Shown(100, 100), 0u);
}

// Triangles still in the batch belong to the picture: reading the pixels or showing them in
// the middle of a scene must draw them first.
TEST_F(Direct3DTest, PendingTrianglesReachThePixelsAndTheScreenBeforeTheSceneEnds) {
  const DrawTable* t = back->GetDrawTable();
  t->unused20(back);
  Triangle(10, 10, 110, 10, 10, 110);
  ASSERT_EQ(ExecuteBufferVertices(), 3);
  EXPECT_EQ(PixelAt(back, 30, 30), As565(palette.entries[kRed]));
  Triangle(200, 200, 260, 200, 200, 260, 0);
  ASSERT_EQ(ExecuteBufferVertices(), 3);
  ConfigurationShownSurface()->Flip();
  EXPECT_EQ(Shown(210, 210), 0x0000ffu);
  EXPECT_EQ(Shown(30, 30), 0xff0000u);
  t->unused21(back);
}

TEST_F(Direct3DTest, PerspectiveTexturesFollowDepthNotTheScreen) {
  // Left half of the texture red, right half blue.
  for (int y = 0; y < 16; ++y)
    for (int x = 8; x < 16; ++x) texture->pixels[y * texture->stride + x] = kBlue;
  // The top edge runs from near (w 1) to far (w 0.25): a third of the way along the screen is
  // still the red half in depth, though past the middle of the texture on the screen.
  const RasterVertex v[3] = {{0, 0, 0, 1.0f}, {200, 0, 0, 0.25f}, {0, 100, 0, 1.0f}};
  const uint32_t red = As565(palette.entries[kRed]), blue = As565(palette.entries[kBlue]);
  for (uint32_t flags : {kPolyTextured, kPolyTextured | kPolyPerspective}) {
    SCOPED_TRACE(flags);
    Triangle(v, flags);
    EXPECT_EQ(PixelAt(back, 10, 2), red);
    EXPECT_EQ(PixelAt(back, 120, 2), flags & kPolyPerspective ? red : blue);
    EXPECT_EQ(PixelAt(back, 190, 2), blue);
  }
}

TEST_F(Direct3DTest, TheBatchFlushesAtItsThresholdsAndDrawsOneCallPerTexture) {
  platform::GpuRendererDriver& r = platform::GpuRenderer();
  std::unique_ptr<GFXBitmap> other(GFXBitmap::Create(16, 16, 8));
  const DrawTable* t = back->GetDrawTable();
  t->unused20(back);
  const int calls = r.DrawCalls();
  // Triangles until 11 vertex slots are left: above the threshold, so nothing is drawn yet.
  for (int i = 0; i < (kExecuteVertices - 11) / 3; ++i) Triangle(0, 0, 4, 0, 0, 4);
  EXPECT_EQ(ExecuteBufferVertices(), kExecuteVertices - 11);
  EXPECT_EQ(r.DrawCalls(), calls);
  // A polygon of 12 vertices does not fit in the 11 left: the batch is drawn first.
  RasterVertex v[12];
  const RasterVertex* vp[12];
  for (int i = 0; i < 12; ++i) {
    v[i] = RasterVertex{i, i * i % 7};
    vp[i] = &v[i];
  }
  RasterPolygon p;
  p.positions = vp;
  p.count = 12;
  t->polygon(back, &p);
  EXPECT_EQ(r.DrawCalls(), calls + 1);
  EXPECT_EQ(ExecuteBufferVertices(), 12);
  FlushExecuteBuffer();
  // A texture change within a batch is a call of its own; the same texture again joins it.
  const int before = r.DrawCalls();
  Triangle(0, 0, 4, 0, 0, 4);
  Triangle(0, 0, 4, 0, 0, 4, kPolyTextured, other.get());
  Triangle(0, 0, 4, 0, 0, 4, kPolyTextured, other.get());
  Triangle(0, 0, 4, 0, 0, 4);
  EXPECT_EQ(ExecuteBufferInstructionBytes(), 3 * (4 + 8) + 4 * (4 + 8));
  t->unused21(back);
  EXPECT_EQ(r.DrawCalls(), before + 3);
}

TEST_F(Direct3DTest, TextureCacheFreesTheLeastRecentlyUsedWhenMemoryRunsOut) {
  std::vector<std::unique_ptr<GFXBitmap>> b;
  for (int i = 0; i < 5; ++i) b.emplace_back(GFXBitmap::Create(16, 16, 8));
  SetTextureMemory(3 * 16 * 16 * 2);
  for (int i : {0, 1, 2}) EXPECT_NE(UseTexture(b[i].get(), &palette), platform::kNoGpuTexture);
  const platform::GpuTextureId first = UseTexture(b[0].get(), &palette);  // a hit: 0 is the newest now
  EXPECT_EQ(platform::GpuRenderer().TextureCount(), 3);
  EXPECT_NE(UseTexture(b[3].get(), &palette), platform::kNoGpuTexture);
  EXPECT_EQ(CachedTextures(), (std::vector<const GFXBitmap*>{b[2].get(), b[0].get(), b[3].get()}));
  EXPECT_EQ(UseTexture(b[0].get(), &palette), first);
  EXPECT_EQ(TextureMemoryUsed(), 3 * 512);
  EXPECT_EQ(platform::GpuRenderer().TextureCount(), 3);

  // A texture larger than all texture memory is refused and frees nothing.
  std::unique_ptr<GFXBitmap> big(GFXBitmap::Create(64, 64, 8));
  EXPECT_EQ(UseTexture(big.get(), &palette), platform::kNoGpuTexture);
  EXPECT_EQ(CachedTextures().size(), 3u);
  // Less memory frees the oldest until the rest fits.
  SetTextureMemory(512);
  EXPECT_EQ(CachedTextures(), (std::vector<const GFXBitmap*>{b[0].get()}));
  EXPECT_EQ(platform::GpuRenderer().TextureCount(), 1);

  // The texture table: entry 0 see-through, the rest opaque 1-5-5-5.
  ASSERT_NE(palette.textureTable, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(palette.textureTable) % 1024, 0u);
  EXPECT_EQ(palette.textureTable[kRed], 0x8000u | 31u << 10);
  EXPECT_EQ(palette.textureTable[0] & 0x8000u, 0u);
}

TEST_F(Direct3DTest, ActiveSheetsAreWrittenToTheWorkFolderThenForgotten) {
  TempFolder work("vorel_sheets");
  ASSERT_FALSE(work.path().empty());
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(work.path());
  ResetResourceLocatorForTest();
  std::vector<std::unique_ptr<GFXBitmap>> b;
  for (int i = 0; i < 60; ++i) b.emplace_back(GFXBitmap::Create(4, 4, 8));
  UseTexture(b[0].get(), &palette);
  UseTexture(b[1].get(), &palette);
  UseTexture(b[0].get(), &palette);
  const bool wrote = WriteActiveSheets();
  auto read = [&] {
    std::ifstream in(work.path() / "sheets.act");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  const std::string first = read();
  for (auto& bitmap : b) UseTexture(bitmap.get(), &palette);
  const bool wroteAll = WriteActiveSheets();
  const std::string all = read();
  const bool wroteNone = WriteActiveSheets();
  const std::string none = read();
  std::filesystem::current_path(old);
  ResetResourceLocatorForTest();

  ASSERT_TRUE(wrote && wroteAll && wroteNone);
  char expected[128];
  std::snprintf(expected, sizeof expected, "Active sheets: 2\n\t%p\n\t%p\n", static_cast<const void*>(b[0].get()),
                static_cast<const void*>(b[1].get()));
  EXPECT_EQ(first, expected);
  EXPECT_EQ(all.substr(0, all.find('\n')), "Active sheets: 49");
  EXPECT_EQ(std::count(all.begin(), all.end(), '\t'), 49);
  EXPECT_EQ(none, "Active sheets: 0\n");
}

// The pointer is in the presented picture and not in the surface afterwards, whichever
// configuration presents.
TEST_F(DisplayConfigTest, SoftwarePointerIsShownButNotLeftInTheSurface) {
  std::unique_ptr<GFXBitmap> arrow(GFXBitmap::Create(3, 3, 8));
  for (int i = 0; i < 9; ++i) arrow->pixels[(i / 3) * arrow->stride + i % 3] = i == 8 ? 0 : kBlue;
  SetSoftwarePointer(arrow.get(), 1, 1);
  MoveSoftwarePointer(20, 20);
  for (int32_t config : {kConfigWindow, kConfigFullScreen, kConfigDirect3D}) {
    SCOPED_TRACE(config);
    ASSERT_EQ(SwitchDisplayConfiguration(config, 0), 1);
    GFXSurface* draw = ConfigurationDrawSurface();
    GFXSurface* shown = ConfigurationShownSurface();
    draw->SetPalette(&palette, 0, 256, 0);
    const uint32_t blue = 0x0000ffu;
    const GFXPaletteEntry& e2 = palette.entries[2];
    const uint32_t two = uint32_t(e2.red & (config == 3 ? 0xf8 : 0xff)) << 16 |
                         uint32_t(e2.green & (config == 3 ? 0xfc : 0xff)) << 8 | (e2.blue & (config == 3 ? 0xf8 : 0xff));
    Fill(draw, 2);
    draw->flags |= kSurfacePointer;
    shown->Update();  // a window presents; a chain flips
    draw->flags &= ~kSurfacePointer;
    EXPECT_EQ(Shown(19, 19), blue);
    EXPECT_EQ(Shown(21, 20), blue);
    EXPECT_EQ(Shown(21, 21) | 0x070307u, two | 0x070307u);  // the see-through corner
    EXPECT_EQ(Shown(40, 40) | 0x070307u, two | 0x070307u);
    const uint32_t stored = config == kConfigDirect3D ? As565(e2) : 2u;
    EXPECT_EQ(PixelAt(shown, 20, 20), stored);
    EXPECT_EQ(PixelAt(shown, 19, 19), stored);
  }
  // Without the flag the pointer stays out of the picture.
  ASSERT_EQ(SwitchDisplayConfiguration(kConfigWindow, 0), 1);
  Fill(ConfigurationDrawSurface(), 2);
  ConfigurationShownSurface()->Update();
  EXPECT_NE(Shown(20, 20), 0x0000ffu);
}

}  // namespace
