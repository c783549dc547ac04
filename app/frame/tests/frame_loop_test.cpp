#include <fcntl.h>
#include <sys/file.h>

#include <fstream>

#include "app/core/input_devices.h"
#include "app/frame/tests/frame_test_support.h"
#include "multiplayer/multiplayer_variant.h"
#include "platform/message.h"
#include "platform/window.h"

using platform::Message;
using platform::MessageKind;
using Log = std::vector<std::string>;

TEST(CommandLine, WordsAreFoundInAnyCaseAndInsideLongerWords) {
  struct Case {
    const char* line;
    int32_t windowed, demo;
  };
  const Case cases[] = {
      {"", 0, 0},
      {"WINDOW", 1, 0},
      {"window", 1, 0},
      {"-WiNdOwEd", 1, 0},
      {"demo", 1 - 1, 1},
      {"/demonstration", 0, 1},
      {"windowdemo", 1, 1},
      {"wind ow dem o", 0, 0},
      {"  Demo   Window  ", 1, 1},
  };
  for (const Case& c : cases) {
    ProgramState::ResetForTest();
    ParseCommandLine(c.line);
    EXPECT_EQ(ProgramState::Get().WindowedStart, c.windowed) << c.line;
    EXPECT_EQ(ProgramState::Get().DemoMode, c.demo) << c.line;
  }
}

namespace {
Message Sys(uint32_t command) { return {MessageKind::SystemCommand, command, 0, 0}; }
}  // namespace

