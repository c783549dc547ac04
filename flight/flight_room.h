// The room a flight is flown in: its enter builds the flight on the prepared mission, its tick
// runs one frame (frame time, input, the fixed-step simulation, the end of flight, the picture,
// the display switches, the demo camera, leaving) and its leave tears the flight down.
//
// The simulation's updates and the flight's pieces built by other subsystems are named steps:
// each subsystem fills its own with SetFlightStep from its own folder. An empty step does
// nothing; with VOREL_TRACE=flight enter and leave print every step, empty ones marked.
#pragma once
#include <cstdint>

#include "services/room_base.h"

// The in-flight commands the room binds.
constexpr uint32_t kCmdEndMission = 0xff100020, kCmdTogglePause = 0xff100021, kCmdToggleMute = 0xff100022,
                   kCmdAccelerationUp = 0xff100023, kCmdAccelerationDown = 0xff100024,
                   kCmdAccelerationOff = 0xff100026;

// What the flight knows of the player's aircraft; the aircraft manager fills the source.
struct PlayerAircraftStatus {
  bool exists = false;
  bool pilotDead = false;
  bool onGround = false;
  bool wrecked = false;
  bool hasFlown = false;
  bool outOfFlight = false;  // landed and stopped, or crashed
};
using PlayerAircraftStatusSource = PlayerAircraftStatus (*)();
void SetPlayerAircraftStatusSource(PlayerAircraftStatusSource source);
// Where the mouse pointer is (pixels); null is the last mouse message's (GetPointerPosition).
void SetFlightCursorPositionSource(void (*source)(int32_t* x, int32_t* y));
// The view controller's current view command; without a source no view is shown (0).
constexpr uint32_t kCmdCockpitMapView = 0xff10070b;
void SetFlightViewCommandSource(uint32_t (*source)());
// The millisecond tick the room measures frames by; null is the platform's.
void SetFlightTickSource(uint32_t (*source)());

// A step filled by another subsystem; Enter's and Leave's steps get (0, 0).
using FlightStepFn = void (*)(int32_t paused, float frameSeconds);
// Fills the named step; false (nothing changed) for a name the room does not have.
bool SetFlightStep(const char* name, FlightStepFn fn);
FlightStepFn GetFlightStep(const char* name);

// Enter's, Tick's and Leave's steps by name, in order; the simulation step's parts.
constexpr int32_t kFlightEnterSteps = 32, kFlightTickSteps = 9, kFlightLeaveSteps = 15;
extern const char* const kFlightEnterStepNames[kFlightEnterSteps];
extern const char* const kFlightTickStepNames[kFlightTickSteps];
extern const char* const kFlightLeaveStepNames[kFlightLeaveSteps];

// The end-of-flight states.
constexpr int32_t kEndFlightNone = 0, kEndFlightDeadInAir = 1, kEndFlightDeadOnGround = 2, kEndFlightWrecked = 3,
                  kEndFlightOut = 4;

// One flight at a time: the room's module state.
struct FlightRoomState {
  float frameTime = 0;         // seconds each update of this frame receives
  int32_t frameMs = 0;         // the clamped frame in milliseconds (0 while paused)
  int32_t paused = 0;
  int32_t timeAcceleration = 0;  // 0, 1, 2, 4 or 8
  int32_t endState = kEndFlightNone;
  float endTimer = 0;
  int32_t crashShown = 0;
  int32_t flightOverShown = 0;
  int32_t savedWidth = 0, savedHeight = 0;
  int32_t raisedDisplay = 0;
  int32_t daylightTracking = 0;
  int32_t pageOpen = 0;       // the in-flight preference page shown, 0 none
  uint32_t frame = 0;         // frames ticked since enter
  int32_t stepsRun = 0;       // simulation steps of the last frame
  bool entered = false;
};
FlightRoomState& GetFlightRoomState();

class RMRoomSim : public RMRoomBase {
 public:
  void Enter() override;
  void Tick() override;
  void Leave() override;

  uint32_t enterTick = 0;
  uint32_t demoViewTick = 0;
  int32_t lastCursorX = 0, lastCursorY = 0;
  float cursorTimer = 0;

  // The parts of Tick, callable one by one.
  void UpdateFrameTime();
  void UpdateMouseCursor(float frameSeconds);
  void SimulationTick();
  void UpdateEndOfFlight();
  void Render();
  void UpdateDisplayMode();
  void UpdateDemoViews();
  void LeaveByEndChoice();
};
RMRoomSim& FlightRoom();

// The rules of the frame, on their own.
// A measured frame (ms) clamped to 10..250 ms.
int32_t ClampFrameMs(uint32_t deltaMs);
// Steps of a frame: 1 at acceleration 0; else acceleration x 1000 / the clamped ms, in whole
// numbers (acceleration v flies about v seconds a frame); none while paused with acceleration on.
int32_t SimulationStepCount(int32_t acceleration, int32_t frameMs, int32_t paused);
int32_t AccelerationUp(int32_t value);
int32_t AccelerationDown(int32_t value);
// The room an end choice leaves for, by game mode; -1 stays.
int32_t RoomForEndChoice(int32_t choice, int32_t gameMode);

// The in-flight preference pages 1-9: shown by the room, drawn each frame. Until the pages are
// built the stand-in answers page 7 (the end of the mission) with VOREL_END_CHOICE (0-4, 3 when
// unset) and page 9 (the joystick question) with preference 15 = 2.
struct FlightPageSlots {
  void (*loadArt)() = nullptr;
  void (*freeArt)() = nullptr;
  // Opens the page; the page itself later closes with CloseFlightPage.
  void (*open)(int32_t page) = nullptr;
  void (*draw)() = nullptr;
};
FlightPageSlots& GetFlightPageSlots();
// Opening a page unbinds the end-mission key; closing it binds it again.
void SimPrefShowPage(int32_t page);
void CloseFlightPage();

// The six command handlers, for tests and tools.
void TogglePauseCommand();
void ToggleMuteCommand();
void RequestEndMissionCommand();
void ChangeAccelerationCommand(uint32_t command);

// The 50 display objects kept loaded for the flight: {kind, class code, type}; kind 0 a ground
// object's display, 1 a projectile's.
struct PreloadEntry {
  int32_t kind, classCode, type;
};
constexpr int32_t kPreloadCount = 50;
extern const PreloadEntry kPreloadTable[kPreloadCount];
// The preloaded objects that exist now.
int32_t PreloadedObjectCount();
