#include "services/pref_table.h"
#include "frame/intro_room.h"
#include "frame/tests/frame_test_support.h"
#include <algorithm>

#include "services/command_bindings.h"
#include "platform/window.h"

using Log = std::vector<std::string>;

TEST_F(FrameTest, TheTableStartsAtTheIntroWithTheStartRoomPrevious) {
  RoomTable& t = RoomTable::Get();
  EXPECT_EQ(t.current, 51);
  EXPECT_EQ(t.previous, 0);
  EXPECT_EQ(t.switchPending, 1);
  EXPECT_EQ(t.currentRoom, nullptr);
  for (int32_t i = 0; i < kRoomCount; ++i) {
    bool empty = i == 9 || i == 11 || i == 13 || i == 19 || i == 54 || i == 58;
    EXPECT_EQ(t.rooms[i] == nullptr, empty) << i;
  }
  // The unused indices share one placeholder room.
  for (int32_t i : {3, 23, 26, 30, 32, 33, 37, 39, 41, 48}) EXPECT_EQ(t.rooms[i], t.rooms[2]) << i;
  EXPECT_NE(t.rooms[4], t.rooms[2]);
}

TEST_F(FrameTest, GoToRoomRefusesEmptyEntriesAndIndicesOutsideTheTable) {
  Record({4});
  RoomTable& t = RoomTable::Get();
  t.current = 4;
  t.previous = 0;
  t.switchPending = 0;
  for (int32_t index : {9, 11, 13, 19, 54, 58, -1, 59, 1000, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(GoToRoom(index), 0) << index;
    EXPECT_EQ(t.current, 4);
    EXPECT_EQ(t.previous, 0);
    EXPECT_EQ(t.switchPending, 0);
  }
  EXPECT_EQ(GoToRoom(6), 4);
  EXPECT_EQ(t.current, 6);
  EXPECT_EQ(t.previous, 4);
  EXPECT_EQ(t.switchPending, 1);
}

// Each case: from room 4 current (entered), calls made during a tick, then one frame tick.
struct SwitchCase {
  const char* name;
  std::vector<int32_t> calls;  // room indices; -2 = GoToPreviousRoom
  int32_t enterOf6GoesTo;      // -1: nothing
  Log want;
  int32_t current, previous;
};

TEST_F(FrameTest, SwitchesHappenOnTheNextFrameTickAsAsked) {
  const SwitchCase cases[] = {
      {"one switch", {6}, -1, {"leave 4", "enter 6"}, 6, 4},
      {"two in one tick: the first is left unentered, the old room never left",
       {6, 7}, -1, {"leave 6", "enter 7"}, 7, 6},
      {"to the current room: left and entered again", {4}, -1, {"leave 4", "enter 4"}, 4, 4},
      {"an Enter that asks again is followed in the same tick", {6}, 7,
       {"leave 4", "enter 6", "leave 6", "enter 7"}, 7, 6},
      {"back to the previous room", {-2}, -1, {"leave 4", "enter 0"}, 0, 4},
      {"an empty entry asks for nothing: the room ticks", {9}, -1, {"tick 4"}, 4, 0},
  };
  for (const SwitchCase& c : cases) {
    SCOPED_TRACE(c.name);
    RoomTable::ResetForTest();
    Record({0, 4, 6, 7});
    RoomTable& t = RoomTable::Get();
    t.current = 4;
    t.previous = 0;
    t.switchPending = 0;
    t.currentRoom = t.rooms[4];
    Room(6).goOnEnter = c.enterOf6GoesTo;
    for (int32_t call : c.calls) call == -2 ? GoToPreviousRoom() : GoToRoom(call);
    FrameTick();
    EXPECT_EQ(TakeLog(), c.want);
    EXPECT_EQ(t.current, c.current);
    EXPECT_EQ(t.previous, c.previous);
    EXPECT_EQ(t.switchPending, 0);
    EXPECT_EQ(t.currentRoom, t.rooms[c.current]);
  }
}

TEST_F(FrameTest, GoToPreviousRoomTwiceReturnsToTheRoomAskedFor) {
  Record({4, 6});
  RoomTable& t = RoomTable::Get();
  t.current = 4;
  t.switchPending = 0;
  GoToRoom(6);
  EXPECT_EQ(GoToPreviousRoom(), 6);
  EXPECT_EQ(t.current, 4);
  EXPECT_EQ(GetPreviousRoom(), 6);
  EXPECT_EQ(GoToPreviousRoom(), 4);
  EXPECT_EQ(t.current, 6);
}

TEST_F(FrameTest, TheFirstTicksGoFromTheIntroToTheStartRoomToTheMainMenu) {
  // The rooms entered, in order.
  std::vector<int32_t> seen;
  RoomTable& t = RoomTable::Get();
  for (int i = 0; i < 8; ++i) {
    // The intro waits by the clock; this one has stopped, so the wait is made to pass.
    if (i == 3) IntroRoom().enteredAt -= kIntroWaitTicks * kIntroTickMs;
    FrameTick();
    int32_t entered = -1;
    for (int32_t r = 0; r < kRoomCount; ++r)
      if (t.rooms[r] == t.currentRoom) entered = r;
    if (seen.empty() || seen.back() != entered) seen.push_back(entered);
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{51, 0, 4}));
  EXPECT_EQ(GetPreviousRoom(), 0);
  EXPECT_EQ(IntroRoom().countdown, kIntroWaitTicks - 3);  // three ticks in the room
  EXPECT_EQ(GetPref(pref::kIntroShown), 100);  // no video here, but the attempt was made
  LeaveCurrentRoom();  // the main menu's art and widgets go with it
}

