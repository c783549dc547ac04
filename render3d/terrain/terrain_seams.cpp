/*
 * Holds one shared set of hooks, replaced whole by the setter and put back to unset by a callback
 * registered during static initialisation.
 */
#include "render3d/terrain/terrain_seams.h"

#include "services/state_reset.h"

namespace {

TerrainSeams g_seams;

const bool kRegistered = RegisterStateReset([] { g_seams = TerrainSeams{}; });

}  // namespace

void SetTerrainSeams(const TerrainSeams& seams) { g_seams = seams; }
const TerrainSeams& GetTerrainSeams() { return g_seams; }

const GFXPalette* TerrainListPalette() { return g_seams.palette ? g_seams.palette() : nullptr; }
