/*
 * Flies the room on a hand-set clock, with a scripted player status and recording functions in
 * place of two aircraft steps, so frame lengths and step counts can be checked exactly. A test
 * enters the room, moves the clock, ticks and reads the shared room state back; the end-of-flight
 * tests call that one part of the tick directly and set the frame time themselves. The last tests
 * compare the trace that entering and leaving print.
 */
#include "flight/flight_room.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flight/flight_menu_request.h"
#include "platform/trace.h"
#include "render3d/null/null_render.h"
#include "services/command_bindings.h"
#include "services/pref_table.h"
#include "services/program_state.h"
#include "services/room_table.h"
#include "services/sim_timer.h"
#include "services/state_reset.h"
#include "world/entity.h"
#include "world/sim_world.h"

namespace {

uint32_t g_now = 0;
uint32_t Clock() { return g_now; }
PlayerAircraftStatus g_player;
PlayerAircraftStatus Player() { return g_player; }
int32_t g_aircraftSteps = 0;
std::vector<float> g_aircraftDt;
std::vector<float> g_subSteps;
// Runs once per simulation step, so the counter gives the steps flown and the list the time each
// one received.
void CountAircraft(int32_t, float dt) {
  ++g_aircraftSteps;
  g_aircraftDt.push_back(dt);
}
void RecordSub(int32_t, float dt) { g_subSteps.push_back(dt); }

// Every room index holds a room, so the end choice's switch can be seen.
struct AnyRoom : RMRoomBase {};
AnyRoom g_anyRoom;
void FillAnyRooms(RoomTable* table) {
  for (RMRoomBase*& r : table->rooms) r = &g_anyRoom;
}

class FlightRoomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetRoomTableFiller(FillAnyRooms);
    ResetProgramStateForTest();
    g_now = 100000;
    g_player = {};
    g_aircraftSteps = 0;
    g_aircraftDt.clear();
    g_subSteps.clear();
    // The sources are named after the reset, and a test that resets midway names the ones it needs
    // again.
    SetFlightTickSource(Clock);
    SetPlayerAircraftStatusSource(Player);
    ASSERT_TRUE(SetFlightStep("aircraft", CountAircraft));
    ASSERT_TRUE(SetFlightStep("aircraft-sub", RecordSub));
    SetPref(15, 2);  // the joystick question was asked before
    EnableCommandDispatch();
    SimWorld::Get().SeedRandom(1, 2, 3);
  }
  void TearDown() override {
    platform::SetTraceTopics("");
    // The environment belongs to the process and outlives the state reset, so a choice left here
    // would answer the end page of the next test.
    unsetenv("VOREL_END_CHOICE");
    ResetProgramStateForTest();
    SetRoomTableFiller(nullptr);
  }
  // Enters and runs one frame of the given length.
  void Frame(uint32_t ms) {
    // The caller must have entered the room already; this only moves the clock and ticks once.
    g_now += ms;
    FlightRoom().Tick();
  }
  FlightRoomState& S() { return GetFlightRoomState(); }
};

TEST_F(FlightRoomTest, FrameTimeIsClampedWhileTheWorldClockTakesTheWholeFrame) {
  FlightRoom().Enter();
  SimWorld& w = SimWorld::Get();
  struct Case {
    uint32_t ms;
    float dt;
  } cases[] = {{3, 0.010f}, {2000, 0.250f}, {20, 0.020f}, {250, 0.250f}, {10, 0.010f}};
  for (const Case& c : cases) {
    // The clock runs on from case to case, so each one measures its own difference. A 2000 ms
    // frame gives the updates 0.250 s, yet the time of day moves by all 2000 ms.
    const int32_t before = w.timeOfDay.ms;
    Frame(c.ms);
    EXPECT_FLOAT_EQ(S().frameTime, c.dt) << c.ms;
    EXPECT_EQ(w.timeOfDay.ms - before, static_cast<int32_t>(c.ms)) << c.ms;
  }
  FlightRoom().Leave();
}

