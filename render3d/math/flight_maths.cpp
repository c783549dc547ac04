/*
 * Supplies the flight model's stateless formulas together with a few that share one process-wide
 * state, reached through State(). That state holds the sub-step countdown, the last Mach factor,
 * the sky callbacks, an entity tag, a simulation pointer and the flag that limits the bad-sector
 * message. BeginSubSteps must run before NextSubStep has anything to hand out, and the sky source
 * has to be set before TargetVisibility sees more than its defaults. The other formulas depend on
 * their arguments alone, apart from the Mach cache and the sector message.
 */
#include "render3d/math/flight_maths.h"

#include <cmath>
#include <cstdio>

namespace {

// The defaults are the reset state. cachedMach 0 and cachedFactor 1 must agree, because a first
// call at Mach 0 returns the stored factor without computing it.
struct FlightMathsState {
  float stepLength = 0;
  int32_t stepsLeft = 0;
  float cachedMach = 0;
  float cachedFactor = 1;
  SkyLightSource sky;
  int32_t newEntityTag = 0;
  void* simPointer = nullptr;
  bool badSectorReported = false;
};

FlightMathsState& State() {
  static FlightMathsState state;
  return state;
}

// Needs |mach| below 1, or the root fails; both callers come here only below 0.9. Mach 0.6 gives
// 1/√0.64 = 1.25.
float MachFactor(float mach) {
  FlightMathsState& s = State();
  if (mach != s.cachedMach) {
    s.cachedMach = mach;
    s.cachedFactor = 1.0f / std::sqrt(1.0f - mach * mach);
  }
  return s.cachedFactor;
}

constexpr float kOriginLatitude[5] = {48.425f, 49.863445f, 48.335098f, 47.705776f, 48.425f};
constexpr float kOriginLongitude[5] = {2.516667f, 1.819325f, 4.545242f, 5.856603f, 2.516667f};
constexpr float kWorldUnitsPerDegree = 2915860.391f;

// Every lookup in the origin tables goes through here, so a bad region can't index past their five
// entries.
int32_t Sector(int32_t region) {
  if (region >= 0 && region < 5) return region;
  FlightMathsState& s = State();
  if (!s.badSectorReported) {
    std::fprintf(stderr, "map sector %d has no origin: sector 0's is used\n", region);
    s.badSectorReported = true;
  }
  return 0;
}

// The face cut on axis a (0 x, 1 y, 2 z), bounds checked on the other two.
int32_t SegmentCrossesBoxFace(int a, const Vector3& p0, const Vector3& p1, const Vector3& min, const Vector3& max,
                              Vector3& out, float c) {
  // Indexing from x needs Vector3 to keep x, y and z adjacent and in that order.
  const float* q0 = &p0.x;
  const float* q1 = &p1.x;
  const float a0 = q0[a], a1 = q1[a];
  // The segment may run either way along the axis, and an end lying exactly on the plane counts as
  // reaching it.
  const bool reaches = (a0 <= c && c <= a1) || (a1 <= c && c <= a0);
  // Equal ends are refused even when the segment lies in the plane, since t would divide by zero.
  if (a0 == a1 || !reaches) {
    out = p0 + Vector3{1000, 1000, 1000};
    return 0;
  }
  const float t = (c - a0) / (a1 - a0);
  out = p0 + (p1 - p0) * t;
  (&out.x)[a] = c;
  // The other two axes follow cyclically: a = 1 gives 2 and 0. The comparisons below are strict,
  // so a point on the face's edge is outside.
  const int b = (a + 1) % 3, d = (a + 2) % 3;
  const float* lo = &min.x;
  const float* hi = &max.x;
  const float* o = &out.x;
  return lo[b] < o[b] && o[b] < hi[b] && lo[d] < o[d] && o[d] < hi[d] ? 1 : 0;
}

}  // namespace

Vector3& LookAnglesToPoint(const Vector3& from, const Vector3& to, Vector3& out, float roll) {
  // The difference is taken before out is written, so out may be the same vector as from or to.
  const Vector3 d = to - from;
  out.x = std::atan2(d.z, std::sqrt(d.x * d.x + d.y * d.y));
  out.y = roll;
  // atan2 counts from +x; the quarter turn makes +y zero. The result isn't wrapped and runs from
  // -3π/2 to π/2.
  out.z = std::atan2(d.y, d.x) - 1.5707964f;
  return out;
}

