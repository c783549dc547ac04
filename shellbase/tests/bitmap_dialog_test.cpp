#include "shellbase/bitmap_dialog.h"

#include <memory>
#include <vector>

#include "gfx/gfx_bitmap.h"
#include "gfx/tests/font_fixture.h"
#include "gui/gui_basic_controls.h"
#include "shellbase/menu_room_base.h"
#include "shellbase/tests/shell_gui_fixture.h"

namespace {

using namespace gui_harness;

std::unique_ptr<GFXBitmap> Picture(int32_t w, int32_t h, uint8_t colour) {
  std::unique_ptr<GFXBitmap> b(GFXBitmap::Create(w, h, 8));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) b->Row(y)[x] = static_cast<uint8_t>(colour + (x / 16 + y / 16) % 2);
  return b;
}

class BitmapDialogTest : public ShellGuiTest {
 protected:
  int32_t BitmapCalls() const {
    int32_t n = 0;
    for (const DrawCall& c : Calls()) n += c.entry == 7;
    return n;
  }
};

TEST_F(BitmapDialogTest, APictureDialogDrawsNothingUntilItHasABitmapAndThenTakesItsSize) {
  auto* dlg = MakeDialog<GUIBitmapDlg>(1, {30, 20, 40, 25});
  EXPECT_EQ(dlg->type, GUIBitmapDlg::kType);
  EXPECT_EQ(dlg->bitmap, nullptr);
  Paint();
  EXPECT_EQ(BitmapCalls(), 0);
  auto pic = Picture(200, 100, 40);
  dlg->SetBitmap(pic.get());
  EXPECT_EQ(dlg->rect.left, 30);
  EXPECT_EQ(dlg->rect.top, 20);
  EXPECT_EQ(dlg->rect.right, 230);
  EXPECT_EQ(dlg->rect.bottom, 120);
  Calls().clear();
  Paint();
  ASSERT_EQ(BitmapCalls(), 1);
  EXPECT_EQ(Calls()[0], (DrawCall{7, 0, {30, 20, 230, 120}}));
  // A null bitmap keeps the rectangle and draws nothing.
  dlg->SetBitmap(nullptr);
  EXPECT_EQ(dlg->rect.right, 230);
  Calls().clear();
  Paint();
  EXPECT_EQ(BitmapCalls(), 0);
}

TEST_F(BitmapDialogTest, TheTypeTableMakesEachClassFromItsBit) {
  EXPECT_NE(dynamic_cast<GUIBitmapDlg*>(manager->CreateDialog(Describe(1, {}, 0x2))), nullptr);
  EXPECT_NE(dynamic_cast<GUIBmpScrollDlg*>(manager->CreateDialog(Describe(2, {}, 0x4))), nullptr);
  EXPECT_NE(dynamic_cast<GUIBmpMoveDlg*>(manager->CreateDialog(Describe(3, {}, 0x8))), nullptr);
  // Registering again changes nothing.
  RegisterShellGuiTypes();
  EXPECT_NE(dynamic_cast<GUIBmpMoveDlg*>(manager->CreateDialog(Describe(4, {}, 0x8))), nullptr);
}

// A room whose art is only a background.
class BackdropRoom : public RMMenuRoomBase {
 public:
  ~BackdropRoom() = default;
};

TEST_F(BitmapDialogTest, TheRoomDialogIsAPictureDialogOfItsBackground) {
  BackdropRoom room;
  room.Enter();
  room.background = GFXBitmap::Create(64, 32, 8);
  room.guiManager = new GUIManager;
  room.roomDialog = CreateRoomDialog(room.guiManager, &room);
  auto* dlg = dynamic_cast<GUIBitmapDlg*>(room.roomDialog);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->type, GUIBitmapDlg::kType);
  EXPECT_EQ(dlg->rect.right, 64);
  EXPECT_EQ(dlg->rect.bottom, 32);
  room.Leave();
}

class ScrollViewTest : public BitmapDialogTest {
 protected:
  void SetUp() override {
    BitmapDialogTest::SetUp();
    map = Picture(1280, 960, 60);
    view = MakeDialog<GUIBmpScrollDlg>(1, {0, 0, 0, 0}, kGuiVisible | kGuiEdgeScrollHorizontal | kGuiEdgeScrollVertical);
    view->SetBitmap(map.get());
    view->margin = 20;
  }
  void Pointer(int32_t x, int32_t y) { Move(*manager, x, y); }
  std::unique_ptr<GFXBitmap> map;
  GUIBmpScrollDlg* view = nullptr;
};

