// The weather level, its preference and the two wind vectors drawn for it.
#include "world/weather.h"

#include <gtest/gtest.h>

#include <cmath>

#include "services/pref_table.h"
#include "services/state_reset.h"
#include "world/sim_world.h"

namespace {

class WeatherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramStateForTest();
    SimWorld::Get().SeedRandom(1, 2, 3);
  }
  void TearDown() override { ResetProgramStateForTest(); }
  static float Length(const Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y); }
};

TEST_F(WeatherTest, ALevelDrawsTwoDirectionsThenTwoSpeeds) {
  // The first four draws of seed (1, 2, 3) are 1091, 34484, 53092 and 54407 / 65536.
  SetWindLevel(2);
  const WeatherState& w = WeatherState::Get();
  EXPECT_EQ(w.level, 2);
  EXPECT_EQ(GetPref(pref::kWindLevelPlusOne), 3);
  const double r1 = 1091 / 65536.0, r2 = 34484 / 65536.0, r3 = 53092 / 65536.0, r4 = 54407 / 65536.0;
  const double unitsPerMph = 5280.0 * 8 / 3600;
  EXPECT_NEAR(std::atan2(w.layerWind.y, w.layerWind.x), 2 * M_PI * r1, 1e-5);
  EXPECT_NEAR(Length(w.layerWind), (100 + 300 * r3) * unitsPerMph, 1e-2);
  EXPECT_NEAR(std::atan2(w.fieldWind.y, w.fieldWind.x), 2 * M_PI * r2 - 2 * M_PI, 1e-5);
  EXPECT_NEAR(Length(w.fieldWind), 150 * r4 * unitsPerMph, 1e-2);
  EXPECT_EQ(w.layerWind.z, 0.0f);
  EXPECT_NEAR(WindVector(100, 0).x, 1173.3f, 0.05f);
  EXPECT_NEAR(WindVector(100, 0).y, 0.0f, 1e-6);
}

TEST_F(WeatherTest, LevelZeroStillsLevelFiveKeepsAndThePreferenceLeads) {
  SetWindLevel(3);
  const Vector3 before = WeatherState::Get().layerWind;
  SetWindLevel(5);
  EXPECT_EQ(WeatherState::Get().layerWind.x, before.x);
  EXPECT_EQ(GetPref(pref::kWindLevelPlusOne), 6);
  SetWindLevel(0);
  EXPECT_EQ(Length(WeatherState::Get().layerWind), 0.0f);
  EXPECT_EQ(Length(WeatherState::Get().fieldWind), 0.0f);
  EXPECT_EQ(GetPref(pref::kWindLevelPlusOne), 1);
  // A preference screen sets 4: the next sync makes level 3 with winds of its own.
  SetPref(pref::kWindLevelPlusOne, 4);
  EXPECT_EQ(SyncWindLevel(), 3);
  EXPECT_GE(Length(WeatherState::Get().layerWind), 200 * 11.73f);
  EXPECT_EQ(SyncWindLevel(), 3);
  // Preference 12 at 0 (or past 6) is held to the table.
  SetPref(pref::kWindLevelPlusOne, 0);
  EXPECT_EQ(SyncWindLevel(), 0);
  EXPECT_EQ(GetPref(pref::kWindLevelPlusOne), 1);
  SetWindLevel(9);
  EXPECT_EQ(WeatherState::Get().level, 5);
}

TEST_F(WeatherTest, RandomLevelsFollowTheTables) {
  // The first draw of seed (1, 2, 3) makes d = int(0.0166 x 101) = 1.
  struct Case {
    int32_t from;
    int8_t season;
    int32_t expected;
  };
  const Case changes[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 1}, {4, 0, 2}};
  for (const Case& c : changes) {
    WeatherState::Get().level = c.from;
    SimWorld::Get().SeedRandom(1, 2, 3);
    ChangeWindLevel();
    EXPECT_EQ(WeatherState::Get().level, c.expected) << c.from;
  }
  // Season 4 is no season: the pick leaves the level.
  WeatherState::Get().level = 2;
  SimWorld::Get().season = 4;
  PickRandomWindLevel();
  EXPECT_EQ(WeatherState::Get().level, 2);
  // The draws 0.81 (d 81) then pick by season: 1 -> 4, 2 -> 4, 0 -> 3.
  for (const Case& c : {Case{0, 1, 4}, Case{0, 2, 4}, Case{0, 0, 3}, Case{0, 3, 3}}) {
    SimWorld::Get().SeedRandom(1, 2, 3);
    SimWorld::Get().Random();
    SimWorld::Get().Random();
    SimWorld::Get().season = c.season;
    PickRandomWindLevel();
    EXPECT_EQ(WeatherState::Get().level, c.expected) << static_cast<int>(c.season);
  }
  // From 5 the day's draw is made, then a pick from the season (d of the second draw, 53).
  SimWorld::Get().season = 0;
  WeatherState::Get().level = 5;
  SimWorld::Get().SeedRandom(1, 2, 3);
  ChangeWindLevel();
  EXPECT_EQ(WeatherState::Get().level, 2);
  // Only the first pick of a run counts.
  InitWindLevelOnce();
  EXPECT_EQ(WeatherState::Get().initialised, 1);
  WeatherState::Get().level = 5;
  InitWindLevelOnce();
  EXPECT_EQ(WeatherState::Get().level, 5);
}

TEST_F(WeatherTest, AQuickMissionTakesPreference44OrADemoDraw) {
  SetPref(pref::kQuickMissionWind, 4);
  StartQuickMissionWeather(false);
  EXPECT_EQ(WeatherState::Get().level, 4);
  SimWorld::Get().SeedRandom(1, 2, 3);
  StartQuickMissionWeather(true);  // int(0.0166 x 5) = 0
  EXPECT_EQ(WeatherState::Get().level, 0);
}

}  // namespace
