/*
 * Runs the display against the platform layer and compares the pixels that end up on the screen. A
 * test starts the display in a given size and kind, draws a known pattern on the back surface,
 * presents it, and compares the shown pixel with the colour its palette should give. Windowed
 * display presents the back surface itself, while full screen goes from a memory surface to a
 * primary surface with an attached buffer. Palettes, mode changes, activation and resets are
 * tested as steps between presents, where their order matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/display.h"
#include "gfx/color_span_list.h"
#include "gfx/gfx_cds_surface.h"
#include "gfx/gfx_dd_surface.h"
#include "gfx/gfx_palette.h"
#include "gfx/gfx_mem_surface.h"
#include "gfx/gfx_surface.h"
#include "gfx/static_colors.h"
#include "platform/platform.h"
#include "platform/video.h"
#include "platform/window.h"
#include "services/pref_table.h"
#include "world/sim_world.h"
#include "services/resource_locator.h"
#include "gfx/palette_manager.h"
#include "platform/tests/temp_folder.h"

namespace {

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(platform::Init(&error)) << error;
    ASSERT_TRUE(platform::CreateMainWindow(640, 480, &error)) << error;
    ResetDisplayForTest();
    ResetWindowPaletteForTest();
    // The fallback test switches this off, and the setting is not part of a display object, so
    // each test turns it on again.
    SetDirectDrawAvailableForTest(true);
    SimWorld::ResetForTest();
    PrefTable::ResetForTest();
    // The two palettes run in opposite directions, so a picture shown through the wrong one is
    // noticed: entry 100 is (100, 50, 155) in the first and (155, 100, 33) in the second.
    for (int i = 0; i < 256; ++i) {
      palA.entries[i].red = uint8_t(i);
      palA.entries[i].green = uint8_t(i / 2);
      palA.entries[i].blue = uint8_t(255 - i);
      palB.entries[i].red = uint8_t(255 - i);
      palB.entries[i].green = uint8_t(i);
      palB.entries[i].blue = uint8_t(i / 3);
    }
  }
  void TearDown() override {
    // The display's surfaces go before the platform they draw through is shut down.
    ReleaseDisplay();
    ResetDisplayForTest();
    platform::Shutdown(nullptr);
  }

  // InitDisplay works from the shell values, so they are set first. A failed assertion in here
  // leaves this helper but not the test that called it.
  void Start(int32_t width, int32_t height, int32_t kind) {
    Display().shell = {width, height, kind};
    InitDisplay();
    ASSERT_NE(Display().backSurface, nullptr);
  }

  // Fills the back surface with a pattern of colours 20..239.
  void DrawPattern(uint8_t seed = 0) {
    GFXSurface* back = Display().backSurface;
    // The pixels may be touched only between lock and unlock. Rows are stride bytes apart, which
    // need not equal the width.
    LockSurface(back);
    for (int y = 0; y < back->height; ++y)
      for (int x = 0; x < back->width; ++x) back->pixels[y * back->stride + x] = uint8_t(20 + (x + y * 3 + seed) % 220);
    UnlockBackSurface();
  }
  // Must stay the same formula as in DrawPattern. At (100, 100) with seed 0 it is 20 + 400 % 220 =
  // 200. The range 20 to 239 keeps clear of the entries at both ends that the static colours take
  // over.
  uint8_t PatternAt(int x, int y, uint8_t seed = 0) const { return uint8_t(20 + (x + y * 3 + seed) % 220); }
  // Packs an entry as opaque alpha, red, green, blue, the form of the shown pixels: entry 100 of
  // palA gives 0xff64329b.
  static uint32_t Rgb(const GFXPalette& p, uint8_t i) {
    return 0xff000000u | uint32_t(p.entries[i].red) << 16 | uint32_t(p.entries[i].green) << 8 | p.entries[i].blue;
  }
  // Reads the picture as the platform shows it, in client coordinates, and not the back surface.
  static uint32_t Shown(int x, int y) {
    const platform::ClientCanvas& c = platform::ShownPicture();
    return c.pixels()[y * c.width() + x];
  }

  // The surfaces keep pointers to these palettes, so they are members and live until TearDown has
  // released the display.
  GFXPalette palA, palB;
};

TEST_F(DisplayTest, WindowedStartShowsTheBackSurfaceAfterThePaletteArrives) {
  Start(640, 480, kDisplayWindowed);
  DisplayState& d = Display();
  EXPECT_EQ(d.kind, kDisplayWindowed);
  EXPECT_EQ(d.backSurface->kind, 1);
  EXPECT_EQ(d.presentSurface, d.backSurface);
  EXPECT_EQ(d.backSurface->spanList, d.spanList);
  EXPECT_FALSE(platform::IsFullScreen());
  EXPECT_EQ(platform::VideoWidth(), 640);
  EXPECT_EQ(platform::VideoHeight(), 480);

  DrawPattern();
  SetPendingPalette(&palA);
  PresentFrame();
  // The palette waits for the present: the first picture still had the old colours.
  EXPECT_EQ(d.backSurface->palette, &palA);
  EXPECT_EQ(d.pendingPalette, nullptr);
  EXPECT_NE(Shown(100, 100), Rgb(palA, PatternAt(100, 100)));
  // The second present draws the same pixels through the palette that was handed over at the end
  // of the first.
  PresentFrame();
  for (int y : {0, 17, 479})
    for (int x : {0, 333, 639}) EXPECT_EQ(Shown(x, y), Rgb(palA, PatternAt(x, y))) << x << "," << y;
  // The static colours were put into the game palette.
  EXPECT_EQ(palA.entries[0].red, kStaticColors[0].r);
  EXPECT_EQ(palA.entries[255].blue, kStaticColors[19].b);
}

TEST_F(DisplayTest, APendingPaletteSetIsLoadedByTheFlightPaletteAfterThePresent) {
  TempFolder folder("display_sets");
  ResetResourceLocatorForTest();
  SetExtraSearchDir(folder.path().string().c_str());
  // The set's file name is its number in eight hex digits, so set 3 is read from "00000003.spl".
  ASSERT_TRUE(GFXPalette::SaveFile(&palB, (folder.path() / "00000003.spl").string().c_str(), 0));
  Start(640, 480, kDisplayWindowed);
  DrawPattern();
  SetPendingPalette(&palA);
  PresentFrame();
  SetPendingPaletteSet(3);
  PresentFrame();
  const PaletteManager& palettes = SimWorld::Get().paletteManager;
  ASSERT_TRUE(palettes.IsLoaded());
  // The surface now points into the world's palette manager and no longer at a palette of the
  // test.
  EXPECT_EQ(Display().backSurface->palette, palettes.OutputPalette());
  EXPECT_EQ(GetPendingPaletteSet(), 0);
  PresentFrame();
  EXPECT_EQ(Shown(7, 3), Rgb(palB, PatternAt(7, 3)));
  // A new world frees the set, and the screen forgets it first.
  SimWorld::ResetForTest();
  // The surface must not keep a pointer to a palette that went with the old world.
  EXPECT_EQ(Display().backSurface->palette, nullptr);
  ResetResourceLocatorForTest();
}

TEST_F(DisplayTest, ShakeShiftsTheWindowedPictureOnTheFirstAndThirdPresent) {
  Start(640, 480, kDisplayWindowed);
  SetScreenPalette(&palA);
  DrawPattern();
  StartScreenShake(kShakeBoth, 4);
  const int32_t shifted[] = {1, 0, 1, 0, 0};
  for (int i = 0; i < 5; ++i) {
    platform::SetVideoMode(640, 480, false, nullptr);  // a black picture before each present
    PresentFrame();
    // A shifted present moves the picture two pixels right and two down, so what was drawn at (50,
    // 60) shows at (52, 62). The corner (0, 0) is then left uncovered and keeps the black put
    // there before the present.
    const int s = shifted[i] ? 2 : 0;
    EXPECT_EQ(Shown(50 + s, 60 + s), Rgb(palA, PatternAt(50, 60))) << "present " << i;
    EXPECT_EQ(Shown(0, 0), s ? 0xff000000u : Rgb(palA, PatternAt(0, 0))) << "present " << i;
  }
  // The origin is back where centring put it.
  EXPECT_EQ(static_cast<GFXCDSSurface*>(Display().backSurface)->originX, 0);
}

TEST_F(DisplayTest, LowResolutionWindowIsItsOwnClientArea) {
  Start(320, 240, kDisplayWindowed);
  EXPECT_EQ(Display().width, 320);
  EXPECT_EQ(platform::VideoWidth(), 320);
  EXPECT_EQ(platform::VideoHeight(), 240);
  EXPECT_EQ(Display().imageX, 0);
  EXPECT_EQ(Display().imageY, 0);
  EXPECT_FLOAT_EQ(Display().scaleX, 0.5f);
  // Centred on the 1024x768 screen of the headless platform.
  int x = 0, y = 0;
  platform::WindowPosition(&x, &y);
  EXPECT_EQ(x, (1024 - 320) / 2);
  EXPECT_EQ(y, (768 - 240) / 2);
  EXPECT_TRUE(platform::WindowHasCaption());
  // Full screen at 320x240 covers the screen from 0, 0 without a caption.
  Display().shell.kind = kDisplayFullScreen;
  // Changing the shell values does nothing by itself; SetDisplayMode(0) reads them and rebuilds
  // the display.
  SetDisplayMode(0);
  ASSERT_EQ(Display().kind, kDisplayFullScreen);
  EXPECT_EQ(platform::VideoWidth(), 320);
  EXPECT_TRUE(platform::IsFullScreen());
  platform::WindowPosition(&x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_FALSE(platform::WindowHasCaption());
}

TEST_F(DisplayTest, FullScreenBlitsTheMemorySurfaceToTheScreen) {
  Start(640, 480, kDisplayFullScreen);
  DisplayState& d = Display();
  ASSERT_EQ(d.kind, kDisplayFullScreen);
  EXPECT_EQ(d.backSurface, static_cast<GFXSurface*>(d.memSurface));
  ASSERT_NE(d.primary, nullptr);
  // The primary and its attached buffer form a ring of two, each being the other's next.
  EXPECT_EQ(d.primary->next, d.attachedBuffer);
  EXPECT_EQ(d.attachedBuffer->next, d.primary);
  EXPECT_TRUE(platform::IsFullScreen());
  SetScreenPalette(&palB);
  EXPECT_EQ(d.primary->palette, &palB);
  DrawPattern(5);
  PresentFrame();
  for (int y : {0, 240, 479})
    for (int x : {0, 320, 639}) EXPECT_EQ(Shown(x, y), Rgb(palB, PatternAt(x, y, 5)));
}

// Full screen can fail because it is not there at all or because the mode is not listed. Both end
// in a 640x480 window with no flip chain and no memory surface left over.
TEST_F(DisplayTest, FullScreenFallsBackToA640x480Window) {
  struct Case {
    const char* what;
    bool directDraw;
    int32_t width, height;
    bool lowResListed;
  } cases[] = {
      {"no full screen at all", false, 640, 480, true},
      {"a mode the platform does not list", true, 1600, 1200, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetDirectDrawAvailableForTest(c.directDraw);
    Start(c.width, c.height, kDisplayFullScreen);
    DisplayState& d = Display();
    EXPECT_EQ(d.kind, kDisplayWindowed);
    EXPECT_EQ(d.width, 640);
    EXPECT_EQ(d.height, 480);
    EXPECT_EQ(d.backSurface->kind, 1);
    EXPECT_EQ(d.primary, nullptr);
    EXPECT_EQ(d.memSurface, nullptr);
    EXPECT_FALSE(platform::IsFullScreen());
    // After the fallback DirectDraw counts as absent, also in the second case, where it was there
    // at the start.
    EXPECT_FALSE(DirectDrawExists());
    ReleaseDisplay();
    ResetDisplayForTest();
  }
}

TEST_F(DisplayTest, FullScreenAt320WithoutALowResModeIs640x480) {
  Start(640, 480, kDisplayWindowed);
  const int32_t w[] = {640, 800}, h[] = {480, 600};
  SetDisplayModeList(w, h, 2);
  Display().shell = {320, 240, kDisplayFullScreen};
  SetDisplayMode(0);
  EXPECT_EQ(Display().kind, kDisplayFullScreen);
  EXPECT_EQ(Display().width, 640);
  EXPECT_EQ(platform::VideoWidth(), 640);
  EXPECT_TRUE(platform::IsFullScreen());
  // With the mode listed, 320x240 full screen it is.
  const int32_t w2[] = {640, 320}, h2[] = {480, 240};
  SetDisplayModeList(w2, h2, 2);
  // The shell values are still 320x240 full screen; only the list has changed, and this call
  // resolves them again.
  SetDisplayMode(0);
  EXPECT_EQ(Display().width, 320);
  EXPECT_EQ(platform::VideoWidth(), 320);
  EXPECT_EQ(Display().primary->width, 320);
}

TEST_F(DisplayTest, SwitchingKeepsThePaletteAndReplacesTheBackSurface) {
  Start(640, 480, kDisplayWindowed);
  SetScreenPalette(&palA);
  Display().shell.kind = kDisplayFullScreen;
  SetDisplayMode(0);
  DisplayState& d = Display();
  ASSERT_EQ(d.kind, kDisplayFullScreen);
  // The palette pointer is carried to the new surfaces, so a room need not set it again after a
  // switch.
  EXPECT_EQ(d.backSurface->palette, &palA);
  EXPECT_EQ(d.primary->palette, &palA);
  Display().shell.kind = kDisplayWindowed;
  SetDisplayMode(0);
  EXPECT_EQ(d.kind, kDisplayWindowed);
  EXPECT_EQ(d.backSurface->palette, &palA);
  EXPECT_EQ(d.primary, nullptr);
  EXPECT_FALSE(platform::IsFullScreen());
  // Nothing changed: the same surface stays.
  GFXSurface* same = d.backSurface;
  SetDisplayMode(0);
  // With equal values the surface is not rebuilt, and pointers to it stay good.
  EXPECT_EQ(d.backSurface, same);
}

TEST_F(DisplayTest, MaskedFullScreenPresentCopiesOnlyTheSpanListBand) {
  Start(640, 480, kDisplayFullScreen);
  SetScreenPalette(&palA);
  DisplayState& d = Display();
  // A panel: rows 0-99 see-through (colour 0), the rest panel art.
  GFXSurface* back = d.backSurface;
  LockSurface(back);
  for (int y = 0; y < 480; ++y) std::memset(back->pixels + y * back->stride, y < 100 ? 0 : 77, 640);
  UnlockBackSurface();
  // The mask is taken from what the back surface holds now, so the panel has to be drawn before
  // this call and must not be overwritten until after it.
  BuildSpanMaskFromBackSurface();
  EXPECT_EQ(d.spanList->firstRow, 0);
  EXPECT_EQ(d.spanList->rowCount, 100);
  // A masked present leaves the rows outside the band as they are on the screen, so the panel has
  // to get there once through a full present.
  PresentFrame();  // the whole panel once
  EXPECT_EQ(Shown(5, 300), Rgb(palA, 77));

  SetDrawMode(1);
  EXPECT_TRUE(back->flags & kSurfaceMasked);
  // The pattern covers the whole back surface, the panel's rows too. Row 100 still showing 77
  // therefore proves that the copy stopped at row 99.
  DrawPattern(9);
  PresentFrame();
  EXPECT_EQ(Shown(5, 50), Rgb(palA, PatternAt(5, 50, 9)));
  EXPECT_EQ(Shown(5, 99), Rgb(palA, PatternAt(5, 99, 9)));
  EXPECT_EQ(Shown(5, 100), Rgb(palA, 77));
  EXPECT_EQ(Shown(639, 479), Rgb(palA, 77));
  // A forced full present, and a shake, copy everything.
  ForceFullPresent();
  PresentFrame();
  EXPECT_EQ(Shown(5, 300), Rgb(palA, PatternAt(5, 300, 9)));
  // The request for a full present holds for one present and is then used up.
  EXPECT_EQ(d.forceFullPresent, 0);
  SetDrawMode(0);
  EXPECT_FALSE(back->flags & kSurfaceMasked);
}

TEST_F(DisplayTest, DeactivationInFullScreenShowsTheDesktopUntilReactivated) {
  Start(640, 480, kDisplayFullScreen);
  SetScreenPalette(&palA);
  DrawPattern(1);
  SetAppActive(0);
  EXPECT_EQ(IsAppInactive(), 1);
  EXPECT_FALSE(platform::IsFullScreen());
  // The kind stays full screen while the desktop is shown, although the platform has left it;
  // reactivation goes back to that mode.
  EXPECT_EQ(Display().kind, kDisplayFullScreen);
  const uint32_t before = Shown(10, 10);
  PresentFrame();  // goes to the memory surface, which shows nothing
  EXPECT_EQ(Shown(10, 10), before);
  SetAppActive(0);  // no change: nothing happens
  SetAppActive(1);
  EXPECT_EQ(IsAppInactive(), 0);
  EXPECT_TRUE(platform::IsFullScreen());
  // The primary has its palette again after the return, without the test setting it.
  EXPECT_EQ(Display().primary->palette, &palA);
  PresentFrame();
  EXPECT_EQ(Shown(10, 10), Rgb(palA, PatternAt(10, 10, 1)));
  // Windowed, activation is not the display's business.
  Display().shell.kind = kDisplayWindowed;
  SetDisplayMode(0);
  SetAppActive(0);
  EXPECT_EQ(IsAppInactive(), 0);
}

TEST_F(DisplayTest, WindowSurfacePaletteIsAnimatedAfterTheFirstHandOver) {
  GFXCDSSurface* s = nullptr;
  IntPoint origin{80, 60};
  ASSERT_EQ(GFXCDSSurface::Create(&s, 1, 100, 50, MainWindowHandle(), &origin, 8, nullptr), 1);
  // The first hand-over covers all 256 entries and creates the window palette. Only entries 10 to
  // 245 are marked with flag 1; ten at each end are left alone.
  s->SetPalette(&palA, 0, 256, 1);
  EXPECT_EQ(palA.entries[10].flags, 1);
  EXPECT_EQ(palA.entries[245].flags, 1);
  EXPECT_EQ(palA.entries[9].flags, 0);
  EXPECT_EQ(palA.entries[246].flags, 0);
  EXPECT_EQ(WindowPalette().creations, 1);
  palB.entries[105].red = 0x42;
  // The range is entries 100 to 109. Their colours are copied into palA and put into the existing
  // window palette, so the count of animations rises and the count of creations does not.
  s->SetPalette(&palB, 100, 10, 0);
  EXPECT_EQ(s->palette, &palA);  // a range copies into the palette it has
  EXPECT_EQ(palA.entries[105].red, 0x42);
  EXPECT_EQ(WindowPalette().creations, 1);
  EXPECT_EQ(WindowPalette().animations, 1);
  EXPECT_EQ(WindowPalette().entries[105].red, 0x42);
  EXPECT_EQ(palA.entries[105].flags, 4);  // not animated this time

  // Present(null) at origin (80, 60) lands at client position (80, 60).
  platform::SetVideoMode(640, 480, false, nullptr);
  LockSurface(s);
  s->pixels[0] = 105;
  // This is the last pixel of the 100x50 surface, column 99 of row 49. With the origin at (80, 60)
  // it lands at (179, 109).
  s->pixels[49 * s->stride + 99] = 200;
  UnlockSurface(s);
  s->Present(nullptr);
  EXPECT_EQ(Shown(80, 60), Rgb(palA, 105));
  EXPECT_EQ(Shown(179, 109), Rgb(palA, 200));
  EXPECT_EQ(Shown(79, 60), 0xff000000u);
  // Without a window the surface stays drawable but shows nothing.
  s->SetWindow(nullptr);
  LockSurface(s);
  EXPECT_NE(s->pixels, nullptr);
  UnlockSurface(s);
  // The caller owns a surface made by Create and deletes it.
  delete s;

  // A width of zero is refused, and so is a depth of 16 bits below. On failure Create returns 0
  // and sets the pointer to null, which matters here as it still held the deleted surface.
  EXPECT_EQ(GFXCDSSurface::Create(&s, 1, 0, 50, MainWindowHandle(), nullptr, 8, nullptr), 0);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(GFXCDSSurface::Create(&s, 1, 10, 10, MainWindowHandle(), nullptr, 16, nullptr), 0);
}

TEST_F(DisplayTest, FlipChainPresentsARectangleOfItsBackBuffer) {
  Start(640, 480, kDisplayFullScreen);
  DisplayState& d = Display();
  GFXSurface* primary = d.primary;
  GFXSurface* back = d.attachedBuffer;
  EXPECT_TRUE(primary->flags & kSurfaceFlipChain);
  EXPECT_EQ(primary->isPrimary, 1);
  EXPECT_EQ(back->isPrimary, 0);
  SetScreenPalette(&palA);
  LockSurface(back);
  LockSurface(back);  // nested: one real lock
  for (int y = 0; y < 480; ++y) std::memset(back->pixels + y * back->stride, 33, 640);
  UnlockSurface(back);
  // Locks are counted: the pixels stay reachable after the first unlock and are gone after the
  // second.
  EXPECT_NE(back->pixels, nullptr);
  UnlockSurface(back);
  EXPECT_EQ(back->pixels, nullptr);
  // The rectangle's right and bottom edges are inclusive: columns 10 to 99 and rows 20 to 59 are
  // copied, and column 100 and row 60 are not.
  ScreenRect r{10, 20, 99, 59};
  // Present is called on the primary, but the pixels come from its back buffer, which was filled
  // above.
  primary->Present(&r);
  EXPECT_EQ(Shown(10, 20), Rgb(palA, 33));
  EXPECT_EQ(Shown(99, 59), Rgb(palA, 33));
  EXPECT_NE(Shown(100, 59), Rgb(palA, 33));
  EXPECT_NE(Shown(9, 20), Rgb(palA, 33));
  EXPECT_NE(Shown(10, 60), Rgb(palA, 33));
}

TEST_F(DisplayTest, ToggleWindowedWaitsForTheDisplayReset) {
  SetPref(51, 1);
  SetPref(54, 1);
  Start(640, 480, kDisplayWindowed);
  Display().flight = {320, 240, kDisplayWindowed};
  ToggleWindowed();
  // Nothing changes until the reset is served.
  EXPECT_EQ(IsDisplayResetPending(), 1);
  EXPECT_EQ(Display().kind, kDisplayWindowed);
  // Both preferences are 1 for windowed and 0 for full screen, and they change at once, ahead of
  // the display itself.
  EXPECT_EQ(GetPref(51), 0);
  EXPECT_EQ(GetPref(54), 0);
  EXPECT_EQ(Display().shell.kind, kDisplayFullScreen);
  EXPECT_EQ(Display().flight.kind, kDisplayFullScreen);
  // The toggle turns only the kind of the shell and flight values; the sizes stay.
  EXPECT_EQ(Display().flight.width, 320);
  // The test plays the part of whoever serves the reset: it clears the mark and then sets the
  // mode, and only then does the display change.
  SetDisplayResetPending(0);
  SetDisplayMode(0);
  EXPECT_EQ(Display().kind, kDisplayFullScreen);
  EXPECT_TRUE(platform::IsFullScreen());
  ToggleWindowed();
  EXPECT_EQ(GetPref(51), 1);
  EXPECT_EQ(GetPref(54), 1);
  SetDisplayMode(0);
  EXPECT_EQ(Display().kind, kDisplayWindowed);
  EXPECT_FALSE(platform::IsFullScreen());
  EXPECT_EQ(Display().width, 640);
}

}  // namespace
