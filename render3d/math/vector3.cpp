/*
 * Turns angles in degrees into vectors, measures distances, and rounds vectors to integer points.
 */
#include "render3d/math/vector3.h"

#include <cmath>

#include "render3d/math/angles.h"
#include "render3d/math/rounding.h"

Vector3 Vector3::FromPolar(float length, float headingDegrees, float pitchDegrees) {
  const float h = DegToRad(headingDegrees), p = DegToRad(pitchDegrees);
  // The horizontal part of the length; heading 90 with pitch 0 puts all of it in x, which is east.
  const float flat = length * std::cos(p);
  return {flat * std::sin(h), flat * std::cos(h), length * std::sin(p)};
}

Vector3 Vector3::UpFromAngles(float length, float headingDegrees, float pitchDegrees, float rollDegrees) {
  const float h = DegToRad(headingDegrees), p = DegToRad(pitchDegrees), r = DegToRad(rollDegrees);
  const float ch = std::cos(h), sh = std::sin(h), cp = std::cos(p), sp = std::sin(p), cr = std::cos(r),
              sr = std::sin(r);
  // Flying level and north with a roll of 90, this gives (length, 0, 0): the right wing is down
  // and up points east.
  return {length * (ch * sr - sh * sp * cr), -length * (sh * sr + ch * sp * cr), length * cp * cr};
}

float Vector3::Distance(const Vector3& a, const Vector3& b) { return (a - b).Length(); }

float Vector3::DistanceSquared(const Vector3& a, const Vector3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

IntPoint3& RoundToIntegers(const Vector3& v, IntPoint3& out) {
  out.x = RoundToInt32(v.x);
  out.y = RoundToInt32(v.y);
  out.z = RoundToInt32(v.z);
  return out;
}
