/*
 * Runs a flight from loading to debriefing as a room with Enter, Tick and Leave. Other subsystems
 * hang their functions on named slots, which Enter, the simulation step and Leave call at fixed
 * points, so a slot must be filled before its step comes up. Each Tick measures the frame, takes
 * input, advances the world and draws it. The end of a flight travels through one frame function
 * after another: a cause starts a countdown, the countdown raises a request, the request opens a
 * page, and the page's choice picks the next room. All of them share the state in g_m.
 */
#include "flight/flight_room.h"

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "flight/child_process.h"
#include "flight/flight_menu_request.h"
#include "flight/flight_messages.h"
#include "gfx/draw_table.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_surface.h"
#include "gfx/screen.h"
#include "gfx/text_layout.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/trace.h"
#include "render3d/face/render_face.h"
#include "render3d/math/flight_maths.h"
#include "services/command_bindings.h"
#include "services/cursor.h"
#include "services/force_feedback.h"
#include "services/help_system.h"
#include "services/input_devices.h"
#include "services/pref_table.h"
#include "services/program_state.h"
#include "services/resource_cache.h"
#include "services/resource_locator.h"
#include "services/resource_stream.h"
#include "services/room_table.h"
#include "services/shell_music.h"
#include "services/sim_timer.h"
#include "services/sound_manager.h"
#include "services/startup_services.h"
#include "services/state_reset.h"
#include "world/sim_tuning.h"
#include "world/sim_world.h"
#include "world/weather.h"

// Step k of Enter has entry k - 1 here, and RunStepSlot in Enter is given that same k - 1.
// Inserting a name therefore shifts every later slot number used there.
const char* const kFlightEnterStepNames[kFlightEnterSteps] = {
    "display-size", "page-art",      "cursor",       "pause",         "enter-tick",   "help",
    "campaign-save", "messages",     "end-state",    "volumes",       "map-page",     "joystick",
    "entity-tag",   "sound",         "palette",      "title",         "world-view",   "sky",
    "preload",      "aero-tables",   "quick-mission", "flight-groups", "tuning",      "target-damage",
    "remap",        "effects-preload", "cursor-timer", "view-controller", "bunny",    "render-context",
    "demo",         "clock"};
const char* const kFlightTickStepNames[kFlightTickSteps] = {
    "frame-time", "mouse-cursor", "input", "simulation", "end-of-flight",
    "render",     "display-mode", "demo-views", "end-choice"};
// Several names, such as "title" and "sky", are also Enter steps, which is why lookups need the
// "leave:" prefix to reach these.
const char* const kFlightLeaveStepNames[kFlightLeaveSteps] = {
    "messages", "display", "title", "remap", "display-objects", "campaign-clock", "simulation", "sky",
    "force-feedback", "page-art", "volumes", "sound", "palette", "restart", "end-choice"};

