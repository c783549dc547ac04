// The start room's start sequence and the quit room's shutdown call subsystems that are built
// later than the shell framework or live above it. Each such call is a slot here; the subsystem
// that owns it fills it from its own folder, through RegisterSubsystem, and the program frame
// only calls the subsystems' register functions. An empty slot does nothing. The rooms run the
// slots in the game's order; with a step log set, every step of the start room's Enter and Tick
// and of the quit room's Leave is written to it by name as it runs, filled or not, so the order
// of both sequences can be checked.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct SimWorld;

// The entity modules that take the world's entity registry, in the order they get it.
constexpr int32_t kEntityModuleCount = 19;
extern const char* const kEntityModuleBinders[kEntityModuleCount];
// The display-object pools freed last, in their order.
constexpr int32_t kDisplayPoolCount = 8;
extern const char* const kDisplayPoolFreers[kDisplayPoolCount];

// Each slot names the folder whose subsystem fills it.
struct StartupServices {
  // world: the object data table and the plane-squadron table, loaded by the start sequence and
  // freed by the shutdown.
  void (*loadObjDat)() = nullptr;
  void (*loadPlaneSquadronTable)() = nullptr;
  void (*freeObjDat)() = nullptr;
  void (*freePlaneSquadronTable)() = nullptr;
  // world: each module keeps the world's entity registry (and the queries and constants it sets up).
  void (*bindRegistry[kEntityModuleCount])(SimWorld& world) = {};
  void (*resetTerrainTables)() = nullptr;  // render3d

  void (*destroyFlightMenus)() = nullptr;  // flight
  void (*freeFirePool)() = nullptr;        // world
  void (*freeTerrainScene)() = nullptr;    // render3d
  // render3d: removes the world view from the view set and frees it, when one exists.
  void (*releaseWorldView)() = nullptr;
  void (*freePlaneArtTables)() = nullptr;  // render3d
  void (*freeAeroLaneBlocks)() = nullptr;  // world
  // shell: the current game: its mode (0 quick mission, 1 single mission, 2 campaign; 0 when
  // empty), the campaign's save-pending flag, the save (a null name and description keep the
  // game's own) and the close.
  int32_t (*gameMode)() = nullptr;
  void (*setSavePending)() = nullptr;
  void (*saveCurrentGame)(const char* name, const char* description) = nullptr;
  void (*closeCurrentGame)() = nullptr;
  void (*freeMissionAircraftQuery)() = nullptr;  // world
  void (*freeBrigadeQuery)() = nullptr;          // world
  void (*freeSquadronDirectory)() = nullptr;     // world
  void (*freeDisplayPools[kDisplayPoolCount])() = {};  // render3d
};

StartupServices& GetStartupServices();

// One subsystem's part of the program's start and shutdown.
struct SubsystemRegistration {
  const char* name = "";
  // Fills the slots the subsystem owns.
  void (*fillSteps)(StartupServices& services) = nullptr;
  // Puts the subsystem's program-wide state back to its start; ResetProgramStateForTest runs it.
  void (*resetForTest)() = nullptr;
};

// Fills the subsystem's slots and adds its reset to the test reset. A name registered before is
// left as it is (false), so wiring the program twice changes nothing.
bool RegisterSubsystem(const SubsystemRegistration& subsystem);
// The names registered, in order.
const std::vector<std::string>& RegisteredSubsystems();

// Null stops the log. The test reset stops it too.
void SetStartupStepLog(std::vector<std::string>* log);
// Writes a step's name to the log, when one is set.
void StartupStep(const char* name);
// Writes the step and calls the slot when it is filled.
template <typename Fn, typename... Args>
void StartupCall(const char* name, Fn* slot, Args&&... args) {
  StartupStep(name);
  if (slot != nullptr) slot(static_cast<Args&&>(args)...);
}
