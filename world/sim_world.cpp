#include "world/sim_world.h"

#include "services/state_reset.h"

namespace {
SimWorld g_world;
}

SimWorld& SimWorld::Get() { return g_world; }
void SimWorld::ResetForTest() { g_world = SimWorld{}; }

namespace {
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(&SimWorld::ResetForTest);
}  // namespace
