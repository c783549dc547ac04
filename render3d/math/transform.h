// The renderer's rotations and rigid transforms. rij is the coefficient of input component j in
// output component i (x 0, y 1, z 2) and points are column vectors: out = R·v + t. In this frame
// y points forward (the depth) and z up. Results go to a caller's output, which is returned.
#pragma once
#include <cstdint>

#include "render3d/math/vector3.h"

// Stored with the x-y block first, so that a turn about the vertical axis alone lives in the
// first four elements and r22.
struct Rotation3 {
  float r00 = 1, r10 = 0, r01 = 0, r11 = 1, r20 = 0, r21 = 0, r02 = 0, r12 = 0, r22 = 1;
};

// What TransformFromEuler found, for the renderer's fast paths. Products and point transforms
// neither read nor write it.
enum TransformKind : int32_t {
  kTransformIdentity = 0,
  kTransformVertical = 1,  // about z only: r20 = r21 = r02 = r12 = 0, r22 = 1
  kTransformGeneral = 3,
};

struct Transform3 {
  Rotation3 rotation;
  int32_t kind = kTransformIdentity;
  Vector3 translation;
};

// Sets the rotation and kind from angles (radians) about x, y and z: R = Rz(az)·Rx(ax)·Ry(ay).
// The translation is left as it was.
Transform3& TransformFromEuler(const Vector3& angles, Transform3& transform);
// The angles TransformFromEuler would take to build the rotation (x, y, z in radians). Near a
// vertical x angle the y angle is 0 and z takes the whole turn.
Vector3& GetEulerAngles(Vector3& angles, const Rotation3& rotation);

// out = R·v, no translation. Inline: the ground's grid and the meshes take one a vertex.
inline Vector3& RotateByTransform(const Vector3& v, const Transform3& transform, Vector3& out) {
  const Rotation3& r = transform.rotation;
  const Vector3 in = v;
  out.x = r.r00 * in.x + r.r01 * in.y + r.r02 * in.z;
  out.y = r.r10 * in.x + r.r11 * in.y + r.r12 * in.z;
  out.z = r.r20 * in.x + r.r21 * in.y + r.r22 * in.z;
  return out;
}
// out = R·v + t.
inline Vector3& TransformPoint(const Vector3& v, const Transform3& transform, Vector3& out) {
  RotateByTransform(v, transform, out);
  out.x += transform.translation.x;
  out.y += transform.translation.y;
  out.z += transform.translation.z;
  return out;
}
// out = Rᵀ·v: a direction taken back through the rotation.
Vector3& RotateByTransposed(const Vector3& v, const Rotation3& rotation, Vector3& out);
// out = B ∘ A (apply A, then B): R = R_B·R_A, t = R_B·t_A + t_B. out may be A or B; its kind is
// left as it was.
Transform3& MultiplyTransforms(const Transform3& a, const Transform3& b, Transform3& out);
// out = R_B·R_A.
Rotation3& MultiplyRotations(const Rotation3& a, const Rotation3& b, Rotation3& out);
// The inverse of a rigid transform in place: the rotation transposed, the translation the
// transposed rotation applied to the negated translation. The kind stays.
Transform3& InvertTransform(Transform3& transform);

// Two-dimensional forms (the aero lanes lay out their lines in a plane).
struct Point2 {
  float x = 0.0f, y = 0.0f;
};
struct Matrix2 {
  float r00 = 1, r10 = 0, r01 = 0, r11 = 1;
};
struct Transform2 {
  Matrix2 rotation;
  Point2 translation;
};
// out = R·p + t.
Point2& TransformPoint2(const Point2& p, const Transform2& transform, Point2& out);
