// The simulation's tuning constants for the AI pilots, the gunners and the bullets, read from
// section "Vorel" of two ini files at program start and at every flight's start: the ground
// gunners' three keys come from "groundf.ini" first, and "vo2sim.ini" overrides every key.
#pragma once
#include <cstdint>
#include <string>

class IniFile;

struct SimTuning {
  static constexpr int32_t kKeyCount = 14;
  static constexpr const char* kSection = "Vorel";
  static constexpr const char* kSimFile = "vo2sim.ini";
  static constexpr const char* kGroundFile = "groundf.ini";

  // The fields, in record order; each is the ini's integer times its scale.
  float gToleranceEasy = 1.5f;
  float gToleranceHard = 1.0f;
  float experienceEasy = 0.0f;
  float experienceHard = 0.5f;
  float takeoffIntervalSecs = 2.0f;
  float panicChance = 0.18f;
  float panicTime = 1.2f;
  float bulletMassFactor = 1.8f;
  float tailGunnerBase = 4.0f;
  float tailGunnerNoise = 0.08f;
  float tailGunnerConvergence = 8.0f;
  float groundGunnerBase = 8.0f;
  float groundGunnerNoise = 0.18f;
  float groundGunnerConvergence = 1.6f;

  // One key: its name, built-in integer, scale, field, and whether the ground ini gives it too.
  struct Key {
    const char* name;
    int32_t defaultValue;
    float scale;
    float SimTuning::*field;
    bool groundKey;
  };
  // The keys in the order they are read: the record's order with the bullet mass factor last.
  static const Key kReadOrder[kKeyCount];

  // The integers of the last load, in read order (for the trace and the test tool).
  int32_t lastRead[kKeyCount] = {};

  // Reads both files from a folder ("" is the current one; a non-empty one ends in '/'), every
  // field overwritten; missing files, sections or keys give the built-in values. With
  // VOREL_TRACE=tuning each key and the two factors are printed.
  static void Load(const std::string& folder = "");
  // The same read from the two files' contents.
  static void LoadFrom(const IniFile& sim, const IniFile& ground);
  // g tolerance easy + d (hard - easy), d = the difficulty preference scaled, held to 0..1.
  static float AiGFactor();
  static float AiExperience();

  // Section "Vorel" with the built-in integers: every key for the simulation ini, the three
  // ground-gunner keys for the ground ini.
  static void WriteDefaults(IniFile& ini, bool groundFile);

  static SimTuning& Get();
  static void ResetForTest();
};
