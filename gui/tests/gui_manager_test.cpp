/*
 * Checks how the manager turns input into messages, chooses the object that gets them, and keeps
 * its tree of dialogs and controls in order. Input comes in by three ways: straight to the
 * manager, through the GUI input handler as commands, or as raw mouse events that a remap list
 * turns into those commands. Presses act on what the last pointer move found, so the tests move
 * before they press. Results are read from the shared message log, which many tests clear after
 * building their widgets because creation may log messages too.
 */
#include "gui/gui_manager.h"

#include "gui/gui_basic_controls.h"
#include "gui/gui_list.h"
#include "gui/tests/gui_harness.h"

namespace {

using namespace gui_harness;

class GUIManagerTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    manager = std::make_unique<GUIManager>();
  }
  // Only a top-level dialog gets the logging callback. A nested one is given none, so that it
  // takes its parent's.
  GUIDialog* MakeDialog(int32_t id, ScreenRect r, GUIDialog* parent = nullptr) {
    GUIDescription d = Describe(id, r, 0x1, parent);
    d.callback = parent == nullptr ? LoggingCallback : nullptr;
    return manager->CreateDialog(d);
  }
  // Ids from the front of the list backwards; a new or raised dialog comes first.
  std::vector<int32_t> TopLevel() const {
    std::vector<int32_t> ids;
    for (GUIDialog* d = manager->dialogs; d != nullptr; d = d->next) ids.push_back(d->id);
    return ids;
  }
  // Takes the event by value so that a temporary can be passed, as the handler wants a pointer.
  static void Deliver(InputEvent e) { GuiInputHandler(&e); }
  std::unique_ptr<GUIManager> manager;
};

TEST_F(GUIManagerTest, InputCommandsBecomeMessagesAndAClick) {
  GUIDialog* d = MakeDialog(1, {0, 0, 320, 240});
  for (int32_t i = 0; i < 3; ++i)
    manager->CreateControl(Describe(10 + i, {10, 10 + 30 * i, 60, 30 + 30 * i}, GUIButton::kType, d));
  Log().clear();
  // The two coordinates arrive as separate events, and the move is sent when both are in.
  Deliver(AxisEvent(kGuiCommandPointerX, 20.0f / 640));
  Deliver(AxisEvent(kGuiCommandPointerY, 50.0f / 480));
  EXPECT_EQ(d->hotControl, d->FindControl(11));
  Deliver(ButtonEvent(kGuiCommandPrimaryDown, 20, 50));
  Deliver(ButtonEvent(kGuiCommandPrimaryUp, 20, 50));
  ASSERT_EQ(CountOf(GuiMessage::kClick), 1);
  for (const Logged& l : Log()) {
    if (l.message == GuiMessage::kClick) {
      EXPECT_EQ(l.a1, 11);
    }
  }
}

TEST_F(GUIManagerTest, APointerCoordinateOfZeroCountsAsNotReceived) {
  MakeDialog(1, {0, 0, 640, 480});
  Log().clear();
  // The zero x is ignored and the y waits alone, so no move is sent yet.
  Deliver(AxisEvent(kGuiCommandPointerX, 0.0f));
  Deliver(AxisEvent(kGuiCommandPointerY, 0.5f));
  EXPECT_EQ(CountOf(GuiMessage::kPointerMove), 0);
  // Two x events in a row: the second overwrites the first; the move comes with the y.
  Deliver(AxisEvent(kGuiCommandPointerX, 10.0f / 640));
  ASSERT_EQ(CountOf(GuiMessage::kPointerMove), 1);  // y was pending, so the x completes the pair
  Deliver(AxisEvent(kGuiCommandPointerX, 30.0f / 640));
  Deliver(AxisEvent(kGuiCommandPointerX, 40.0f / 640));
  EXPECT_EQ(CountOf(GuiMessage::kPointerMove), 1);
  // An x of 40 is waiting, but a zero y doesn't complete the pair. The smallest step, one pixel,
  // does.
  Deliver(AxisEvent(kGuiCommandPointerY, 0.0f));
  EXPECT_EQ(CountOf(GuiMessage::kPointerMove), 1);
  Deliver(AxisEvent(kGuiCommandPointerY, 1.0f / 480));
  EXPECT_EQ(CountOf(GuiMessage::kPointerMove), 2);
}

