#include "world/sim_world.h"

namespace {
SimWorld g_world;
}

SimWorld& SimWorld::Get() { return g_world; }
void SimWorld::ResetForTest() { g_world = SimWorld{}; }
