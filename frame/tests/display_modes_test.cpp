/*
 * Tests the display's bookkeeping with no window and no surface: the list of modes, the choice of
 * size and kind, the scale factors, the screen shake, and the sums that place and clip a picture.
 * Most of it works on the one state behind Display(), so the fixture resets that state before and
 * after each test. The shake tests step the counter by hand, one step standing for one present.
 */
#include <gtest/gtest.h>

#include <vector>

#include "frame/display.h"

namespace {

class DisplayModesTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetDisplayForTest(); }
  void TearDown() override { ResetDisplayForTest(); }
};

TEST_F(DisplayModesTest, ListKeepsTenModesInOrderAndIterates) {
  std::vector<int32_t> w, h;
  // Entry i is 320 + 80i by 240 + 60i, so the sizes run from 320x240 to 1200x900. The list has
  // room for ten, which makes 1040x780 the last one kept and drops the final two.
  for (int i = 0; i < 12; ++i) {
    w.push_back(320 + 80 * i);
    h.push_back(240 + 60 * i);
  }
  SetDisplayModeList(w.data(), h.data(), 12);
  EXPECT_EQ(GetDisplayModeCount(), 10);
  EXPECT_TRUE(HasLowResMode());

  int32_t mw = 0, mh = 0, n = 0;
  // The walk keeps its place between calls: FirstDisplayMode sets it to the start and
  // NextDisplayMode moves it on until the list ends.
  for (bool ok = FirstDisplayMode(&mw, &mh); ok; ok = NextDisplayMode(&mw, &mh)) {
    EXPECT_EQ(mw, w[n]);
    EXPECT_EQ(mh, h[n]);
    ++n;
  }
  EXPECT_EQ(n, 10);
  // Restarting begins at the first entry again.
  ASSERT_TRUE(FirstDisplayMode(&mw, &mh));
  EXPECT_EQ(mw, 320);

  // The value -7 is no real size, so finding it again after the failed calls shows that they wrote
  // nothing.
  int32_t pair[2] = {-7, -7};
  EXPECT_EQ(GetDisplayModeByIndex(9, pair), 1);
  EXPECT_EQ(pair[0], w[9]);
  EXPECT_EQ(pair[1], h[9]);
  pair[0] = pair[1] = -7;
  EXPECT_EQ(GetDisplayModeByIndex(-1, pair), 0);
  // Ten entries have the indices 0 to 9, so 10 is the first one past the end.
  EXPECT_EQ(GetDisplayModeByIndex(10, pair), 0);
  EXPECT_EQ(GetDisplayModeByIndex(0, nullptr), 0);
  EXPECT_EQ(pair[0], -7);
  EXPECT_EQ(pair[1], -7);
}

TEST_F(DisplayModesTest, EmptyListHasNoModes) {
  int32_t mw = 1, mh = 1;
  EXPECT_FALSE(FirstDisplayMode(&mw, &mh));
  EXPECT_FALSE(HasLowResMode());
  // A failed FirstDisplayMode leaves the caller's numbers as they were.
  EXPECT_EQ(mw, 1);
}

TEST_F(DisplayModesTest, FullScreenAt320WithoutALowResModeBecomes640x480) {
  const int32_t w640[] = {640, 800}, h640[] = {480, 600};
  const int32_t wLow[] = {640, 320}, hLow[] = {480, 240};
  struct Case {
    bool lowRes;
    DisplayValues shell;
    DisplayValues want;
  } cases[] = {
      {false, {320, 240, kDisplayFullScreen}, {640, 480, kDisplayFullScreen}},
      {true, {320, 240, kDisplayFullScreen}, {320, 240, kDisplayFullScreen}},
      {false, {320, 240, kDisplayWindowed}, {320, 240, kDisplayWindowed}},
      {false, {800, 600, kDisplayFullScreen}, {800, 600, kDisplayFullScreen}},
  };
  for (const Case& c : cases) {
    // The mode list outlives a case, so each one starts from a fresh state before its own list is
    // set.
    ResetDisplayForTest();
    if (c.lowRes)
      SetDisplayModeList(wLow, hLow, 2);
    else
      SetDisplayModeList(w640, h640, 2);
    Display().shell = c.shell;
    DisplayValues got = ResolveDisplayValues(0);
    EXPECT_EQ(got.width, c.want.width);
    EXPECT_EQ(got.height, c.want.height);
    EXPECT_EQ(got.kind, c.want.kind);
  }
  // Mode 1 takes the flight values.
  ResetDisplayForTest();
  Display().flight = {800, 600, kDisplayWindowed};
  EXPECT_EQ(ResolveDisplayValues(1).width, 800);
  // The flight values were changed and the shell's were not, so mode 0 still gives the 640 that
  // the reset left.
  EXPECT_EQ(ResolveDisplayValues(0).width, 640);
}

TEST_F(DisplayModesTest, ScaleFactorsFollowTheResolution) {
  // The factors are measured against 640x480: 320 / 640 and 240 / 480 both give 0.5.
  SetCurrentResolution(320, 240);
  EXPECT_FLOAT_EQ(Display().scaleX, 0.5f);
  EXPECT_FLOAT_EQ(Display().scaleY, 0.5f);
  SetCurrentResolution(640, 480);
  EXPECT_FLOAT_EQ(Display().scaleX, 1.0f);
  EXPECT_FLOAT_EQ(Display().scaleY, 1.0f);
}

struct ShakeOffsets {
  int32_t dx, dy;
};