// Steps that are wholly another subsystem's; the others are the room's own, some with a slot too.
namespace {
// The simulation step's parts filled by the subsystems that own them.
const char* const kSimPartNames[] = {"flights",   "projectiles-advance", "aircraft-sub", "aircraft",
                                     "landmarks", "brigades",            "tiles",        "companies",
                                     "buildings", "vehicles",            "airdefense",   "groundforces",
                                     "soldiers",  "projectiles",         "smoke",        "fires",
                                     "explosions", "debris"};
// The order of the names above is the running order, and SimulationTick picks parts by position: 0
// is flights, 1 and 2 run in the sub-steps, 3 is aircraft, 4 and 5 are skipped while paused, and 6
// to 17 close the step.
constexpr int32_t kSimPartCount = sizeof(kSimPartNames) / sizeof(kSimPartNames[0]);

// Enter's and Leave's steps the room has no part in (empty until their subsystem fills them).
const char* const kSlotOnlyEnter[] = {"map-page",    "world-view",    "sky",             "aero-tables",
                                      "flight-groups", "target-damage", "effects-preload", "view-controller",
                                      "render-context"};
// Both lists only decide whether the trace marks a step "(empty)"; they don't affect what is run.
const char* const kSlotOnlyLeave[] = {"campaign-clock", "simulation", "restart"};

// One array holds three groups back to back. With 32 Enter steps and 15 Leave steps, Leave's slots
// start at 32 and the simulation parts at 47.
constexpr int32_t kSlotCount = kFlightEnterSteps + kFlightLeaveSteps + kSimPartCount;
struct StepSlot {
  const char* name;
  FlightStepFn fn;
};

// Everything the room changes lives in this one object, so a reset is a single assignment. A reset
// also empties the slots and sources, which then have to be set again.
struct Module {
  // Enter's slots first, then Leave's ("leave:" names), then the simulation parts.
  FlightStepFn slots[kSlotCount] = {};
  // These four sources may stay null: Player, PointerPosition, ViewCommand and Now then fall back
  // to a default status, the real pointer, command 0 and the platform clock.
  PlayerAircraftStatusSource player = nullptr;
  void (*cursorPosition)(int32_t* x, int32_t* y) = nullptr;
  uint32_t (*viewCommand)() = nullptr;
  uint32_t (*tick)() = nullptr;
  FlightPageSlots pages;
  // Owned here from Enter's step 19 until Leave's step 5 deletes them.
  DisplayObject* preloaded[kPreloadCount] = {};
  FlightRoomState state;
};
Module g_m;

void ResetModule() { g_m = Module{}; }
// The variable exists only so that its initialiser registers the reset at program start.
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(ResetModule);

// Finds the first exact, case-sensitive match, or gives -1.
int32_t FindIndex(const char* const* names, int32_t count, const char* name) {
  for (int32_t i = 0; i < count; ++i)
    if (std::strcmp(names[i], name) == 0) return i;
  return -1;
}

// "leave:<name>" names Leave's step of that name; a bare name is Enter's step or a simulation part.
int32_t SlotIndex(const char* name) {
  // "leave:title" is Leave's third name and gives 32 + 2 = 34, while plain "title" gives Enter's
  // 15. The part "projectiles" is number 13 of its list and gives 47 + 13 = 60.
  if (std::strncmp(name, "leave:", 6) == 0) {
    const int32_t i = FindIndex(kFlightLeaveStepNames, kFlightLeaveSteps, name + 6);
    return i < 0 ? -1 : kFlightEnterSteps + i;
  }
  int32_t i = FindIndex(kFlightEnterStepNames, kFlightEnterSteps, name);
  if (i >= 0) return i;
  i = FindIndex(kSimPartNames, kSimPartCount, name);
  return i < 0 ? -1 : kFlightEnterSteps + kFlightLeaveSteps + i;
}

bool IsSlotOnly(const char* const* list, int32_t count, const char* name) {
  return FindIndex(list, count, name) >= 0;
}

// Writes the trace line of one Enter or Leave step and runs its slot; returns whether the step is
// empty (no slot, and no part of the room's own).
void RunStepSlot(int32_t slot) {
  // Enter's and Leave's slots share the signature of the simulation parts, so they get paused 0
  // and a time of 0.
  if (g_m.slots[slot] != nullptr) g_m.slots[slot](0, 0.0f);
}

void TraceStep(const char* verb, int32_t k, const char* name, bool empty) {
  if (platform::TraceEnabled("flight")) platform::Trace("%s %d %s%s", verb, k, name, empty ? " (empty)" : "");
}

// Only traces the step, k counting from 1. The slot is run separately by Enter, because its place
// among the room's own work, and the condition on it, differ from step to step.
void EnterStep(int32_t k) {
  const char* name = kFlightEnterStepNames[k - 1];
  const bool slotOnly = IsSlotOnly(kSlotOnlyEnter, sizeof(kSlotOnlyEnter) / sizeof(kSlotOnlyEnter[0]), name);
  TraceStep("enter", k, name, slotOnly && g_m.slots[k - 1] == nullptr);
}
void LeaveStep(int32_t k) {
  const char* name = kFlightLeaveStepNames[k - 1];
  const bool slotOnly = IsSlotOnly(kSlotOnlyLeave, sizeof(kSlotOnlyLeave) / sizeof(kSlotOnlyLeave[0]), name);
  TraceStep("leave", k, name, slotOnly && g_m.slots[kFlightEnterSteps + k - 1] == nullptr);
}

// The filled parts of a simulation step, gathered once a frame so the steps call only those.
struct FilledParts {
  FlightStepFn parts[kSimPartCount];
  int32_t first[kSimPartCount + 1];  // part p's calls are parts[first[p]] .. parts[first[p + 1] - 1]
};
// With only flights (0) and aircraft (3) filled, first becomes 0, 1, 1, 1, 2, 2 and so on: the
// range 1 to 3 is then empty and 3 to 4 calls parts[1]. A slot changed during the steps takes
// effect on the next frame.
void GatherFilledParts(FilledParts* f) {
  int32_t n = 0;
  for (int32_t p = 0; p < kSimPartCount; ++p) {
    f->first[p] = n;
    if (FlightStepFn fn = g_m.slots[kFlightEnterSteps + kFlightLeaveSteps + p]) f->parts[n++] = fn;
  }
  // The extra end entry lets a range run up to kSimPartCount without a special case.
  f->first[kSimPartCount] = n;
}
// Runs the filled parts from..to - 1.
inline void RunSimParts(const FilledParts& f, int32_t from, int32_t to, int32_t paused, float dt) {
  for (int32_t i = f.first[from]; i < f.first[to]; ++i) f.parts[i](paused, dt);
}

// Enter, the frame time and the demo timers all read time here, so a replaced tick source moves
// them together.
uint32_t Now() { return g_m.tick != nullptr ? g_m.tick() : platform::TickCount(); }

PlayerAircraftStatus Player() { return g_m.player != nullptr ? g_m.player() : PlayerAircraftStatus{}; }

void PointerPosition(int32_t* x, int32_t* y) {
  if (g_m.cursorPosition != nullptr) g_m.cursorPosition(x, y);
  else GetPointerPosition(x, y);
}

uint32_t ViewCommand() { return g_m.viewCommand != nullptr ? g_m.viewCommand() : 0; }

// The 3D sound hears from the world view's camera.
void SetListenerFromView(const SimWorld& w) {
  const WorldViewFace* view = w.worldView;
  // Without a view the listener stays where it was last put.
  if (view == nullptr) return;
  const Vector3 p = view->CameraPosition(), a = view->CameraAngles(), v = view->CameraVelocity();
  SetSoundListener({p.x, p.y, p.z}, {a.x, a.y, a.z}, {v.x, v.y, v.z});
}

// The clear goes through the surface's draw table between lock and unlock; with no back surface it
// does nothing.
void ClearBack() {
  if (GFXSurface* back = Screen().BackSurface()) {
    LockSurface(back);
    back->GetDrawTable()->clear(back, 0);
    Screen().UnlockBackSurface();
  }
}
void ClearBackAndPresent() {
  ClearBack();
  Screen().Present();
}

// Gives null when the picture can't be opened, which DrawTitlePicture accepts.
std::unique_ptr<GFXBitmap> LoadTitlePicture() {
  ResourceStream in;
  if (!in.Open("title.bmp")) return nullptr;
  return std::unique_ptr<GFXBitmap>(GFXBitmap::Load(in, 0));
}
// The loading picture at (0, 0) of the 640x480 picture; a missing one draws nothing.
void DrawTitlePicture(const GFXBitmap* picture) {
  GFXSurface* back = Screen().BackSurface();
  if (picture == nullptr || back == nullptr) return;
  LockSurface(back);
  const IntPoint at{0, 0};
  DrawBitmap640(back, picture, &at);
  Screen().UnlockBackSurface();
}

// Takes the choice only if the whole text is a number from 0 to 4. Unset, empty, "5" or "3x" all
// give kEndChoiceEnd; for "3x" the parse stops at the x, so *end is not the terminator.
int32_t EndChoiceFromEnvironment() {
  const char* value = std::getenv("VOREL_END_CHOICE");
  if (value == nullptr || *value == '\0') return kEndChoiceEnd;
  char* end = nullptr;
  const long choice = std::strtol(value, &end, 10);
  if (*end != '\0' || choice < 0 || choice > 4) return kEndChoiceEnd;
  return static_cast<int32_t>(choice);
}

// Until the pages exist: the end page answers at once, the joystick question is taken as asked.
void StandInOpenPage(int32_t page) {
  if (page == 7) {
    // The choice is set and the request dropped in one go, so LeaveByEndChoice can act on it in
    // the same tick and the page isn't opened again on the next.
    SetMissionEndChoice(EndChoiceFromEnvironment());
    RequestMissionEndDialog(0, 0);
  } else if (page == 9) {
    // UpdateDisplayMode asks for page 9 as long as this preference is 0, so any other value stops
    // the question from coming back.
    SetPref(15, 2);
  }
  CloseFlightPage();
}

// Declared ahead because the bind function below and CloseFlightPage need it before its
// definition.
int32_t HandleCommand(InputEvent* event);

void BindFlightCommands() {
  for (uint32_t c : {kCmdEndMission, kCmdTogglePause, kCmdToggleMute, kCmdAccelerationUp, kCmdAccelerationDown,
                     kCmdAccelerationOff})
    BindCommandHandler(c, HandleCommand, 1);
}
// The list must match the one in BindFlightCommands, or a handler of the flight stays bound in the
// shell.
void UnbindFlightCommands() {
  for (uint32_t c : {kCmdEndMission, kCmdTogglePause, kCmdToggleMute, kCmdAccelerationUp, kCmdAccelerationDown,
                     kCmdAccelerationOff})
    UnbindCommandHandler(c);
}

void TraceEndState(int32_t old, int32_t now, float timer) {
  if (platform::TraceEnabled("endflight")) platform::Trace("endflight %d -> %d timer %.2f", old, now, timer);
}
// Restarting the timer within the same state leaves no trace line; only a change of state does.
void SetEndState(int32_t state, float timer) {
  FlightRoomState& s = g_m.state;
  if (s.endState != state) TraceEndState(s.endState, state, timer);
  s.endState = state;
  s.endTimer = timer;
}
// What the flight's teardown left behind: every entity still listed, then the cursor peaks.
void TraceEntitiesLeft(EntityRegistry& registry) {
  if (!platform::TraceEnabled("entities")) return;
  int32_t left = 0;
  for (EntityClassList& list : registry.lists) {
    Entity* e = list.head;
    // The walk is bounded by the list's count as well as by null, so it ends even if the links
    // don't.
    for (int32_t i = 0; e != nullptr && i < list.count; ++i, e = e->next) {
      platform::Trace("entity %d %d id %d refs %u sounds %u", e->classCode, e->type, e->id, e->referenceCount,
                      e->soundCount);
      ++left;
    }
  }
  platform::Trace("entities left %d", left);
  platform::Trace("registry peak queries %d iterators %d heap %d", registry.QueryStats().peak,
                  registry.IteratorStats().peak,
                  registry.QueryStats().heapFallbacks + registry.IteratorStats().heapFallbacks);
}
}  // namespace

