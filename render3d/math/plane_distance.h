// The BSP plane test of the shape renderer.
#pragma once

#include "render3d/math/transform.h"

// The point's distance along the plane's normal (plane[0..2]) once it is carried into the
// transform's local frame: the part transform maps local points out (R·p + t), so the point goes
// back through Rᵀ·(point − t). The caller subtracts the plane's offset (plane[3]).
float PointPlaneDistance(const Vector3& point, const Transform3& transform, const float* plane);