// Makes one shake step per present and keeps the offsets of each, so a test can look at the
// sequence by index.
std::vector<ShakeOffsets> RunShake(int presents, bool paused = false) {
  std::vector<ShakeOffsets> out;
  for (int i = 0; i < presents; ++i) {
    ShakeOffsets o{};
    StepScreenShake(paused, &o.dx, &o.dy);
    out.push_back(o);
  }
  return out;
}

TEST_F(DisplayModesTest, FourFrameShakeShiftsOnFirstAndThirdAndEndsOnFourth) {
  struct Case {
    int32_t mode;
    int32_t dx, dy;
  } cases[] = {{kShakeHorizontal, 2, 0}, {kShakeVertical, 0, 2}, {kShakeBoth, 2, 2}};
  for (const Case& c : cases) {
    ResetDisplayForTest();
    StartScreenShake(c.mode, 4);
    auto o = RunShake(6);
    EXPECT_EQ(o[0].dx, c.dx);
    EXPECT_EQ(o[0].dy, c.dy);
    EXPECT_EQ(o[1].dx + o[1].dy, 0);
    EXPECT_EQ(o[2].dx, c.dx);
    EXPECT_EQ(o[2].dy, c.dy);
    // The fourth step, index 3, uses up the last frame and ends the shake; later steps must stay
    // at zero.
    for (int i = 3; i < 6; ++i) EXPECT_EQ(o[i].dx + o[i].dy, 0) << i;
    EXPECT_EQ(Display().shakeMode, kShakeNone);
    EXPECT_EQ(Display().shakeFramesLeft, 0);
  }
}

TEST_F(DisplayModesTest, PauseSuppressesShakeWithoutUsingUpFrames) {
  StartScreenShake(kShakeBoth, 4);
  auto paused = RunShake(10, true);
  for (const auto& o : paused) EXPECT_EQ(o.dx + o.dy, 0);
  // Ten paused steps took nothing from the count, so the full four-frame sequence follows once the
  // pause is over.
  EXPECT_EQ(Display().shakeFramesLeft, 4);
  EXPECT_EQ(Display().shakeMode, kShakeBoth);
  auto o = RunShake(4);
  EXPECT_EQ(o[0].dx, 2);
  EXPECT_EQ(o[2].dy, 2);
  EXPECT_EQ(o[3].dx, 0);
}

TEST_F(DisplayModesTest, ShakeOf255TogglesUntilANewCallWithModeNone) {
  StartScreenShake(kShakeHorizontal, 255);
  auto o = RunShake(600);
  // A count of 255 does not run down. The 600 steps go well past 255, so a counter that did run
  // down would show here as a missing shift.
  for (int i = 0; i < 600; ++i) EXPECT_EQ(o[i].dx, i % 2 == 0 ? 2 : 0) << i;
  EXPECT_EQ(Display().shakeFramesLeft, 255);
  StartScreenShake(kShakeNone, 255);
  for (const auto& s : RunShake(4)) EXPECT_EQ(s.dx, 0);
  StartScreenShake(kShakeVertical, 2);
  StopScreenShake();
  for (const auto& s : RunShake(4)) EXPECT_EQ(s.dy, 0);
  EXPECT_EQ(Display().shakeOffset, 0);
}

TEST_F(DisplayModesTest, ImageIsCentredInTheClientArea) {
  struct Case {
    int32_t left, top, cw, ch, w, h, x, y;
  } cases[] = {
      {0, 0, 640, 480, 640, 480, 0, 0},
      {0, 0, 640, 480, 320, 240, 160, 120},
      {0, 0, 1024, 768, 640, 480, 192, 144},
      {0, 0, 641, 481, 640, 480, 0, 0},
      {0, 0, 320, 240, 640, 480, -160, -120},  // halved toward zero
      {0, 0, 639, 479, 640, 480, 0, 0},
      {10, 20, 1024, 768, 640, 480, 202, 164},
  };
  for (const Case& c : cases) {
    int32_t x = 0, y = 0;
    // Each place is the area's corner plus half the spare room: 10 + (1024 - 640) / 2 = 202 and 20
    // + (768 - 480) / 2 = 164. An odd remainder is cut toward zero, so a spare of 1 or of -1 both
    // give 0.
    CentreImage(c.left, c.top, c.cw, c.ch, c.w, c.h, &x, &y);
    EXPECT_EQ(x, c.x) << c.cw << "x" << c.ch;
    EXPECT_EQ(y, c.y) << c.cw << "x" << c.ch;
  }
}

TEST_F(DisplayModesTest, MaskedBandIsTheSpanListRowsClippedToTheScreen) {
  struct Case {
    int32_t first, count, height;
    bool ok;
    int32_t top, bottom;
  } cases[] = {
      {0, 480, 480, true, 0, 479},
      {0, 300, 480, true, 0, 299},
      {0, 900, 480, true, 0, 479},
      {0, 1, 480, true, 0, 0},
      {0, 0, 480, false, 0, -1},
      {0, -5, 480, false, 0, -6},
  };
  for (const Case& c : cases) {
    int32_t top = 99, bottom = 99;
    // The band's bottom row is inclusive, the first row plus the count less one, held to the last
    // screen row: 300 rows end at 299 and 900 rows end at 479. A count of zero or less gives no
    // band.
    EXPECT_EQ(MaskedPresentBand(c.first, c.count, c.height, &top, &bottom), c.ok);
    // Without a band the two rows are not compared, so callers should go by the return value
    // alone.
    if (c.ok) {
      EXPECT_EQ(top, c.top);
      EXPECT_EQ(bottom, c.bottom);
    }
  }
}

}  // namespace
