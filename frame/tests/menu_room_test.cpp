#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "services/command_bindings.h"
#include "frame/display.h"
#include "shellbase/menu_room_base.h"
#include "services/pref_table.h"
#include "services/room_table.h"
#include "frame/frame_loop.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"
#include "gfx/gfx_surface.h"
#include "gui/gui_manager.h"
#include "platform/platform.h"
#include "platform/video.h"
#include "platform/window.h"
#include "world/sim_world.h"

namespace {

class TestMenuRoom : public RMMenuRoomBase {};

class MenuRoomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(platform::Init(&error)) << error;
    ASSERT_TRUE(platform::CreateMainWindow(640, 480, &error)) << error;
    ResetDisplayForTest();
    SimWorld::ResetForTest();
    PrefTable::ResetForTest();
    ResetInputForTest();
    InitDisplay();
    ASSERT_NE(Display().backSurface, nullptr);
  }
  void TearDown() override {
    room.Leave();
    ReleaseDisplay();
    ResetDisplayForTest();
    ResetInputForTest();
    platform::Shutdown(nullptr);
  }
  static uint32_t Shown(int x, int y) {
    const platform::ClientCanvas& c = platform::ShownPicture();
    return c.pixels()[y * c.width() + x];
  }
  // A room whose art is a 100x50 picture of colours 100-199 and a palette of greys.
  void GiveArt() {
    room.Enter();
    room.palette = new GFXPalette;
    for (int i = 0; i < 256; ++i) room.palette->entries[i] = {uint8_t(i), uint8_t(i), uint8_t(255 - i), 0};
    room.background = GFXBitmap::Create(100, 50, 8);
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 100; ++x) room.background->Row(y)[x] = uint8_t(100 + (x + y) % 100);
    room.guiManager = new GUIManager;
    room.roomDialog = CreateRoomDialog(room.guiManager, &room);
  }

  TestMenuRoom room;
};

TEST_F(MenuRoomTest, FirstTickClearsToBlackThenShowsTheArtInItsPalette) {
  // Something from before the room on the back surface.
  GFXSurface* back = Display().backSurface;
  LockSurface(back);
  for (int y = 0; y < 480; ++y) std::memset(back->pixels + y * back->stride, 150, 640);
  UnlockBackSurface();
  GiveArt();
  EXPECT_EQ(MenuRoomFirstFrame(), 0);
  room.Tick();
  EXPECT_EQ(MenuRoomFirstFrame(), 1);
  EXPECT_EQ(Display().backSurface->palette, room.palette);
  const GFXPaletteEntry& e = room.palette->entries[105];
  EXPECT_EQ(Shown(5, 0), 0xff000000u | uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue);
  // Outside the art the black first frame remains (colour 0 is the static black).
  EXPECT_EQ(Shown(300, 300), 0xff000000u);
  EXPECT_EQ(Shown(100, 10), 0xff000000u);
  // The next ticks draw the same picture and leave the flag alone.
  room.Tick();
  EXPECT_EQ(Shown(5, 0), 0xff000000u | uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue);
  EXPECT_EQ(back->lockCount, 0);
}

TEST_F(MenuRoomTest, ARoomWithoutAPaletteDrawsOverThePreviousPicture) {
  room.Enter();
  room.background = GFXBitmap::Create(10, 10, 8);
  room.guiManager = new GUIManager;
  room.roomDialog = CreateRoomDialog(room.guiManager, &room);
  GFXSurface* back = Display().backSurface;
  LockSurface(back);
  std::memset(back->pixels + 100 * back->stride, 250, 640);
  UnlockBackSurface();
  room.Tick();
  EXPECT_EQ(MenuRoomFirstFrame(), 0);
  LockSurface(back);
  EXPECT_EQ(back->pixels[100 * back->stride + 5], 250);  // never cleared
  UnlockSurface(back);
}

TEST_F(MenuRoomTest, LeaveFreesTheArtAndForgetsTheScreenPalette) {
  GiveArt();
  room.Tick();
  room.Leave();
  EXPECT_EQ(room.palette, nullptr);
  EXPECT_EQ(room.background, nullptr);
  EXPECT_EQ(room.guiManager, nullptr);
  EXPECT_EQ(Display().backSurface->palette, nullptr);
  room.Leave();  // twice is safe
  room.Tick();   // and a tick with nothing presents the surface as it is
}

// The frame hands the queued commands out before the menu room's Tick; the Tick itself takes none.
TEST_F(MenuRoomTest, TheFrameDispatchesTheQueuedCommandsBeforeTheTick) {
  static int toggles = 0;
  toggles = 0;
  EnableCommandDispatch();
  BuildDefaultRemaps(RemapLanguage::Other, false);
  ActivateRemapList(8);
  BindCommandHandler(kCommandToggleWindowed, [](InputEvent*) { return int32_t(++toggles); }, 1);
  InputEvent e;
  e.code = kEventKeyUp;
  e.flags = kEventWentUp | kEventAlt;
  e.key = 0x0D;
  PushInputEventCopy(e);
  room.Enter();
  room.Tick();
  EXPECT_EQ(toggles, 0);
  RoomTable::Get().rooms[4] = &room;
  RoomTable::Get().current = 4;
  RoomTable::Get().currentRoom = &room;
  RoomTable::Get().switchPending = 0;
  FrameTick();
  EXPECT_EQ(toggles, 1);
  RoomTable::ResetForTest();
}

}  // namespace
