// fmlab's flights: fly (a record flown from a start, with an optional control script, one line
// every N steps) and golden (the archetypes' scripted flights against their stored lines).
#pragma once
#include <string>
#include <vector>

namespace fmlab {

struct FlyOptions {
  int type = -1;
  bool simple = false, player = false;
  int record = -1;  // 43 or 44
  float at[3] = {0, 0, 3000}, hpr[3] = {0, 0, 0}, knots = 0;
  float rates[3] = {0, 0, 0};
  std::string script;      // a file of "<time> a|e|t|r <value>" lines
  std::string scriptText;  // or the lines themselves
  float dt = 0.05f, time = 10.0f;
  float agl = -1;      // the start's height above ground; below 0 the ground is at 0
  int every = 1;
};

// The flight's lines; false with a message when an option or the script is wrong.
bool Fly(const FlyOptions& o, std::vector<std::string>& lines, std::string& error);
bool ParseFlyOptions(const std::vector<std::string>& args, FlyOptions& o, std::string& error);

// The archetypes' names and their stored file (under the source tree's aircraft/tests/golden).
const std::vector<std::string>& GoldenNames();
bool GoldenFlight(const std::string& name, std::vector<std::string>& lines, std::string& error);
// Lines match when every number agrees within 0.05 ft, 0.01 deg and 0.01 ft/s (others exactly
// as printed: time, knots, angles of attack, load and engine within 0.01). The first difference goes to why.
bool GoldenLinesMatch(const std::vector<std::string>& want, const std::vector<std::string>& got, std::string& why);

}  // namespace fmlab
