#include "render3d/math/transform.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kHalfPi = 1.5707963f;

void ExpectNear(const Vector3& got, const Vector3& want, float eps = 1e-5f) {
  EXPECT_NEAR(got.x, want.x, eps);
  EXPECT_NEAR(got.y, want.y, eps);
  EXPECT_NEAR(got.z, want.z, eps);
}

void ExpectSameRotation(const Rotation3& a, const Rotation3& b, float eps = 1e-5f) {
  const float* x = &a.r00;
  const float* y = &b.r00;
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(x[i], y[i], eps) << "element " << i;
}

TEST(TransformFromEuler, ChoosesTheKindAndRotatesRightHanded) {
  struct Case {
    Vector3 angles;
    int32_t kind;
    Vector3 in, out;
  } cases[] = {
      {{0, 0, 0}, kTransformIdentity, {1, 2, 3}, {1, 2, 3}},
      {{0, 0, kHalfPi}, kTransformVertical, {1, 0, 0}, {0, 1, 0}},
      {{kHalfPi, 0, 0}, kTransformGeneral, {0, 1, 0}, {0, 0, 1}},   // about x: y goes up
      {{0, kHalfPi, 0}, kTransformGeneral, {1, 0, 0}, {0, 0, -1}},  // about y: x goes down
      // Ry applies first, then Rx, then Rz: (1,0,0) -Ry-> (0,0,-1) -Rx-> (0,1,0).
      {{kHalfPi, kHalfPi, 0}, kTransformGeneral, {1, 0, 0}, {0, 1, 0}},
      // ... -Rz(90°)-> (-1,0,0).
      {{kHalfPi, kHalfPi, kHalfPi}, kTransformGeneral, {1, 0, 0}, {-1, 0, 0}},
  };
  for (const Case& c : cases) {
    Transform3 t;
    t.translation = {7, 8, 9};
    TransformFromEuler(c.angles, t);
    EXPECT_EQ(t.kind, c.kind);
    Vector3 rotated, moved;
    ExpectNear(RotateByTransform(c.in, t, rotated), c.out);
    ExpectNear(TransformPoint(c.in, t, moved), c.out + Vector3{7, 8, 9});
  }
  // A vertical-only rotation lives in the first four elements and r22.
  Transform3 v;
  TransformFromEuler({0, 0, 0.5f}, v);
  EXPECT_EQ(v.rotation.r20, 0.0f);
  EXPECT_EQ(v.rotation.r21, 0.0f);
  EXPECT_EQ(v.rotation.r02, 0.0f);
  EXPECT_EQ(v.rotation.r12, 0.0f);
  EXPECT_EQ(v.rotation.r22, 1.0f);
}

TEST(TransformFromEuler, GetEulerAnglesUndoesIt) {
  const Vector3 table[] = {
      {0.3f, -0.7f, 1.1f}, {-1.2f, 2.5f, -3.0f}, {0.0f, 0.4f, 0.0f}, {1.5f, 0.1f, 0.2f}, {-0.01f, -3.1f, 3.1f},
  };
  for (const Vector3& a : table) {
    Transform3 t;
    TransformFromEuler(a, t);
    Vector3 back;
    ExpectNear(GetEulerAngles(back, t.rotation), a, 1e-4f);
  }
  // At a vertical x angle the y turn folds into z: y comes back 0 and the rotation is the same.
  for (float pitch : {kHalfPi, -kHalfPi}) {
    Transform3 t;
    TransformFromEuler({pitch, 0.4f, 0.3f}, t);
    Vector3 back;
    GetEulerAngles(back, t.rotation);
    EXPECT_EQ(back.y, 0.0f);
    EXPECT_NEAR(back.x, pitch, 1e-4f);
    Transform3 rebuilt;
    TransformFromEuler(back, rebuilt);
    ExpectSameRotation(rebuilt.rotation, t.rotation, 1e-4f);
  }
}

TEST(MultiplyTransforms, AppliesAFirstThenBAndKeepsTheOutputsKind) {
  Transform3 a;
  TransformFromEuler({0.2f, -0.4f, 0.9f}, a);
  a.translation = {1, -2, 3};
  Transform3 identity;

  Transform3 out;
  out.kind = 77;
  MultiplyTransforms(a, identity, out);
  ExpectSameRotation(out.rotation, a.rotation, 0);
  ExpectNear(out.translation, a.translation, 0);
  EXPECT_EQ(out.kind, 77);
  MultiplyTransforms(identity, a, out);
  ExpectSameRotation(out.rotation, a.rotation, 0);
  ExpectNear(out.translation, a.translation, 0);

  // A: a quarter turn about z then up 5; B: a quarter turn about x then east 1.
  // (1,0,0) -A-> (0,1,5) -B-> (0,-5,1) + (1,0,0).
  Transform3 ta, tb, ab;
  TransformFromEuler({0, 0, kHalfPi}, ta);
  ta.translation = {0, 0, 5};
  TransformFromEuler({kHalfPi, 0, 0}, tb);
  tb.translation = {1, 0, 0};
  MultiplyTransforms(ta, tb, ab);
  Vector3 p;
  ExpectNear(TransformPoint({1, 0, 0}, ab, p), {1, -5, 1});
  // The output may be one of the inputs.
  MultiplyTransforms(ta, tb, ta);
  ExpectNear(TransformPoint({1, 0, 0}, ta, p), {1, -5, 1});

  Rotation3 r;
  MultiplyRotations(ab.rotation, identity.rotation, r);
  ExpectSameRotation(r, ab.rotation, 0);
}

TEST(InvertTransform, UndoesTheTransform) {
  Transform3 t;
  TransformFromEuler({0.5f, 1.0f, -2.0f}, t);
  t.translation = {10, -20, 30};
  Transform3 inverse = t;
  InvertTransform(inverse);
  Vector3 there, back;
  TransformPoint({3, 4, 5}, t, there);
  ExpectNear(TransformPoint(there, inverse, back), {3, 4, 5}, 1e-4f);
  Vector3 out;
  ExpectNear(RotateByTransposed({0, 1, 0}, t.rotation, out), RotateByTransform({0, 1, 0}, inverse, back));
}

TEST(TransformPoint2, RotatesThenMoves) {
  Transform2 t;
  t.rotation = {0, 1, -1, 0};  // a quarter turn: x -> y
  t.translation = {10, 20};
  Point2 out;
  TransformPoint2({2, 3}, t, out);
  EXPECT_FLOAT_EQ(out.x, 10 - 3);
  EXPECT_FLOAT_EQ(out.y, 20 + 2);
}

}  // namespace