TEST_F(ScrollViewTest, ThePointerInAMarginSetsASpeedThatRunsDownOnceItLeaves) {
  Pointer(630, 200);
  EXPECT_EQ(view->horizontalSpeed, (615 - 630) / 4);
  EXPECT_EQ(view->horizontalSpeed, -3);
  EXPECT_EQ(view->verticalSpeed, 0);
  Paint();
  EXPECT_EQ(view->rect.left, -3);
  EXPECT_EQ(view->drawnX, 0);  // drawn where the paint found it
  Pointer(300, 200);
  EXPECT_EQ(view->horizontalDecay, 1);
  std::vector<int32_t> speeds, lefts;
  for (int i = 0; i < 4; ++i) {
    Paint();
    speeds.push_back(view->horizontalSpeed);
    lefts.push_back(view->rect.left);
  }
  EXPECT_EQ(speeds, (std::vector<int32_t>{-2, -1, 0, 0}));
  EXPECT_EQ(lefts, (std::vector<int32_t>{-5, -6, -6, -6}));
  EXPECT_EQ(view->horizontalDecay, 0);
  EXPECT_EQ(view->drawnX, -6);
  // Only the left and top move; the right stays where the bitmap put it.
  EXPECT_EQ(view->rect.right, 1280);
  // The pointer moves nobody took reached the callback.
  EXPECT_EQ(CountOf(GuiMessage::kPointerMove), 2);
}

TEST_F(ScrollViewTest, EachMarginGivesTheSpeedOfItsDepth) {
  const struct {
    int32_t x, y, margin, horizontal, vertical;
  } cases[] = {
      {300, 200, 20, 0, 0},   {300, 470, 20, 0, (435 - 470) / 4}, {300, 436, 20, 0, 0} /* one pixel in: 0 */,
      {300, 5, 20, 0, 3},     {10, 200, 20, 2, 0},                 {639, 479, 0, -1, -6},
      {300, 200, 0, 0, 0},    {0, 0, 40, 10, 10},
  };
  for (const auto& c : cases) {
    view->horizontalSpeed = view->verticalSpeed = 0;
    view->margin = c.margin;
    Pointer(c.x, c.y);
    EXPECT_EQ(view->horizontalSpeed, c.horizontal) << c.x << "," << c.y << " margin " << c.margin;
    EXPECT_EQ(view->verticalSpeed, c.vertical) << c.x << "," << c.y << " margin " << c.margin;
  }
  // A shallower position never slows a faster scroll; a deeper one speeds it up.
  view->margin = 20;
  view->horizontalSpeed = -5;
  Pointer(625, 200);
  EXPECT_EQ(view->horizontalSpeed, -5);
  Pointer(639, 200);
  EXPECT_EQ(view->horizontalSpeed, -6);
}

TEST_F(ScrollViewTest, TheViewStopsAtItsLimitsAndOnlyOnTheAxesItScrolls) {
  view->SetScrollBounds(0, 0, 640, 480);
  // Right and down, deep in the margins: the view runs to its smallest left and top and stays.
  for (int i = 0; i < 200; ++i) {
    Pointer(639, 479);
    Paint();
  }
  EXPECT_EQ(view->rect.left, 640 - 1280);
  EXPECT_EQ(view->rect.top, 480 - 960);
  // Back up and left: it stops at the maximum left and top.
  for (int i = 0; i < 200; ++i) {
    Pointer(0, 0);
    Paint();
  }
  EXPECT_EQ(view->rect.left, 0);
  EXPECT_EQ(view->rect.top, 0);
  // With a maximum left of 40 the map may show a strip of the screen at its left.
  view->SetScrollBounds(40, 0, 640, 480);
  for (int i = 0; i < 50; ++i) {
    Pointer(0, 200);
    Paint();
  }
  EXPECT_EQ(view->rect.left, 40);
  // Without the vertical style bit the vertical margin does nothing.
  view->flags &= ~kGuiEdgeScrollVertical;
  view->verticalSpeed = 0;
  Pointer(300, 479);
  Paint();
  EXPECT_EQ(view->verticalSpeed, 0);
  EXPECT_EQ(view->rect.top, 0);
}

TEST_F(ScrollViewTest, AViewTheSizeOfItsBitmapCannotScroll) {
  auto screen = Picture(640, 480, 80);
  view->SetBitmap(screen.get());
  for (int i = 0; i < 10; ++i) {
    Pointer(639, 479);
    Paint();
    Pointer(0, 0);
    Paint();
  }
  EXPECT_EQ(view->rect.left, 0);
  EXPECT_EQ(view->rect.top, 0);
}

bool g_controlTakesMoves = false;