// Kind 0 entries become artifacts made from class and type; the others become projectiles, for
// which only the type is used. Entry i fills g_m.preloaded[i].
const PreloadEntry kPreloadTable[kPreloadCount] = {
    {0, 6, 0},  {0, 6, 1},  {0, 6, 2},  {0, 6, 3},  {0, 6, 4},  {0, 6, 5},  {0, 6, 6},  {0, 6, 7},  {0, 6, 8},
    {0, 6, 9},  {0, 6, 10}, {0, 6, 12}, {0, 6, 13}, {0, 6, 14}, {0, 6, 15}, {0, 6, 16}, {0, 7, 4},  {0, 7, 6},
    {0, 7, 7},  {0, 8, 1},  {0, 8, 2},  {0, 8, 4},  {0, 8, 5},  {0, 8, 6},  {0, 8, 7},  {0, 8, 8},  {0, 8, 9},
    {0, 9, 0},  {0, 9, 1},  {0, 9, 2},  {0, 9, 3},  {0, 9, 4},  {0, 9, 5},  {0, 9, 6},  {0, 9, 7},  {0, 9, 8},
    {0, 9, 9},  {0, 9, 10}, {0, 9, 11}, {0, 9, 12}, {0, 9, 13}, {0, 9, 15}, {0, 9, 16}, {0, 9, 18}, {0, 9, 27},
    {0, 9, 29}, {0, 9, 30}, {0, 9, 31}, {1, 11, 6}, {1, 11, 8}};

// A null function empties the slot again. True means only that the name is known: Enter and Leave
// call a slot just where they have a RunStepSlot line for it.
bool SetFlightStep(const char* name, FlightStepFn fn) {
  const int32_t i = name != nullptr ? SlotIndex(name) : -1;
  if (i < 0) return false;
  g_m.slots[i] = fn;
  return true;
}
FlightStepFn GetFlightStep(const char* name) {
  const int32_t i = name != nullptr ? SlotIndex(name) : -1;
  return i < 0 ? nullptr : g_m.slots[i];
}