TEST_F(GUIManagerTest, APressOnANestedDialogRaisesItsChainUnlessOrderIsKept) {
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    manager = std::make_unique<GUIManager>();
    manager->keepOrder = keep;
    GUIDialog* a = MakeDialog(1, {0, 0, 300, 300});
    GUIDialog* a1 = MakeDialog(11, {10, 10, 100, 100}, a);
    MakeDialog(12, {150, 10, 250, 100}, a);
    MakeDialog(2, {350, 0, 600, 300});
    // New dialogs go to the front, at the top level and among the children, so the press has an
    // order to change on both levels.
    ASSERT_EQ(TopLevel(), (std::vector<int32_t>{2, 1}));
    ASSERT_EQ(a->childDialogs->id, 12);
    Move(*manager, 50, 50);
    // The hot dialog is the innermost one under the pointer, the front dialog its top-level
    // ancestor.
    EXPECT_EQ(manager->hotDialog, a1);
    EXPECT_EQ(manager->frontDialog, a);
    Press(*manager, 50, 50);
    // Keeping the order stops only the raising; the focus and the pressed flag change either way.
    EXPECT_EQ(manager->focusDialog, a1);
    EXPECT_EQ(TopLevel(), keep ? (std::vector<int32_t>{2, 1}) : (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(a->childDialogs->id, keep ? 12 : 11);
    EXPECT_TRUE(a1->flags & kGuiPressed);
  }
}

TEST_F(GUIManagerTest, TopLevelObjectsAreHitTestedOnlyWithAFocusOrAnActiveControl) {
  GUIDescription d = Describe(5, {0, 0, 50, 50}, GUIButton::kType);
  d.callback = LoggingCallback;
  GUIControl* top = manager->CreateControl(d);
  // A parentless control without style 0x2 becomes the active control and hears of it.
  EXPECT_EQ(manager->activeControl, top);
  EXPECT_EQ(manager->controls, top);
  Move(*manager, 10, 10);
  EXPECT_EQ(manager->hotControl, top);
  Click(*manager, 10, 10);
  EXPECT_EQ(CountOf(GuiMessage::kClick), 1);
  // There is no dialog with the focus in this test, so without the active control the manager has
  // no reason to test top-level controls, and the move clears the hot one.
  manager->activeControl = nullptr;
  Move(*manager, 20, 20);
  EXPECT_EQ(manager->hotControl, nullptr);
}

TEST_F(GUIManagerTest, StyleTwoAttachesToTheFocusDialogAndCallbacksComeFromTheParent) {
  // A new dialog takes the focus, which makes it the one that the attaching control and dialog
  // below are hung on.
  GUIDialog* d = MakeDialog(1, {0, 0, 300, 300});
  GUIControl* c = manager->CreateControl(Describe(3, {0, 0, 5, 5}, GUIButton::kType, nullptr,
                                                  kGuiVisible | kGuiAttachToFocus));
  EXPECT_EQ(d->controls, c);
  EXPECT_EQ(c->callback, LoggingCallback);
  GUIDialog* child = manager->CreateDialog(Describe(2, {0, 0, 5, 5}, 0x1, nullptr, kGuiVisible | kGuiAttachToFocus));
  EXPECT_EQ(d->childDialogs, child);
  EXPECT_EQ(child->callback, LoggingCallback);
  EXPECT_EQ(manager->focusDialog, child);
  // Without the attach style it stays at the top level even though a dialog has the focus. It has
  // no parent to take a callback from, and the manager was given none, so it gets the null
  // callback.
  GUIDialog* loose = manager->CreateDialog(Describe(4, {0, 0, 5, 5}, 0x1));
  EXPECT_EQ(loose->callback, GuiNullCallback);
}

TEST_F(GUIManagerTest, KeysGoToTheFocusedControlOfTheFocusDialog) {
  GUIDialog* d = MakeDialog(1, {0, 0, 300, 300});
  manager->CreateControl(Describe(3, {0, 0, 100, 20}, GUIEditBox::kType, d));
  auto* box = static_cast<GUIEditBox*>(manager->CreateControl(Describe(4, {0, 30, 100, 50}, GUIEditBox::kType, d)));
  // The control at the head of the dialog's list has the focus. Box 4 was created last, so it gets
  // the key and box 3 stays empty.
  Deliver(KeyEvent('x', 'X', false));
  EXPECT_STREQ(box->Text(), "x");
  EXPECT_STREQ(d->FindControl(3)->Text(), "");
  manager->SendMessage(manager.get(), GuiMessage::kFocusNext, 0, 0);
  // Moving the focus on reorders the list: box 3 is now its head.
  EXPECT_EQ(d->controls->id, 3);
}

TEST_F(GUIManagerTest, RegisteringBitOneTakesRowTenAndWins) {
  EXPECT_EQ(FindControlType(0x1).create, GUIButton::Create);
  EXPECT_EQ(FindControlType(0x12345).create, GUIButton::Create);  // unknown: row 0
  // Without captures the lambda turns into a plain function pointer, which the table can hold and
  // the test can compare.
  const GuiControlCreate mine = [](const GUIDescription& d) -> GUIControl* { return new GUIText(d); };
  ASSERT_EQ(RegisterControlType(0x1, mine), 1);
  EXPECT_EQ(FindControlType(0x1).create, mine);
  EXPECT_EQ(FindControlType(0x1).load, nullptr);
  // Row 10 holds it: rows 1-9 are the basic controls.
  UnregisterControlType(0x20);  // freeing row 1 hides every row after it
  // The search stops at the first free row, so with row 1 empty both types fall back to row 0, the
  // button.
  EXPECT_EQ(FindControlType(0x40).create, GUIButton::Create);
  EXPECT_EQ(FindControlType(0x1).create, GUIButton::Create);
  // Rows 1-39 take registrations: the 32 bits (9 of them already there), then 7 more.
  ResetGuiForTest();
  int32_t accepted = 0;
  for (uint32_t bit = 0; bit < 32; ++bit) accepted += RegisterControlType(1u << bit, mine);
  // Each code is a new combination of bits, so each needs a row of its own. The single bits fill
  // rows 1 to 32, which leaves 7 for these 17 attempts.
  for (uint32_t extra = 3; extra < 20; ++extra) accepted += RegisterControlType(extra | 0x100000, mine);
  EXPECT_EQ(accepted, 32 + 7);
  EXPECT_EQ(RegisterControlType(0x7, mine), 0);
}

TEST_F(GUIManagerTest, DestructionClosesEverythingAndStopsBeingCurrent) {
  // The new manager is built before the assignment destroys the old one, so this also checks that
  // the old one's end leaves the new one current.
  manager = std::make_unique<GUIManager>(LoggingCallback);
  EXPECT_EQ(CountOf(GuiMessage::kInit), 1);
  EXPECT_EQ(GUIManager::Current(), manager.get());
  MakeDialog(1, {0, 0, 10, 10});
  manager.reset();
  EXPECT_EQ(GUIManager::Current(), nullptr);
  EXPECT_EQ(CountOf(GuiMessage::kClose), 1);
  EXPECT_EQ(CountOf(GuiMessage::kDialogClosing), 1);
  InputEvent e = ButtonEvent(kGuiCommandPrimaryDown, 5, 5);
  EXPECT_EQ(GuiInputHandler(&e), 0);  // dropped without a manager
}

// Tells whether a remap list is among the active ones, by going through them.
bool ListActive(int32_t id) {
  for (int32_t i = 0; i < RemapListCount(true); ++i)
    if (RemapListId(true, i) == id) return true;
  return false;
}

TEST_F(GUIManagerTest, MouseEventsReachTheWidgetsThroughRemapListOne) {
  // The fixture's manager goes first, so that the list can be seen inactive before a manager
  // exists.
  manager.reset();
  BuildDefaultRemaps(RemapLanguage::Other, false);
  EnableCommandDispatch();
  EXPECT_FALSE(ListActive(kGuiRemapList));
  manager = std::make_unique<GUIManager>();
  EXPECT_TRUE(ListActive(kGuiRemapList));
  GUIDialog* d = MakeDialog(1, {0, 0, 640, 480});
  manager->CreateControl(Describe(10, {100, 100, 200, 130}, GUIButton::kType, d));
  Log().clear();
  // Queues a raw event with its value and the pointer position as fractions of 640x480. Nothing
  // reaches the widgets until the queue is dispatched.
  const auto push = [](uint32_t code, float value, int32_t x, int32_t y) {
    InputEvent e;
    e.code = code;
    e.value = value;
    e.SetPointer(static_cast<float>(x) / 640, static_cast<float>(y) / 480);
    PushInputEventCopy(e);
  };
  push(kEventMouseY, 110.0f / 480, 150, 110);  // the mouse queues y before x
  push(kEventMouseX, 150.0f / 640, 150, 110);
  push(kEventMouseDown, 1.0f, 150, 110);
  push(kEventMouseUp, 0.0f, 150, 110);
  DispatchInputEvents();
  EXPECT_EQ(CountOf(GuiMessage::kClick), 1);
  manager.reset();
  EXPECT_FALSE(ListActive(kGuiRemapList));
}

TEST_F(GUIManagerTest, AHookCanConsumeInput) {
  MakeDialog(1, {0, 0, 640, 480});
  Log().clear();
  // A hook that returns 1 has used up the event, so no press reaches the dialog.
  SetGUIInputHook([](InputEvent*) -> int32_t { return 1; });
  Deliver(ButtonEvent(kGuiCommandPrimaryDown, 5, 5));
  EXPECT_EQ(CountOf(GuiMessage::kPrimaryPress), 0);
  SetGUIInputHook(nullptr);
  // The press needs a dialog under the pointer, so a move has to come before it.
  Deliver(AxisEvent(kGuiCommandPointerX, 5.0f / 640));
  Deliver(AxisEvent(kGuiCommandPointerY, 5.0f / 480));
  Deliver(ButtonEvent(kGuiCommandPrimaryDown, 5, 5));
  EXPECT_EQ(CountOf(GuiMessage::kPrimaryPress), 1);
  // One past the key command is not a GUI command, and the handler returns 0 for it.
  InputEvent beyond = AxisEvent(kGuiCommandKey + 1, 0.5f);
  EXPECT_EQ(GuiInputHandler(&beyond), 0);
}

TEST_F(GUIManagerTest, ShiftSetsTheTopBitOfTheKeyCode) {
  MakeDialog(1, {0, 0, 640, 480});
  Log().clear();
  Deliver(KeyEvent('\xe9', 8, true));
  ASSERT_EQ(CountOf(GuiMessage::kKey), 1);
  // 0xe9 is 233, and read as a signed byte that is 233 - 256 = -23.
  EXPECT_EQ(Log().back().a1, -23);  // the character byte, sign-extended
  EXPECT_EQ(static_cast<uint32_t>(Log().back().a2), 0x80000008u);
}

}  // namespace

