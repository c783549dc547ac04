// Angle helpers shared by the 3D code and the flight model. Degrees unless a name says radians;
// a heading runs clockwise from north, 0 to 360.
#pragma once

inline constexpr float kDegToRad = 0.017453292522222223f;
inline constexpr float kRadToDeg = 57.29577950560105f;

inline float DegToRad(float degrees) { return degrees * kDegToRad; }

// A negative angle or one of 360 or more is brought into [0, 360); others, -0 included, pass.
float WrapAngle360(float degrees);
// Radians to degrees, wrapped into [0, 360).
float RadToDeg360(float radians);
// The heading of a horizontal vector given as (north, east) components.
float HeadingFromVector(float north, float east);
// atan2 in degrees within -180..180; a zero y gives 0 whatever x is.
float Atan2Degrees180(float y, float x);
