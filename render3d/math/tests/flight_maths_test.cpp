/*
 * Checks the flight helpers against hand-worked numbers: frame sub-steps, atmosphere, box-face
 * cuts, look angles, map coordinates, target visibility and Mach corrections. Several of these
 * helpers keep process-wide state, such as the pending sub-steps, the sky source and the sim
 * pointer, so values set in one call show up in later ones. The fixture resets that state around
 * each test, which lets the tests run in any order.
 */
#include "render3d/math/flight_maths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "render3d/math/matrix3.h"

namespace {

class FlightMathsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetFlightMaths(); }
  void TearDown() override { ResetFlightMaths(); }
};

TEST_F(FlightMathsTest, AFrameSplitsIntoEqualStepsOfAtMostAFiftieth) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // The step count is the frame divided by 0.05, rounded up: 0.051 needs two steps of 0.0255,
  // while 0.15 must stay at three despite float rounding. Negative, NaN and infinite frames give
  // one step of zero. The count stops at 10000, so a frame of 1000 gets steps of 0.1 instead of
  // 20000 steps of 0.05.
  struct Case {
    float frame;
    int32_t n;
    float step;
  } cases[] = {
      {0.05f, 1, 0.05f},  {0.051f, 2, 0.0255f}, {0.25f, 5, 0.05f},  {0.1f, 2, 0.05f},   {0.15f, 3, 0.05f},
      {0.2f, 4, 0.05f},   {0.01f, 1, 0.01f},    {0.0f, 1, 0.0f},    {-0.02f, 1, 0.0f},  {nan, 1, 0.0f},
      {inf, 1, 0.0f},     {1000.0f, 10000, 0.1f},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(BeginSubSteps(c.frame), c.n) << c.frame;
    for (int32_t i = 0; i < c.n; ++i) ASSERT_FLOAT_EQ(NextSubStep(), c.step) << c.frame << " step " << i;
    // Once the announced steps are used up, a further call yields zero, so an extra call adds no
    // time.
    EXPECT_EQ(NextSubStep(), 0.0f) << c.frame;
  }
}

TEST_F(FlightMathsTest, StandardAtmosphere) {
  const Atmosphere sea = AtmosphereAt(0, 1116.7f);
  EXPECT_FLOAT_EQ(sea.density, 0.002377f);
  EXPECT_NEAR(sea.mach, 1.00f, 5e-5f);
  EXPECT_FLOAT_EQ(sea.temperature, 519.0f);
  const Atmosphere high = AtmosphereAt(35000, 0);
  // Temperature jumps to a constant 390 at 35000, while just below it is still 519 × 0.753957,
  // about 391.3. Density has no such switch here and goes on using the ratio.
  EXPECT_FLOAT_EQ(high.temperature, 390.0f);
  EXPECT_NEAR(high.density, 0.00073829f, 2e-8f);  // 0.002377 × 0.75395^4.14
  EXPECT_NEAR(AtmosphereAt(34999, 0).temperature, 519.0f * 0.7539570f, 1e-3f);
  float mach = -1;
  // Speed comes before altitude here, the reverse of AtmosphereAt. Starting mach at -1 shows that
  // the call writes it.
  EXPECT_NEAR(AirDensityAndMach(mach, 2 * 1116.72f, 0), 0.002377f, 1e-9f);
  EXPECT_NEAR(mach, 2.0f, 1e-4f);
  EXPECT_FLOAT_EQ(AirDensity(35000), high.density);
  // Past the top of the atmosphere: no air, and no NaN.
  for (float altitude : {142249.0f, 200000.0f, 1e30f}) {
    // A ratio falling linearly from 1 to 0.75395 at 35000 reaches zero near 142248. Beyond that
    // its base is negative, and a negative number to the power 4.14 is NaN.
    const Atmosphere a = AtmosphereAt(altitude, 500);
    EXPECT_EQ(a.density, 0.0f) << altitude;
    EXPECT_EQ(AirDensity(altitude), 0.0f);
    EXPECT_FALSE(std::isnan(a.mach));
  }
}

