#include "shellbase/animated_bitmaps.h"

#include <memory>
#include <vector>

#include "gfx/gfx_bitmap.h"
#include "shellbase/tests/shell_gui_fixture.h"

namespace {

using namespace gui_harness;

constexpr GuiMessage kZoomDone{0x4003};
constexpr GuiMessage kSlideDone{32775};
constexpr GuiMessage kStillDone{5};

std::unique_ptr<GFXBitmap> Card(int32_t w, int32_t h, uint8_t colour = 50) {
  std::unique_ptr<GFXBitmap> b(GFXBitmap::Create(w, h, 8));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) b->Row(y)[x] = static_cast<uint8_t>(colour + (x + y) % 3);
  return b;
}

// Top-level animated pictures of a manager, painted on the stepped clock.
class AnimatedBitmapTest : public ShellGuiTest {
 protected:
  void SetUp() override {
    ShellGuiTest::SetUp();
    stepped_clock::Advance(1000);
  }
  // One frame: a paint, then the clock moves on.
  std::vector<DrawCall> Frame(uint32_t ms = 20) {
    Calls().clear();
    Paint();
    stepped_clock::Advance(ms);
    return Calls();
  }
};

TEST_F(AnimatedBitmapTest, AZoomGrowsAboutItsCentreAndReportsOnceWhenItArrives) {
  auto card = Card(120, 80);
  auto* zoom = MakeControl<GUIScalableBitmap>(7, {300, 200, 360, 240});
  zoom->bitmap = card.get();
  EXPECT_EQ(zoom->scale, 1.0f);
  // The zoom from nothing to full size in halves every 25 ms.
  zoom->scale = 0.0f;
  zoom->targetScale = 1.0f;
  zoom->scaleStep = 0.5f;
  zoom->stepInterval = 25;
  zoom->arrivalMessage = kZoomDone;
  zoom->arrivalReported = 0;
  zoom->lastStepTime = platform::TickCount();
  zoom->animating = 1;
  const std::vector<DrawCall> none;
  EXPECT_EQ(Frame(), none);  // 0 ms: size 0 draws nothing
  EXPECT_EQ(Frame(), none);  // 20 ms: not yet past the interval
  EXPECT_EQ(Frame(), (std::vector<DrawCall>{{9, 0, {270, 180, 330, 220}}}));  // 40 ms: half size
  EXPECT_EQ(CountOf(kZoomDone), 0);
  EXPECT_EQ(Frame(), (std::vector<DrawCall>{{9, 0, {270, 180, 330, 220}}}));  // 60 ms: 20 since the step
  EXPECT_EQ(Frame(), (std::vector<DrawCall>{{9, 0, {240, 160, 360, 240}}}));  // 80 ms: full size
  EXPECT_EQ(zoom->animating, 0);
  EXPECT_EQ(zoom->scale, 1.0f);
  ASSERT_EQ(CountOf(kZoomDone), 1);
  const Logged& told = Log().back();
  EXPECT_EQ(told.object, 7);
  EXPECT_EQ(told.a1, 7);
  EXPECT_EQ(told.a2, 0);
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(CountOf(kZoomDone), 1);
  EXPECT_EQ(zoom->arrivalReported, 1);
}

TEST_F(AnimatedBitmapTest, AShrinkStopsOnItsTargetAndAZeroStepNeverEnds) {
  auto card = Card(100, 100);
  auto* zoom = MakeControl<GUIScalableBitmap>(7, {320, 240, 320, 240});
  zoom->bitmap = card.get();
  zoom->scale = 1.0f;
  zoom->targetScale = 0.5f;
  zoom->scaleStep = -0.25f;
  zoom->stepInterval = 10;
  zoom->arrivalMessage = kZoomDone;
  zoom->animating = 1;
  std::vector<int32_t> widths;
  for (int i = 0; i < 6; ++i) {
    const std::vector<DrawCall> c = Frame();
    widths.push_back(c.empty() ? 0 : c[0].r.right - c[0].r.left);
  }
  // 0.75, then 0.5 reaches the target.
  EXPECT_EQ(widths, (std::vector<int32_t>{75, 50, 50, 50, 50, 50}));
  EXPECT_EQ(CountOf(kZoomDone), 1);
  // A step of 0 keeps animating at the scale it has.
  zoom->scaleStep = 0.0f;
  zoom->arrivalReported = 0;
  zoom->animating = 1;
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(zoom->animating, 1);
  EXPECT_EQ(CountOf(kZoomDone), 1);
}

