/*
 * Prepares the small world a quick mission flies in and hooks it into the game's start and the
 * flight's restart. Starting a game in quick mode runs LoadQuickMissionWorld, which chooses the
 * day, derives the season from its date and loads the terrain. EnsureFlightMission covers a flight
 * entered before any game has started.
 */
#include "frame/mission_wiring.h"

#include "flight/flight_room.h"
#include "render3d/terrain/terrain_scene.h"
#include "services/pref_index.h"
#include "services/pref_table.h"
#include "services/program_state.h"
#include "shell/current_game.h"
#include "world/sim_world.h"

namespace {

constexpr int32_t kPrefQuickMissionSeason = 45;

void StartGameOfMode(int32_t mode) {
  if (mode == kGameModeQuick) LoadQuickMissionWorld();
}

void RestartGame(int32_t, float) { StartCurrentGame(); }

}  // namespace

QuickMissionDay QuickMissionDayFor(int32_t seasonChoice, int32_t hour, JulianDate otherwise) {
  QuickMissionDay day;
  day.date = otherwise;
  switch (seasonChoice) {
    case 0:
    case 3: day.date.Set(7, 1, 1918); break;
    case 1: day.date.Set(10, 1, 1918); break;
    case 2: day.date.Set(2, 1, 1918); break;
    default: break;
  }
  // Hours outside the day wrap into it, as the clock does.
  day.time.Set(0, 0, 0, 0);
  // In milliseconds, plus one minute. The second modulo lifts negative hours: -1 becomes 23,
  // giving 23:01, and 25 becomes 1, giving 01:01.
  day.time.Add(((hour % 24 + 24) % 24) * 3600000 + 60000);
  return day;
}

int32_t LoadQuickMissionWorld() {
  SimWorld& w = SimWorld::Get();
  // The cast truncates: a random 0.6 gives 2.4 and so choice 2, the February day.
  const int32_t choice = ProgramState::Get().DemoMode != 0 ? static_cast<int32_t>(w.Random() * 4.0f)
                                                           : GetPref(kPrefQuickMissionSeason);
  const QuickMissionDay day = QuickMissionDayFor(choice, GetPref(pref::kQuickMissionHour), w.date);
  w.date = day.date;
  w.timeOfDay = day.time;
  uint32_t month = 0, dayOfMonth = 0, year = 0;
  day.date.Get(&month, &dayOfMonth, &year);
  const int32_t season = SeasonOfDate(static_cast<int32_t>(month), static_cast<int32_t>(dayOfMonth));
  // A negative season falls back to 0.
  w.season = static_cast<int8_t>(season < 0 ? 0 : season);
  TerrainScene& scene = GetTerrainScene();
  scene.season = w.season;
  // Season and sector must be in the scene before LoadTerrain, which takes no arguments.
  scene.mapToLoad = kQuickMissionSector;
  return scene.LoadTerrain();
}

void EnsureFlightMission() {
  if (CurrentGameStarts() == 0) StartCurrentGame();
}

void WireMission() {
  SetStartCurrentGameHook(&StartGameOfMode);
  SetFlightStep("leave:restart", &RestartGame);
}
