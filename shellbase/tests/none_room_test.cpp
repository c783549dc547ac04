// The filler room: its single button goes back to the room before it.
#include "shellbase/none_room.h"

#include "services/room_table.h"
#include "services/state_reset.h"
#include "shellbase/shell_buttons.h"
#include "gui/tests/gui_harness.h"
#include "shellbase/tests/room_test_folder.h"

namespace {

using namespace gui_harness;

class NoRoom : public RMRoomBase {};
NoRoom g_other;

class NoneRoomTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(folder_.Enter());
    ResetProgramStateForTest();
    // The book's archive with the menu faces, in the work folder.
    ASSERT_NO_FATAL_FAILURE(folder_.WriteMenuSprites("book.pba"));
  }
  void TearDown() override {
    NoneRoom().Leave();
    ResetProgramStateForTest();
    folder_.Leave();
    GuiTest::TearDown();
  }
  RoomTestFolder folder_{"vorel_none"};
};

TEST_F(NoneRoomTest, ItsButtonGoesBackToThePreviousRoomAndNothingElseDoes) {
  RoomTable& t = RoomTable::Get();
  t.rooms[3] = &NoneRoom();
  t.rooms[7] = &g_other;
  t.previous = 7;
  t.current = 3;
  t.switchPending = 0;
  RMNone& room = NoneRoom();
  room.Enter();
  ASSERT_NE(room.guiManager, nullptr);
  auto* button = dynamic_cast<GUIMenuButton*>(room.roomDialog->FindControl(0));
  ASSERT_NE(button, nullptr);
  ASSERT_NE(button->face, nullptr);
  EXPECT_EQ(button->rect.left, 0);
  EXPECT_EQ(button->rect.top, 78);
  // Messages other than a click, and clicks of other ids, stay in the room.
  EXPECT_EQ(RMNone::OnEvent(room.roomDialog, GuiMessage::kKey, 0, 27), 0);
  EXPECT_EQ(RMNone::OnEvent(room.roomDialog, GuiMessage::kClick, 5, 0), 0);
  EXPECT_EQ(t.switchPending, 0);
  // A click on the button's middle.
  const int32_t x = (button->rect.left + button->rect.right) / 2, y = (button->rect.top + button->rect.bottom) / 2;
  Click(*room.guiManager, x, y);
  EXPECT_EQ(t.switchPending, 1);
  EXPECT_EQ(t.current, 7);
  EXPECT_EQ(t.previous, 3);
}

}  // namespace
