#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "render3d/math/angles.h"
#include "render3d/math/matrix3.h"
#include "render3d/math/vector3.h"

namespace {

void ExpectNear(const Vector3& got, const Vector3& want, float eps = 1e-5f) {
  EXPECT_NEAR(got.x, want.x, eps);
  EXPECT_NEAR(got.y, want.y, eps);
  EXPECT_NEAR(got.z, want.z, eps);
}

TEST(Angles, WrapHeadingAndAtan2FollowTheirRules) {
  EXPECT_EQ(WrapAngle360(360.0f), 0.0f);
  EXPECT_EQ(WrapAngle360(-90.0f), 270.0f);
  EXPECT_EQ(WrapAngle360(725.0f), 5.0f);
  EXPECT_EQ(WrapAngle360(359.5f), 359.5f);
  const float negativeZero = WrapAngle360(-0.0f);
  EXPECT_TRUE(negativeZero == 0.0f && std::signbit(negativeZero));

  struct Heading {
    float north, east, degrees;
  } headings[] = {
      {0, 0, 0}, {-1, 0, 180}, {0, -5, 270}, {3, 0, 0}, {0, 2, 90}, {1, 1, 45}, {-1, 1, 135}, {-1, -1, 225},
  };
  for (const Heading& h : headings)
    EXPECT_NEAR(HeadingFromVector(h.north, h.east), h.degrees, 1e-4f) << h.north << "," << h.east;

  struct Atan {
    float y, x, degrees;
  } atans[] = {
      {0, -1, 0}, {0, 1, 0}, {2, 0, 90}, {-2, 0, -90}, {1, -1, 135}, {-1, -1, -135}, {1, std::sqrt(3.0f), 30},
  };
  for (const Atan& a : atans) EXPECT_NEAR(Atan2Degrees180(a.y, a.x), a.degrees, 1e-4f) << a.y << "," << a.x;

  EXPECT_NEAR(RadToDeg360(-1.5707963f), 270.0f, 1e-4f);
}

TEST(Vector3Ops, PolarUpAndDistances) {
  // heading clockwise from north, pitch up: north is +y, east +x.
  ExpectNear(Vector3::FromPolar(2, 0, 0), {0, 2, 0});
  ExpectNear(Vector3::FromPolar(2, 90, 0), {2, 0, 0});
  ExpectNear(Vector3::FromPolar(4, 180, 30), {0, -4 * 0.8660254f, 2});
  ExpectNear(Vector3::FromPolar(1, 0, 90), {0, 0, 1});
  // Level flight: up is up; a right bank of 90 degrees heading north lays the up axis east.
  ExpectNear(Vector3::UpFromAngles(3, 77, 0, 0), {0, 0, 3});
  ExpectNear(Vector3::UpFromAngles(1, 0, 0, 90), {1, 0, 0});
  // Nose up 90 degrees heading north: the canopy looks south.
  ExpectNear(Vector3::UpFromAngles(1, 0, 90, 0), {0, -1, 0});

  EXPECT_FLOAT_EQ(Vector3::Distance({1, 2, 3}, {4, 6, 3}), 5.0f);
  EXPECT_FLOAT_EQ(Vector3::DistanceSquared({1, 2, 3}, {4, 6, 3}), 25.0f);
  Vector3 v{3, 4, 12};
  EXPECT_FLOAT_EQ(v.Length(), 13.0f);
  ExpectNear(v.Scale(0.5f), {1.5f, 2, 6});
}

TEST(Vector3Ops, RoundingToIntegersSaturates) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    Vector3 in;
    IntPoint3 out;
  } cases[] = {
      {{1.4f, -1.6f, 2.5f}, {1, -2, 2}},  // ties to even
      {{3.5f, -0.5f, 1e20f}, {4, 0, 2147483647}},
      {{-1e20f, inf, -inf}, {-2147483647 - 1, 2147483647, -2147483647 - 1}},
      {{std::nanf(""), 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    IntPoint3 p;
    RoundToIntegers(c.in, p);
    EXPECT_EQ(p.x, c.out.x);
    EXPECT_EQ(p.y, c.out.y);
    EXPECT_EQ(p.z, c.out.z);
  }
}

TEST(Matrix3Ops, StoresColumnAfterColumnAndComposesInOrder) {
  // Rz(90°) has sin in row 1 column 0, stored at index 1, and -sin in row 0 column 1 at index 3.
  const Matrix3 z = Matrix3::FromEulerDegrees(0, 0, 90);
  EXPECT_NEAR(z.m[1], 1.0f, 1e-6f);
  EXPECT_NEAR(z.m[3], -1.0f, 1e-6f);
  EXPECT_NEAR(z.m[8], 1.0f, 1e-6f);

  struct Case {
    float a1, a2, a3;
    Vector3 in, out;
  } cases[] = {
      {0, 0, 90, {1, 0, 0}, {0, 1, 0}},   // Rz
      {90, 0, 0, {1, 0, 0}, {0, 0, -1}},  // Ry
      {0, 90, 0, {0, 1, 0}, {0, 0, 1}},   // Rx
      // Rz applies first, Ry last: (0,1,0) -Rx-> (0,0,1) -Ry-> (1,0,0).
      {90, 90, 0, {0, 1, 0}, {1, 0, 0}},
      {0, 90, 90, {1, 0, 0}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    Vector3 out;
    Matrix3::RotateVector(out, c.in, Matrix3::FromEulerDegrees(c.a1, c.a2, c.a3));
    ExpectNear(out, c.out);
  }
}

TEST(Matrix3Ops, BodyToWorldOfTheFlightConventionPointsTheNose) {
  // Body axes: x right wing, y nose, z canopy. Body-to-world is the inverse built from
  // (-roll, -pitch, heading) and must send the nose along the heading and pitch.
  struct Case {
    float heading, pitch, roll;
    Vector3 nose, rightWing;
  } cases[] = {
      {0, 0, 0, {0, 1, 0}, {1, 0, 0}},
      {90, 0, 0, {1, 0, 0}, {0, -1, 0}},
      {0, 30, 0, {0, 0.8660254f, 0.5f}, {1, 0, 0}},
      {0, 0, 90, {0, 1, 0}, {0, 0, -1}},  // right wing down
      {180, 0, 0, {0, -1, 0}, {-1, 0, 0}},
  };
  for (const Case& c : cases) {
    const Matrix3 toWorld = Matrix3::FromEulerDegreesInverse(-c.roll, -c.pitch, c.heading);
    const Matrix3 toBody = Matrix3::FromEulerDegrees(-c.roll, -c.pitch, c.heading);
    Vector3 nose, wing, back;
    Matrix3::RotateVector(nose, {0, 1, 0}, toWorld);
    Matrix3::RotateVector(wing, {1, 0, 0}, toWorld);
    ExpectNear(nose, c.nose);
    ExpectNear(wing, c.rightWing);
    Matrix3::RotateVector(back, nose, toBody);
    ExpectNear(back, {0, 1, 0});
  }
}

}  // namespace
