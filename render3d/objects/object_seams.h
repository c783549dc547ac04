// What the display objects need from the world and the preferences, reached through hooks the
// program frame fills (the renderer never sees the world's own code). Unset hooks answer as an
// empty object table would, with high detail and shadows on and a random value of 0.
#pragma once
#include <cstdint>

#include "render3d/math/camera.h"

class GFXPalette;

struct ObjectSeams {
  // Object table columns 0-4 (MAXRANGE, HIRANGE, MEDRANGE, LOWRANGE, DOTRANGE) in world units; 0
  // without a record.
  int32_t (*rangeWorld)(uint32_t entityClass, uint32_t type, int32_t column) = nullptr;
  uint8_t (*dotColor)(uint32_t entityClass, uint32_t type) = nullptr;
  // The SHADOW kind (0 none) and the shadow box (six floats, or null).
  uint32_t (*shadowKind)(uint32_t entityClass, uint32_t type) = nullptr;
  const float* (*shadowBox)(uint32_t entityClass, uint32_t type) = nullptr;
  // Writes the intersection and says whether it holds a pixel.
  bool (*intersectRects)(const ViewportRect& a, const ViewportRect& b, ViewportRect* out) = nullptr;
  // The simulation's random value in [0, 1).
  float (*random)() = nullptr;
  int32_t (*pref)(int32_t index) = nullptr;
  // 0-65535 haze of a depth (the terrain's); unset: no haze.
  int32_t (*hazeLevel)(float depth) = nullptr;
  // The terrain's line of sight from one point to another: true with the first ground point
  // hit. Unset: no ground, so no aircraft shadow.
  bool (*groundRay)(const Vector3& from, const Vector3& to, Vector3* hit) = nullptr;
  // The ground's upward normal at a whole point; unset: straight up.
  Vector3 (*groundNormal)(int32_t x, int32_t y) = nullptr;
  // The flight's palette, which the objects' colour materials are matched against when they
  // bind. Objects load between frames, when no render context is current, so without it (or
  // when it answers null) only a context current at the time gives a palette, and none gives
  // colour 0: black.
  const GFXPalette* (*palette)() = nullptr;
};

void SetObjectSeams(const ObjectSeams& seams);
const ObjectSeams& GetObjectSeams();

namespace object_seams_detail {
// The hooks in force; read inline by the answers every object asks for each frame.
extern ObjectSeams gSeams;
}  // namespace object_seams_detail

// The answers through the hooks, or the defaults above.
int32_t ObjRangeWorld(uint32_t entityClass, uint32_t type, int32_t column);
uint8_t ObjDotColor(uint32_t entityClass, uint32_t type);
uint32_t ObjShadowKind(uint32_t entityClass, uint32_t type);
const float* ObjShadowBox(uint32_t entityClass, uint32_t type);
inline bool ObjIntersectRects(const ViewportRect& a, const ViewportRect& b, ViewportRect* out) {
  if (object_seams_detail::gSeams.intersectRects) return object_seams_detail::gSeams.intersectRects(a, b, out);
  const ViewportRect r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
                       a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
  if (out) *out = r;
  return r.left <= r.right && r.top <= r.bottom;
}
float ObjRandom();
inline int32_t ObjPref(int32_t index) {
  return object_seams_detail::gSeams.pref ? object_seams_detail::gSeams.pref(index) : 1;
}
int32_t ObjHazeLevel(float depth);
bool ObjGroundRay(const Vector3& from, const Vector3& to, Vector3* hit);
Vector3 ObjGroundNormal(int32_t x, int32_t y);
const GFXPalette* ObjPalette();

// The preferences the objects read.
constexpr int32_t kPrefHighDetailShapes = 9;
constexpr int32_t kPrefGroundShadows = 16;
