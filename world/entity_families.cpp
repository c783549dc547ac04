/*
 * Hands a world's registry to a fixed table of entity families and supplies the plain function
 * slots through which a start sequence does so one family at a time. Filling the slots binds
 * nothing; a family gets its registry when its slot is called. A bind stores the registry pointer
 * and flag in the family's record, and for brigades and aircraft it also acquires a query that
 * stays held until it is freed or taken again. These records and queries share one file-level
 * object, which a state reset replaces with a fresh copy of the constant table.
 */
#include "world/entity_families.h"

#include <utility>

#include "services/pref_table.h"
#include "services/state_reset.h"
#include "platform/trace.h"
#include "world/cockpit_state.h"
#include "world/sim_tuning.h"
#include "world/sim_world.h"

namespace {

// The position in this table is the bind order, the slot number and the index the family functions
// take: brigades are index 2, aircraft index 7. Moving a row changes all three at once. Class
// codes 5 and 14 have no row.
constexpr EntityFamily kFamilies[kEntityFamilyCount] = {
    {"BindCelestialRegistry", EntityClass::kCelestial},     {"BindLandmarkRegistry", EntityClass::kLandmark},
    {"BindBrigadeRegistry", EntityClass::kBrigade},         {"BindTileListRegistry", EntityClass::kTileList},
    {"BindCompanyRegistry", EntityClass::kCompany},         {"BindSquadronRegistry", EntityClass::kSquadron},
    {"BindFlightRegistry", EntityClass::kFlight},           {"BindMissionAircraftRegistry", EntityClass::kAircraft},
    {"BindBuildingRegistry", EntityClass::kBuilding},       {"BindVehicleRegistry", EntityClass::kVehicle},
    {"BindAirDefenseRegistry", EntityClass::kAirDefense},   {"BindGroundForceRegistry", EntityClass::kGroundForce},
    {"BindSoldierRegistry", EntityClass::kSoldier},         {"BindPilotRegistry", EntityClass::kPilot},
    {"BindProjectileRegistry", EntityClass::kProjectile},   {"BindFireRegistry", EntityClass::kFire},
    {"BindSmokeBallRegistry", EntityClass::kSmokeBall},     {"BindExplosionRegistry", EntityClass::kExplosion},
    {"BindDebrisRegistry", EntityClass::kDebris},
};

struct Families {
  EntityFamily list[kEntityFamilyCount];
  EntityQuery* brigadeQuery = nullptr;
  EntityQuery* missionAircraftQuery = nullptr;
  // A query has to go back to the registry whose pool it came from, so its owner is remembered
  // beside it.
  EntityRegistry* brigadeQueryOwner = nullptr;
  EntityRegistry* missionAircraftQueryOwner = nullptr;
  // Starts from the constant table, so after a reset the registry pointers are null and the set
  // flags 0 again.
  Families() {
    for (int32_t i = 0; i < kEntityFamilyCount; ++i) list[i] = kFamilies[i];
  }
};

Families g_families;
// The registry the queries came from is reset with the world, so the pointers are simply dropped.
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset([] { g_families = Families{}; });

// Takes both pointers by reference and clears them, so a second free finds null and does nothing.
void FreeQuery(EntityQuery*& query, EntityRegistry*& owner) {
  if (query != nullptr && owner != nullptr) owner->ReleaseQuery(query);
  query = nullptr;
  owner = nullptr;
}

// Returns the query already held before taking another, so binding the same family repeatedly
// keeps one query in use rather than one per bind. When none can be had, both pointers stay null.
void TakeQuery(EntityQuery*& query, EntityRegistry*& owner, EntityRegistry& registry, int32_t classCode) {
  FreeQuery(query, owner);
  query = registry.AcquireQuery();
  if (query == nullptr) return;
  owner = &registry;
  // The first set bit ends all-pass, so the query walks this one class and not all 21.
  query->classMask.SetBit(classCode);
}

// Turns the index into a template parameter, so each family gets a function of its own that fits a
// slot taking nothing but the world.
template <int32_t I>
void Bind(SimWorld& world) {
  BindEntityFamily(I, world);
}

// The fold assigns the slots from left to right: slot 0 gets Bind<0>, slot 18 gets Bind<18>.
template <int32_t... I>
void FillBinders(void (*slots[kEntityFamilyCount])(SimWorld&), std::integer_sequence<int32_t, I...>) {
  ((slots[I] = &Bind<I>), ...);
}

}  // namespace

// The index is not checked and must be 0 to 18. A state reset assigns over the same storage, so
// the reference stays valid but its registry goes back to null.
EntityFamily& GetEntityFamily(int32_t index) { return g_families.list[index]; }

EntityFamily* FindEntityFamily(int32_t classCode) {
  for (EntityFamily& f : g_families.list)
    if (f.classCode == classCode) return &f;
  return nullptr;
}

void BindEntityFamily(int32_t index, SimWorld& world) {
  // An index outside the table is ignored, unlike in GetEntityFamily.
  if (index < 0 || index >= kEntityFamilyCount) return;
  EntityFamily& f = g_families.list[index];
  f.registry = &world.registry;
  f.registrySet = 1;
  if (f.classCode == EntityClass::kBrigade)
    TakeQuery(g_families.brigadeQuery, g_families.brigadeQueryOwner, world.registry, EntityClass::kBrigade);
  if (f.classCode == EntityClass::kAircraft)
    TakeQuery(g_families.missionAircraftQuery, g_families.missionAircraftQueryOwner, world.registry, EntityClass::kAircraft);
  if (platform::TraceEnabled("registry")) platform::Trace("registry bind %s class %d", f.binder, f.classCode);
}

EntityQuery* BrigadeQuery() { return g_families.brigadeQuery; }
EntityQuery* MissionAircraftQuery() { return g_families.missionAircraftQuery; }
void FreeBrigadeQuery() { FreeQuery(g_families.brigadeQuery, g_families.brigadeQueryOwner); }
void FreeMissionAircraftQuery() { FreeQuery(g_families.missionAircraftQuery, g_families.missionAircraftQueryOwner); }

void RegisterWorldStartup(void (*bindRegistry[kEntityFamilyCount])(SimWorld&), void (*&freeBrigadeQuery)(),
                          void (*&freeMissionAircraftQuery)()) {
  FillBinders(bindRegistry, std::make_integer_sequence<int32_t, kEntityFamilyCount>{});
  freeBrigadeQuery = &FreeBrigadeQuery;
  freeMissionAircraftQuery = &FreeMissionAircraftQuery;
}

void InitWorldAtProgramStart() {
  CockpitState::Init();
  // Read again at each flight's start.
  SimTuning::Load();
  // The preference is looked up on each call of the hook, so the cockpit gets the value as it
  // stands at that moment.
  SetPrefsAppliedHook([] { CockpitState::SetDetailLevel(GetPref(pref::kCockpitDetail)); });
}
