/*
 * Checks how a dialog passes messages to its controls and child dialogs, and how it keeps them in
 * linked lists. The order of the control list carries meaning: a new or focused control goes to
 * the head, and painting runs from the tail, so the head is drawn last of the controls. Events
 * enter through the manager or by Dispatch on the dialog; positions inside a dialog are relative
 * to its corner, here (100, 50).
 */
#include "gui/gui_dialog.h"

#include "gui/gui_basic_controls.h"
#include "gui/tests/gui_harness.h"

namespace {

using namespace gui_harness;

// A dialog at (100, 50) with three buttons; the last one made is the list head.
class GUIDialogTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    manager = std::make_unique<GUIManager>();
    GUIDescription d = Describe(1, {100, 50, 400, 250}, 0x1);
    d.callback = LoggingCallback;
    dialog = manager->CreateDialog(d);
    // Ids 10, 11 and 12 get tops 10, 40 and 70, which are 60, 90 and 120 on screen. The list
    // starts as 12, 11, 10.
    for (int32_t i = 0; i < 3; ++i)
      manager->CreateControl(Describe(10 + i, {10, 10 + 30 * i, 60, 30 + 30 * i}, GUIButton::kType, dialog));
    Log().clear();
  }
  // Lists the control ids from head to tail.
  std::vector<int32_t> Order() const {
    std::vector<int32_t> ids;
    for (GUIControl* c = dialog->controls; c != nullptr; c = c->next) ids.push_back(c->id);
    return ids;
  }
  std::unique_ptr<GUIManager> manager;
  GUIDialog* dialog = nullptr;
};

TEST_F(GUIDialogTest, PressAndReleaseOnAControlGiveExactlyOneClick) {
  Click(*manager, 130, 95);  // inside button 11 at (110, 90)-(160, 110) on screen
  EXPECT_EQ(CountOf(GuiMessage::kClick), 1);
  std::vector<GuiArg> clicked;
  for (const Logged& l : Log())
    if (l.message == GuiMessage::kClick) clicked.push_back(l.a1);
  EXPECT_EQ(clicked, std::vector<GuiArg>{11});
  // The pressed control became the focused head.
  EXPECT_EQ(Order(), (std::vector<int32_t>{11, 12, 10}));
}

TEST_F(GUIDialogTest, APressOutsideEveryControlArmsTheDialogAndReachesItsCallback) {
  // Inside the dialog but right of the buttons, which end at 160 on screen.
  Move(*manager, 300, 200);
  Press(*manager, 300, 200);
  EXPECT_EQ(dialog->flags & (kGuiPressed | kGuiMoveArmed), kGuiPressed | kGuiMoveArmed);
  EXPECT_EQ(CountOf(GuiMessage::kPrimaryPress), 1);
}

TEST_F(GUIDialogTest, AMovableDialogMovesByTheDragDelta) {
  manager->SendMessage(manager.get(), GuiMessage::kSetMovable, 1, 0);
  EXPECT_TRUE(dialog->controls->flags & kGuiMovable);  // set through the whole tree
  Move(*manager, 300, 200);
  Press(*manager, 300, 200);
  Move(*manager, 320, 190);
  // The two moves add up to (25, -5) from the press point, so left goes 100 to 125 and top 50 to
  // 45, with the size unchanged.
  Move(*manager, 325, 195);
  EXPECT_EQ(dialog->rect.left, 125);
  EXPECT_EQ(dialog->rect.top, 45);
  EXPECT_EQ(dialog->rect.right, 425);
  EXPECT_EQ(dialog->rect.bottom, 245);
  Release(*manager, 325, 195);
  Move(*manager, 400, 220);
  EXPECT_EQ(dialog->rect.left, 125);  // the release ended the drag
  // The children move with their dialog: the paint puts them at the new origin.
  RecordingSurface s;
  const ScreenRect origin{};
  manager->SendMessage(manager.get(), GuiMessage::kPaint, AsArg(&s), AsArg(&origin));
  ASSERT_FALSE(Calls().empty());
  bool found = false;
  // Looks for button 10 at the moved corner: 125 + 10 = 135, 45 + 10 = 55 and 125 + 60 = 185.
  for (const DrawCall& c : Calls())
    found |= c.entry == 6 && c.r.left == 135 && c.r.top == 55 && c.r.right == 185;
  EXPECT_TRUE(found);
}

TEST_F(GUIDialogTest, PaintGoesFromTheTailToTheHead) {
  // Its top of 100 counts from the parent's, so it is painted at 50 + 100 = 150.
  GUIDialog* child = manager->CreateDialog(Describe(2, {200, 100, 280, 180}, 0x1, dialog));
  RecordingSurface s;
  const ScreenRect origin{};
  dialog->Dispatch(dialog, GuiMessage::kPaint, AsArg(&s), AsArg(&origin));
  std::vector<int32_t> fillLefts, fillTops;
  for (const DrawCall& c : Calls())
    if (c.entry == 6) fillTops.push_back(c.r.top);
  // The dialog, then buttons 10, 11, 12 (tail to head), then the child dialog.
  EXPECT_EQ(fillTops, (std::vector<int32_t>{50, 60, 90, 120, 150}));
  (void)child;
}

