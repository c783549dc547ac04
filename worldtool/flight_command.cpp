// worldtool flight: flies the flight room headless, one stdin line at a time, and prints the
// flight's trace lines (flight, simstep, endflight, overlay, entities) with "goto <room>" when
// the flight leaves for a room.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "flight/flight_menu_request.h"
#include "flight/flight_messages.h"
#include "flight/flight_room.h"
#include "platform/trace.h"
#include "render3d/null/null_render.h"
#include "services/command_bindings.h"
#include "services/pref_table.h"
#include "services/program_state.h"
#include "services/room_table.h"
#include "services/startup_services.h"
#include "world/cockpit_state.h"
#include "world/sim_world.h"
#include "worldtool/worldtool.h"

namespace {

// The flight's clock, which only Frames moves. Like the mode and the player below, it is a global
// that stdin lines change and a plain function hands to the flight, so a run does not depend on
// real time.
uint32_t g_now = 100000;
int32_t g_mode = 0;
PlayerAircraftStatus g_player;
uint32_t Now() { return g_now; }
PlayerAircraftStatus Player() { return g_player; }
int32_t Mode() { return g_mode; }

struct AnyRoom : RMRoomBase {};
AnyRoom g_anyRoom;
// Each slot gets the same room object, so no entry of the table is left null when the flight
// leaves for a room.
void FillRooms(RoomTable* table) {
  for (RMRoomBase*& r : table->rooms) r = &g_anyRoom;
}

bool Key(const std::string& name) {
  static const struct {
    const char* name;
    uint32_t command;
  } kKeys[] = {{"pause", kCmdTogglePause},     {"mute", kCmdToggleMute},       {"up", kCmdAccelerationUp},
               {"down", kCmdAccelerationDown}, {"off", kCmdAccelerationOff}, {"end", kCmdEndMission}};
  for (const auto& k : kKeys)
    if (name == k.name) {
      InvokeCommand(k.command);
      return true;
    }
  return false;
}

// Runs frames until n have run or the flight leaves.
void Frames(int32_t n, int32_t ms) {
  RoomTable& t = RoomTable::Get();
  for (int32_t i = 0; i < n; ++i) {
    // The clock moves before the tick: from 100000, "frames 3 20" ticks at 100020, 100040 and
    // 100060.
    g_now += static_cast<uint32_t>(ms);
    // Cleared before each tick, so a request found afterwards was made by that tick. The remaining
    // frames are then dropped, but the flight still counts as entered until "leave".
    t.switchPending = 0;
    FlightRoom().Tick();
    if (t.switchPending != 0) {
      std::printf("goto %d\n", t.current);
      t.switchPending = 0;
      return;
    }
  }
}

bool Line(const std::vector<std::string>& w, bool* entered) {
  int32_t v[5] = {};
  // Wants exactly n whole numbers after the command and puts them in v. It stands before the range
  // tests in each condition, so v is filled by the time they read it. With n = 0 it only checks
  // that nothing follows.
  auto ints = [&](size_t n) {
    if (w.size() != n + 1) return false;
    for (size_t i = 0; i < n; ++i)
      if (!worldtool::ParseInt(w[i + 1], &v[i])) return false;
    return true;
  };
  const std::string& c = w[0];
  if (c == "mode" && ints(1) && v[0] >= 0 && v[0] <= 2) {
    g_mode = v[0];
    SimWorld::Get().gameMode = v[0];
  } else if (c == "demo" && ints(1) && (v[0] == 0 || v[0] == 1)) {
    ProgramState::Get().DemoMode = v[0];
  } else if (c == "enter" && ints(0) && !*entered) {
    FlightRoom().Enter();
    *entered = true;
  } else if (c == "leave" && ints(0) && *entered) {
    FlightRoom().Leave();
    *entered = false;
  } else if (c == "frames" && ints(2) && *entered && v[0] >= 0 && v[1] >= 0) {
    Frames(v[0], v[1]);
  } else if (c == "key" && w.size() == 2 && *entered) {
    return Key(w[1]);
  } else if (c == "player" && w.size() == 2 && w[1] == "none") {
    g_player = {};
  } else if (c == "player" && ints(5)) {
    // The leading true tells a player with all five flags at 0 from the empty status that "none"
    // sets.
    g_player = {true, v[0] != 0, v[1] != 0, v[2] != 0, v[3] != 0, v[4] != 0};
  } else if (c == "answer" && ints(1) && v[0] >= 0 && v[0] <= 4) {
    // The word is passed on as typed, after its number has been checked to be 0-4.
    setenv("VOREL_END_CHOICE", w[1].c_str(), 1);
  } else if (c == "message" && ints(1)) {
    QueueFlightMessage(v[0]);
  } else if (c == "front" && ints(1)) {
    PushFlightMessageFront(v[0]);
  } else if (c == "view" && ints(1)) {
    CockpitState::SetViewMode(v[0]);
  } else {
    return false;
  }
  return true;
}

int Flight(const std::vector<std::string>& args) {
  if (!args.empty()) return worldtool::Fail("flight takes no arguments; it reads its lines from stdin");
  // Trace lines and this command's own output share stdout, so they come out in the order they
  // happened.
  platform::SetTraceStream(stdout);
  platform::SetTraceTopics("flight,simstep,endflight,overlay,entities");
  NullDisplayFactory display;
  RenderFace face;
  // The face points at a local display, so it must be replaced before this function returns.
  face.display = &display;
  SetRenderFace(face);
  SetRoomTableFiller(FillRooms);
  SetFlightTickSource(Now);
  SetPlayerAircraftStatusSource(Player);
  GetStartupServices().gameMode = Mode;
  SetPref(15, 2);  // the joystick question counts as asked
  EnableCommandDispatch();
  // A fixed seed makes the same input lines draw the same random numbers in every run.
  SimWorld::Get().SeedRandom(1, 2, 3);
  // An answer inherited from the shell must not decide the flight's end; only an "answer" line
  // sets one.
  unsetenv("VOREL_END_CHOICE");
  bool entered = false;
  int rc = 0;
  for (std::string line; std::getline(std::cin, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> w = worldtool::Words(line);
    if (w.empty()) continue;
    if (!Line(w, &entered)) {
      std::printf("error %s\n", line.c_str());
      rc = 2;
      // Leaves the loop instead of returning, so that the clean-up below also runs after a bad
      // line.
      break;
    }
    std::fflush(stdout);
  }
  // An entered flight is left first, while the display is still installed.
  if (entered) FlightRoom().Leave();
  SetRenderFace(RenderFace{});
  platform::SetTraceStream(nullptr);
  return rc;
}

}  // namespace

WORLDTOOL_COMMAND("flight",
                  "flight < lines (mode m, demo d, enter, frames n ms, key pause|mute|up|down|off|end, "
                  "player none|dead ground wrecked flown out, answer c, message id, front id, view m, leave)",
                  Flight);