void SetPlayerAircraftStatusSource(PlayerAircraftStatusSource source) { g_m.player = source; }
void SetFlightTickSource(uint32_t (*source)()) { g_m.tick = source; }
void SetFlightCursorPositionSource(void (*source)(int32_t* x, int32_t* y)) { g_m.cursorPosition = source; }
void SetFlightViewCommandSource(uint32_t (*source)()) { g_m.viewCommand = source; }
FlightRoomState& GetFlightRoomState() { return g_m.state; }
FlightPageSlots& GetFlightPageSlots() { return g_m.pages; }

// Objects that couldn't be made count as missing, so the result may be below kPreloadCount during
// a flight.
int32_t PreloadedObjectCount() {
  int32_t n = 0;
  for (DisplayObject* o : g_m.preloaded) n += o != nullptr;
  return n;
}

// Holds a frame between 10 and 250 ms: 3 becomes 10 and 400 becomes 250. A negative time cast to
// unsigned is huge and also ends at 250. The lower bound keeps the divisor in SimulationStepCount
// above zero.
int32_t ClampFrameMs(uint32_t deltaMs) {
  if (deltaMs < 10) return 10;
  if (deltaMs > 250) return 250;
  return static_cast<int32_t>(deltaMs);
}

int32_t SimulationStepCount(int32_t acceleration, int32_t frameMs, int32_t paused) {
  if (acceleration == 0) return 1;
  if (paused != 0 || frameMs <= 0) return 0;
  return acceleration * 1000 / frameMs;
}

// Goes 0, 1, 2, 4, 8 and stays at 8.
int32_t AccelerationUp(int32_t value) {
  if (value <= 0) return 1;
  return value >= 8 ? 8 : value * 2;
}
// Goes 8, 4, 2, 1, 0, so one press below 1 switches acceleration off.
int32_t AccelerationDown(int32_t value) { return value / 2; }

// A result of -1 means no room to go to, and LeaveByEndChoice then lets the flight go on.
int32_t RoomForEndChoice(int32_t choice, int32_t gameMode) {
  switch (choice) {
    case kEndChoiceQuit: return kRoomQuit;
    case kEndChoiceAbort: return gameMode == 2 ? kRoomCampaign : gameMode == 1 ? kRoomSingleMissions : kRoomMainMenu;
    case kEndChoiceEnd: return kRoomDebriefing;
    case kEndChoiceReplay: return kRoomFlight;
    default: return -1;
  }
}

void SimPrefShowPage(int32_t page) {
  if (page < 1 || page > 9) return;
  g_m.state.pageOpen = page;
  // The end-mission command stays unbound while a page is up; CloseFlightPage binds it again.
  UnbindCommandHandler(kCmdEndMission);
  if (g_m.pages.open != nullptr) g_m.pages.open(page);
  else StandInOpenPage(page);
}
void CloseFlightPage() {
  // A second close returns here, so the handler isn't bound twice.
  if (g_m.state.pageOpen == 0) return;
  g_m.state.pageOpen = 0;
  BindCommandHandler(kCmdEndMission, HandleCommand, 1);
}

void TogglePauseCommand() {
  SimWorld& w = SimWorld::Get();
  w.flags ^= kWorldPaused;
  // Resuming goes back to the player's own mute preference instead of simply switching the sound
  // on. The world flag reaches the room's paused state in the next UpdateFrameTime, as this tick's
  // was read before input.
  if (w.flags & kWorldPaused) SetSoundMute(1);
  else SetSoundMute(GetPref(26));
}
void ToggleMuteCommand() {
  // The new value is stored as well as applied, since resuming from pause and the next Enter both
  // read the preference.
  const int32_t muted = GetPref(26) == 0 ? 1 : 0;
  SetSoundMute(muted);
  SetPref(26, muted);
}
void RequestEndMissionCommand() {
  // With a request already waiting or a page open, the command is dropped, so it can't replace the
  // reason already given.
  if (IsMissionEndDialogPending() != 0 || g_m.state.pageOpen != 0) return;
  RequestMissionEndDialog(1, kEndRequestedByPlayer);
}
void ChangeAccelerationCommand(uint32_t command) {
  // Input is dispatched before SimulationTick, so a change already counts in the same frame.
  int32_t& v = g_m.state.timeAcceleration;
  if (command == kCmdAccelerationUp) v = AccelerationUp(v);
  else if (command == kCmdAccelerationDown) v = AccelerationDown(v);
  else if (command == kCmdAccelerationOff) v = 0;
}

namespace {
// Returns 1 for a command it handled and 0 for others. A null event is read as code 0 and falls
// through to the default.
int32_t HandleCommand(InputEvent* event) {
  switch (event != nullptr ? event->code : 0) {
    case kCmdEndMission: RequestEndMissionCommand(); break;
    case kCmdTogglePause: TogglePauseCommand(); break;
    case kCmdToggleMute: ToggleMuteCommand(); break;
    case kCmdAccelerationUp:
    case kCmdAccelerationDown:
    case kCmdAccelerationOff: ChangeAccelerationCommand(event->code); break;
    default: return 0;
  }
  return 1;
}
}  // namespace

RMRoomSim& FlightRoom() {
  static RMRoomSim room;
  return room;
}