TEST_F(ScrollViewTest, AControlThatTakesThePointerMoveKeepsTheViewStill) {
  GUIControl* handle = manager->CreateControl(Describe(10, {600, 100, 630, 130}, GUIButton::kType, view));
  handle->callback = [](void*, GuiMessage message, GuiArg, GuiArg) -> GuiArg {
    return message == GuiMessage::kPointerMove && g_controlTakesMoves ? 1 : 0;
  };
  g_controlTakesMoves = true;
  Pointer(630, 110);
  EXPECT_EQ(view->horizontalSpeed, 0);
  EXPECT_EQ(CountOf(GuiMessage::kPointerMove), 0);
  g_controlTakesMoves = false;
  Pointer(630, 110);
  EXPECT_EQ(view->horizontalSpeed, -3);
  EXPECT_EQ(CountOf(GuiMessage::kPointerMove), 1);
}

TEST_F(ScrollViewTest, AViewWithoutABitmapRecordsWhereItIsButDoesNotMove) {
  view->bitmap = nullptr;
  Pointer(639, 479);
  Paint();
  Paint();
  EXPECT_EQ(view->rect.left, 0);
  EXPECT_EQ(view->rect.top, 0);
  EXPECT_EQ(BitmapCalls(), 0);
}

class SlidingPanelTest : public BitmapDialogTest {
 protected:
  void SetUp() override {
    BitmapDialogTest::SetUp();
    card = Picture(100, 60, 90);
    panel = MakeDialog<GUIBmpMoveDlg>(1, {600, 200, 600, 200});
    panel->SetBitmap(card.get());
    stepped_clock::Advance(200);
  }
  std::unique_ptr<GFXBitmap> card;
  GUIBmpMoveDlg* panel = nullptr;
};

TEST_F(SlidingPanelTest, TheFirstPaintOfAMoveGoesAtMostThirtyUnitsThenTheTimeSetsTheDistance) {
  panel->SetMoveBounds(0, 0, 100, 480);
  panel->SetVelocity(-40, 0);
  Paint();  // last move time 0: the 200 ms count as 30 units, -40 x 30 / 4
  EXPECT_EQ(panel->rect.left, 300);
  EXPECT_EQ(panel->lastMoveTime, platform::TickCount());
  std::vector<int32_t> lefts;
  while (panel->velocityX != 0 && lefts.size() < 10) {
    stepped_clock::Advance(20);  // 6 units, -60 pixels
    Paint();
    lefts.push_back(panel->rect.left);
  }
  EXPECT_EQ(lefts, (std::vector<int32_t>{240, 180, 120, 100}));
  EXPECT_EQ(panel->lastMoveTime, 0u);
  // Right and bottom stay where the bitmap put them.
  EXPECT_EQ(panel->rect.right, 700);
  EXPECT_EQ(panel->rect.bottom, 260);
  EXPECT_TRUE(panel->flags & kGuiVisible);
}

TEST_F(SlidingPanelTest, EachDirectionStopsOnItsOwnEdge) {
  const struct {
    int32_t vx, vy, left, top;
  } cases[] = {
      {8, 0, 540, 250},   // right: the right edge reaches x1 = 640
      {-8, 0, 100, 250},  // left: the left edge reaches x2 = 100
      {0, 8, 300, 400},   // down: the top edge reaches y1 = 400
      {0, -8, 300, 40},   // up: the bottom edge reaches y2 = 100
  };
  for (const auto& c : cases) {
    panel->SetTopLeft(300, 250);
    EXPECT_EQ(panel->rect.right, 700);  // the top-left setter leaves the right and bottom
    panel->SetMoveBounds(640, 400, 100, 100);
    panel->SetVelocity(c.vx, c.vy);
    int paints = 0;
    for (; paints < 40 && (panel->velocityX != 0 || panel->velocityY != 0); ++paints) {
      stepped_clock::Advance(20);
      Paint();
    }
    EXPECT_GT(paints, 5) << c.vx << "," << c.vy;  // 60 pixels at first, then 12 a paint
    EXPECT_EQ(panel->rect.left, c.left) << c.vx << "," << c.vy;
    EXPECT_EQ(panel->rect.top, c.top) << c.vx << "," << c.vy;
    EXPECT_EQ(panel->lastMoveTime, 0u);
  }
}

