/*
 * Undoes the transform's translation, then its rotation, and projects onto the normal; the result
 * is a true distance only for a unit normal.
 */
#include "render3d/math/plane_distance.h"

float PointPlaneDistance(const Vector3& point, const Transform3& transform, const float* plane) {
  Vector3 local;
  RotateByTransposed(point - transform.translation, transform.rotation, local);
  return local.x * plane[0] + local.y * plane[1] + local.z * plane[2];
}
