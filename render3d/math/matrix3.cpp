/*
 * Builds 3x3 rotations, multiplies them and applies them to vectors. The axis rotations are
 * written row by row through FromRows, and the Euler forms are products of them. RotateVector
 * indexes the array directly, so it must change with At if the storage order does.
 */
#include "render3d/math/matrix3.h"

#include <cmath>

#include "render3d/math/angles.h"

namespace {

// Sets the rows of a matrix from nine values written as they read.
Matrix3 FromRows(float a00, float a01, float a02, float a10, float a11, float a12, float a20, float a21,
                 float a22) {
  Matrix3 r;
  r.At(0, 0) = a00, r.At(0, 1) = a01, r.At(0, 2) = a02;
  r.At(1, 0) = a10, r.At(1, 1) = a11, r.At(1, 2) = a12;
  r.At(2, 0) = a20, r.At(2, 1) = a21, r.At(2, 2) = a22;
  return r;
}

}  // namespace

Matrix3& Matrix3::SetIdentity() {
  *this = Matrix3();
  return *this;
}

// A positive angle turns +y towards +z.
Matrix3 Matrix3::RotationX(float degrees) {
  const float c = std::cos(DegToRad(degrees)), s = std::sin(DegToRad(degrees));
  return FromRows(1, 0, 0, 0, c, -s, 0, s, c);
}

Matrix3 Matrix3::RotationY(float degrees) {
  const float c = std::cos(DegToRad(degrees)), s = std::sin(DegToRad(degrees));
  return FromRows(c, 0, s, 0, 1, 0, -s, 0, c);
}

Matrix3 Matrix3::RotationZ(float degrees) {
  const float c = std::cos(DegToRad(degrees)), s = std::sin(DegToRad(degrees));
  return FromRows(c, -s, 0, s, c, 0, 0, 0, 1);
}

// The product acts from right to left: a vector is turned about z by a3 first, then about x, then
// about y.
Matrix3 Matrix3::FromEulerDegrees(float a1, float a2, float a3) {
  return RotationY(a1) * RotationX(a2) * RotationZ(a3);
}

// Undoing a product takes both the reversed order and the negated angles.
Matrix3 Matrix3::FromEulerDegreesInverse(float a1, float a2, float a3) {
  return RotationZ(-a3) * RotationX(-a2) * RotationY(-a1);
}

Vector3& Matrix3::RotateVector(Vector3& destination, const Vector3& source, const Matrix3& matrix) {
  const float* e = matrix.m;
  // Elements 0, 3 and 6 are row 0. Were destination also the source, the next lines would read the
  // x just overwritten.
  destination.x = e[0] * source.x + e[3] * source.y + e[6] * source.z;
  destination.y = e[1] * source.x + e[4] * source.y + e[7] * source.z;
  destination.z = e[2] * source.x + e[5] * source.y + e[8] * source.z;
  return destination;
}

Matrix3 operator*(const Matrix3& a, const Matrix3& b) {
  Matrix3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.At(i, j) = a.At(i, 0) * b.At(0, j) + a.At(i, 1) * b.At(1, j) + a.At(i, 2) * b.At(2, j);
  return r;
}
