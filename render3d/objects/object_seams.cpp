#include "render3d/objects/object_seams.h"

#include <algorithm>

#include "services/state_reset.h"

namespace {

ObjectSeams& Seams() {
  static ObjectSeams seams;
  return seams;
}

const bool kRegistered = RegisterStateReset([] { Seams() = ObjectSeams{}; });

}  // namespace

void SetObjectSeams(const ObjectSeams& seams) { Seams() = seams; }
const ObjectSeams& GetObjectSeams() { return Seams(); }

int32_t ObjRangeWorld(uint32_t c, uint32_t t, int32_t column) {
  return Seams().rangeWorld ? Seams().rangeWorld(c, t, column) : 0;
}
uint8_t ObjDotColor(uint32_t c, uint32_t t) { return Seams().dotColor ? Seams().dotColor(c, t) : 0; }
uint32_t ObjShadowKind(uint32_t c, uint32_t t) { return Seams().shadowKind ? Seams().shadowKind(c, t) : 0; }
const float* ObjShadowBox(uint32_t c, uint32_t t) { return Seams().shadowBox ? Seams().shadowBox(c, t) : nullptr; }

bool ObjIntersectRects(const ViewportRect& a, const ViewportRect& b, ViewportRect* out) {
  if (Seams().intersectRects) return Seams().intersectRects(a, b, out);
  ViewportRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
  if (out) *out = r;
  return r.left <= r.right && r.top <= r.bottom;
}

float ObjRandom() { return Seams().random ? Seams().random() : 0.0f; }
int32_t ObjPref(int32_t index) { return Seams().pref ? Seams().pref(index) : 1; }
int32_t ObjHazeLevel(float depth) { return Seams().hazeLevel ? Seams().hazeLevel(depth) : 0; }
bool ObjGroundRay(const Vector3& from, const Vector3& to, Vector3* hit) {
  return Seams().groundRay ? Seams().groundRay(from, to, hit) : false;
}
Vector3 ObjGroundNormal(int32_t x, int32_t y) {
  return Seams().groundNormal ? Seams().groundNormal(x, y) : Vector3{0, 0, 1};
}
