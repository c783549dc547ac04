/*
 * Sends messages straight to a single button that has no manager or dialog, and checks its flags,
 * rectangle, text and what reaches the callback. Make builds the button, while Hit and Pointer
 * pack a point and a zero origin into message arguments, so the coordinates are those of the
 * button's own rectangle. Each primary press that should act follows a successful Hit, because the
 * hit test keeps the hot flag up to date.
 */
#include "gui/gui_control.h"

#include "gui/gui_basic_controls.h"
#include "gui/tests/gui_harness.h"

namespace {

using namespace gui_harness;

class GUIControlTest : public GuiTest {
 protected:
  GUIControl* Make(uint32_t style = kGuiVisible) {
    GUIDescription d = Describe(7, {10, 10, 50, 30}, GUIButton::kType, nullptr, style, "Go");
    d.callback = LoggingCallback;
    // The fixture owns the button, since no parent dialog is given to hold it; another Make
    // deletes the one before.
    control.reset(new GUIButton(d));
    return control.get();
  }
  // Gives the control's own address on a hit and 0 on a miss. The point and origin are locals, so
  // the pointers passed are good for the length of this call only.
  GuiArg Hit(int32_t x, int32_t y) {
    const IntPoint p{x, y};
    const ScreenRect origin{};
    return control->HandleMessage(control.get(), GuiMessage::kHitTest, AsArg(&p), AsArg(&origin));
  }
  GuiArg Pointer(GuiMessage message, int32_t x, int32_t y) {
    const IntPoint p{x, y};
    const ScreenRect origin{};
    return control->HandleMessage(control.get(), message, AsArg(&p), AsArg(&origin));
  }
  std::unique_ptr<GUIControl> control;
};

TEST_F(GUIControlTest, ConstructionTakesTheDescriptionAndTheEnabledBit) {
  GUIControl* c = Make(kGuiRoomStyle);
  EXPECT_EQ(c->flags, kGuiRoomStyle | kGuiEnabled);
  // The enabled bit is added to flags alone; style keeps the description's bits unchanged.
  EXPECT_EQ(c->style, kGuiRoomStyle);
  EXPECT_STREQ(c->Text(), "Go");
  EXPECT_EQ(c->textFormat, 12);
  EXPECT_EQ(c->textColor, 255);
  // A null text means no text at all: Text then gives null, not an empty string.
  c->SetText(nullptr);
  EXPECT_EQ(c->Text(), nullptr);
}

TEST_F(GUIControlTest, PressAndReleaseOverTheControlClickOnce) {
  Make();
  // (10, 30) is the bottom left corner of the rectangle, so the edges belong to the control.
  EXPECT_EQ(Hit(10, 30), AsArg(control.get()));
  Pointer(GuiMessage::kPrimaryPress, 10, 30);
  EXPECT_EQ(control->flags & (kGuiPressed | kGuiMoveArmed), kGuiPressed | kGuiMoveArmed);
  Pointer(GuiMessage::kPrimaryRelease, 10, 30);
  // The first release cleared the pressed flag, so this one finds nothing to click.
  Pointer(GuiMessage::kPrimaryRelease, 10, 30);
  EXPECT_EQ(CountOf(GuiMessage::kClick), 1);
  EXPECT_EQ(control->flags & (kGuiPressed | kGuiMoveArmed), 0u);
}

TEST_F(GUIControlTest, AReleaseAfterThePointerLeftGivesNoClick) {
  Make();
  Hit(20, 20);
  Pointer(GuiMessage::kPrimaryPress, 20, 20);
  // One pixel past the right edge at 50.
  EXPECT_EQ(Hit(51, 20), 0);  // the miss clears hot and pressed
  Pointer(GuiMessage::kPrimaryRelease, 51, 20);
  EXPECT_EQ(CountOf(GuiMessage::kClick), 0);
}

TEST_F(GUIControlTest, IgnoredByTheHitTestAndDisabledControlsDoNotRespond) {
  Make(kGuiVisible | kGuiNoHitTest);
  EXPECT_EQ(Hit(20, 20), 0);
  EXPECT_EQ(control->flags & kGuiHot, 0u);
  // A disabled control is still found by the hit test; it just gives no click. Hiding it, further
  // down, makes the hit test miss.
  control->flags &= ~(kGuiNoHitTest | kGuiEnabled);
  EXPECT_NE(Hit(20, 20), 0);
  Pointer(GuiMessage::kPrimaryPress, 20, 20);
  Pointer(GuiMessage::kPrimaryRelease, 20, 20);
  EXPECT_EQ(CountOf(GuiMessage::kClick), 0);
  control->flags &= ~kGuiVisible;
  EXPECT_EQ(Hit(20, 20), 0);
}

TEST_F(GUIControlTest, MessagesForAnotherTargetAreIgnored) {
  Make();
  GUIButton other;
  const IntPoint p{20, 20};
  const ScreenRect origin{};
  EXPECT_EQ(control->HandleMessage(&other, GuiMessage::kHitTest, AsArg(&p), AsArg(&origin)), 0);
  EXPECT_TRUE(Log().empty());
}

TEST_F(GUIControlTest, FlagAndTextMessages) {
  Make();
  // The first argument is a mask and the second says set or clear; bits outside the mask keep
  // their state, as kGuiChecked does in the next call.
  control->HandleMessage(control.get(), GuiMessage::kSetFlags, kGuiChecked | kGuiHot, 1);
  EXPECT_EQ(control->flags & (kGuiChecked | kGuiHot), kGuiChecked | kGuiHot);
  control->HandleMessage(control.get(), GuiMessage::kSetFlags, kGuiHot, 0);
  EXPECT_EQ(control->flags & (kGuiChecked | kGuiHot), kGuiChecked);
  control->HandleMessage(control.get(), GuiMessage::kSetMovable, 1, 0);
  control->HandleMessage(control.get(), GuiMessage::kSetResizable, 1, 0);
  EXPECT_EQ(control->flags & (kGuiMovable | kGuiResizable), kGuiMovable | kGuiResizable);
  control->HandleMessage(control.get(), GuiMessage::kSetText, 0, AsArg("Stop"));
  EXPECT_STREQ(reinterpret_cast<const char*>(control->HandleMessage(control.get(), GuiMessage::kGetText, 0, 0)), "Stop");
  // The first argument gains the focus and the second loses it. Losing it also drops a press in
  // progress.
  control->HandleMessage(control.get(), GuiMessage::kFocusChange, AsArg(control.get()), 0);
  EXPECT_TRUE(control->flags & kGuiFocused);
  control->flags |= kGuiPressed;
  control->HandleMessage(control.get(), GuiMessage::kFocusChange, 0, AsArg(control.get()));
  EXPECT_EQ(control->flags & (kGuiFocused | kGuiPressed), 0u);
  control->HandleMessage(control.get(), GuiMessage::kClose, 0, 0);
  ASSERT_FALSE(Log().empty());
  EXPECT_EQ(Log().back().message, GuiMessage::kControlClosing);
  EXPECT_EQ(Log().back().a1, 7);
}

TEST_F(GUIControlTest, SecondaryDragResizesAndPrimaryDragMoves) {
  Make();
  control->flags |= kGuiResizable | kGuiMovable;
  Pointer(GuiMessage::kSecondaryPress, 50, 30);
  // The drag of (10, 5) from the press point is added to the right and bottom edges: 50 to 60 and
  // 30 to 35.
  Pointer(GuiMessage::kPointerMove, 60, 35);
  EXPECT_EQ(control->rect.right, 60);
  EXPECT_EQ(control->rect.bottom, 35);
  Pointer(GuiMessage::kSecondaryRelease, 60, 35);
  EXPECT_EQ(control->flags & kGuiResizeArmed, 0u);
  Hit(20, 20);
  Pointer(GuiMessage::kPrimaryPress, 20, 20);
  // A drag of (5, 2) shifts all edges, so the right edge goes from 60 to 65 and the size stays.
  Pointer(GuiMessage::kPointerMove, 25, 22);
  EXPECT_EQ(control->rect.left, 15);
  EXPECT_EQ(control->rect.top, 12);
  EXPECT_EQ(control->rect.right, 65);
  EXPECT_EQ(CountOf(GuiMessage::kMove), 1);
  EXPECT_EQ(CountOf(GuiMessage::kResize), 1);
}

}  // namespace