Atmosphere AtmosphereAt(float altitude, float speed) {
  Atmosphere a;
  const float sigma = 1.0f - 7.03e-6f * altitude;
  // The two branches don't quite meet: just under 35,000 ft the linear one gives about 391.3, then
  // the value steps to 390.
  a.temperature = altitude >= 35000.0f ? 390.0f : 519.0f * sigma;
  // Below sea level far enough for σ to pass the temperature's own zero nothing is physical;
  // the sound speed is then taken as 0 and the Mach number is 0 rather than NaN.
  const float soundSpeed = a.temperature > 0.0f ? std::sqrt(2402.82f * a.temperature) : 0.0f;
  a.mach = soundSpeed > 0.0f ? speed / soundSpeed : 0.0f;
  // The exponent is fractional, so a negative sigma would give NaN without the test.
  a.density = sigma > 0.0f ? 0.002377f * std::pow(sigma, 4.14f) : 0.0f;
  return a;
}

// Speed comes before altitude here, the reverse of AtmosphereAt.
float AirDensityAndMach(float& mach, float speed, float altitude) {
  const Atmosphere a = AtmosphereAt(altitude, speed);
  mach = a.mach;
  return a.density;
}

// Repeats AtmosphereAt's density formula without the square root; a change to one must be made in
// both.
float AirDensity(float altitude) {
  const float sigma = 1.0f - 7.03e-6f * altitude;
  return sigma > 0.0f ? 0.002377f * std::pow(sigma, 4.14f) : 0.0f;
}

int32_t SegmentCrossesBoxFaceX(const Vector3& p0, const Vector3& p1, const Vector3& min, const Vector3& max,
                               Vector3& out, float c) {
  return SegmentCrossesBoxFace(0, p0, p1, min, max, out, c);
}
int32_t SegmentCrossesBoxFaceY(const Vector3& p0, const Vector3& p1, const Vector3& min, const Vector3& max,
                               Vector3& out, float c) {
  return SegmentCrossesBoxFace(1, p0, p1, min, max, out, c);
}
int32_t SegmentCrossesBoxFaceZ(const Vector3& p0, const Vector3& p1, const Vector3& min, const Vector3& max,
                               Vector3& out, float c) {
  return SegmentCrossesBoxFace(2, p0, p1, min, max, out, c);
}

// A frame of 0.12 s is estimated at ceil(2.4) = 3 steps of 0.04 s. Steps left over from an earlier
// frame are discarded.
int32_t BeginSubSteps(float frame) {
  constexpr float kLongest = 0.05f;
  constexpr int32_t kMostSteps = 10000;
  FlightMathsState& s = State();
  int32_t n = 1;
  // Written as a negation so that NaN is caught along with zero and negative frames.
  if (!(frame > 0.0f) || !std::isfinite(frame)) {
    frame = 0.0f;
  } else if (frame > kLongest) {
    // The estimate is off by at most one either way after rounding; the loops settle it on
    // the float comparison itself.
    const float estimate = std::ceil(frame / kLongest);
    // The cap is tested in float because a huge estimate would not fit an int32. At the cap steps
    // may exceed 0.05 s: 1000 s becomes 10,000 steps of 0.1 s.
    n = estimate >= float(kMostSteps) ? kMostSteps : int32_t(estimate);
    while (n < kMostSteps && frame / float(n) > kLongest) ++n;
    while (n > 1 && frame / float(n - 1) <= kLongest) --n;
  }
  s.stepsLeft = n;
  s.stepLength = frame / float(n);
  return n;
}

// A return of 0 may also be the single step of an empty frame, so loop on BeginSubSteps' count.
float NextSubStep() {
  FlightMathsState& s = State();
  if (s.stepsLeft <= 0) return 0.0f;
  --s.stepsLeft;
  return s.stepLength;
}