TEST_F(SlidingPanelTest, APanelThatHidesOnArrivalVanishesWhenItsFirstAxisArrives) {
  panel->SetMoveBounds(0, 0, 560, 230);
  Paint();  // still: only the time is noted
  panel->SetVelocity(-4, -40);  // the vertical stop is near, the horizontal one far
  panel->hideOnArrival = 1;
  Calls().clear();
  stepped_clock::Advance(20);
  Paint();  // the top reaches 170; the arrival paint still shows the panel where it began
  EXPECT_EQ(panel->rect.top, 170);
  EXPECT_EQ(panel->rect.left, 594);
  EXPECT_EQ(panel->velocityY, 0);
  EXPECT_EQ(panel->velocityX, -4);
  EXPECT_NE(panel->lastMoveTime, 0u);
  EXPECT_FALSE(panel->flags & kGuiVisible);
  EXPECT_EQ(panel->hideOnArrival, 0);
  ASSERT_EQ(BitmapCalls(), 1);
  EXPECT_EQ(Calls()[0], (DrawCall{7, 0, {600, 200, 700, 260}}));
  Calls().clear();
  const int32_t left = panel->rect.left;
  stepped_clock::Advance(20);
  Paint();
  EXPECT_EQ(BitmapCalls(), 0);
  EXPECT_EQ(panel->rect.left, left);  // hidden, it is not painted and so does not move
  // Shown again it finishes its horizontal run.
  panel->flags |= kGuiVisible;
  for (int i = 0; i < 40 && panel->velocityX != 0; ++i) {
    stepped_clock::Advance(20);
    Paint();
  }
  EXPECT_EQ(panel->rect.left, 560);
  EXPECT_TRUE(panel->flags & kGuiVisible);
}

TEST_F(SlidingPanelTest, AStillPanelStaysAndItsTitleSitsAtTheCaptionOffset) {
  Paint();
  stepped_clock::Advance(60);
  Paint();
  EXPECT_EQ(panel->rect.left, 600);
  EXPECT_EQ(panel->rect.top, 200);
  // The title in a memory surface, in the block glyphs of the test font.
  auto font = font_fixture::MonoBlockFont(4, 6, 3);
  font->flags |= GFXFont::kRecolour;
  font->textColor = 3;
  panel->font = font.get();
  panel->SetTitle("Jasta");
  panel->captionX = 10;
  panel->captionY = 5;
  MemSurface s = MakeMemSurface();
  const ScreenRect origin{};
  manager->SendMessage(manager.get(), GuiMessage::kPaint, AsArg(s.get()), AsArg(&origin));
  EXPECT_EQ(PixelAt(s.get(), 600, 200), 90);  // the card
  EXPECT_EQ(PixelAt(s.get(), 611, 206), 3);   // the title's first letter
  EXPECT_EQ(PixelAt(s.get(), 609, 206), 90);
  panel->font = nullptr;
}

TEST(SortedKeyTableTest, FindsStoredKeysAndAnswersZeroOtherwise) {
  const KeyValuePair records[] = {{2, 20}, {5, 0}, {9, -90}, {40, 400}, {0xffffffffu, 7}};
  const SortedKeyTable table{records, 5};
  const struct {
    uint32_t key;
    int32_t value;
  } cases[] = {{2, 20}, {5, 0}, {9, -90}, {40, 400}, {0xffffffffu, 7}, {0, 0}, {3, 0}, {41, 0}};
  for (const auto& c : cases) EXPECT_EQ(table.Find(c.key), c.value) << c.key;
  EXPECT_EQ(SortedKeyTable{}.Find(2), 0);
  EXPECT_EQ((SortedKeyTable{records, 0}.Find(2)), 0);
}

// The map view and a sliding panel with its title over it, as the planning boards show them.
TEST_F(BitmapDialogTest, GoldenMapViewWithASlidingPanel) {
  auto map = Picture(800, 600, 60);
  auto card = Picture(200, 120, 120);
  auto font = font_fixture::MonoBlockFont(5, 7, 15);
  font->flags |= GFXFont::kRecolour;
  font->textColor = 15;
  font->spacing = 1;
  auto* view = MakeDialog<GUIBmpScrollDlg>(1, {}, kGuiVisible | kGuiEdgeScrollHorizontal | kGuiEdgeScrollVertical);
  view->SetBitmap(map.get());
  view->margin = 30;
  GUIDescription pd = Describe(2, {500, 300, 500, 300}, GUIBmpMoveDlg::kType, nullptr, kGuiVisible, "Sector 4");
  pd.font = font.get();
  auto* panel = static_cast<GUIBmpMoveDlg*>(manager->CreateDialog(pd));
  panel->SetBitmap(card.get());
  panel->captionX = 8;
  panel->captionY = 6;
  panel->SetMoveBounds(0, 0, 420, 480);
  panel->SetVelocity(-20, 0);
  stepped_clock::Advance(100);
  Move(*manager, 639, 479);
  MemSurface s = MakeMemSurface();
  const ScreenRect origin{};
  for (int i = 0; i < 3; ++i) {
    manager->SendMessage(manager.get(), GuiMessage::kPaint, AsArg(s.get()), AsArg(&origin));
    stepped_clock::Advance(20);
  }
  EXPECT_EQ(view->rect.left, (605 - 639) / 4 * 3);
  EXPECT_EQ(panel->rect.left, 420);
  EXPECT_EQ(PixelAt(s.get(), 0, 0), 60);
  EXPECT_TRUE(MatchesGoldenFrame("map_view_with_sliding_panel", s.get(), nullptr, "shellbase"));
}

}  // namespace
