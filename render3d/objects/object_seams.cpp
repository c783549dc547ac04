/*
 * Forwards the display objects' questions about the game world to a replaceable set of functions.
 * A function that is not set gives a neutral answer, so objects also work with no set installed.
 */
#include "render3d/objects/object_seams.h"

#include "services/state_reset.h"

ObjectSeams object_seams_detail::gSeams;

namespace {

ObjectSeams& Seams() { return object_seams_detail::gSeams; }

// Registered during static initialisation, so that a state reset empties the whole set.
const bool kRegistered = RegisterStateReset([] { Seams() = ObjectSeams{}; });

}  // namespace

// Replaces the set as a whole: functions left empty in the new one fall back to the neutral
// answers.
void SetObjectSeams(const ObjectSeams& seams) { Seams() = seams; }
const ObjectSeams& GetObjectSeams() { return Seams(); }

int32_t ObjRangeWorld(uint32_t c, uint32_t t, int32_t column) {
  return Seams().rangeWorld ? Seams().rangeWorld(c, t, column) : 0;
}
uint8_t ObjDotColor(uint32_t c, uint32_t t) { return Seams().dotColor ? Seams().dotColor(c, t) : 0; }
uint32_t ObjShadowKind(uint32_t c, uint32_t t) { return Seams().shadowKind ? Seams().shadowKind(c, t) : 0; }
const float* ObjShadowBox(uint32_t c, uint32_t t) { return Seams().shadowBox ? Seams().shadowBox(c, t) : nullptr; }

float ObjRandom() { return Seams().random ? Seams().random() : 0.0f; }
int32_t ObjHazeLevel(float depth) { return Seams().hazeLevel ? Seams().hazeLevel(depth) : 0; }
bool ObjGroundRay(const Vector3& from, const Vector3& to, Vector3* hit) {
  return Seams().groundRay ? Seams().groundRay(from, to, hit) : false;
}
Vector3 ObjGroundNormal(int32_t x, int32_t y) {
  // Flat ground is the default, with the normal straight up.
  return Seams().groundNormal ? Seams().groundNormal(x, y) : Vector3{0, 0, 1};
}
const GFXPalette* ObjPalette() { return Seams().palette ? Seams().palette() : nullptr; }