TEST_F(FrameTest, AfterTheIntroVideosThePlayerHasTheWindowHeHad) {
  // A first start in a window: the intro takes a bare maximized window for its videos and must
  // give back the framed 640x480 one, not leave it at the desktop's size.
  std::filesystem::current_path(runtimeDir_);
  std::string error;
  ASSERT_TRUE(platform::CreateMainWindow(640, 480, &error, "Vorel II")) << error;
  platform::SetWindowCaption(true);
  RoomTable& t = RoomTable::Get();
  for (int i = 0; i < 8 && t.currentRoom != t.rooms[kRoomMainMenu]; ++i) {
    if (i == 3) {
      IntroRoom().enteredAt -= kIntroWaitTicks * kIntroTickMs;
      SetPref(pref::kIntroShown, 0);
      SetPref(pref::kShellWindowed, 1);  // what WINDOW on the command line makes of the preferences
    }
    FrameTick();
  }
  ASSERT_EQ(t.currentRoom, t.rooms[kRoomMainMenu]);
  ASSERT_EQ(GetPref(pref::kIntroShown), 100);  // the videos' part ran
  int w = 0, h = 0;
  platform::WindowClientSize(&w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_TRUE(platform::WindowHasCaption());
  EXPECT_FALSE(platform::IsWindowMaximized());
  LeaveCurrentRoom();
}

namespace {
// The ids of the active remap lists, in order.
std::vector<int32_t> ActiveKeyLists() {
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < RemapListCount(true); ++i) ids.push_back(RemapListId(true, i));
  std::sort(ids.begin(), ids.end());
  return ids;
}

// A room of its own lists none: entered, it shows what the room before left active.
class KeyListProbe : public RMRoomBase {
 public:
  void Enter() override { seen = ActiveKeyLists(); }
  void Tick() override {}
  void Leave() override {}
  std::vector<int32_t> seen;
};
}  // namespace

TEST_F(FrameTest, EachRoomSwitchLeavesActiveTheKeyListsOfTheRoomEnteredOnly) {
  // The main menu and the menu pages hold the shell keys (8) and, through their widgets'
  // manager, the pointer keys (1), and let both go when left; the quit room holds only 1.
  constexpr int32_t kPage = 6, kProbe = 9;
  std::filesystem::current_path(runtimeDir_);  // the quit room saves the preferences
  KeyListProbe probe;
  RoomTable& t = RoomTable::Get();
  t.rooms[kProbe] = &probe;
  for (int i = 0; i < 8 && t.currentRoom != t.rooms[kRoomMainMenu]; ++i) {
    if (i == 3) IntroRoom().enteredAt -= kIntroWaitTicks * kIntroTickMs;
    FrameTick();
  }
  ASSERT_EQ(t.currentRoom, t.rooms[kRoomMainMenu]);
  const std::vector<int32_t> shell{1, 8}, none{};
  EXPECT_EQ(ActiveKeyLists(), shell);
  struct Step {
    const char* name;
    int32_t to;
    std::vector<int32_t> lists;  // active in the room entered (the probe: left by the room before)
  } steps[] = {
      {"the menu to a page", kPage, shell},
      {"the page left", kProbe, none},
      {"back to the menu", kRoomMainMenu, shell},
      {"the menu left", kProbe, none},
      {"the menu again", kRoomMainMenu, shell},
      {"a page once more", kPage, shell},
      {"and back", kRoomMainMenu, shell},
      {"the menu to the quit room", kRoomQuit, {1}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    GoToRoom(s.to);
    FrameTick();
    ASSERT_EQ(t.currentRoom, t.rooms[s.to]);
    EXPECT_EQ(s.to == kProbe ? probe.seen : ActiveKeyLists(), s.lists);
  }
  LeaveCurrentRoom();  // the quit room's Leave ends the run
  EXPECT_EQ(ActiveKeyLists(), none);
}

TEST_F(FrameTest, LeaveCurrentRoomLeavesOnlyAnEnteredRoom) {
  Record({4});
  LeaveCurrentRoom();
  EXPECT_TRUE(TakeLog().empty());
  RoomTable& t = RoomTable::Get();
  t.current = 4;
  SwitchRoom();
  TakeLog();
  LeaveRoomAtExit();
  EXPECT_EQ(TakeLog(), (Log{"leave 4"}));
}
