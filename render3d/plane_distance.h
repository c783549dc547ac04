// The BSP plane test of the 3D code.
#pragma once

#include "render3d/transform3.h"

// The signed distance along the plane's normal (plane[0..2]) of a point after moving it into the
// transform's local frame (the inverse of rotation-then-translation). The caller subtracts the
// plane's offset.
float PointPlaneDistance(const Vector3& point, const Transform3& transform, const float* plane);
