// worldtool cockpit: "heading|roll|pitch <v>" lines set the cockpit record's angle and print what
// it keeps.
#include <cstdio>
#include <iostream>
#include <string>

#include "world/cockpit_state.h"
#include "worldtool/worldtool.h"

namespace {

// Handles one line at a time and stops with 2 at the first bad one, so the answers to earlier
// lines are already out. Blank lines are skipped.
int Cockpit(const std::vector<std::string>& args) {
  if (!args.empty()) return worldtool::Fail("cockpit takes no arguments; it reads its lines from stdin");
  CockpitState::Init();
  for (std::string line; std::getline(std::cin, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> w = worldtool::Words(line);
    if (w.empty()) continue;
    float v = 0;
    // The word count is tested first, because w[1] exists only when there are two words.
    if (w.size() != 2 || !worldtool::ParseFloat(w[1], &v) || (w[0] != "heading" && w[0] != "roll" && w[0] != "pitch")) {
      std::printf("error %s\n", line.c_str());
      return 2;
    }
    float kept = 0;
    if (w[0] == "heading") {
      CockpitState::SetHeading(v);
      kept = CockpitState::GetHeading();
    } else if (w[0] == "roll") {
      CockpitState::SetRoll(v);
      kept = CockpitState::GetRoll();
    } else {
      CockpitState::SetPitch(v);
      kept = CockpitState::GetPitch();
    }
    // Nine significant digits are enough to read the same float back.
    std::printf("%s %.9g\n", w[0].c_str(), static_cast<double>(kept));
    // Flushed after each line so that a program driving this through a pipe gets its answer before
    // sending the next.
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

WORLDTOOL_COMMAND("cockpit", "cockpit < lines (heading|roll|pitch <degrees>)", Cockpit);
