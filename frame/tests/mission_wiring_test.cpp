#include <gtest/gtest.h>

#include "flight/flight_room.h"
#include "frame/mission_wiring.h"
#include "frame_test_support.h"
#include "render3d/terrain/terrain_scene.h"
#include "services/pref_index.h"
#include "services/pref_table.h"
#include "shell/current_game.h"
#include "world/sim_world.h"

namespace {

TEST(QuickMissionDay, TheSeasonChoosesTheDateAndTheHourItsFirstMinute) {
  const JulianDate given(3, 3, 1917);
  struct Case {
    int32_t season, hour;
    uint32_t month, day, year;
    int32_t ms;
  } cases[] = {
      {0, 13, 7, 1, 1918, 13 * 3600000 + 60000},  {1, 6, 10, 1, 1918, 6 * 3600000 + 60000},
      {2, 0, 2, 1, 1918, 60000},                  {3, 23, 7, 1, 1918, 23 * 3600000 + 60000},
      {4, 25, 3, 3, 1917, 1 * 3600000 + 60000},   {-1, -1, 3, 3, 1917, 23 * 3600000 + 60000},
  };
  for (const Case& c : cases) {
    const QuickMissionDay d = QuickMissionDayFor(c.season, c.hour, given);
    uint32_t month = 0, day = 0, year = 0;
    d.date.Get(&month, &day, &year);
    EXPECT_EQ(month, c.month) << c.season;
    EXPECT_EQ(day, c.day) << c.season;
    EXPECT_EQ(year, c.year) << c.season;
    EXPECT_EQ(d.time.ms, c.ms) << c.hour;
  }
}

class MissionWiring : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    SimWorld::Get().SeedRandom(11, 22, 33);
    WireMission();
  }
};

// Entered with no game started, the flight starts the quick mission: the world gets its day,
// hour and season, and the terrain its sector; a started game is not started again.
TEST_F(MissionWiring, AFlightWithNoGameStartsTheQuickMission) {
  SetPref(45, 2);
  SetPref(pref::kQuickMissionHour, 9);
  ASSERT_EQ(CurrentGameStarts(), 0);
  EnsureFlightMission();
  EXPECT_EQ(CurrentGameStarts(), 1);
  const SimWorld& w = SimWorld::Get();
  uint32_t month = 0, day = 0, year = 0;
  w.date.Get(&month, &day, &year);
  EXPECT_EQ(month, 2u);
  EXPECT_EQ(year, 1918u);
  EXPECT_EQ(w.timeOfDay.ms, 9 * 3600000 + 60000);
  EXPECT_EQ(w.season, 2);
  EXPECT_EQ(GetTerrainScene().season, 2);
  EXPECT_EQ(GetTerrainScene().mapToLoad, kQuickMissionSector);
  EnsureFlightMission();
  EXPECT_EQ(CurrentGameStarts(), 1);
  // Replaying restarts the game.
  GetFlightStep("leave:restart")(0, 0.0f);
  EXPECT_EQ(CurrentGameStarts(), 2);
  // Another mode is the campaign engine's: nothing of the quick mission's day.
  SimWorld::Get().timeOfDay.ms = 5;
  GameMode() = kGameModeCampaign;
  StartCurrentGame();
  EXPECT_EQ(SimWorld::Get().timeOfDay.ms, 5);
}

}  // namespace
