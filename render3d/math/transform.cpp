/*
 * Builds a rotation from angles, reads the angles back, and composes, inverts and applies
 * rotations and rigid transforms. Results are built in locals or from a copied input where the
 * output may share storage with an input. Only TransformFromEuler sets the kind; the products and
 * the inverse leave it alone.
 */
#include "render3d/math/transform.h"

#include <cmath>

Transform3& TransformFromEuler(const Vector3& angles, Transform3& transform) {
  Rotation3& r = transform.rotation;
  if (angles.x != 0.0f || angles.y != 0.0f) {
    const float cx = std::cos(angles.x), sx = std::sin(angles.x);
    const float cy = std::cos(angles.y), sy = std::sin(angles.y);
    const float cz = std::cos(angles.z), sz = std::sin(angles.z);
    // The middle column (r01, r11, r21) has no y angle in it, because the turn about y comes first
    // and leaves the y axis alone; GetEulerAngles relies on that.
    r.r00 = cz * cy - sx * sz * sy;
    r.r10 = sz * cy + sx * cz * sy;
    r.r01 = -sz * cx;
    r.r11 = cz * cx;
    r.r20 = -sy * cx;
    r.r21 = sx;
    r.r02 = cz * sy + sx * sz * cy;
    r.r12 = sz * sy - sx * cz * cy;
    r.r22 = cy * cx;
    transform.kind = kTransformGeneral;
  } else if (angles.z != 0.0f) {
    const float c = std::cos(angles.z), s = std::sin(angles.z);
    // The braces follow the member order r00, r10, r01, r11, not row order.
    r = Rotation3{c, s, -s, c, 0, 0, 0, 0, 1};
    transform.kind = kTransformVertical;
  } else {
    r = Rotation3{};
    transform.kind = kTransformIdentity;
  }
  return transform;
}

Vector3& GetEulerAngles(Vector3& angles, const Rotation3& r) {
  constexpr float kHalfPi = 1.57079632679f;
  // Clamped: rounding can leave the sine a hair beyond 1, and asin of that is NaN.
  const float s = r.r21 > 1.0f ? 1.0f : (r.r21 < -1.0f ? -1.0f : r.r21);
  angles.x = std::asin(s);
  // Here cos x is almost 0, so r01, r11, r20 and r22 vanish and only a combined turn is left: at x
  // = 90 degrees, r00 = cos(z + y) and r10 = sin(z + y).
  if (std::fabs(std::fabs(angles.x) - kHalfPi) <= 1e-6f) {
    angles.y = 0.0f;
    angles.z = std::atan2(r.r10, r.r00);
  } else {
    // asin keeps x within a quarter turn, so the shared factor cos x is positive and atan2 picks
    // the right quadrant.
    angles.y = std::atan2(-r.r20, r.r22);
    angles.z = std::atan2(-r.r01, r.r11);
  }
  return angles;
}

Vector3& RotateByTransposed(const Vector3& v, const Rotation3& r, Vector3& out) {
  const Vector3 in = v;
  out.x = r.r00 * in.x + r.r10 * in.y + r.r20 * in.z;
  out.y = r.r01 * in.x + r.r11 * in.y + r.r21 * in.z;
  out.z = r.r02 * in.x + r.r12 * in.y + r.r22 * in.z;
  return out;
}

Rotation3& MultiplyRotations(const Rotation3& a, const Rotation3& b, Rotation3& out) {
  Rotation3 p;
  p.r00 = b.r00 * a.r00 + b.r01 * a.r10 + b.r02 * a.r20;
  p.r01 = b.r00 * a.r01 + b.r01 * a.r11 + b.r02 * a.r21;
  p.r02 = b.r00 * a.r02 + b.r01 * a.r12 + b.r02 * a.r22;
  p.r10 = b.r10 * a.r00 + b.r11 * a.r10 + b.r12 * a.r20;
  p.r11 = b.r10 * a.r01 + b.r11 * a.r11 + b.r12 * a.r21;
  p.r12 = b.r10 * a.r02 + b.r11 * a.r12 + b.r12 * a.r22;
  p.r20 = b.r20 * a.r00 + b.r21 * a.r10 + b.r22 * a.r20;
  p.r21 = b.r20 * a.r01 + b.r21 * a.r11 + b.r22 * a.r21;
  p.r22 = b.r20 * a.r02 + b.r21 * a.r12 + b.r22 * a.r22;
  out = p;
  return out;
}

Transform3& MultiplyTransforms(const Transform3& a, const Transform3& b, Transform3& out) {
  Transform3 p = out;
  MultiplyRotations(a.rotation, b.rotation, p.rotation);
  TransformPoint(a.translation, b, p.translation);
  out.rotation = p.rotation;
  out.translation = p.translation;
  return out;
}

Transform3& InvertTransform(Transform3& transform) {
  Rotation3& r = transform.rotation;
  const Rotation3 t{r.r00, r.r01, r.r10, r.r11, r.r02, r.r12, r.r20, r.r21, r.r22};
  r = t;
  const Vector3 negated{-transform.translation.x, -transform.translation.y, -transform.translation.z};
  // The rotation must already be transposed here: w = R·v + t gives v = Rᵀ·w + Rᵀ·(-t).
  RotateByTransform(negated, transform, transform.translation);
  return transform;
}

Point2& TransformPoint2(const Point2& p, const Transform2& transform, Point2& out) {
  const Matrix2& r = transform.rotation;
  const Point2 in = p;
  out.x = r.r00 * in.x + r.r01 * in.y + transform.translation.x;
  out.y = r.r10 * in.x + r.r11 * in.y + transform.translation.y;
  return out;
}