TEST_F(FlightMathsTest, SegmentAgainstABoxFace) {
  const Vector3 lo{-1, -1, -1}, hi{3, 3, 3};
  Vector3 out;
  // The second argument is the segment's end point, not a direction: the plane x = 1 is met half
  // way, at (1, 1, 1).
  EXPECT_EQ(SegmentCrossesBoxFaceX({0, 0, 0}, {2, 2, 2}, lo, hi, out, 1), 1);
  EXPECT_FLOAT_EQ(out.x, 1);
  EXPECT_FLOAT_EQ(out.y, 1);
  EXPECT_FLOAT_EQ(out.z, 1);
  EXPECT_EQ(SegmentCrossesBoxFaceY({0, 4, 0}, {0, 0, 2}, lo, hi, out, 2), 1);  // from either end
  EXPECT_FLOAT_EQ(out.z, 1);
  EXPECT_EQ(SegmentCrossesBoxFaceZ({0, 0, 0}, {8, 0, 2}, lo, hi, out, 2), 0);  // cuts at x = 8: off the face
  // The cut point is written even when it misses the face, so only the return value tells a hit.
  EXPECT_FLOAT_EQ(out.x, 8);
  EXPECT_EQ(SegmentCrossesBoxFaceX({0, 0, 0}, {2, 6, 0}, lo, hi, out, 1), 0);  // y = 3 is the edge: strictly inside only
  // In the plane, or short of it: no cut, out is p0 moved by 1000 on each axis.
  EXPECT_EQ(SegmentCrossesBoxFaceX({1, 0, 0}, {1, 2, 2}, lo, hi, out, 1), 0);
  EXPECT_FLOAT_EQ(out.x, 1001);
  EXPECT_FLOAT_EQ(out.z, 1000);
  EXPECT_EQ(SegmentCrossesBoxFaceX({0, 0, 0}, {0.5f, 0, 0}, lo, hi, out, 1), 0);
  EXPECT_FLOAT_EQ(out.y, 1000);
}

TEST_F(FlightMathsTest, LookAnglesAndTheFlightConventions) {
  Vector3 a;
  LookAnglesToPoint({5, 5, 5}, {5, 15, 15}, a, 0.25f);
  EXPECT_NEAR(a.x, 0.78539816f, 1e-6f);  // 45 degrees up, due north
  // The last argument passes straight through to y; the points determine only x and z.
  EXPECT_EQ(a.y, 0.25f);
  EXPECT_NEAR(a.z, 0.0f, 1e-6f);
  LookAnglesToPoint({0, 0, 0}, {10, 0, 0}, a, 0);
  EXPECT_NEAR(a.z, -1.5707964f, 1e-6f);  // east is a quarter turn clockwise

  // The body-to-world matrix of (-roll, -pitch, heading) sends the nose along FromPolar and the
  // canopy along UpFromAngles.
  const float poses[][3] = {{0, 0, 0}, {90, 10, 0}, {200, -25, 40}, {315, 60, -120}, {45, 89, 10}};
  for (const auto& p : poses) {
    const float heading = p[0], pitch = p[1], roll = p[2];
    const Matrix3 toWorld = Matrix3::FromEulerDegreesInverse(-roll, -pitch, heading);
    Vector3 nose, up;
    Matrix3::RotateVector(nose, {0, 1, 0}, toWorld);
    Matrix3::RotateVector(up, {0, 0, 1}, toWorld);
    // Roll turns the body about its nose, so the nose needs only heading and pitch, while the
    // canopy needs all three.
    const Vector3 polar = Vector3::FromPolar(1, heading, pitch);
    const Vector3 canopy = Vector3::UpFromAngles(1, heading, pitch, roll);
    EXPECT_NEAR(nose.x, polar.x, 1e-5f) << heading << " " << pitch << " " << roll;
    EXPECT_NEAR(nose.y, polar.y, 1e-5f);
    EXPECT_NEAR(nose.z, polar.z, 1e-5f);
    EXPECT_NEAR(up.x, canopy.x, 1e-5f);
    EXPECT_NEAR(up.y, canopy.y, 1e-5f);
    EXPECT_NEAR(up.z, canopy.z, 1e-5f);
  }
}

TEST_F(FlightMathsTest, MapOriginsAndWorldUnits) {
  EXPECT_FLOAT_EQ(GetMapOriginLatitude(1), 49.863445f);
  EXPECT_FLOAT_EQ(GetMapOriginLongitude(3), 5.856603f);
  Vector3 w;
  LatLonToWorld(w, 2, 48.335098f, 4.545242f);
  EXPECT_NEAR(w.x, 0, 1e-3f);
  EXPECT_NEAR(w.y, 0, 1e-3f);
  LatLonToWorld(w, 0, 49.425f, 2.516667f);
  EXPECT_NEAR(w.y, 2915860.391f, 1.0f);  // a degree north
  LatLonToWorld(w, 0, 48.425f, 3.516667f);
  // A degree east shrinks with the cosine of the latitude: 2915860.391 × cos(48.425°) is about
  // 1934965.
  EXPECT_NEAR(w.x, 1934964.55f, 2.0f);   // a degree east at 48.425 degrees
  EXPECT_EQ(w.z, 0.0f);
  // A sector without an origin takes sector 0's, and says so.
  testing::internal::CaptureStderr();
  EXPECT_FLOAT_EQ(GetMapOriginLatitude(7), 48.425f);
  EXPECT_FLOAT_EQ(GetMapOriginLongitude(-1), 2.516667f);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("map sector 7"), std::string::npos);
}

