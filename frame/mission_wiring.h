// Until the campaign engine exists, the current game of a quick mission is the least a flight
// needs: the world's date and hour, its season, and the terrain of its sector loaded.
#pragma once
#include <cstdint>

#include "services/julian_date.h"

// Where the quick mission's player flight starts (world units), and its height above the
// highest ground.
constexpr float kQuickStartX = 3012518.0f, kQuickStartY = 2030251.0f;
constexpr float kQuickStartAboveHighest = 16000.0f;
// The quick mission's sector until the squadrons are loaded: the front the sample data holds.
constexpr int32_t kQuickMissionSector = 1;

struct QuickMissionDay {
  JulianDate date;
  TimeOfDay time;
};
// The day of a quick mission from the season choice (0-3: 1 July, 1 October, 1 February, 1 July
// 1918; another value keeps the given date) and the hour (its first minute is flown).
QuickMissionDay QuickMissionDayFor(int32_t seasonChoice, int32_t hour, JulianDate otherwise);

// The quick mission's world: the day from preferences 45 and 48 (a random season in the
// demonstration), the season of that date, the sector's terrain. 1 when terrain is loaded.
int32_t LoadQuickMissionWorld();

// The current game's start and the flight's restart; a flight entered with no game started (the
// start room sent straight to it) starts the quick mission the main menu would have.
void WireMission();
// What the flight's view step calls first.
void EnsureFlightMission();
