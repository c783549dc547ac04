#include "render3d/math/angles.h"

#include <cmath>

float WrapAngle360(float degrees) {
  if (degrees < 0.0f || degrees >= 360.0f) {
    return std::fmod(std::fmod(degrees, 360.0f) + 360.0f, 360.0f);
  }
  return degrees;
}

float RadToDeg360(float radians) { return WrapAngle360(radians * kRadToDeg); }

float HeadingFromVector(float north, float east) {
  // The axes are answered exactly: atan2 through a float conversion would leave 89.99999 and
  // the like, and (0, 0) has no direction, so it is north.
  if (east == 0.0f) return north < 0.0f ? 180.0f : 0.0f;
  if (north == 0.0f) return east > 0.0f ? 90.0f : 270.0f;
  return WrapAngle360(90.0f - static_cast<float>(std::atan2(north, east) * kRadToDeg));
}

float Atan2Degrees180(float y, float x) {
  if (y == 0.0f) return 0.0f;
  if (x == 0.0f) return y > 0.0f ? 90.0f : -90.0f;
  float a = static_cast<float>(std::atan2(y, x) * kRadToDeg);
  if (a > 180.0f) a = std::fmod(a, 360.0f) - 360.0f;
  if (a < -180.0f) a = std::fmod(a, 360.0f) + 360.0f;
  return a;
}