// Steps must stay in numbered order: later ones build on earlier ones, and the trace names follow
// the same numbers.
void RMRoomSim::Enter() {
  FlightRoomState& s = g_m.state;
  SimWorld& w = SimWorld::Get();
  const RenderFace& face = GetRenderFace();
  const StartupServices& shell = GetStartupServices();
  const int32_t demo = ProgramState::Get().DemoMode;
  // A request left from the last flight (a demo one is never answered by a page) would end
  // this one at once.
  RequestMissionEndDialog(0, 0);

  EnterStep(1);
  // Remembers the flight's own size, to which UpdateDisplayMode returns after raising the display
  // to 640x480.
  const DisplayValues flightMode = Screen().ModeValues(1);
  s.savedWidth = flightMode.width;
  s.savedHeight = flightMode.height;
  s.raisedDisplay = 0;
  EnterStep(2);
  if (g_m.pages.loadArt != nullptr) g_m.pages.loadArt();
  EnterStep(3);
  SetCursorShape(6);
  ShowMouseCursor(0);
  EnterStep(4);
  w.flags &= ~kWorldPaused;
  // A choice left standing would send LeaveByEndChoice to another room on the first tick.
  SetMissionEndChoice(0);
  EnterStep(5);
  // Both demo timers start together: the first change of view is due after 5 s, the end after 300
  // s.
  enterTick = demoViewTick = Now();
  EnterStep(6);
  HelpSystem::Get().SetContext(39, "");
  EnterStep(7);
  if (shell.gameMode != nullptr && shell.gameMode() == 2 && shell.saveCurrentGame != nullptr)
    shell.saveCurrentGame(nullptr, nullptr);
  EnterStep(8);
  CreateFlightMessages();
  EnterStep(9);
  w.missionStatus = 0;
  s.endState = kEndFlightNone;
  s.endTimer = 0;
  s.crashShown = s.flightOverShown = 0;
  EnterStep(10);
  // Leave's step 11 opens both volume slots again.
  CloseVolumeSlot(1);
  CloseVolumeSlot(0);
  s.timeAcceleration = 0;
  EnterStep(11);
  // Slot numbers are one below the step number. This one runs only in game mode 0, like step 21;
  // step 24 is the reverse.
  if (w.gameMode == 0) RunStepSlot(10);
  EnterStep(12);
  RunStepSlot(11);
  if (GetPref(18) != 0 && InitForceFeedback()) EnableForceFeedback();
  EnterStep(13);
  ClearNewEntityTag();
  EnterStep(14);
  // The preference is a percentage, so 80 sets a volume of 0.8.
  SetMasterVolume(1, 15, GetPref(23) * 0.01f);
  SetSoundMute(GetPref(26));
  PlaySoundByName("Start.Wav", 0x2000021);
  StopShellMusic();
  EnterStep(15);
  ClearBackAndPresent();
  w.paletteManager.ClearOverlayRange(0, 255);
  w.paletteManager.LoadSimPalette(1);
  EnterStep(16);
  {
    // Read before the mode switch, so that only the drawing lies between the new mode and its
    // first picture. The palette is set before that picture is presented.
    std::unique_ptr<GFXBitmap> title = LoadTitlePicture();
    Screen().SetMode(1);
    Screen().SetPalette(w.paletteManager.OutputPalette());
    DrawTitlePicture(title.get());
    title.reset();
    Screen().Present();
  }
  EnterStep(17);
  RunStepSlot(16);
  EnterStep(18);
  RunStepSlot(17);
  EnterStep(19);
  for (int32_t i = 0; i < kPreloadCount; ++i) {
    const PreloadEntry& e = kPreloadTable[i];
    // With no display system the table is skipped and the entries stay null.
    if (face.display == nullptr) break;
    DisplayObject* o = e.kind == 0 ? face.display->MakeArtifact(e.classCode, e.type, 0)
                                   : face.display->MakeProjectile(e.type, 0, 0);
    if (o != nullptr) o->LoadShapes(1);
    g_m.preloaded[i] = o;
  }
  EnterStep(20);
  RunStepSlot(19);
  EnterStep(21);
  if (w.gameMode == 0) {
    StartQuickMissionWeather(demo != 0);
    RunStepSlot(20);
  }
  EnterStep(22);
  RunStepSlot(21);
  EnterStep(23);
  SimTuning::Load();
  EnterStep(24);
  if (w.gameMode != 0) RunStepSlot(23);
  EnterStep(25);
  // These lists are turned off so that the flight's list 2 takes over the input; Leave turns list
  // 2 off again.
  for (int32_t list : {1, 5, 6, 8, 9, 10, 11}) DeactivateRemapList(list);
  ActivateRemapList(2);
  BindFlightCommands();
  EnterStep(26);
  RunStepSlot(25);
  EnterStep(27);
  // The zeros stand if the position source writes nothing. Taking the real position now keeps the
  // first frame from seeing a move from (0, 0).
  lastCursorX = lastCursorY = 0;
  PointerPosition(&lastCursorX, &lastCursorY);
  cursorTimer = 0.5f;
  EnterStep(28);
  RunStepSlot(27);
  EnterStep(29);
  w.ReadAlternativeOrdnance();
  EnterStep(30);
  RunStepSlot(29);
  EnterStep(31);
  if (demo != 0) {
    InvokeCommand(0xff10003f);
    InvokeCommand(0xff100728);
    InvokeCommand(0xff100701);
    // Must follow the invocations above: 0xff10003f is among the four commands unbound here and
    // would no longer reach its handler.
    for (uint32_t c = 0xff10003c; c <= 0xff10003f; ++c) UnbindCommandHandler(c);
  }
  EnterStep(32);
  w.MeasureFrameTime(Now());
  // The loading time is not a frame: the next frame measures from here.
  w.lastFrameTime = 0;
  s.frame = 0;
  s.entered = true;
}

