#include "gfx/palette_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "services/resource_locator.h"
#include "gfx/gfx_mem_surface.h"
#include "gfx/screen.h"
#include "platform/tests/temp_folder.h"

namespace {

uint32_t Rgb(int r, int g, int b) { return static_cast<uint32_t>(r | g << 8 | b << 16); }
uint32_t RgbOf(uint32_t packed) { return packed & 0xFFFFFF; }

// Records what the manager hands to the screen, and shows it on a surface of its own.
class SpyScreen : public ScreenServices {
 public:
  SpyScreen() : back(GFXMemSurface::CreateWithBitmap(4, 4, 8)) {}
  ~SpyScreen() override { delete back; }
  GFXSurface* BackSurface() override { return back; }
  void SetPalette(GFXPalette* palette) override {
    ++shown;
    back->palette = palette;
  }
  void ResetPalette() override {
    ++resets;
    back->palette = nullptr;
  }
  GFXMemSurface* back;
  int shown = 0, resets = 0;
};

class PaletteManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder.path().empty());
    ResetResourceLocatorForTest();
    SetExtraSearchDir(folder.path().string().c_str());
    SetScreenServices(&screen);
    // Set 7: entry i is (i, 255 - i, 2i); the tint targets are black (127), yellow (150), red (227).
    GFXPalette p;
    for (int i = 0; i < 256; ++i)
      p.entries[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(2 * i), 4};
    p.entries[100] = {200, 100, 0, 4};
    p.entries[127] = {0, 0, 0, 4};
    p.entries[150] = {250, 240, 10, 4};
    p.entries[227] = {160, 0, 0, 4};
    Save(p, "00000007.spl");
    Save(p, "00000005.spl");
    GFXPalette overlay;
    overlay.entries[50] = {9, 8, 7, 1};
    overlay.entries[51] = {0, 0, 0, 0};  // black: not merged
    overlay.entries[40] = {1, 2, 3, 0};  // outside the copied range
    Save(overlay, "00000033.pal");
  }
  void TearDown() override {
    SetScreenServices(nullptr);
    ResetResourceLocatorForTest();
  }
  void Save(const GFXPalette& p, const std::string& name) {
    ASSERT_TRUE(GFXPalette::SaveFile(&p, (folder.path() / name).string().c_str(), 0));
  }
  uint32_t Out(const PaletteManager& m, int i) {
    const GFXPaletteEntry& e = m.OutputPalette()->entries[i];
    return Rgb(e.red, e.green, e.blue);
  }

  TempFolder folder{"palette_manager"};
  SpyScreen screen;
};

TEST_F(PaletteManagerTest, LevelsDimTowardTheBlackoutColour) {
  PaletteManager m;
  m.LoadSimPalette(7);
  ASSERT_TRUE(m.IsLoaded());
  EXPECT_TRUE(m.IsDirty());  // captured but not shown until the first update
  m.SetMainLevel(0.5f);
  m.Update();
  EXPECT_EQ(Out(m, 100), Rgb(100, 50, 0));
  EXPECT_EQ(screen.shown, 1);
  EXPECT_EQ(screen.back->palette, m.OutputPalette());
  // The sky entries follow the sky level; 16-22, 239-241 and the static colours never move.
  m.SetSkyLevel(0.0f);
  m.Update();
  EXPECT_EQ(Out(m, 40), 0u);
  for (int i : {5, 16, 20, 22, 239, 241, 250}) EXPECT_EQ(Out(m, i), RgbOf(m.GetBaseEntry(i))) << i;
  // With the top-range level off, 242 follows the sky and 243-245 keep their colours.
  EXPECT_EQ(Out(m, 242), 0u);
  EXPECT_EQ(Out(m, 244), RgbOf(m.GetBaseEntry(244)));
  m.SetTopRangeLevel(0.0f);
  m.Update();
  EXPECT_EQ(Out(m, 244), 0u);
}

TEST_F(PaletteManagerTest, SettersRememberTheirLastValuePerManager) {
  PaletteManager m;
  m.LoadSimPalette(7);
  m.Update();
  EXPECT_FALSE(m.IsDirty());
  m.SetTopRangeLevel(-1.0f);  // the remembered value starts at -1.0
  EXPECT_FALSE(m.IsDirty());
  m.SetMainLevel(1.0f);
  EXPECT_TRUE(m.IsDirty());
  m.Update();
  m.SetMainLevel(1.0f);
  EXPECT_FALSE(m.IsDirty());
  // A new manager (a new flight) starts from its own remembered values.
  PaletteManager next;
  next.LoadSimPalette(7);
  next.Update();
  next.SetMainLevel(1.0f);
  EXPECT_TRUE(next.IsDirty());
}

TEST_F(PaletteManagerTest, OverlaysMergeIntoEverySetButFive) {
  PaletteManager m;
  m.LoadOverlayEntries(0x33, 45, 60);
  m.LoadOverlayEntries(0x99, 0, 255);  // missing: nothing changes
  m.LoadSimPalette(7);
  EXPECT_EQ(Out(m, 50), Rgb(9, 8, 7));
  EXPECT_EQ(m.OutputPalette()->entries[50].flags, 1);
  EXPECT_EQ(Out(m, 51), Rgb(51, 204, 102));
  EXPECT_EQ(Out(m, 40), Rgb(40, 215, 80));
  EXPECT_EQ(RgbOf(m.GetReferenceEntry(50)), Rgb(50, 205, 100));  // the reference stays as loaded
  m.LoadSimPalette(5);
  EXPECT_EQ(Out(m, 50), Rgb(50, 205, 100));
  m.ClearOverlayRange(0, 255);
  m.LoadSimPalette(7);
  EXPECT_EQ(Out(m, 50), Rgb(50, 205, 100));
}

