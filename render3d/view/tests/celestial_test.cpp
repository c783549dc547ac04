/*
 * Checks the daylight formulas, the stars, the moon's phases and the sky clock against worked
 * numbers. The formulas are called directly; the rest goes through the shared celestial list and
 * clock, which the fixture resets around each test. Daylight is reached by two routes: a test
 * writes the sun's elevation, then calls ComputeLight and UpdateDaylight, or it sets the clock
 * with SetCelestialTime and lets UpdateCelestialObjects place the bodies.
 */
#include <cmath>
#include <cstring>

#include "gfx/palette_manager.h"
#include "platform/trace.h"
#include "view_fixture.h"

namespace viewtest {
namespace {

TEST_F(ViewTest, TheLightLevelRisesThroughTheHorizon) {
  // At -11.25 and below there is no light. Across the disc, from -2 to 2, the level follows a sine
  // from 0.5 to 0.75, so its middle is 0.5 + 0.25 x 0.7071 = 0.677, not the halfway 0.625.
  struct Case {
    float x, light;
  };
  // x is the elevation + 3 of a body two degrees across.
  for (const Case& c : {Case{-12.0f, 0.0f}, Case{-11.25f, 0.0f}, Case{-2.0f, 0.5f},
                        Case{0.0f, 0.5f + 0.25f * std::sin(3.14159265f / 4)}, Case{2.0f, 0.75f}, Case{93.0f, 1.0f}}) {
    SCOPED_TRACE(c.x);
    EXPECT_NEAR(PlanetaryLightLevel(c.x, 2.0f), c.light, 1e-5f);
  }
  for (float x = -2.0f; x <= 2.0f; x += 0.25f) {
    EXPECT_GE(PlanetaryLightLevel(x, 2.0f), 0.5f - 1e-6f);
    EXPECT_LE(PlanetaryLightLevel(x, 2.0f), 0.75f + 1e-6f);
  }
}

TEST_F(ViewTest, StarsHaveClassesAndColoursByMagnitudeAndNumber) {
  EXPECT_EQ(StarSizeClass(1.0f), 3);
  EXPECT_EQ(StarSizeClass(1.0001f), 2);
  EXPECT_EQ(StarSizeClass(2.5f), 2);
  EXPECT_EQ(StarSizeClass(2.51f), 1);
  EXPECT_EQ(StarColourIndex(1), 242);
  EXPECT_EQ(StarColourIndex(3), 243);
  EXPECT_EQ(StarColourIndex(5), 244);
  EXPECT_EQ(StarColourIndex(6), 245);
  // Altitude, azimuth, kind, colour, magnitude, in that order.
  A().randoms = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
  CelestialObject star;
  // The five numbers are used in turn: altitude 17.9 - 90 = -72.1 degrees, azimuth 71.8, magnitude
  // 0.45 + 2.6 = 3.05, which is past 2.5 and so gives size class 1.
  EXPECT_FLOAT_EQ(star.skyAltitude, 0.1f * 179.0f - 90.0f);
  EXPECT_FLOAT_EQ(star.skyAzimuth, 0.2f * 359.0f);
  EXPECT_FLOAT_EQ(star.magnitude, 0.5f * 0.9000001f + 2.6f);  // kind 84: a faint star
  EXPECT_EQ(star.colourIndex, 243);
  EXPECT_EQ(star.sizeClass, 1);
  // Nothing here adds the star: its construction puts it on the list.
  EXPECT_EQ(GetCelestialList().Count(), 1);
}

TEST_F(ViewTest, TheMoonHasEightPhasesByDayAndNight) {
  char name[16];
  MoonBitmapName(3, 1, name);
  EXPECT_STREQ(name, "Moon3n.bmp");
  MoonBitmapName(3, 0, name);
  EXPECT_STREQ(name, "Moon3d.bmp");
  EXPECT_EQ(MoonPhase(350.0f, 0.0f), 0);  // 7.8 + 0.5 is phase 8, which is 0
  // 135 / 45 + 0.5 = 3.5, and the fraction is dropped.
  EXPECT_EQ(MoonPhase(135.0f, 0.0f), 3);
  EXPECT_EQ(MoonPhase(0.0f, 0.0f), 0);
}

TEST_F(ViewTest, AtFiveBelowTheTwilightIsFullAndTheStarsComeOut) {
  EXPECT_FLOAT_EQ(TwilightAt(-5.0f), 1.0f);
  EXPECT_EQ(TwilightAt(-3.0f + 0.0f), 0.0f);
  EXPECT_EQ(TwilightAt(-14.25f), 0.0f);
  CreateSunAndMoon();
  Sun* sun = CurrentSun();
  ASSERT_NE(sun, nullptr);
  // A hand-written elevation reaches the light through ComputeLight, but the stars are not made
  // until UpdateDaylight runs after it.
  sun->elevation = -5.0f;
  sun->ComputeLight();
  EXPECT_TRUE(sun->IsBelowStarLimit());
  EXPECT_FALSE(StarsExist());
  UpdateDaylight(1);
  EXPECT_TRUE(StarsExist());
  EXPECT_EQ(GetCelestialList().Count(), 2 + kStarCount);
  EXPECT_EQ(CurrentMoon()->night, 0);
  UpdateDaylight(1);  // the night has come: the moon takes its night face
  EXPECT_EQ(CurrentMoon()->night, 1);
  sun->elevation = 10.0f;
  sun->ComputeLight();
  UpdateDaylight(0);
  EXPECT_FALSE(StarsExist());
  EXPECT_EQ(GetCelestialList().Count(), 2);
}

TEST_F(ViewTest, APausedFlightDoesNotMoveTheSky) {
  CreateSunAndMoon();
  SetCelestialTime(50.0f, 3.0f, 2421400, 12 * 3600000);
  UpdateCelestialObjects(0, 0.0f, Vector3{});
  const SkyClock before = GetSkyClock();
  const Vector3 sun = CurrentSun()->worldDirection;
  UpdateCelestialObjects(1, 600.0f, Vector3{});
  EXPECT_EQ(GetSkyClock().skyAngle, before.skyAngle);
  EXPECT_EQ(GetSkyClock().milliseconds, before.milliseconds);
  EXPECT_EQ(CurrentSun()->worldDirection.x, sun.x);
  UpdateCelestialObjects(0, 600.0f, Vector3{});
  EXPECT_EQ(GetSkyClock().milliseconds, before.milliseconds + 600000);
  EXPECT_NE(GetSkyClock().skyAngle, before.skyAngle);
}

TEST_F(ViewTest, AStarTurnsWithTheSkyOnceItsPeriodIsOver) {
  A().randoms = {0.5f, 0.2f, 0.3f, 0.4f, 0.5f};  // altitude -0.5 degrees: a period of about 60 s
  SetCelestialTime(50.0f, 3.0f, 2421400, 0);
  CelestialObject star;
  const float period = star.updatePeriod;
  ASSERT_GT(period, 60.0f);
  ASSERT_LT(period, 61.0f);
  const Vector3 start = star.worldDirection;
  int32_t steps = 0;
  // The cap of 200 ends the loop if the star never turns, so the count check below fails instead
  // of the test hanging.
  while (star.worldDirection.x == start.x && star.worldDirection.y == start.y && steps < 200) {
    UpdateCelestialObjects(0, 1.0f, Vector3{});
    ++steps;
  }
  EXPECT_EQ(steps, static_cast<int32_t>(std::ceil(period)));
  EXPECT_EQ(star.position.x, star.worldOffset.x);
  // And again a period later, not before.
  const Vector3 turned = star.worldDirection;
  // Sixty seconds fall short of a period between 60 and 61; the next one passes it.
  for (int i = 0; i < 60; ++i) UpdateCelestialObjects(0, 1.0f, Vector3{});
  EXPECT_EQ(star.worldDirection.x, turned.x);
  UpdateCelestialObjects(0, 1.0f, Vector3{});
  EXPECT_NE(star.worldDirection.x, turned.x);
}

TEST_F(ViewTest, NoonIsBrightAndMidnightIsDark) {
  for (int32_t hour : {12, 0}) {
    CreateSunAndMoon();
    SetCelestialTime(50.85f, 2.88f, 2421412, hour * 3600000);  // mid-June 1917
    UpdateCelestialObjects(0, 0.0f, Vector3{});
    const Sun* sun = CurrentSun();
    if (hour == 12) {
      EXPECT_GT(sun->elevation, 40.0f);
      EXPECT_GT(GetAmbientLight(), 0.9f);
    } else {
      EXPECT_LT(sun->elevation, -5.0f);
      // For a body two degrees across the light ends at elevation + 3 = -11.25, so an exact zero
      // needs the sun at least 14.25 degrees down.
      EXPECT_EQ(sun->light, 0.0f);
      EXPECT_LE(GetAmbientLight(), 0.25f);  // the moon at most
    }
    DeleteSunAndMoon();
  }
}

TEST_F(ViewTest, TheDaylightTracePrintsOnEachChange) {
  CreateSunAndMoon();
  Sun* sun = CurrentSun();
  sun->elevation = -5.0f;
  sun->ComputeLight();
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  platform::SetTraceStream(out);
  platform::SetTraceTopics("daylight");
  UpdateDaylight(0);
  UpdateDaylight(0);  // nothing changed: no line
  platform::SetTraceTopics("");
  platform::SetTraceStream(nullptr);
  // Closing the stream brings text and size up to date, so the string is read after it. The trace
  // is detached first, or it would keep a closed file.
  std::fclose(out);
  EXPECT_STREQ(text, "daylight sun -5.00 light 0.5000 ambient 0.5500 twilight 1.0000 stars 1 moon 0d\n");
  std::free(text);
}

}  // namespace
}  // namespace viewtest
