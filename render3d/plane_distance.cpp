#include "render3d/plane_distance.h"

float PointPlaneDistance(const Vector3& p, const Transform3& t, const float* plane) {
  const float dx = p.x - t.translation.x, dy = p.y - t.translation.y, dz = p.z - t.translation.z;
  const float* e = t.m;
  // The rotation is orthonormal: its transpose takes the point back into the local frame.
  const float lx = dx * e[0] + dy * e[1] + dz * e[2];
  const float ly = dx * e[3] + dy * e[4] + dz * e[5];
  const float lz = dx * e[6] + dy * e[7] + dz * e[8];
  return lx * plane[0] + ly * plane[1] + lz * plane[2];
}
