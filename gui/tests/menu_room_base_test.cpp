#include "gui/menu_room_base.h"

#include "gui/gui_basic_controls.h"
#include "gui/tests/gui_harness.h"
#include "platform/trace.h"

namespace {

using namespace gui_harness;

class TracedRoom : public RMMenuRoomBase {};

class MenuRoomDialogTest : public GuiTest {
 protected:
  void TearDown() override {
    platform::SetTraceTopics("");
    room.Leave();
    GuiTest::TearDown();
  }
  TracedRoom room;
};

TEST_F(MenuRoomDialogTest, TheRoomCallbackHearsItsWidgetsAndTheTraceNamesThem) {
  room.Enter();
  room.roomDialogId = 3;
  room.roomCallback = LoggingCallback;
  room.guiManager = new GUIManager;
  room.roomDialog = CreateRoomDialog(room.guiManager, &room);
  ASSERT_EQ(room.guiManager->focusDialog, room.roomDialog);
  room.roomDialog->rect = {0, 0, 640, 480};
  room.guiManager->CreateControl(Describe(10, {100, 100, 200, 130}, GUIButton::kType, room.roomDialog));
  auto* box = static_cast<GUIEditBox*>(
      room.guiManager->CreateControl(Describe(11, {100, 200, 300, 220}, GUIEditBox::kType, room.roomDialog)));
  platform::SetTraceTopics("gui");
  ::testing::internal::CaptureStderr();
  Click(*room.guiManager, 150, 110);
  const std::string trace = ::testing::internal::GetCapturedStderr();
  // The edit box losing the focus reports too (1101 with its id), then the button's click.
  EXPECT_EQ(CountOf(kGuiClick), 2);
  const size_t lost = trace.find("gui 3 1101 11 0\n"), clicked = trace.find("gui 3 1101 10 0\n");
  ASSERT_NE(lost, std::string::npos) << trace;
  ASSERT_NE(clicked, std::string::npos) << trace;
  EXPECT_LT(lost, clicked);
  EXPECT_NE(trace.find("gui 3 1007 10 0\n"), std::string::npos) << trace;
  EXPECT_EQ(trace.find(" 1112 "), std::string::npos) << trace;  // hit tests are left out
  // Keys reach the focused control; the edit box tells its special keys with its id.
  ::testing::internal::CaptureStderr();
  room.roomDialog->SetFocusControl(box);
  Key(*room.guiManager, '\r', 13);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("gui 3 2301 11 13\n"), std::string::npos);
}

}  // namespace
