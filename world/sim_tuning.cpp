/*
 * Fills one global set of tuning values from two ini files and blends the easy and hard values by
 * the difficulty preference. Load reads the files and hands them to LoadFrom, which walks
 * kReadOrder, storing each integer and its scaled value. The two Ai functions compute from those
 * fields on each call, so a changed preference takes effect without a reload.
 */
#include "world/sim_tuning.h"

#include <algorithm>

#include "services/ini_file.h"
#include "services/pref_table.h"
#include "services/state_reset.h"
#include "platform/trace.h"

const SimTuning::Key SimTuning::kReadOrder[kKeyCount] = {
    {"prefsGeasy", 150, 0.01f, &SimTuning::gToleranceEasy, false},
    {"prefsGhard", 100, 0.01f, &SimTuning::gToleranceHard, false},
    {"prefsExpEasy", 0, 0.01f, &SimTuning::experienceEasy, false},
    {"prefsExpHard", 50, 0.01f, &SimTuning::experienceHard, false},
    {"takeoffIntervalSecs", 2, 1.0f, &SimTuning::takeoffIntervalSecs, false},
    {"prefsPanicChance", 180, 0.001f, &SimTuning::panicChance, false},
    {"prefsPanicTime", 120, 0.01f, &SimTuning::panicTime, false},
    {"tailGunnerBase", 400, 0.01f, &SimTuning::tailGunnerBase, false},
    {"tailGunnerNoise", 80, 0.001f, &SimTuning::tailGunnerNoise, false},
    {"tailGunnerConvergence", 800, 0.01f, &SimTuning::tailGunnerConvergence, false},
    {"groundGunnerBase", 800, 0.01f, &SimTuning::groundGunnerBase, true},
    {"groundGunnerNoise", 180, 0.001f, &SimTuning::groundGunnerNoise, true},
    {"groundGunnerConvergence", 160, 0.01f, &SimTuning::groundGunnerConvergence, true},
    {"bulletMassFactor", 180, 0.01f, &SimTuning::bulletMassFactor, false},
};

namespace {
SimTuning g_tuning;
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(&SimTuning::ResetForTest);

// The difficulty as a fraction. The preference is read unsigned, so a negative one would give
// some 4e7; it is held to 0..1.
float Difficulty() { return std::clamp(GetPrefScaled(pref::kEnemySkill), 0.0f, 1.0f); }
}  // namespace

SimTuning& SimTuning::Get() { return g_tuning; }
void SimTuning::ResetForTest() { g_tuning = SimTuning{}; }

void SimTuning::Load(const std::string& folder) {
  // A file that cannot be read holds nothing, so every key then gives its default.
  IniFile ground, sim;
  ground.Load(folder + kGroundFile, nullptr);
  sim.Load(folder + kSimFile, nullptr);
  LoadFrom(sim, ground);
}

void SimTuning::LoadFrom(const IniFile& sim, const IniFile& ground) {
  SimTuning& t = Get();
  for (int32_t i = 0; i < kKeyCount; ++i) {
    const Key& k = kReadOrder[i];
    int32_t fallback = k.defaultValue;
    // The ground file's answer becomes the fallback for the simulation file. With groundGunnerBase
    // 900 in the ground file and no such key in the other, the field is 9.0; if the simulation
    // file says 700, it is 7.0.
    if (k.groundKey) fallback = ground.GetProfileInt(kSection, k.name, fallback);
    const int32_t v = sim.GetProfileInt(kSection, k.name, fallback);
    t.lastRead[i] = v;
    t.*k.field = static_cast<float>(v) * k.scale;
  }
  if (platform::TraceEnabled("tuning")) {
    for (int32_t i = 0; i < kKeyCount; ++i)
      platform::Trace("tuning %s %d %.6g", kReadOrder[i].name, t.lastRead[i], static_cast<double>(t.*kReadOrder[i].field));
    platform::Trace("tuning AiGFactor %.6g", static_cast<double>(AiGFactor()));
    platform::Trace("tuning AiExperience %.6g", static_cast<double>(AiExperience()));
  }
}

float SimTuning::AiGFactor() {
  const SimTuning& t = Get();
  // Linear from easy to hard: with the defaults and a difficulty of 0.5, 1.5 + 0.5 * (1.0 - 1.5) =
  // 1.25.
  return t.gToleranceEasy + Difficulty() * (t.gToleranceHard - t.gToleranceEasy);
}

float SimTuning::AiExperience() {
  const SimTuning& t = Get();
  return t.experienceEasy + Difficulty() * (t.experienceHard - t.experienceEasy);
}

void SimTuning::WriteDefaults(IniFile& ini, bool groundFile) {
  // Writes the unscaled integers, the form LoadFrom expects to read.
  for (const Key& k : kReadOrder)
    if (!groundFile || k.groundKey) ini.Set(kSection, k.name, std::to_string(k.defaultValue));
}