TEST_F(PaletteManagerTest, TintsStackAndBlackoutWins) {
  PaletteManager m;
  m.LoadSimPalette(7);
  m.SetWoundTint(0.5f);
  m.SetSunGlare(0.3f);
  m.SetMainLevel(0.7f);
  m.SetBlackout(1.0f);
  m.Update();
  for (int i = 10; i <= 245; ++i) ASSERT_EQ(Out(m, i), 0u) << i;
  EXPECT_EQ(Out(m, 9), Rgb(9, 246, 18));
  EXPECT_EQ(Out(m, 246), Rgb(246, 9, 236));
  m.ResetEffects();
  EXPECT_EQ(Out(m, 100), Rgb(200, 100, 0));
  // Wound tint alone: halfway to the wound colour.
  m.SetWoundTint(0.5f);
  m.Update();
  EXPECT_EQ(Out(m, 100), Rgb(180, 50, 0));
  m.ResetEffects();
  // Full sun glare at full light blends toward (255, 255, 0), but leaves entry 16 alone.
  m.SetSunGlare(1.0f);
  m.Update();
  EXPECT_EQ(Out(m, 100), Rgb(255, 255, 0));
  EXPECT_EQ(Out(m, 16), RgbOf(m.GetBaseEntry(16)));
}

TEST_F(PaletteManagerTest, SunTintReachesEverythingButSeventeenToTwentyTwo) {
  PaletteManager m;
  m.LoadSimPalette(7);
  m.SetSunTint(1.0f);
  m.Update();
  const uint32_t r150 = RgbOf(m.GetReferenceEntry(150));
  for (int i = 10; i <= 245; ++i) {
    if (i >= 17 && i <= 22)
      EXPECT_EQ(Out(m, i), RgbOf(m.GetBaseEntry(i))) << i;
    else
      EXPECT_EQ(Out(m, i), r150) << i;
  }
}

TEST_F(PaletteManagerTest, BlendsClampTheirFactorAndBaseWritesWaitForTheNextUpdate) {
  PaletteManager m;
  m.LoadSimPalette(7);
  m.Update();
  m.BlendRange(100, 100, Rgb(0, 0, 200), 1.5f, PaletteManager::kOutputInPlace);
  EXPECT_EQ(Out(m, 100), Rgb(0, 0, 200));
  m.BlendRange(100, 100, Rgb(255, 255, 255), -0.2f, PaletteManager::kOutputFromBase);
  EXPECT_EQ(Out(m, 100), Rgb(200, 100, 0));
  m.BlendEntry(100, Rgb(0, 0, 0), 0.25f, PaletteManager::kBaseFromReference);
  EXPECT_EQ(RgbOf(m.GetBaseEntry(100)), Rgb(150, 75, 0));
  EXPECT_EQ(m.SetBaseEntry(60, Rgb(1, 2, 3)), 60);
  EXPECT_EQ(Out(m, 60), Rgb(60, 195, 120));
  m.Update();  // not dirty: still the old colour
  EXPECT_EQ(Out(m, 60), Rgb(60, 195, 120));
  m.CaptureBase();  // dirty, and the base comes from the output again
  EXPECT_EQ(Out(m, 60), Rgb(60, 195, 120));
  m.SetBaseEntry(60, Rgb(1, 2, 3));
  m.SetMainLevel(0.999f);
  m.SetMainLevel(1.0f);
  m.Update();
  EXPECT_EQ(Out(m, 60), Rgb(1, 2, 3));
  // Out-of-range indices are ignored.
  m.BlendRange(-5, 300, 0, 1.0f, PaletteManager::kOutputInPlace);
  EXPECT_EQ(m.SetBaseEntry(256, 0), 256);
  EXPECT_EQ(m.GetReferenceEntry(-1), 0u);
}

TEST_F(PaletteManagerTest, UnloadingForgetsTheScreensPaletteAndMissingSetsStayUnloaded) {
  PaletteManager m;
  m.LoadSimPalette(7);
  m.Update();
  ASSERT_EQ(screen.back->palette, m.OutputPalette());
  m.LoadSimPalette(0);
  EXPECT_EQ(screen.resets, 1);
  EXPECT_EQ(screen.back->palette, nullptr);
  EXPECT_FALSE(m.IsLoaded());
  m.SetMainLevel(0.2f);
  m.Update();
  EXPECT_EQ(screen.shown, 1);
  m.LoadSimPalette(0x44);
  EXPECT_FALSE(m.IsLoaded());
  EXPECT_EQ(m.OutputPalette(), nullptr);
  // Handing over to a fresh manager (a new world) frees the old one's palettes safely.
  m.LoadSimPalette(7);
  m.Update();
  m = PaletteManager();
  EXPECT_EQ(screen.back->palette, nullptr);
  EXPECT_FALSE(m.IsLoaded());
}

}  // namespace
