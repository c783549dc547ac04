// The frame tick serving help and the entry catching the assertion exception.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "services/assert_log.h"
#include "frame/display.h"
#include "frame/tests/frame_test_support.h"
#include "datakit/help_file.h"
#include "shellbase/start_room.h"
#include "platform/help.h"
#include "platform/message.h"
#include "platform/message_box.h"
#include "platform/window.h"

namespace {

// A room that names its help topic on Enter, as the shell rooms do (-1: it names none).
class TopicRoom : public RMRoomBase {
 public:
  explicit TopicRoom(int32_t topic) : topic_(topic) {}
  // A negative topic leaves the help context untouched, so whatever the frame loop or the room
  // before it left there decides what help shows.
  void Enter() override {
    if (topic_ >= 0) HelpSystem::Get().SetContext(topic_, "");
  }

 private:
  int32_t topic_;
};

// Gives each test a working folder holding a help file at data/vo2.hlp, and three rooms whose
// topics differ, so the topic that opens tells which room was asked.
class FrameHelpTest : public FrameTest {
 protected:
  void SetUp() override {
    // Must come first: the base saves the current folder before it is changed below, and resets
    // the program state before the room table is filled.
    FrameTest::SetUp();
    work_ = runtimeDir_ / "work";
    std::filesystem::create_directories(work_);
    ASSERT_TRUE(datakit::WriteHelpFile(work_ / "data" / "vo2.hlp"));
    std::filesystem::current_path(work_);
    RoomTable& t = RoomTable::Get();
    // The table gets plain pointers; the rooms belong to this fixture.
    t.rooms[4] = &menu_;
    t.rooms[5] = &flight_;
    t.rooms[6] = &silent_;
  }
  bool Paused() const { return SimWorld::Get().flags & kWorldPaused; }
  TopicRoom menu_{43}, flight_{39}, silent_{-1};
  std::filesystem::path work_;
};

// Help asked for in the flight stays pending over the ticks and opens only once another room is
// current.
TEST_F(FrameHelpTest, F1WaitsInTheFlightThenOpensAtTheRoomsTopicAndThePauseEndsWithHelp) {
  std::string error;
  ASSERT_TRUE(platform::CreateMainWindow(640, 480, &error)) << error;
  RoomTable& t = RoomTable::Get();
  t.current = kRoomFlight;
  FrameTick();  // enter the flight
  RequestHelp();  // the handler of the F1 command
  FrameTick();
  FrameTick();
  EXPECT_TRUE(platform::HelpRequests().empty());
  EXPECT_EQ(HelpSystem::Get().requested, 1);
  EXPECT_FALSE(Paused());

  // The switch happens inside the next tick, which enters the menu and then serves the waiting
  // request. The topic is therefore 43, the menu's, and not 39, which the flight had named when F1
  // came.
  GoToRoom(kRoomMainMenu);
  FrameTick();
  ASSERT_EQ(platform::HelpRequests().size(), 1u);
  EXPECT_EQ(platform::HelpRequests()[0].topic, 43);
  EXPECT_EQ(platform::HelpRequests()[0].title, "Main menu");
  EXPECT_TRUE(platform::HelpRequests()[0].pageFound);
  EXPECT_EQ(HelpSystem::Get().requested, 0);
  EXPECT_TRUE(Paused());  // help open: the world waits
  FrameTick();
  EXPECT_TRUE(Paused());

  // Closing the window does not itself lift the pause; the next tick notices it.
  platform::CloseHelpWindow();
  FrameTick();
  EXPECT_FALSE(Paused());
  EXPECT_EQ(ProgramState::Get().frameTickPaused, 0);
  // Once help has been closed, minimizing pauses again as it should.
  MainWndProc({platform::MessageKind::SystemCommand, platform::kCommandMinimize, 0, 0});
  // The window message takes effect on the world's pause flag by the end of this tick.
  FrameTick();
  EXPECT_TRUE(Paused());
  MainWndProc({platform::MessageKind::SystemCommand, platform::kCommandRestore, 0, 0});
  FrameTick();
  EXPECT_FALSE(Paused());
}

// The main menu is entered first so that its topic 43 is in force; topic 0 afterwards shows that
// it does not carry over into a room naming none.
TEST_F(FrameHelpTest, ARoomThatNamesNoTopicShowsTheDefaultTopic) {
  RoomTable& t = RoomTable::Get();
  t.current = kRoomMainMenu;
  FrameTick();
  GoToRoom(6);
  FrameTick();
  RequestHelp();
  FrameTick();
  ASSERT_EQ(platform::HelpRequests().size(), 1u);
  EXPECT_EQ(platform::HelpRequests()[0].topic, 0);
  EXPECT_EQ(platform::HelpRequests()[0].title, "Contents");
}

// A room whose tick meets a fatal error.
class FatalRoom : public RMRoomBase {
 public:
  // The fatal report leaves this tick as an exception, which WinMain catches and turns into exit
  // code 1.
  void Tick() override { AssertLog::Get().Handle(AssertLog::Kind::kFatal, "rooms.cpp", 321, "wing came off"); }
  void Leave() override { left = true; }
  bool left = false;
};

TEST_F(FrameTest, AFatalErrorInTheLoopEndsWinMainWithThePlainDisplayRestored) {
  const std::string logPath = (runtimeDir_ / "assert.log").string();
  AssertLog::ResetForTest(logPath);
  // Set beforehand, since no one can answer the message box in a headless run.
  platform::SetHeadlessBoxAnswer(platform::BoxAnswer::kRetry);
  Record({0, 51});
  // Room 51 leads to 0 and room 0 to 4, where the fatal room ticks.
  Room(51).goOnTick = 0;
  Room(0).goOnTick = 4;
  FatalRoom fatal;
  RoomTable::Get().rooms[4] = &fatal;
  // Starts from values unlike the plain display, so the checks below cannot pass unless the
  // shutdown changed them.
  Display().shell = DisplayValues{800, 600, kDisplayFullScreen};
  Display().mode = 1;

  EXPECT_EQ(WinMain(""), 1);
  EXPECT_EQ(Display().shell.width, 640);
  EXPECT_EQ(Display().shell.height, 480);
  EXPECT_EQ(Display().shell.kind, kDisplayWindowed);
  EXPECT_EQ(Display().mode, 0);
  EXPECT_FALSE(fatal.left);  // the rest of the shutdown is skipped
  // Binary mode keeps the log's \r\n line ends for the comparison.
  std::ifstream in(logPath, std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find("FATAL VOII:   rooms.cpp @ 321\r\nwing came off\r\n"), std::string::npos);
  platform::SetHeadlessBoxAnswer(platform::BoxAnswer::kCancel);
  AssertLog::ResetForTest(AssertLog::Get().LogPath());
}

TEST_F(FrameTest, TheStartRoomSeedsTheWorldStreamsFromVorelSeed) {
  setenv("VOREL_SEED", "4242", 1);
  RoomTable::Get().current = 0;
  FrameTick();  // enter the start room
  FrameTick();  // its tick seeds
  unsetenv("VOREL_SEED");
  std::srand(4242);
  // Separate declarators are evaluated left to right, which fixes the order of the three draws; as
  // arguments of one call their order would be unspecified.
  const int a = std::rand(), b = std::rand(), c = std::rand();
  SimWorld expected;
  expected.SeedRandom(a, b, c);
  EXPECT_EQ(SimWorld::Get().s1, expected.s1);
  EXPECT_EQ(SimWorld::Get().s2, expected.s2);
  EXPECT_EQ(SimWorld::Get().s3, expected.s3);
  EXPECT_EQ(SimWorld::Get().Random(), expected.Random());
  // Done here because TearDown shuts the platform down.
  LeaveCurrentRoom();  // the start room's art and widgets go with it
}

}  // namespace