TEST_F(GUIDialogTest, FocusMovesTheControlToTheHeadAndAnUnknownIdOnlyClearsIt) {
  // Only the chosen control moves; the other two keep their order behind it.
  dialog->SetFocusControl(10);
  EXPECT_EQ(Order(), (std::vector<int32_t>{10, 12, 11}));
  EXPECT_TRUE(dialog->controls->flags & kGuiFocused);
  EXPECT_FALSE(dialog->FindControl(12)->flags & kGuiFocused);
  GUIControl* head = dialog->controls;
  // An id that is not found still takes the focus flag from the head but leaves the list alone,
  // unlike the null pointer below, which changes nothing.
  dialog->SetFocusControl(99);
  EXPECT_EQ(Order(), (std::vector<int32_t>{10, 12, 11}));
  EXPECT_FALSE(head->flags & kGuiFocused);
  dialog->SetFocusControl(nullptr);  // does nothing
  EXPECT_EQ(Order(), (std::vector<int32_t>{10, 12, 11}));
}

TEST_F(GUIDialogTest, DeletingTheHotControlLeavesTheNewHeadHot) {
  Move(*manager, 130, 125);  // over button 12, the head
  ASSERT_EQ(dialog->hotControl, dialog->FindControl(12));
  // The hot pointer must not be left on the deleted control, so it goes to the new head, button
  // 11.
  dialog->DeleteControl(12);
  EXPECT_EQ(dialog->hotControl, dialog->controls);
  EXPECT_EQ(dialog->controls->id, 11);
  dialog->DeleteControl(77);  // nothing
  EXPECT_EQ(Order(), (std::vector<int32_t>{11, 10}));
  dialog->DeleteAllControls();
  EXPECT_EQ(dialog->controls, nullptr);
  EXPECT_EQ(dialog->hotControl, nullptr);
}

TEST_F(GUIDialogTest, SetCallbackReachesOnlyTheChildrenThatSharedTheOldOne) {
  // Described without a callback of its own, this child ends up with its parent's, as the
  // assertion below confirms.
  GUIDialog* same = manager->CreateDialog(Describe(2, {0, 0, 10, 10}, 0x1, dialog));
  GUIDescription own = Describe(3, {0, 0, 10, 10}, 0x1, dialog);
  own.callback = GuiNullCallback;
  GUIDialog* other = manager->CreateDialog(own);
  // Sits under the dialog that has its own callback, so the replacement must stop at that dialog
  // and not reach down to here.
  GUIControl* deep = manager->CreateControl(Describe(30, {0, 0, 5, 5}, GUIButton::kType, other));
  ASSERT_EQ(same->callback, LoggingCallback);
  // Only its address is compared, to see which objects took it over.
  const GUICallback replacement = [](void*, GuiMessage, GuiArg, GuiArg) -> GuiArg { return 5; };
  dialog->SetCallback(replacement);
  EXPECT_EQ(dialog->callback, replacement);
  EXPECT_EQ(same->callback, replacement);
  EXPECT_EQ(dialog->FindControl(10)->callback, replacement);
  EXPECT_EQ(other->callback, GuiNullCallback);
  EXPECT_EQ(deep->callback, GuiNullCallback);
  EXPECT_EQ(dialog->FindDialog(3), other);
  EXPECT_EQ(manager->FindDialog(3), other);
  EXPECT_EQ(manager->FindControl(3, 30), deep);
  EXPECT_EQ(dialog->DetachChildDialog(3), other);
  EXPECT_EQ(other->next, nullptr);
  EXPECT_EQ(dialog->childDialogs, same);
  // Detaching unlinked this dialog without deleting it, so the test owns it now. The one still
  // linked stays with its parent.
  delete other;
}

TEST_F(GUIDialogTest, ResizableReachesEveryNestedObject) {
  GUIDialog* child = manager->CreateDialog(Describe(2, {0, 0, 10, 10}, 0x1, dialog));
  GUIControl* deep = manager->CreateControl(Describe(20, {0, 0, 5, 5}, GUIButton::kType, child));
  // Sent once to the outer dialog, the message must reach its own controls, the child dialog and
  // the control inside that child.
  dialog->Dispatch(dialog, GuiMessage::kSetResizable, 1, 0);
  EXPECT_TRUE(dialog->flags & kGuiResizable);
  EXPECT_TRUE(child->flags & kGuiResizable);
  EXPECT_TRUE(deep->flags & kGuiResizable);
  EXPECT_TRUE(dialog->FindControl(11)->flags & kGuiResizable);
}

TEST_F(GUIDialogTest, AMovableDialogShowsTheMoveCursorWhileThePointerIsOverIt) {
  dialog->flags |= kGuiMovable;
  Move(*manager, 300, 200);
  EXPECT_EQ(GetCursorShape(), 4);
  // Outside the dialog, so the normal cursor comes back and the dialog's note that it changed the
  // cursor is cleared.
  Move(*manager, 600, 400);
  EXPECT_EQ(GetCursorShape(), kCursorNormal);
  EXPECT_EQ(dialog->cursorChanged, 0);
}

}  // namespace
