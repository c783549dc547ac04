// worldtool wind: the weather level and its winds, one stdin line at a time; every line prints
// the state as the wind trace does.
#include <cstdio>
#include <iostream>
#include <string>

#include "services/pref_table.h"
#include "world/sim_world.h"
#include "world/weather.h"
#include "worldtool/worldtool.h"

namespace {

// Shows the level and the stored preference side by side because they are held apart: the "pref12"
// command calls SetPref alone, and "sync" is a separate step.
void PrintWind() {
  const WeatherState& w = WeatherState::Get();
  std::printf("wind level %d pref12 %d v1 %.4f %.4f v2 %.4f %.4f\n", w.level, GetPref(pref::kWindLevelPlusOne),
              static_cast<double>(w.layerWind.x), static_cast<double>(w.layerWind.y), static_cast<double>(w.fieldWind.x),
              static_cast<double>(w.fieldWind.y));
}

// Expects at least one word, since it reads w[0]; Wind skips blank lines before calling.
bool Line(const std::vector<std::string>& w) {
  int32_t v[3] = {};
  // Demands exactly n numbers after the command and stores them in v. With n of 0 it rejects
  // trailing words, so "sync 1" is an error.
  auto ints = [&](size_t n) {
    if (w.size() != n + 1) return false;
    for (size_t i = 0; i < n; ++i)
      if (!worldtool::ParseInt(w[i + 1], &v[i])) return false;
    return true;
  };
  const std::string& c = w[0];
  // A known command with wrong arguments matches no later branch and ends at the final false. The
  // season range is tested before the cast, so 200 is refused and does not wrap to -56.
  if (c == "seed" && ints(3)) SimWorld::Get().SeedRandom(v[0], v[1], v[2]);
  else if (c == "season" && ints(1) && v[0] >= -128 && v[0] <= 127) SimWorld::Get().season = static_cast<int8_t>(v[0]);
  else if (c == "set" && ints(1)) SetWindLevel(v[0]);
  else if (c == "pref12" && ints(1)) SetPref(pref::kWindLevelPlusOne, v[0]);
  else if (c == "sync" && ints(0)) SyncWindLevel();
  else if (c == "pick" && ints(0)) PickRandomWindLevel();
  else if (c == "change" && ints(0)) ChangeWindLevel();
  else if (c == "once" && ints(0)) InitWindLevelOnce();
  else return false;
  return true;
}

int Wind(const std::vector<std::string>& args) {
  if (!args.empty()) return worldtool::Fail("wind takes no arguments; it reads its lines from stdin");
  // A fixed seed gives each run the same starting point until a "seed" line changes it.
  SimWorld::Get().SeedRandom(1, 2, 3);
  for (std::string line; std::getline(std::cin, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> w = worldtool::Words(line);
    if (w.empty()) continue;
    if (!Line(w)) {
      std::printf("error %s\n", line.c_str());
      return 2;
    }
    // Printed after the command has run, so each accepted line shows the state it left behind.
    PrintWind();
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

WORLDTOOL_COMMAND("wind", "wind < lines (seed a b c, season s, set l, pref12 v, sync, pick, change, once)", Wind);
