/*
 * Holds the table of start-up and shutdown slots and the list of subsystem names behind it. A
 * registration checks its name against the list, then lets the subsystem write its functions
 * straight into the shared table and queues its test reset. Separately, steps append their names
 * to a log that the caller owns, while one is set.
 */
#include "services/startup_services.h"

#include "services/state_reset.h"

const char* const kEntityModuleBinders[kEntityModuleCount] = {
    "BindCelestialRegistry", "BindLandmarkRegistry",   "BindBrigadeRegistry",   "BindTileListRegistry",
    "BindCompanyRegistry",   "BindSquadronRegistry",   "BindFlightRegistry",    "BindMissionAircraftRegistry",
    "BindBuildingRegistry",  "BindVehicleRegistry",    "BindAirDefenseRegistry", "BindGroundForceRegistry",
    "BindSoldierRegistry",   "BindPilotRegistry",      "BindProjectileRegistry", "BindFireRegistry",
    "BindSmokeBallRegistry", "BindExplosionRegistry",  "BindDebrisRegistry"};

const char* const kDisplayPoolFreers[kDisplayPoolCount] = {
    "TDBaseObject::FreePools", "FreeArtifactObjectPool", "FreeCycleObjectPool",     "FreeInfantryObjectPool",
    "FreeLineObjectPool",      "FreePlaneObjectPool",    "FreePlanePartObjectPool", "FreeProjectileObjectPool"};

namespace {
// The slots are wiring, made once before the program runs, so the test reset leaves them.
StartupServices g_services;
// Borrowed, not owned: the vector must stay alive until another log or null is set, or the test
// reset runs.
std::vector<std::string>* g_log = nullptr;
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset([] { g_log = nullptr; });
}  // namespace

StartupServices& GetStartupServices() { return g_services; }

namespace {
std::vector<std::string>& Names() {
  static auto* names = new std::vector<std::string>;  // wiring, like the slots: never reset
  return *names;
}
}  // namespace

// The name is checked before anything else happens, so a second call with the same name neither
// refills slots nor queues its reset twice.
bool RegisterSubsystem(const SubsystemRegistration& subsystem) {
  std::vector<std::string>& names = Names();
  for (const std::string& n : names)
    if (n == subsystem.name) return false;
  names.emplace_back(subsystem.name);
  if (subsystem.fillSteps != nullptr) subsystem.fillSteps(g_services);
  if (subsystem.resetForTest != nullptr) RegisterStateReset(subsystem.resetForTest);
  return true;
}

const std::vector<std::string>& RegisteredSubsystems() { return Names(); }

void SetStartupStepLog(std::vector<std::string>* log) { g_log = log; }

void StartupStep(const char* name) {
  if (g_log != nullptr) g_log->emplace_back(name);
}
