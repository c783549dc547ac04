/*
 * Keeps one global pointer, null until set; nothing here deletes its object.
 */
#include "render3d/face/player_aircraft.h"

namespace {
PlaneDisplay* gPlayer = nullptr;
}  // namespace

void SetPlayerAircraftDisplay(PlaneDisplay* plane) { gPlayer = plane; }
PlaneDisplay* GetPlayerAircraftDisplay() { return gPlayer; }
