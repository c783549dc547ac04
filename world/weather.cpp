/*
 * Keeps the wind level and turns it into two wind vectors. The random picks, the daily change, the
 * preference sync and the quick mission start all end in SetWindLevel, which stores the level,
 * writes the preference and draws the winds. The draws come from the generator the whole world
 * shares, so their number and order affect whatever draws next, and it must be seeded first.
 */
#include "world/weather.h"

#include <algorithm>
#include <cmath>

#include "services/pref_table.h"
#include "services/state_reset.h"
#include "platform/trace.h"
#include "world/sim_world.h"

namespace {
WeatherState g_weather;
// The variable exists only so that the registration runs during static initialisation.
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(&WeatherState::ResetForTest);

constexpr float kTwoPi = 6.2831853f;

float Draw() { return SimWorld::Get().Random(); }
// A draw is below 1, so the factor 101 gives whole numbers from 0 to 100, both included.
int32_t DrawPercent() { return static_cast<int32_t>(Draw() * 101.0f); }

void TraceWind() {
  if (!platform::TraceEnabled("wind")) return;
  const WeatherState& w = g_weather;
  platform::Trace("wind level %d pref12 %d v1 %.4f %.4f v2 %.4f %.4f", w.level, GetPref(pref::kWindLevelPlusOne),
                  static_cast<double>(w.layerWind.x), static_cast<double>(w.layerWind.y),
                  static_cast<double>(w.fieldWind.x), static_cast<double>(w.fieldWind.y));
}

// The level for d by one of the 0-25-50-75-95 style tables: the first bound d does not pass.
int32_t ByBounds(int32_t d, const int32_t (&bounds)[4], int32_t first) {
  // Bounds are inclusive and must ascend: with {25, 50, 75, 95}, d = 50 gives first + 1 and d = 53
  // gives first + 2.
  for (int32_t i = 0; i < 4; ++i)
    if (d <= bounds[i]) return first + i;
  return first + 4;
}
}  // namespace

WeatherState& WeatherState::Get() { return g_weather; }
void WeatherState::ResetForTest() { g_weather = WeatherState{}; }

Vector3 WindVector(float mph, float a) {
  // Miles per hour to feet, 8 units to the foot, then per second: 100 mph is about 1173.3.
  const float perSecond = mph * 5280.0f * 8.0f / 3600.0f;
  return Vector3{std::cos(a) * perSecond, std::sin(a) * perSecond, 0.0f};
}

void SetWindLevel(int32_t level) {
  // Preference 12 at 0 (or a damaged one) would give a level outside the table.
  level = std::clamp(level, 0, 5);
  WeatherState& w = g_weather;
  // Both directions are drawn before the level is looked at, so levels 0 and 5 use two draws and
  // levels 1-4 use four.
  const float a1 = kTwoPi * Draw();
  const float a2 = kTwoPi * Draw();
  w.level = level;
  SetPref(pref::kWindLevelPlusOne, level + 1);
  struct Range {
    float base, spread, second;
  };
  // Speeds in mph by level: level 2 gives the layer 100 up to 400 and the field 0 up to 150. Level
  // 5 has no row, hence the check before indexing.
  static constexpr Range kSpeeds[] = {{0, 0, 0}, {100, 100, 100}, {100, 300, 150}, {200, 200, 150}, {300, 300, 200}};
  if (level == 0) {
    w.layerWind = w.fieldWind = Vector3{};
  } else if (level <= 4) {
    const Range& r = kSpeeds[level];
    const float s1 = r.base + r.spread * Draw();
    const float s2 = r.second * Draw();
    w.layerWind = WindVector(s1, a1);
    w.fieldWind = WindVector(s2, a2);
  }
  TraceWind();
}

int32_t SyncWindLevel() {
  if (GetPref(pref::kWindLevelPlusOne) != g_weather.level + 1) SetWindLevel(GetPref(pref::kWindLevelPlusOne) - 1);
  return g_weather.level;
}

void PickRandomWindLevel() {
  const int32_t d = DrawPercent();
  static constexpr int32_t kSeason1[4] = {15, 35, 60, 80}, kSeason2[4] = {5, 25, 50, 75}, kOther[4] = {25, 50, 75, 95};
  switch (SimWorld::Get().season) {
    case 1: SetWindLevel(ByBounds(d, kSeason1, 0)); break;
    case 2: SetWindLevel(ByBounds(d, kSeason2, 0)); break;
    case 0:
    case 3: SetWindLevel(ByBounds(d, kOther, 0)); break;
    default: break;
  }
}

void InitWindLevelOnce() {
  if (g_weather.initialised) return;
  // Set before the pick, so the run's one pick is spent even if the season leaves the level alone.
  g_weather.initialised = 1;
  PickRandomWindLevel();
}

void ChangeWindLevel() {
  // The draw comes first from every level, 5 included (which then picks afresh).
  const int32_t d = DrawPercent();
  int32_t next = g_weather.level;
  switch (g_weather.level) {
    case 0:
    case 1:
      if (d <= (g_weather.level == 0 ? 40 : 25)) {
        next = 0;
      } else {
        next = d <= 70 ? 1 : d <= 90 ? 2 : 3;
      }
      break;
    case 2: next = ByBounds(d, {25, 50, 75, 95}, 0); break;
    case 3: next = d <= 25 ? 1 : d <= 50 ? 2 : d <= 80 ? 3 : 4; break;
    case 4: next = d <= 25 ? 2 : d <= 60 ? 3 : d <= 85 ? 4 : 5; break;
    // Returns at once, since the pick has already set its level and a second SetWindLevel would
    // use more draws.
    default: PickRandomWindLevel(); return;
  }
  SetWindLevel(next);
}

void StartQuickMissionWeather(bool demo) {
  SetWindLevel(demo ? static_cast<int32_t>(Draw() * 5.0f) : GetPref(pref::kQuickMissionWind));
}