TEST_F(FlightMathsTest, TargetVisibilityReadsTheSky) {
  EXPECT_FLOAT_EQ(TargetVisibility({0, 0, 0}, {100, 100, 0}), 1.0f);  // no sky: full light, none from the target
  struct Sky {
    Vector3 asked;
  } sky;
  // Lambdas without captures can serve as plain callbacks, so their state travels through the user
  // pointer. That pointer refers to a local and is valid only until this test body ends.
  SetSkyLightSource({[](void* u, const Vector3& look) {
                       static_cast<Sky*>(u)->asked = look;
                       return 0.3f;
                     },
                     [](void*) { return 0.5f; }, &sky});
  // The result matches (1 − 0.3) × 0.5, the first callback's value reducing the second's.
  EXPECT_FLOAT_EQ(TargetVisibility({0, 0, 0}, {0, 10, 10}), 0.35f);
  EXPECT_NEAR(sky.asked.x, 0.78539816f, 1e-6f);
  EXPECT_NEAR(sky.asked.z, 0.0f, 1e-6f);
}

TEST_F(FlightMathsTest, MachCorrections) {
  // Below 0.9 the subsonic factor 1/√(1 − M²): 1.25 at Mach 0.6.
  EXPECT_FLOAT_EQ(MachCorrectLift(0.9f, 0.1f, 0.6f, 10), 0.1f + 0.8f * 1.25f);
  EXPECT_FLOAT_EQ(CompressibilityCorrection(0.05f, 0.6f, 10), 0.0625f);
  EXPECT_FLOAT_EQ(MachCorrectMoment(-0.2f, 0.6f), -0.2f);
  // At Mach 0.95 the blend's second term vanishes.
  EXPECT_NEAR(MachCorrectLift(0.9f, 0.1f, 0.95f, 10), 1.0548316f, 1e-5f);
  EXPECT_NEAR(CompressibilityCorrection(0.05f, 0.95f, 10), 0.0625205f, 1e-6f);
  // The moment fades linearly from Mach 0.9 to 1.054: (1.054 − 0.95) / (1.054 − 0.9) = 0.104 /
  // 0.154, and 6.493506494 is 1 / 0.154.
  EXPECT_NEAR(MachCorrectMoment(1.0f, 0.95f), 0.104f * 6.493506494f, 1e-5f);
  // From Mach 1.0099 the constants, from 1.054 the supersonic forms (10 degrees = 0.17453293).
  EXPECT_NEAR(MachCorrectLift(0.9f, 0.1f, 1.0099f, 10), 2.0964917f, 1e-5f);
  EXPECT_NEAR(CompressibilityCorrection(0.05f, 1.0099f, 10), 0.3659068f, 1e-5f);
  EXPECT_NEAR(MachCorrectLift(0.9f, 0.1f, 1.054f, 10), 2.0962365f, 1e-4f);
  // Supersonic lift is 4 × angle / √(M² − 1), here 0.6981317 / 1.7320508. The 0.9 and 0.1 passed
  // in no longer matter.
  EXPECT_NEAR(MachCorrectLift(0.9f, 0.1f, 2.0f, 10), 0.4030665f, 1e-5f);
  EXPECT_EQ(MachCorrectMoment(1.0f, 1.054f), 0.0f);
  EXPECT_EQ(MachCorrectMoment(1.0f, 3.0f), 0.0f);
}

TEST_F(FlightMathsTest, TheMachCacheGivesFreshValues) {
  const float a = MachCorrectLift(0.9f, 0.1f, 0.5f, 5);
  const float b = CompressibilityCorrection(0.04f, 0.6f, 5);
  // Returning to Mach 0.5 after 0.6 exposes a stale factor: 1.25 would give 1.1 instead of about
  // 1.0238.
  const float c = MachCorrectLift(0.9f, 0.1f, 0.5f, 5);
  EXPECT_FLOAT_EQ(a, 0.1f + 0.8f * 1.1547005f);  // 1/√0.75
  EXPECT_FLOAT_EQ(b, 0.05f);
  EXPECT_EQ(c, a);
  EXPECT_EQ(CompressibilityCorrection(0.04f, 0.5f, 5), 0.04f * 1.1547005f);
}

TEST_F(FlightMathsTest, FlightWideValuesReset) {
  int anything = 0;
  SetSimGlobalPointer(&anything);
  EXPECT_EQ(GetSimGlobalPointer(), &anything);
  ClearNewEntityTag();
  EXPECT_EQ(GetNewEntityTag(), 0);
  // This leaves four steps of 0.05 pending, so the zero after the reset shows that they were
  // dropped.
  BeginSubSteps(0.2f);
  ResetFlightMaths();
  EXPECT_EQ(GetSimGlobalPointer(), nullptr);
  EXPECT_EQ(NextSubStep(), 0.0f);
}

}  // namespace