void RMRoomSim::UpdateFrameTime() {
  FlightRoomState& s = g_m.state;
  SimWorld& w = SimWorld::Get();
  // A running child process counts as a pause, though the world's pause flag stays as it was.
  s.paused = ((w.flags & kWorldPaused) != 0 || IsChildProcessRunning()) ? 1 : 0;
  // No time is measured while paused, so the first frame afterwards may span the whole pause;
  // ClampFrameMs cuts it to 250 ms.
  if (s.paused) {
    s.frameTime = 0;
    s.frameMs = 0;
    return;
  }
  w.MeasureFrameTime(Now());
  s.frameMs = ClampFrameMs(static_cast<uint32_t>(w.lastFrameTime));
  s.frameTime = s.frameMs * 0.001f;
}

// Shows the cursor when the pointer moves and hides it after about 1 s at rest. The countdown uses
// the frame time, which is 0 during a pause, so a visible cursor then stays visible.
void RMRoomSim::UpdateMouseCursor(float frameSeconds) {
  int32_t x = lastCursorX, y = lastCursorY;
  PointerPosition(&x, &y);
  if (x != lastCursorX || y != lastCursorY) {
    // A positive timer means an earlier move is still being counted down, so the show call is made
    // only once that has run out.
    if (cursorTimer <= 0.0f) ShowMouseCursor(1);
    lastCursorX = x;
    lastCursorY = y;
    cursorTimer = 1.0f;
  } else if (cursorTimer != 0.0f) {
    cursorTimer -= frameSeconds;
    if (cursorTimer < 0.0f) ShowMouseCursor(0);
  }
}

// Advances the world by the number of steps the acceleration asks for, each with the full frame
// time. The order inside a step is fixed by the part ranges, which rely on the order of
// kSimPartNames.
void RMRoomSim::SimulationTick() {
  FlightRoomState& s = g_m.state;
  const RenderFace& face = GetRenderFace();
  const int32_t n = SimulationStepCount(s.timeAcceleration, s.frameMs, s.paused);
  s.stepsRun = n;
  const float dt = s.frameTime;
  const int32_t paused = s.paused;
  const bool trace = platform::TraceEnabled("simstep");
  if (trace)
    platform::Trace("frame %u ms %d dt %.3f paused %d accel %d steps %d", s.frame, paused ? 0 : SimWorld::Get().lastFrameTime,
                    dt, paused, s.timeAcceleration, n);
  const SimWorld& world = SimWorld::Get();
  FilledParts filled;
  GatherFilledParts(&filled);
  std::string line;
  for (int32_t i = 1; i <= n; ++i) {
    if (trace) line = "step " + std::to_string(i) + "/" + std::to_string(n) + ": clock celestial flights";
    AdvanceSimClock(dt);
    if (face.sky != nullptr) face.sky->UpdateCelestialObjects(paused, dt, Vector3{0, 0, 0});
    RunSimParts(filled, 0, 1, paused, dt);
    // Aircraft and projectile motion is split into shorter sub-steps; NextSubStep ends the loop by
    // returning 0. The two parts get the sub-step's time, not dt.
    if (!paused) {
      BeginSubSteps(dt);
      for (float sub = NextSubStep(); sub != 0.0f; sub = NextSubStep()) {
        if (trace) {
          char buf[48];
          std::snprintf(buf, sizeof buf, " sub %.4f projectiles-advance aircraft-sub", sub);
          line += buf;
        }
        RunSimParts(filled, 1, 3, paused, sub);
      }
    }
    if (trace) line += " aircraft";
    // Runs once per step after the sub-steps, and during a pause too, when the part has to heed
    // the paused argument itself.
    RunSimParts(filled, 3, 4, paused, dt);
    if (!paused) {
      if (trace) line += " landmarks brigades";
      RunSimParts(filled, 4, 6, paused, dt);
    }
    if (trace)
      line += " tiles companies buildings vehicles airdefense groundforces soldiers projectiles smoke fires explosions debris listener";
    // These parts are also called while paused and get the flag.
    RunSimParts(filled, 6, kSimPartCount, paused, dt);
    // Follows the parts, so sounds are placed against the camera as this step left it.
    SetListenerFromView(world);
    UpdateSounds();
    if (i < n) {
      if (trace) line += " clear-queue";
      // Only the last step is to be drawn. Without this, an accelerated frame of 50 steps would
      // carry the draw entries of all 50.
      if (face.display != nullptr) face.display->ClearDrawQueue();
    }
    if (trace) platform::Trace("%s", line.c_str());
  }
}

// Waits a few seconds between the cause and the request for the end dialog, so the player sees
// what happened. Tick skips it during a pause, which holds the countdown.
void RMRoomSim::UpdateEndOfFlight() {
  FlightRoomState& s = g_m.state;
  const PlayerAircraftStatus p = Player();
  // A pilot's death takes over from a crash or out-of-flight countdown already running. Once in
  // either death state it isn't restarted, so a pilot killed in the air keeps the 5 s after
  // reaching the ground.
  if (p.exists && p.pilotDead && s.endState != kEndFlightDeadInAir && s.endState != kEndFlightDeadOnGround) {
    if (p.onGround) {
      InvokeCommand(0xff100740);
      SetEndState(kEndFlightDeadOnGround, 10.0f);
    } else {
      InvokeCommand(0xff100725);
      SetEndState(kEndFlightDeadInAir, 5.0f);
    }
  } else if (s.crashShown == 0 && p.exists && p.wrecked && s.endState == kEndFlightNone) {
    InvokeCommand(0xff100740);
    SetEndState(kEndFlightWrecked, 7.5f);
    s.crashShown = 1;
  } else if (s.flightOverShown == 0 && p.exists && p.hasFlown && p.outOfFlight && s.endState == kEndFlightNone) {
    SetEndState(kEndFlightOut, 7.0f);
    s.flightOverShown = 1;
  }
  if (s.endState == kEndFlightNone) return;
  const bool cause = p.exists && (p.pilotDead || p.wrecked || p.outOfFlight);
  // If the cause goes away during the countdown, nothing is requested; a shown flag that was set
  // stays set.
  if (!cause) {
    SetEndState(kEndFlightNone, 0.0f);
    return;
  }
  // The request comes on the frame after the timer has run out: 5 s at 40 ms takes about 125
  // frames, and the next one asks.
  if (s.endTimer > 0.0f) {
    s.endTimer -= s.frameTime;
    return;
  }
  // Indexed by the end state, so the order must follow the state constants; both death states give
  // the same reason.
  static constexpr int32_t kKindOfState[5] = {0, kEndPilotKilled, kEndPilotKilled, kEndAircraftCrashed, kEndLanded};
  RequestMissionEndDialog(1, kKindOfState[s.endState]);
  // Back to none, so the request is made once per countdown. Death has no shown flag: if the
  // flight goes on with the pilot still dead, a new countdown begins.
  SetEndState(kEndFlightNone, 0.0f);
}