TEST_F(AnimatedBitmapTest, AZoomTooSmallToSeeReportsInTheFirstPaintThatShowsIt) {
  auto tiny = Card(4, 4), large = Card(40, 40);
  auto* zoom = MakeControl<GUIScalableBitmap>(7, {100, 100, 100, 100});
  zoom->bitmap = tiny.get();
  zoom->scale = 0.0f;
  zoom->targetScale = 0.2f;  // 4 x 0.2 truncates to 0
  zoom->scaleStep = 0.2f;
  zoom->stepInterval = 0;
  zoom->arrivalMessage = kZoomDone;
  zoom->animating = 1;
  EXPECT_TRUE(Frame().empty());
  EXPECT_EQ(zoom->animating, 0);
  EXPECT_TRUE(Frame().empty());
  EXPECT_EQ(CountOf(kZoomDone), 0);
  // The owner gives it a larger picture: the first paint that shows it reports the arrival.
  zoom->bitmap = large.get();
  EXPECT_EQ(Frame(), (std::vector<DrawCall>{{9, 0, {96, 96, 104, 104}}}));
  EXPECT_EQ(CountOf(kZoomDone), 1);
  Frame();
  EXPECT_EQ(CountOf(kZoomDone), 1);
  // Without a bitmap nothing happens at all, not even the step.
  zoom->bitmap = nullptr;
  zoom->scale = 0.0f;
  zoom->animating = 1;
  Frame();
  EXPECT_EQ(zoom->scale, 0.0f);
}

TEST_F(AnimatedBitmapTest, ASlidingCardLandsExactlyOnItsTargetOnceAndIsDrawnWhereThePaintFoundIt) {
  auto card = Card(30, 20);
  auto* slide = MakeControl<GUIMovingBitmap>(9, {605, 93, 635, 113});
  slide->bitmap = card.get();
  slide->targetX = 275;
  slide->targetY = 93;
  slide->velocityX = -50.0f;
  slide->velocityY = 0.0f;
  slide->stepInterval = 100;
  slide->arrivalMessage = kSlideDone;
  slide->arrivalReported = 0;
  slide->moving = 1;
  std::vector<int32_t> drawnAt, lefts;
  for (int i = 0; i < 10; ++i) {
    const std::vector<DrawCall> c = Frame(120);
    drawnAt.push_back(c.at(0).r.left);
    lefts.push_back(slide->rect.left);
  }
  // 605 - 50 x 6 = 305 lies more than 50 from 275, 255 would overshoot: the seventh step lands.
  EXPECT_EQ(drawnAt, (std::vector<int32_t>{605, 555, 505, 455, 405, 355, 305, 275, 275, 275}));
  EXPECT_EQ(lefts, (std::vector<int32_t>{555, 505, 455, 405, 355, 305, 275, 275, 275, 275}));
  EXPECT_EQ(slide->moving, 0);
  EXPECT_EQ(slide->rect.right, 275 + 30);
  EXPECT_EQ(slide->rect.bottom, 93 + 20);
  ASSERT_EQ(CountOf(kSlideDone), 1);
  for (const Logged& l : Log())
    if (l.message == kSlideDone) {
      EXPECT_EQ(l.a1, 9);
    }
  // Started again towards a new target, it moves from where it landed.
  slide->targetX = 475;
  slide->velocityX = 100.0f;
  slide->arrivalReported = 0;
  slide->moving = 1;
  Frame(120);
  EXPECT_EQ(slide->rect.left, 375);
  EXPECT_EQ(CountOf(kSlideDone), 1);
  Frame(120);
  EXPECT_EQ(slide->rect.left, 475);
  EXPECT_EQ(CountOf(kSlideDone), 2);
}

TEST_F(AnimatedBitmapTest, AStillCardArrivesOnlyWhenItAlreadySitsOnItsTarget) {
  auto card = Card(10, 10);
  const struct {
    int32_t targetX, targetY;
    bool arrives;
  } cases[] = {{50, 60, true}, {51, 60, false}, {50, 59, false}};
  for (const auto& c : cases) {
    Log().clear();
    manager->DeleteAll();
    auto* still = MakeControl<GUIMovingBitmap>(9, {50, 60, 60, 70});
    still->bitmap = card.get();
    still->targetX = c.targetX;
    still->targetY = c.targetY;
    still->arrivalMessage = kStillDone;
    still->moving = 1;
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(still->moving == 0, c.arrives) << c.targetX << "," << c.targetY;
    EXPECT_EQ(CountOf(kStillDone), c.arrives ? 1 : 0) << c.targetX << "," << c.targetY;
    EXPECT_EQ(still->rect.left, c.arrives ? c.targetX : 50);
  }
}

TEST_F(AnimatedBitmapTest, ACardWaitsForItsIntervalAndAHiddenOneDoesNotMove) {
  auto card = Card(10, 10);
  auto* slide = MakeControl<GUIMovingBitmap>(9, {0, 0, 10, 10});
  slide->bitmap = card.get();
  slide->targetX = 1000;
  slide->velocityX = 1.5f;
  slide->stepInterval = 50;
  slide->moving = 1;
  Frame(20);  // the first paint steps: the last step time was 0
  EXPECT_EQ(slide->rect.left, 1);
  Frame(20);
  Frame(20);
  EXPECT_EQ(slide->rect.left, 1);  // 40 ms is not past 50
  Frame(20);                       // 60 ms
  EXPECT_EQ(slide->rect.left, 3);  // 3.0 after 1.5 and 1.5
  slide->flags &= ~kGuiVisible;
  for (int i = 0; i < 10; ++i) Frame(60);
  EXPECT_EQ(slide->rect.left, 3);
}

}  // namespace