TEST_F(FrameTest, TheWindowProcedureRoutesEachMessage) {
  struct Case {
    const char* name;
    int32_t room;
    Message message;
    int32_t result;
    bool offeredToDevices;
    int32_t flightMenu;
    int32_t currentAfter;  // the room asked for
  };
  const Message rightClick{MessageKind::RightDown, platform::kButtonRight, platform::MakePointBits(5, 5), 0};
  const Case cases[] = {
      {"a right click in the flight goes to its menu, not to the devices", 5, rightClick, 0, false, 1, 5},
      {"a right click in another room reaches the devices", 4, rightClick, 0, true, 0, 4},
      {"a left click in the flight reaches the devices", 5, {MessageKind::LeftDown, 1, 0, 0}, 0, true, 0, 5},
      {"close goes to the quit room", 4, Sys(platform::kCommandClose), 0, true, 0, 1},
      {"close in the flight too", 5, Sys(platform::kCommandClose), 0, true, 0, 1},
      {"close in the quit room does nothing more", 1, Sys(platform::kCommandClose), 0, true, 0, 1},
      {"the screen saver is refused", 4, Sys(platform::kCommandScreenSave), 0, true, 0, 4},
      {"paint is handled", 4, {MessageKind::Paint, 0, 0, 0}, 0, true, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RoomTable::ResetForTest();
    RoomTable& t = RoomTable::Get();
    t.current = c.room;
    t.previous = 0;
    t.switchPending = 0;
    RequestFlightMenu(0);
    int32_t offered = InputMessagesOffered();
    EXPECT_EQ(MainWndProc(c.message), c.result);
    EXPECT_EQ(InputMessagesOffered() - offered, c.offeredToDevices ? 1 : 0);
    EXPECT_EQ(GetFlightMenuRequest(), c.flightMenu);
    EXPECT_EQ(t.current, c.currentAfter);
    // Only a switch to another room leaves one pending.
    EXPECT_EQ(t.switchPending, c.currentAfter != c.room ? 1 : 0);
  }
}

TEST_F(FrameTest, MinimizeAndRestoreThroughTheWindowProcedureChangeTheWindow) {
  std::string error;
  ASSERT_TRUE(platform::CreateMainWindow(640, 480, &error));
  MainWndProc(Sys(platform::kCommandMinimize));
  EXPECT_TRUE(platform::IsWindowMinimized());
  MainWndProc(Sys(platform::kCommandRestore));
  EXPECT_FALSE(platform::IsWindowMinimized());
}

TEST_F(FrameTest, MinimizingPausesTheWorldAndRestoringPutsThePauseBitBack) {
  std::string error;
  ASSERT_TRUE(platform::CreateMainWindow(640, 480, &error));
  Record({4});
  RoomTable& t = RoomTable::Get();
  t.current = 4;
  FrameTick();  // enter 4
  // Each step ends with a frame tick: 'P' the player toggles the pause first, 'm' minimize,
  // 'r' restore, '.' nothing else. The player's own pause or resume made while minimized holds
  // only until the restore puts back the bit saved at minimizing.
  struct Case {
    const char* name;
    const char* steps;
    const char* pauseAfterEach;  // the pause bit after each step's frame tick
  };
  const Case cases[] = {
      {"running: paused while minimized, running again", "m.r.", "1100"},
      {"paused by the player first: stays paused", "Pm.r.", "11111"},
      {"the player resumes while minimized: restore brings the old state back", "Pm.P.r.", "1110011"},
      {"the player pauses while minimized: restore still brings the old state back", "m.P.r.", "110000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimWorld::Get().flags = 0x4;  // other bits stay as they are
    std::string seen;
    for (const char* s = c.steps; *s; ++s) {
      if (*s == 'P') SimWorld::Get().flags ^= kWorldPaused;
      if (*s == 'm') MainWndProc(Sys(platform::kCommandMinimize));
      if (*s == 'r') MainWndProc(Sys(platform::kCommandRestore));
      FrameTick();
      seen += (SimWorld::Get().flags & kWorldPaused) ? '1' : '0';
      EXPECT_TRUE(SimWorld::Get().flags & 0x4);
    }
    EXPECT_EQ(seen, c.pauseAfterEach);
    EXPECT_EQ(ProgramState::Get().frameTickPaused, 0);
  }
}

TEST_F(FrameTest, TheMultiplayerProgramDoesNotPauseAndQuitsOnItsTwoFlags) {
  std::string error;
  ASSERT_TRUE(platform::CreateMainWindow(640, 480, &error));
  SetProgramVariant(&MultiplayerProgram());
  Record({1, 4});
  RoomTable& t = RoomTable::Get();
  t.current = 4;
  FrameTick();
  MainWndProc(Sys(platform::kCommandMinimize));
  FrameTick();
  EXPECT_EQ(SimWorld::Get().flags & kWorldPaused, 0u);
  GetMultiplayerQuitFlags().sessionEnded = 1;
  FrameTick();
  EXPECT_EQ(t.current, 4);
  GetMultiplayerQuitFlags().startRoomDone = 1;
  FrameTick();  // asks for room 1, ticks room 4
  FrameTick();  // switches
  GetMultiplayerQuitFlags() = MultiplayerQuitFlags{};
  EXPECT_EQ(TakeLog(), (Log{"enter 4", "tick 4", "tick 4", "tick 4", "leave 4", "enter 1"}));
}

TEST_F(FrameTest, HelpIsServedOutsideTheFlightOnly) {
  Record({4, 5});
  RoomTable& t = RoomTable::Get();
  t.current = 5;
  FrameTick();
  RequestHelp();
  SetDisplayResetPending(1);
  FrameTick();
  EXPECT_EQ(HelpSystem::Get().requested, 1);
  EXPECT_EQ(IsDisplayResetPending(), 1);
  GoToRoom(4);
  FrameTick();
  EXPECT_EQ(HelpSystem::Get().requested, 0);
  EXPECT_EQ(IsDisplayResetPending(), 0);  // a help request cancels the display reset
}

TEST_F(FrameTest, WinMainRunsTheRoomsAndQuitsThroughTheQuitRoom) {
  std::string script = (runtimeDir_ / "close.txt").string();
  std::ofstream(script) << "5 close\n";
  setenv("VOREL_INPUT", script.c_str(), 1);
  std::string error;
  ASSERT_TRUE(platform::Init(&error)) << error;
  unsetenv("VOREL_INPUT");
  Record({0, 4, 51});
  Room(51).goOnTick = 0;
  Room(0).goOnTick = 4;
  // A quit room that records, then ends the loop with exit code 3 as the real one does with 0.
  Record({1});
  Room(1).quitOnTick = 4;
  int code = WinMain("demo");
  EXPECT_EQ(code, 3);
  EXPECT_EQ(ProgramState::Get().DemoMode, 1);
  EXPECT_EQ(platform::WindowTitle(), "Vorel II");
  EXPECT_TRUE(platform::WindowHasCaption());  // the headless screen is 1024x768
  EXPECT_EQ(TakeLog(), (Log{"leave 0", "enter 51", "tick 51", "leave 51", "enter 0", "tick 0", "leave 0",
                            "enter 4", "leave 4", "enter 1", "tick 1", "leave 1"}));
}

// A service that cannot go on (the player cancelled a missing CD) only asks; the loop ends the
// run with exit code 0 after that tick and the current room is still left as usual.
class EndingRoom : public RecordingRoom {
 public:
  using RecordingRoom::RecordingRoom;
  void Tick() override {
    RecordingRoom::Tick();
    ProgramState::Get().endRequested = 1;
  }
};

TEST_F(FrameTest, AnEndAskedForByAServiceEndsTheLoopWithCodeZero) {
  Record({0, 51});
  Room(51).goOnTick = 0;
  EndingRoom ending(&log, 0);
  RoomTable::Get().rooms[0] = &ending;
  EXPECT_EQ(WinMain(""), 0);
  EXPECT_EQ(TakeLog(), (Log{"leave 0", "enter 51", "tick 51", "leave 51", "enter 0", "tick 0", "leave 0"}));
}

TEST_F(FrameTest, TheRealRoomsEndWithExitCodeZeroAfterAClose) {
  std::string script = (runtimeDir_ / "close.txt").string();
  std::ofstream(script) << "10 close\n";
  setenv("VOREL_INPUT", script.c_str(), 1);
  std::string error;
  ASSERT_TRUE(platform::Init(&error)) << error;
  unsetenv("VOREL_INPUT");
  EXPECT_EQ(WinMain(""), 0);
  EXPECT_EQ(CurrentRoomIndex(), 1);
  EXPECT_EQ(platform::FramesRun(), 12u);  // 10 ticks, the switch to room 1, its tick posting the quit
}

TEST_F(FrameTest, ASecondCopyReturnsZeroAtOnceAndShowsNothing) {
  int other = open((runtimeDir_ / "VorelClass.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  Record({0, 51});
  EXPECT_EQ(WinMain("WINDOW"), 0);
  close(other);
  EXPECT_FALSE(platform::MainWindowExists());
  EXPECT_EQ(ProgramState::Get().WindowedStart, 0);  // not even the command line was read
  EXPECT_EQ(platform::FramesRun(), 0u);
  EXPECT_TRUE(TakeLog().empty());
}

namespace {
uint32_t g_cacheNow = 0;
int g_wavesFreed = 0;
}  // namespace

TEST_F(FrameTest, TheFrameTickFreesExpiredCacheEntries) {
  g_cacheNow = 0;  // a run before this one in the process left it at its end
  SetResourceCacheClock([] { return g_cacheNow; });
  SetResourceTypeOps(kResourceWave, {nullptr, [](void* p) {
                                       ++g_wavesFreed;
                                       delete static_cast<int*>(p);
                                     }});
  g_wavesFreed = 0;
  Record({4});
  GoToRoom(4);
  ASSERT_TRUE(InsertCachedResource(kResourceWave, "engine.wav", new int(1)));
  ReleaseCachedResource("engine.wav");
  g_cacheNow = 10000;
  FrameTick();
  EXPECT_EQ(g_wavesFreed, 0);
  g_cacheNow = 10001;
  FrameTick();
  EXPECT_EQ(g_wavesFreed, 1);
  EXPECT_EQ(CachedResourceCount(), 0);
}