TEST_F(FlightRoomTest, StepsFlyAccelerationSecondsEachFrameInWholeNumbers) {
  struct Case {
    int32_t v, ms, paused, steps;
  } cases[] = {{1, 50, 0, 20}, {1, 250, 0, 4}, {1, 20, 0, 50}, {1, 10, 0, 100}, {8, 20, 0, 400},
               {2, 30, 0, 66}, {0, 20, 0, 1},  {0, 0, 1, 1},   {1, 0, 1, 0}};
  // The division drops its remainder: acceleration 2 at 30 ms is 2000 / 30 = 66 steps. The two
  // paused rows have a frame of 0 ms, which cannot be divided by: acceleration 0 still gives one
  // step, acceleration 1 none.
  for (const Case& c : cases)
    EXPECT_EQ(SimulationStepCount(c.v, c.ms, c.paused), c.steps) << c.v << " at " << c.ms;
  // Through the room: every step gets the whole frame time.
  FlightRoom().Enter();
  S().timeAcceleration = 1;
  Frame(50);
  // 1 x 1000 / 50 = 20 steps of 0.05 s, so this one frame flies a full second.
  EXPECT_EQ(g_aircraftSteps, 20);
  for (float dt : g_aircraftDt) EXPECT_FLOAT_EQ(dt, 0.05f);
  FlightRoom().Leave();
}

TEST_F(FlightRoomTest, AccelerationKeysAndPause) {
  FlightRoom().Enter();
  std::vector<int32_t> up, down;
  // One press more than the four it takes to reach 8, to show that the value stops there.
  for (int i = 0; i < 5; ++i) {
    InvokeCommand(kCmdAccelerationUp);
    up.push_back(S().timeAcceleration);
  }
  for (int i = 0; i < 4; ++i) {
    InvokeCommand(kCmdAccelerationDown);
    down.push_back(S().timeAcceleration);
  }
  EXPECT_EQ(up, (std::vector<int32_t>{1, 2, 4, 8, 8}));
  EXPECT_EQ(down, (std::vector<int32_t>{4, 2, 1, 0}));
  InvokeCommand(kCmdAccelerationUp);
  InvokeCommand(kCmdAccelerationOff);
  EXPECT_EQ(S().timeAcceleration, 0);

  // Paused at 0: one step that moves nothing. Paused with acceleration on: no step.
  InvokeCommand(kCmdTogglePause);
  // Read before the paused frame, to show below that its single step leaves the simulation clock
  // alone.
  const float clock = GetSimClock();
  Frame(20);
  EXPECT_EQ(S().paused, 1);
  EXPECT_EQ(g_aircraftSteps, 1);
  EXPECT_FLOAT_EQ(g_aircraftDt.back(), 0.0f);
  EXPECT_TRUE(g_subSteps.empty());  // no sub-steps while paused
  EXPECT_EQ(GetSimClock(), clock);
  S().timeAcceleration = 1;
  Frame(20);
  // Still 1 from the frame before: with acceleration on, the pause ran no step.
  EXPECT_EQ(g_aircraftSteps, 1);
  InvokeCommand(kCmdTogglePause);
  // Back at 0 the frame runs exactly one step, which brings the count to 2.
  S().timeAcceleration = 0;
  Frame(20);
  EXPECT_EQ(S().paused, 0);
  EXPECT_EQ(g_aircraftSteps, 2);
  FlightRoom().Leave();
  // Leave unbinds the six commands.
  EXPECT_EQ(InvokeCommand(kCmdAccelerationUp), 0);
}

TEST_F(FlightRoomTest, SubStepsOfAtMostAFiftiethOfASecond) {
  FlightRoom().Enter();
  Frame(51);
  // 0.051 s is over the limit of 0.05 s, so the step is cut into two equal halves, not into 0.05 s
  // and a rest of 0.001 s.
  ASSERT_EQ(g_subSteps.size(), 2u);
  for (float s : g_subSteps) EXPECT_FLOAT_EQ(s, 0.0255f);
  g_subSteps.clear();
  // The longest frame the clamp lets through: 0.25 / 0.05 gives five sub-steps.
  Frame(250);
  ASSERT_EQ(g_subSteps.size(), 5u);
  for (float s : g_subSteps) EXPECT_FLOAT_EQ(s, 0.05f);
  g_subSteps.clear();
  Frame(50);  // exactly 0.05 s is one sub-step, not two
  EXPECT_EQ(g_subSteps.size(), 1u);
  FlightRoom().Leave();
}

TEST_F(FlightRoomTest, TheSimulationClockKeepsTakingSmallStepsAfterLongRuns) {
  SetSimClock(524288.0f);  // 2^19 s: a float sum would no longer move by 0.01
  for (int i = 0; i < 100; ++i) AdvanceSimClock(0.01f);
  // Floats near 2^19 lie 0.0625 apart, so the tolerance covers one such gap in the value read
  // back. A plain float sum would round each 0.01 away and stay at 524288, a whole second off.
  EXPECT_NEAR(GetSimClock(), 524289.0f, 0.07f);
}

