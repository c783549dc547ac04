#include "render3d/math/plane_distance.h"

#include <gtest/gtest.h>

namespace {

// A part transform takes local points out (R·p + t); the plane is in the part's local frame, so a
// world point must read its local coordinates back. Worked by hand: Rz(90°) maps (x, y, z) to
// (−y, x, z), Rx(90°) maps it to (x, −z, y).
TEST(PointPlaneDistance, MeasuresAlongTheNormalInThePartsLocalFrame) {
  Transform3 turned;
  TransformFromEuler({0, 0, 1.5707963f}, turned);
  turned.translation = {0, 2, 0};
  Transform3 pitched;
  TransformFromEuler({1.5707963f, 0, 0}, pitched);
  pitched.translation = {5, 5, 5};
  Transform3 moved;
  moved.translation = {10, 0, 0};
  struct Case {
    const Transform3* transform;
    Vector3 world;
    float plane[4];
    float distance;
  } cases[] = {
      {&moved, {13, 5, 5}, {1, 0, 0, 0}, 3},
      {&turned, {-1, 6, 3}, {1, 0, 0, 0}, 4},   // local (4, 1, 3)
      {&turned, {-1, 6, 3}, {0, 1, 0, 0}, 1},
      {&turned, {-1, 6, 3}, {0, 0, -2, 0}, -6},
      {&pitched, {6, 2, 7}, {0, 1, 0, 0}, 2},   // local (1, 2, 3)
      {&pitched, {6, 2, 7}, {0, 0, 1, 0}, 3},
      {&pitched, {6, 2, 7}, {0.6f, 0.8f, 0, 9}, 2.2f},  // the offset is the caller's to subtract
  };
  for (const Case& c : cases)
    EXPECT_NEAR(PointPlaneDistance(c.world, *c.transform, c.plane), c.distance, 1e-5f)
        << c.world.x << "," << c.world.y << "," << c.world.z;
}

}  // namespace