float GetMapOriginLatitude(int32_t region) { return kOriginLatitude[Sector(region)]; }
float GetMapOriginLongitude(int32_t region) { return kOriginLongitude[Sector(region)]; }

Vector3& LatLonToWorld(Vector3& out, int32_t region, float latitude, float longitude) {
  const int32_t sector = Sector(region);
  out.y = (latitude - kOriginLatitude[sector]) * kWorldUnitsPerDegree;
  // Degrees of longitude shrink with the cosine of the point's own latitude, not the origin's: at
  // latitude 60 one degree is about half of kWorldUnitsPerDegree.
  out.x = std::cos(latitude * 0.017453292522222223f) * (longitude - kOriginLongitude[sector]) * kWorldUnitsPerDegree;
  out.z = 0.0f;
  return out;
}

// The struct is copied, but what user points to must outlive its use by the callbacks.
void SetSkyLightSource(const SkyLightSource& source) { State().sky = source; }

float TargetVisibility(const Vector3& from, const Vector3& to) {
  const SkyLightSource& sky = State().sky;
  Vector3 look;
  LookAnglesToPoint(from, to, look, 0.0f);
  // Each callback is tested separately, so a source may supply just one. Light 0.3 and ambient 0.5
  // give 0.7 × 0.5 = 0.35.
  const float light = sky.lightFrom ? sky.lightFrom(sky.user, look) : 0.0f;
  const float ambient = sky.ambient ? sky.ambient(sky.user) : 1.0f;
  return (1.0f - light) * ambient;
}

// Only the gain over liftAtZero is scaled below Mach 0.9: 0.2 at zero and 0.6 at alpha give 0.2 +
// 0.4 × 1.25 = 0.7 at Mach 0.6. From 1.0099 up both lifts are ignored and the angle alone decides.
float MachCorrectLift(float liftAtAlpha, float liftAtZero, float mach, float alphaDegrees) {
  if (mach < 0.9f) return liftAtZero + (liftAtAlpha - liftAtZero) * MachFactor(mach);
  const float ar = alphaDegrees * 0.017453293f;
  if (mach >= 1.054f) return 4.0f * ar / std::sqrt(mach * mach - 1.0f);
  // Holds the slope at 4/0.333, about what the formula above gives at 1.054, because that formula
  // grows without bound towards Mach 1.
  if (mach >= 1.0099f) return ar * 12.012012012f;
  return (1.0099f - mach) * (liftAtZero + (liftAtAlpha - liftAtZero) * 2.294156783f) * 9.099181074f +
         (mach - 0.95f) * ar * 109.29947236025106f;
}

// Uses the same Mach bands as MachCorrectLift, but with the angle squared; from 1.0099 up the drag
// passed in has no effect.
float CompressibilityCorrection(float drag, float mach, float alphaDegrees) {
  if (mach < 0.9f) return drag * MachFactor(mach);
  const float ar = alphaDegrees * 0.017453293f;
  const float g = ar * ar;
  if (mach >= 1.054f) return 4.0f * g / std::sqrt(mach * mach - 1.0f);
  if (mach >= 1.0099f) return 4.0f * g * 3.003003003f;
  return (1.0099f - mach) * drag * 20.874947980662327f + 4.0f * g * (mach - 0.95f) * 27.324868090062765f;
}

float MachCorrectMoment(float moment, float mach) {
  if (mach < 0.9f) return moment;
  if (mach >= 1.054f) return 0.0f;
  // The factor is 1/(1.054 - 0.9), so the moment fades linearly from full at 0.9 to nothing at
  // 1.054; at 0.977 half is left.
  return (1.054f - mach) * moment * 6.493506494f;
}

void ClearNewEntityTag() { State().newEntityTag = 0; }
int32_t GetNewEntityTag() { return State().newEntityTag; }
// The pointer is only held: nothing here reads through it or frees it.
void SetSimGlobalPointer(void* pointer) { State().simPointer = pointer; }
void* GetSimGlobalPointer() { return State().simPointer; }

// Assigning a fresh struct also resets fields added later, as long as they have default
// initialisers.
void ResetFlightMaths() { State() = FlightMathsState{}; }