void RMRoomSim::Render() {
  FlightRoomState& s = g_m.state;
  SimWorld& w = SimWorld::Get();
  const RenderFace& face = GetRenderFace();
  if (face.views != nullptr) {
    face.views->RenderAll(s.frameTime, s.paused);
  } else {
    ClearBack();  // nothing renders the world yet: the frame is colour 0
  }
  // Drawn in layers: the views first, then the message line, then an open page over both.
  SetOverlayTimeAcceleration(s.timeAcceleration);
  DrawFlightOverlay(s.frameTime);
  if (s.pageOpen != 0 && g_m.pages.draw != nullptr) g_m.pages.draw();
  // Read ahead of Present, because the pending value may be gone once the frame has been shown.
  const int32_t pendingSet = Screen().PendingPaletteSet();
  Screen().Present();
  if (pendingSet != 0) {
    w.paletteManager.ResetEffects();
    // Daylight is followed only under palette sets 1 to 4. The frame that changes the set calls
    // UpdateDaylight with 1, later frames with 0.
    s.daylightTracking = pendingSet >= 1 && pendingSet <= 4 ? 1 : 0;
    if (s.daylightTracking && face.sky != nullptr) face.sky->UpdateDaylight(1);
  } else if (s.daylightTracking && face.sky != nullptr) {
    face.sky->UpdateDaylight(0);
  }
  w.paletteManager.Update();
}

void RMRoomSim::UpdateDisplayMode() {
  FlightRoomState& s = g_m.state;
  SimWorld& w = SimWorld::Get();
  const RenderFace& face = GetRenderFace();
  // An open page holds all of this back, so a display raised for the options goes back to its old
  // size only after the page has closed.
  if (s.pageOpen != 0) return;
  // To be called after each change of mode, so that the view's size and the cockpit follow the new
  // dimensions.
  auto resizeView = [&] {
    const DisplayValues v = Screen().ModeValues(1);
    if (w.worldView != nullptr) w.worldView->SetViewport(v.width, v.height);
    if (face.cockpit != nullptr) face.cockpit->Invalidate();
  };
  const bool mapShown = ViewCommand() == kCmdCockpitMapView;
  const int32_t resetPending = Screen().IsResetPending();
  // While the map still shows on a raised 320-wide full screen the raise holds: dropping it here
  // only to raise it again below would switch the full-screen mode twice a frame.
  const bool holdRaise = s.raisedDisplay != 0 && mapShown && s.savedWidth == 320 &&
                         Screen().ModeValues(1).kind == kDisplayFullScreen;
  const bool lower = s.raisedDisplay != 0 && !holdRaise;
  if (lower || resetPending != 0) {
    // A reset while raised goes back to the saved size too: kept at 640x480, the flight (and the
    // preferences saved from its mode) would lose the low-resolution size for good.
    if (lower) {
      DisplayValues v = Screen().ModeValues(1);
      v.width = s.savedWidth != 0 ? s.savedWidth : 640;
      v.height = s.savedHeight != 0 ? s.savedHeight : 480;
      Screen().SetModeValues(1, v);
      s.raisedDisplay = 0;
    }
    Screen().SetResetPending(0);
    w.paletteManager.ResetEffects();
    Screen().SetMode(1);
    if (face.sky != nullptr) face.sky->UpdateDaylight(1);
    s.daylightTracking = 1;
    resizeView();
  }
  if (GetPref(15) == 0) {
    SimPrefShowPage(9);
    // Tried again here, as Enter made its attempt before the joystick question was asked.
    if (GetPref(18) != 0 && InitForceFeedback()) EnableForceFeedback();
  }
  const int32_t options = IsOptionsRequested();
  const DisplayValues current = Screen().ModeValues(1);
  const bool lowResMap = mapShown && current.kind == kDisplayFullScreen && current.width == 320;
  // Raised already, the size to return to stays the one saved before the raise.
  if ((lowResMap || options != 0) && s.raisedDisplay == 0) {
    s.savedWidth = current.width;
    s.savedHeight = current.height;
    s.raisedDisplay = 1;
    DisplayValues v = current;
    v.width = 640;
    v.height = 480;
    Screen().SetModeValues(1, v);
    Screen().SetMode(1);
    resizeView();
  }
  // Options go first; a waiting end request stays pending and is taken up once the page is closed.
  if (options != 0) {
    SetOptionsRequested(0);
    SimPrefShowPage(1);
  } else if (IsMissionEndDialogPending() != 0) {
    // A demo has nobody to answer a page, so the choice is made directly and LeaveByEndChoice acts
    // on it in the same tick.
    if (ProgramState::Get().DemoMode != 0) SetMissionEndChoice(kEndChoiceEnd);
    else SimPrefShowPage(7);
  }
}