namespace {

using namespace gui_harness;

// Deletes the clicked button and another dialog while the manager is still delivering the click.
// The message is logged before anything is deleted. Only a click on control 10 gets in, so later
// clicks don't look for widgets that are gone.
GuiArg DeleteOnClick(void* object, GuiMessage message, GuiArg a1, GuiArg a2) {
  Log().push_back({0, message, a1, a2});
  if (message == GuiMessage::kClick && a1 == 10) {
    GUIManager* m = GUIManager::Current();
    m->FindDialog(1)->DeleteControl(10);
    GUIDialog* popup = m->FindDialog(2);  // a pop-up closes
    // Taken out of the top-level list before it is deleted, or the list would keep a pointer to
    // freed memory.
    popup->Unlink(m->dialogs);
    delete popup;
  }
  return 0;
}

TEST_F(GUIManagerTest, ARoomMayDeleteWidgetsFromItsCallback) {
  GUIDescription d = Describe(1, {0, 0, 640, 480}, 0x1);
  d.callback = DeleteOnClick;
  GUIDialog* room = manager->CreateDialog(d);
  // The button has no callback of its own and takes the room's, so its click runs the deletion
  // above.
  manager->CreateControl(Describe(10, {100, 100, 200, 130}, GUIButton::kType, room));
  GUIDialog* popup = manager->CreateDialog(Describe(2, {300, 300, 400, 400}, 0x1));
  Move(*manager, 350, 350);  // the pop-up is hot, then the press below raises the room
  Click(*manager, 150, 110);
  EXPECT_EQ(CountOf(GuiMessage::kClick), 1);
  EXPECT_EQ(room->FindControl(10), nullptr);
  EXPECT_EQ(manager->FindDialog(2), nullptr);
  EXPECT_NE(manager->focusDialog, popup);
  // The next press, without a move between, goes nowhere stale.
  Press(*manager, 150, 110);
  Release(*manager, 150, 110);
  // The pop-up used to be here. The room fills the screen, so the move and click now land on it.
  Move(*manager, 350, 350);
  Click(*manager, 350, 350);
}

}  // namespace
