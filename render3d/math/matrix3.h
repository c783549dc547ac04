// The flight model's 3x3 rotation. Row i, column j is stored at index 3j + i (column after
// column); applying M to v gives M·v.
#pragma once
#include "render3d/math/vector3.h"

struct Matrix3 {
  float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

  float& At(int row, int column) { return m[3 * column + row]; }
  float At(int row, int column) const { return m[3 * column + row]; }

  Matrix3& SetIdentity();
  // Ry(a1)·Rx(a2)·Rz(a3), angles in degrees, right-handed elementary rotations. The flight model
  // builds world-to-body from (-roll, -pitch, heading).
  static Matrix3 FromEulerDegrees(float a1, float a2, float a3);
  // Rz(-a3)·Rx(-a2)·Ry(-a1): the inverse of FromEulerDegrees of the same angles (body-to-world).
  static Matrix3 FromEulerDegreesInverse(float a1, float a2, float a3);
  // destination = M·source; the two must be different vectors.
  static Vector3& RotateVector(Vector3& destination, const Vector3& source, const Matrix3& matrix);

  // Rotations about one axis, angle in degrees.
  static Matrix3 RotationX(float degrees);
  static Matrix3 RotationY(float degrees);
  static Matrix3 RotationZ(float degrees);
};

Matrix3 operator*(const Matrix3& a, const Matrix3& b);