// Runs frames of 100 ms until the end request comes or the limit passes; the seconds it took.
float SecondsUntilRequest(float limit) {
  RMRoomSim& room = FlightRoom();
  for (float t = 0; t < limit; t += 0.1f) {
    // No tick measures a frame here, so the frame time is set by hand and the room need not be
    // entered. A request still pending from before would end the loop at its first frame, so
    // callers clear it first; -1 means none came.
    GetFlightRoomState().frameTime = 0.1f;
    room.UpdateEndOfFlight();
    if (IsMissionEndDialogPending()) return t;
  }
  return -1;
}

TEST_F(FlightRoomTest, EndOfFlightStatesTimersAndKinds) {
  struct Case {
    const char* what;
    // The values stand for exists, pilotDead, onGround, wrecked, hasFlown and outOfFlight. The
    // wrecked row sets outOfFlight as well, so it also shows that a crash goes before a landing.
    PlayerAircraftStatus p;
    int32_t state;
    float seconds;
    int32_t kind;
  } cases[] = {
      {"dead on ground", {true, true, true, false, true, false}, kEndFlightDeadOnGround, 10.0f, kEndPilotKilled},
      {"dead airborne", {true, true, false, false, true, false}, kEndFlightDeadInAir, 5.0f, kEndPilotKilled},
      {"wrecked, alive", {true, false, true, true, true, true}, kEndFlightWrecked, 7.5f, kEndAircraftCrashed},
      {"landed", {true, false, true, false, true, true}, kEndFlightOut, 7.0f, kEndLanded},
  };
  for (const Case& c : cases) {
    // Crash and landing each run once per flight, so every case needs a fresh state; the player
    // source is then named again.
    ResetProgramStateForTest();
    SetPlayerAircraftStatusSource(Player);
    g_player = c.p;
    FlightRoom().UpdateEndOfFlight();
    EXPECT_EQ(GetFlightRoomState().endState, c.state) << c.what;
    const float t = SecondsUntilRequest(20.0f);
    EXPECT_NEAR(t, c.seconds, 0.15f) << c.what;
    EXPECT_EQ(GetMissionEndKind(), c.kind) << c.what;
    // The update that makes the request also puts the state back to none.
    EXPECT_EQ(GetFlightRoomState().endState, kEndFlightNone) << c.what;
  }
}

TEST_F(FlightRoomTest, CrashAndLandingRunOncePerFlightAndEndWithTheirCause) {
  RMRoomSim& room = FlightRoom();
  // Wrecked: kind 3, then never again in this flight.
  g_player = {true, false, true, true, true, false};
  EXPECT_GE(SecondsUntilRequest(10.0f), 7.4f);
  // Without this the next run would find the old request and return 0 at once.
  RequestMissionEndDialog(0, 0);
  EXPECT_EQ(SecondsUntilRequest(20.0f), -1.0f);

  // Landed and stopped, then flies again before 7 s: back to 0, and state 4 does not return.
  ResetProgramStateForTest();
  SetPlayerAircraftStatusSource(Player);
  g_player = {true, false, true, false, true, true};
  // Long frames, but the two updates before the aircraft flies again stay well under the 7 s a
  // landing waits.
  GetFlightRoomState().frameTime = 1.0f;
  room.UpdateEndOfFlight();
  EXPECT_EQ(GetFlightRoomState().endState, kEndFlightOut);
  room.UpdateEndOfFlight();
  g_player.outOfFlight = g_player.onGround = false;
  room.UpdateEndOfFlight();
  EXPECT_EQ(GetFlightRoomState().endState, kEndFlightNone);
  g_player.outOfFlight = g_player.onGround = true;
  // 20 s is far more than the 7 s wait, so the landing has really not started again.
  EXPECT_EQ(SecondsUntilRequest(20.0f), -1.0f);

  // No player aircraft: nothing starts.
  g_player = {false, true, true, true, true, true};
  // Every other flag is set, so only the missing aircraft keeps an end state from starting.
  EXPECT_EQ(SecondsUntilRequest(20.0f), -1.0f);
  EXPECT_EQ(GetFlightRoomState().endState, kEndFlightNone);
}

