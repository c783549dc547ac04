#include "render3d/plane_distance.h"

#include <gtest/gtest.h>

namespace {

TEST(PointPlaneDistance, MeasuresInTheTransformsLocalFrame) {
  const float plane[4] = {1, 0, 0, 0};  // the local x axis
  Transform3 t;
  // Identity with a translation: distance is the local x.
  t.translation = {10, 0, 0};
  EXPECT_FLOAT_EQ(PointPlaneDistance({13, 5, 5}, t, plane), 3.0f);
  // Rotated 90 degrees about z (x' = -y, y' = x): the part's local x axis points along world y.
  const float c = 0.0f, s = 1.0f;
  Transform3 r;
  r.m[0] = c;  r.m[3] = -s; r.m[6] = 0;
  r.m[1] = s;  r.m[4] = c;  r.m[7] = 0;
  r.m[2] = 0;  r.m[5] = 0;  r.m[8] = 1;
  r.kind = 1;
  r.translation = {0, 2, 0};
  // A local point (4, 0, 0) lands at world (0, 4, 0) + translation.
  EXPECT_FLOAT_EQ(PointPlaneDistance({0, 6, 0}, r, plane), 4.0f);
  const float planeZ[4] = {0, 0, -2, 0};
  EXPECT_FLOAT_EQ(PointPlaneDistance({7, 1, 3}, r, planeZ), -6.0f);
}

}  // namespace
