// Points and directions of the 3D code and the flight model: three 32-bit floats.
// World axes: x east, y north (the depth of a camera), z up.
#pragma once
#include <cmath>
#include <cstdint>

struct Vector3 {
  float x = 0.0f, y = 0.0f, z = 0.0f;

  Vector3& Set(float nx, float ny, float nz) {
    x = nx;
    y = ny;
    z = nz;
    return *this;
  }
  // Inline: the lighting and clipping loops call it per vertex.
  float Length() const { return std::sqrt(x * x + y * y + z * z); }
  // Multiplies the three components by s; returns the vector.
  Vector3& Scale(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }

  // A vector of that length along a heading (degrees clockwise from north) and a pitch (degrees,
  // positive up).
  static Vector3 FromPolar(float length, float headingDegrees, float pitchDegrees);
  // The aircraft's up axis in world axes, times length, for heading, pitch and roll in degrees
  // (roll positive with the right wing down).
  static Vector3 UpFromAngles(float length, float headingDegrees, float pitchDegrees, float rollDegrees);
  static float Distance(const Vector3& a, const Vector3& b);
  static float DistanceSquared(const Vector3& a, const Vector3& b);
};

inline Vector3 operator+(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3 operator-(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3 operator*(const Vector3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3 Cross(const Vector3& a, const Vector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A point of three signed 32-bit integers (world units of the stored shapes and the terrain).
struct IntPoint3 {
  int32_t x = 0, y = 0, z = 0;
};

// Each component rounded to the nearest integer (ties to even); values beyond the 32-bit range
// saturate and NaN becomes 0.
IntPoint3& RoundToIntegers(const Vector3& v, IntPoint3& out);