TEST_F(FlightRoomTest, ADeadPilotWhoFliesOnIsAskedAgain) {
  unsetenv("VOREL_END_CHOICE");
  setenv("VOREL_END_CHOICE", "0", 1);  // the page's stand-in answers "fly on"
  FlightRoom().Enter();
  g_player = {true, true, false, false, true, false};
  int32_t asked = 0;
  uint32_t firstAt = 0, secondAt = 0;
  const uint32_t start = g_now;
  // 600 frames of 20 ms are 12 s, enough for two waits of about 5 s.
  for (int i = 0; i < 600 && asked < 2; ++i) {
    Frame(20);
    // The stand-in page answers within the frame, so count the answers through the choice trace
    // of the end state: a fresh state 1 after the request means it was asked.
    if (GetFlightRoomState().endState == kEndFlightNone && GetFlightRoomState().endTimer == 0.0f) {
      // The pilot is still dead, so the next frame starts state 1 anew and one request is counted
      // once.
      ++asked;
      (asked == 1 ? firstAt : secondAt) = g_now - start;
    }
  }
  ASSERT_EQ(asked, 2);
  // 5 s are 250 frames of 20 ms; the expected value allows two more, and the tolerance is three
  // frames either way.
  EXPECT_NEAR(static_cast<double>(firstAt), 5040.0, 60.0);
  EXPECT_NEAR(static_cast<double>(secondAt - firstAt), 5040.0, 60.0);
  EXPECT_EQ(GetMissionEndChoice(), kEndChoiceFlyOn);
  EXPECT_EQ(RoomTable::Get().current, kRoomIntro);  // still flying: no room switch
  FlightRoom().Leave();
}

TEST_F(FlightRoomTest, EndChoicesLeaveForTheirRooms) {
  // Choice 2 is tried in three game modes because its room depends on the mode; choice 0 flies on,
  // so it names no room.
  struct Case {
    int32_t choice, mode, room;
  } cases[] = {{1, 0, kRoomQuit},     {2, 0, kRoomMainMenu},    {2, 1, kRoomSingleMissions}, {2, 2, kRoomCampaign},
               {3, 0, kRoomDebriefing}, {4, 1, kRoomFlight}, {0, 0, -1}};
  for (const Case& c : cases) EXPECT_EQ(RoomForEndChoice(c.choice, c.mode), c.room) << c.choice << "/" << c.mode;
  // The page stand-in's answer leaves through the room switch.
  setenv("VOREL_END_CHOICE", "1", 1);
  FlightRoom().Enter();
  InvokeCommand(kCmdEndMission);
  Frame(20);
  EXPECT_EQ(IsMissionEndDialogPending(), 0);
  EXPECT_EQ(RoomTable::Get().current, kRoomQuit);
  FlightRoom().Leave();
  // Leaving clears the choice, so it cannot act on the next flight.
  EXPECT_EQ(GetMissionEndChoice(), 0);
}

TEST_F(FlightRoomTest, DemoEndsAfterFiveMinutesOrAtOnceOnARequest) {
  ProgramState::Get().DemoMode = 1;
  FlightRoom().Enter();
  Frame(20);
  EXPECT_EQ(GetMissionEndChoice(), 0);
  g_now += 300000;
  // The clock has already been moved by 300000 ms, so this frame adds nothing: 300020 ms have
  // passed since enter.
  Frame(0);
  EXPECT_EQ(GetMissionEndChoice(), kEndChoiceEnd);
  EXPECT_EQ(RoomTable::Get().current, kRoomDebriefing);
  FlightRoom().Leave();

  // A request left pending by the last demo flight does not end the next one.
  RequestMissionEndDialog(1, kEndRequestedByPlayer);
  FlightRoom().Enter();
  Frame(20);
  EXPECT_EQ(GetMissionEndChoice(), 0);
  // The same request made during the flight ends it on the next frame, long before the five
  // minutes.
  RequestMissionEndDialog(1, kEndRequestedByPlayer);
  Frame(20);
  EXPECT_EQ(GetMissionEndChoice(), kEndChoiceEnd);
  FlightRoom().Leave();
}

TEST_F(FlightRoomTest, ThePagesHoldTheEndKeyAndTheJoystickQuestion) {
  FlightRoom().Enter();
  // The end key is ignored while the request is pending.
  InvokeCommand(kCmdEndMission);
  EXPECT_EQ(GetMissionEndKind(), kEndRequestedByPlayer);
  RequestMissionEndDialog(0, 0);
  SetPref(15, 0);
  Frame(20);  // the question page answers at once
  EXPECT_EQ(GetPref(15), 2);
  EXPECT_EQ(GetFlightRoomState().pageOpen, 0);
  // A page of its own keeps the end key unbound until it closes.
  GetFlightPageSlots().open = [](int32_t) {};
  SimPrefShowPage(1);
  EXPECT_EQ(InvokeCommand(kCmdEndMission), 0);
  CloseFlightPage();
  EXPECT_NE(InvokeCommand(kCmdEndMission), 0);
  EXPECT_EQ(IsMissionEndDialogPending(), 1);
  FlightRoom().Leave();
}

