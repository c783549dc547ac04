// The entity families that the start sequence hands the world's registry, in the order they
// get it. Each keeps its registry pointer and a set flag; the brigades and the mission aircraft
// also take a query of their own, which the quit room frees.
#pragma once
#include <cstdint>

struct SimWorld;
class EntityRegistry;
class EntityQuery;

constexpr int32_t kEntityFamilyCount = 19;

struct EntityFamily {
  const char* binder;  // the start step's name
  int32_t classCode;   // the class list the family walks
  EntityRegistry* registry = nullptr;
  int32_t registrySet = 0;
};

// By bind order, 0-18.
EntityFamily& GetEntityFamily(int32_t index);
// The family that walks a class code, or null.
EntityFamily* FindEntityFamily(int32_t classCode);
// Hands the family the world's registry; with VOREL_TRACE=registry prints
// "registry bind <binder> class <code>".
void BindEntityFamily(int32_t index, SimWorld& world);

// The brigades' query (class 1) and the mission aircraft's (class 3); null until bound.
EntityQuery* BrigadeQuery();
EntityQuery* MissionAircraftQuery();
void FreeBrigadeQuery();
void FreeMissionAircraftQuery();

// Fills the start sequence's slots: the 19 binders in order and the two frees. The program
// wiring passes the start-up services' slot arrays.
void RegisterWorldStartup(void (*bindRegistry[kEntityFamilyCount])(SimWorld&), void (*&freeBrigadeQuery)(),
                          void (*&freeMissionAircraftQuery)());
// What the world sets up once at program start: the cockpit record, the tuning (from the ini
// files in the current folder), and the preference hook that keeps the cockpit's detail level at
// preference 20 each time the preferences are loaded or saved.
void InitWorldAtProgramStart();
