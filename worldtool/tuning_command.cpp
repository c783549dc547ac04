// worldtool tuning --dir D [--difficulty N]: loads the tuning from the two ini files in D and
// prints each key as read, then the two difficulty factors.
#include <cstdio>
#include <string>

#include "services/pref_table.h"
#include "world/sim_tuning.h"
#include "worldtool/worldtool.h"

namespace {

int Tuning(const std::vector<std::string>& args) {
  std::string dir;
  bool haveDir = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--dir" && i + 1 < args.size()) {
      dir = args[++i];
      haveDir = true;
    } else if (args[i] == "--difficulty" && i + 1 < args.size()) {
      int32_t d = 0;
      if (!worldtool::ParseInt(args[++i], &d)) return worldtool::Fail("tuning: --difficulty takes a whole number");
      SetPref(pref::kEnemySkill, d);
    } else {
      return worldtool::Fail("usage: worldtool tuning --dir D [--difficulty N]");
    }
  }
  if (!haveDir) return worldtool::Fail("usage: worldtool tuning --dir D [--difficulty N]");
  if (!dir.empty() && dir.back() != '/') dir += '/';
  SimTuning::Load(dir);
  const SimTuning& t = SimTuning::Get();
  for (int32_t i = 0; i < SimTuning::kKeyCount; ++i) {
    const SimTuning::Key& k = SimTuning::kReadOrder[i];
    std::printf("tuning %s %d %.6g\n", k.name, t.lastRead[i], static_cast<double>(t.*k.field));
  }
  std::printf("tuning AiGFactor %.6g\n", static_cast<double>(SimTuning::AiGFactor()));
  std::printf("tuning AiExperience %.6g\n", static_cast<double>(SimTuning::AiExperience()));
  return 0;
}

}  // namespace

WORLDTOOL_COMMAND("tuning", "tuning --dir D [--difficulty N]", Tuning);