TEST_F(FlightRoomTest, EnterAndLeaveRunTheirStepsInOrderAndPreloadTheTable) {
  NullDisplayFactory display;
  RenderFace face;
  face.display = &display;
  SetRenderFace(face);
  platform::SetTraceTopics("flight");
  ::testing::internal::CaptureStderr();
  FlightRoom().Enter();
  EXPECT_EQ(PreloadedObjectCount(), kPreloadCount);
  FlightRoom().Leave();
  const std::string trace = ::testing::internal::GetCapturedStderr();
  // The face points at the local display factory, so it is taken out before that goes out of
  // scope, and after the leave that deletes the displays.
  SetRenderFace(RenderFace{});
  std::string expected;
  // The trace counts steps from 1, the name tables from 0.
  for (int32_t k = 1; k <= kFlightEnterSteps; ++k)
    expected += "enter " + std::to_string(k) + " " + kFlightEnterStepNames[k - 1] + "\n";
  for (int32_t k = 1; k <= kFlightLeaveSteps; ++k)
    expected += "leave " + std::to_string(k) + " " + kFlightLeaveStepNames[k - 1] + "\n";
  // The steps no subsystem filled yet are marked.
  std::string marked = trace;
  for (const char* empty : {"map-page", "world-view", "sky", "flight-groups", "campaign-clock", "restart"}) {
    // The space before and the line end after make the whole name match, not a part of a longer
    // one. The first match is marked, so a name in both lists is marked at enter.
    const std::string plain = std::string(" ") + empty + "\n";
    const size_t at = expected.find(plain);
    ASSERT_NE(at, std::string::npos) << empty;
    expected.replace(at, plain.size(), std::string(" ") + empty + " (empty)\n");
  }
  for (const char* empty : {"aero-tables", "target-damage", "effects-preload", "view-controller", "render-context",
                            "simulation"}) {
    const std::string plain = std::string(" ") + empty + "\n";
    const size_t at = expected.find(plain);
    ASSERT_NE(at, std::string::npos) << empty;
    expected.replace(at, plain.size(), std::string(" ") + empty + " (empty)\n");
  }
  EXPECT_EQ(marked, expected);
  // 48 ground displays and 2 projectiles, each loaded at once and deleted at leave.
  ASSERT_EQ(display.records.size(), 50u);
  int32_t projectiles = 0;
  for (const NullDisplayRecord& r : display.records) {
    EXPECT_EQ(r.loadedNow, 1);
    EXPECT_TRUE(r.deleted);
    // The comparison adds 1 for each projectile display and 0 for a ground one.
    projectiles += r.kind == NullDisplayKind::Projectile;
  }
  EXPECT_EQ(projectiles, 2);
  EXPECT_EQ(PreloadedObjectCount(), 0);
  EXPECT_FALSE(SetFlightStep("no-such-step", CountAircraft));
}

}  // namespace

namespace {

std::string FlyTwice() {
  ::testing::internal::CaptureStderr();
  // The clock stands still throughout. The second flight is there so that anything the first
  // leaves behind shows in the trace.
  for (int run = 0; run < 2; ++run) {
    FlightRoom().Enter();
    FlightRoom().Tick();
    FlightRoom().Leave();
  }
  return ::testing::internal::GetCapturedStderr();
}

TEST_F(FlightRoomTest, ReplaysTraceAlikeAndLeaveListsWhatTheTeardownLeft) {
  platform::SetTraceTopics("flight,simstep,entities");
  const std::string first = FlyTwice();
  // Clock, preference and random seeds are put back to what SetUp gave the first pair of flights,
  // so both pairs start alike.
  ResetProgramStateForTest();
  SetFlightTickSource(Clock);
  g_now = 100000;
  SetPref(15, 2);
  SimWorld::Get().SeedRandom(1, 2, 3);
  const std::string second = FlyTwice();
  EXPECT_EQ(first, second);
  const std::string tail = "entities left 0\nregistry peak queries 0 iterators 0 heap 0\n";
  // With a shorter trace the unsigned subtraction below would wrap round and substr would throw.
  ASSERT_GE(first.size(), tail.size());
  EXPECT_EQ(first.substr(first.size() - tail.size()), tail);

  // An entity the teardown did not delete is named with its holders.
  Entity* stray = new Entity(6, 3, 77);
  // This one reference is the holder the trace reports as refs 1.
  stray->AddReference();
  ASSERT_TRUE(SimWorld::Get().registry.Add(stray));
  platform::SetTraceTopics("entities");
  ::testing::internal::CaptureStderr();
  FlightRoom().Enter();
  FlightRoom().Leave();
  const std::string left = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(left.find("entity 6 3 id 77 refs 1 sounds 0\nentities left 1\n"), std::string::npos) << left;
}

}  // namespace
