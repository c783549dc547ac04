// The flight model's free functions beside the vector and angle helpers: look angles, the
// standard atmosphere, segment-against-box-face cuts, the frame's sub-steps, map coordinates,
// the sighting light, the Mach corrections of the aerodynamic elements, and the flight-wide
// values kept with them. Lengths are feet, speeds ft/s, angles degrees unless named radians.
#pragma once
#include <cstdint>

#include "render3d/math/vector3.h"

inline constexpr float kGravity = 32.174f;            // ft/s²
inline constexpr float kFeetPerSecondPerKnot = 1.6877778f;

// The angles (radians) that look from `from` to `to`: x the pitch, y the roll given, z the turn
// counter-clockwise from north.
Vector3& LookAnglesToPoint(const Vector3& from, const Vector3& to, Vector3& out, float roll);

struct Atmosphere {
  float density = 0;      // slug/ft³
  float mach = 0;
  float temperature = 0;  // degrees Rankine
};
// The standard atmosphere at an altitude for a true speed. Above 35,000 ft the temperature
// stays at 390 while the density keeps falling; past the atmosphere's top (about 142,248 ft)
// the density is 0, never NaN.
Atmosphere AtmosphereAt(float altitude, float speed);
// Returns the density and stores the Mach number.
float AirDensityAndMach(float& mach, float speed, float altitude);
// The flight model's density-only form.
float AirDensity(float altitude);

// Where the segment p0-p1 reaches the plane x = c: 1 when that point lies strictly inside the
// box face (the box's y and z bounds), else 0. A segment parallel to the plane, or one that does
// not reach it, gives 0 with out = p0 + (1000, 1000, 1000). Y and Z are the same for y = c and
// z = c.
int32_t SegmentCrossesBoxFaceX(const Vector3& p0, const Vector3& p1, const Vector3& min, const Vector3& max,
                               Vector3& out, float c);
int32_t SegmentCrossesBoxFaceY(const Vector3& p0, const Vector3& p1, const Vector3& min, const Vector3& max,
                               Vector3& out, float c);
int32_t SegmentCrossesBoxFaceZ(const Vector3& p0, const Vector3& p1, const Vector3& min, const Vector3& max,
                               Vector3& out, float c);

// Splits a frame into the fewest equal steps of at most 0.05 s (compared in float, so 0.1 s is
// two steps). A frame that is not a positive finite time gives one step of 0; at most 10,000
// steps. Returns the count.
int32_t BeginSubSteps(float frameSeconds);
// The next step's length while steps remain, then 0.
float NextSubStep();

// The map origins of the five sectors (degrees). A sector outside 0-4 takes sector 0's origin
// and says so once on stderr.
float GetMapOriginLatitude(int32_t region);
float GetMapOriginLongitude(int32_t region);
// A latitude and longitude (degrees) to world units (1/8 ft) from the sector's origin; z is 0.
Vector3& LatLonToWorld(Vector3& out, int32_t region, float latitude, float longitude);

// What the sky says about light, filled in by the sky once it exists; without one the light
// from any direction is 0 and the ambient light 1.
struct SkyLightSource {
  float (*lightFrom)(void* user, const Vector3& lookAngles) = nullptr;  // 0.91 sun + 0.09 moon
  float (*ambient)(void* user) = nullptr;                               // sun + 0.2 moon + 0.05, ≤ 1
  void* user = nullptr;
};
void SetSkyLightSource(const SkyLightSource& source);
// (1 - the light arriving from the target's direction) × the ambient light: a target against
// the sun or at night is harder to see.
float TargetVisibility(const Vector3& from, const Vector3& to);

// Mach corrections of the aerodynamic elements (Mach M, angle of attack in degrees). The factor
// 1/√(1 − M²) below Mach 0.9 is kept for the last Mach number asked and shared by the lift and
// drag corrections.
float MachCorrectLift(float liftAtAlpha, float liftAtZero, float mach, float alphaDegrees);
float CompressibilityCorrection(float drag, float mach, float alphaDegrees);
float MachCorrectMoment(float moment, float mach);

// The flight-wide values kept with these functions.
void ClearNewEntityTag();
int32_t GetNewEntityTag();
void SetSimGlobalPointer(void* pointer);
void* GetSimGlobalPointer();

// Back to the start: no sub-steps, the Mach cache at Mach 0 (factor 1), no sky, tag and pointer
// cleared, the bad-sector report re-armed.
void ResetFlightMaths();