void RMRoomSim::UpdateDemoViews() {
  if (ProgramState::Get().DemoMode == 0) return;
  const uint32_t now = Now();
  // The unsigned difference stays right when the tick counter wraps past zero.
  if (now - enterTick >= 300000u) {
    SetMissionEndChoice(kEndChoiceEnd);
    return;
  }
  if (now - demoViewTick < 5000u) return;
  demoViewTick = now;
  // 0xff100726 is listed twice and so comes up in two of seven draws.
  static constexpr uint32_t kViews[7] = {0xff100701, 0xff100720, 0xff100721, 0xff100725,
                                         0xff100728, 0xff100726, 0xff100726};
  int32_t k = static_cast<int32_t>(SimWorld::Get().Random() * 7.0f);
  // Keeps the index inside the table should Random return exactly 1.
  if (k > 6) k = 6;
  InvokeCommand(kViews[k]);
}

void RMRoomSim::LeaveByEndChoice() {
  const int32_t choice = GetMissionEndChoice();
  const StartupServices& shell = GetStartupServices();
  // Without a shell to ask, mode 0 makes an abort lead to the main menu.
  const int32_t mode = shell.gameMode != nullptr ? shell.gameMode() : 0;
  const int32_t room = RoomForEndChoice(choice, mode);
  if (room < 0) return;
  if (platform::TraceEnabled("endflight")) platform::Trace("endflight choice %d room %d", choice, room);
  // The choice isn't cleared here, because Leave's step 14 still reads it.
  GoToRoom(room);
}

// The order matters: the steps need the frame time and this frame's input, the end check needs the
// aircraft as just simulated, and the end choice comes last because the display and demo functions
// before it may set one.
void RMRoomSim::Tick() {
  FlightRoomState& s = g_m.state;
  UpdateFrameTime();
  UpdateMouseCursor(s.frameTime);
  DispatchInputEvents();
  SimulationTick();
  if (!s.paused) UpdateEndOfFlight();
  Render();
  UpdateDisplayMode();
  UpdateDemoViews();
  LeaveByEndChoice();
  ++s.frame;
}

void RMRoomSim::Leave() {
  FlightRoomState& s = g_m.state;
  SimWorld& w = SimWorld::Get();
  const RenderFace& face = GetRenderFace();
  LeaveStep(1);
  FreeFlightMessages();
  Screen().StopScreenShake();
  LeaveStep(2);
  Screen().SetMode(0);
  Screen().SetDrawMode(0);
  ClearBack();
  w.paletteManager.ResetEffects();
  // Set before Present, so that the cleared frame is the one shown as the palette changes.
  Screen().SetPendingPaletteSet(1);
  Screen().Present();
  LeaveStep(3);
  w.paletteManager.CaptureBase();
  // The temporary picture lives until the end of the statement and is freed once drawn.
  DrawTitlePicture(LoadTitlePicture().get());
  Screen().Present();
  LeaveStep(4);
  DeactivateRemapList(2);
  UnbindFlightCommands();
  LeaveStep(5);
  // The loop variable is a reference to the stored pointer, so setting it to null leaves nothing
  // dangling for a later Enter or PreloadedObjectCount.
  for (DisplayObject*& o : g_m.preloaded) {
    delete o;
    o = nullptr;
  }
  if (face.cockpit != nullptr) face.cockpit->Unload();
  if (w.worldView != nullptr) {
    // The view is taken off the render list before its owner destroys it, so the list never holds
    // a dead view. Clearing the world's pointer then makes SetListenerFromView skip it.
    if (face.views != nullptr) face.views->RemoveView(w.worldView);
    RunStepSlot(kFlightEnterSteps + 4);  // the view's owner destroys it
    w.worldView = nullptr;
  }
  LeaveStep(6);
  if (w.gameMode == 2) RunStepSlot(kFlightEnterSteps + 5);
  LeaveStep(7);
  // The flight's sounds are stopped before the slot below takes the simulation down.
  StopSoundClass(15);
  RunStepSlot(kFlightEnterSteps + 6);
  LeaveStep(8);
  if (face.sky != nullptr) {
    face.sky->DeleteSunAndMoon();
    face.sky->DeleteCelestialObjects();
  }
  LeaveStep(9);
  if (GetPref(18) != 0) {
    DisableForceFeedback();
    ShutdownForceFeedback(false);
  }
  LeaveStep(10);
  if (g_m.pages.freeArt != nullptr) g_m.pages.freeArt();
  LeaveStep(11);
  // Opened before the next step loads the shell's effects and starts its music.
  OpenVolumeInSlot(1, "data\\voshell.vol");
  OpenVolumeInSlot(0, "data\\votest.vol");
  LeaveStep(12);
  ReleaseShellEffects();
  ReleaseSoundClass(15);
  UpdateSounds();
  FlushResourceCache();
  // The flight's volume and mute preferences don't carry over into the shell, which gets full
  // volume and sound on.
  SetMasterVolume(1, 15, 1.0f);
  SetSoundMute(0);
  LoadShellEffects();
  StartShellMusic();
  RunStepSlot(kFlightEnterSteps + 11);  // texture pages and damage tables
  LeaveStep(13);
  ClearBackAndPresent();
  Screen().SetPendingPalette(nullptr);
  Screen().SetPendingPaletteSet(0);
  w.paletteManager.LoadSimPalette(0);
  LeaveStep(14);
  // Has to be read before step 15 clears it. Only a replay or an abort runs the restart slot.
  const int32_t choice = GetMissionEndChoice();
  if (choice == kEndChoiceReplay || choice == kEndChoiceAbort) RunStepSlot(kFlightEnterSteps + 13);
  LeaveStep(15);
  SetMissionEndChoice(0);
  s.entered = false;
  // Comes last, so that the entities listed are those still there after all the teardown slots
  // have run.
  TraceEntitiesLeft(w.registry);
}
