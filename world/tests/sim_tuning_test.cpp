// The tuning record: built-in values, the ground ini under the simulation ini, the difficulty
// blend and how the ini's numbers are read.
#include "world/sim_tuning.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "services/ini_file.h"
#include "services/pref_table.h"
#include "services/state_reset.h"
#include "datakit/joystick_settings.h"
#include "platform/tests/temp_folder.h"
#include "world/sim_world.h"

namespace {

// SimTuning and the preferences outlive a single test, so the program state is reset on both sides
// of each one. Every test also has a folder of its own, so an ini file written by one is not found
// by another.
class SimTuningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramStateForTest();
    // With an empty path, Write would put its files in the current directory and Folder would name
    // the root, so a folder that could not be made stops the test here.
    ASSERT_FALSE(temp.path().empty());
  }
  void TearDown() override { ResetProgramStateForTest(); }
  // Binary mode keeps the \r\n ends exactly as given. The unnamed stream closes at the end of the
  // statement, so the file is complete before Load opens it.
  void Write(const char* name, const std::string& text) { std::ofstream(temp.path() / name, std::ios::binary) << text; }
  std::string Folder() const { return temp.path().string() + "/"; }
  TempFolder temp{"vorel_tuning"};
};

TEST_F(SimTuningTest, WithoutIniFilesEveryFieldTakesItsBuiltInValue) {
  // A stale value shows that Load stores the built-in one even when there is no file to read.
  SimTuning::Get().groundGunnerBase = 99;  // overwritten
  SimTuning::Load(Folder());
  const SimTuning& t = SimTuning::Get();
  // The two arrays are matched by position: a new field needs its place in both and a higher loop
  // bound.
  const float expected[] = {1.5f, 1.0f, 0.0f, 0.5f, 2.0f, 0.18f, 1.2f, 1.8f, 4.0f, 0.08f, 8.0f, 8.0f, 0.18f, 1.6f};
  const float got[] = {t.gToleranceEasy,   t.gToleranceHard,        t.experienceEasy,   t.experienceHard,
                       t.takeoffIntervalSecs, t.panicChance,        t.panicTime,        t.bulletMassFactor,
                       t.tailGunnerBase,   t.tailGunnerNoise,       t.tailGunnerConvergence, t.groundGunnerBase,
                       t.groundGunnerNoise, t.groundGunnerConvergence};
  for (int i = 0; i < 14; ++i) EXPECT_FLOAT_EQ(got[i], expected[i]) << i;
  EXPECT_STREQ(SimTuning::kReadOrder[SimTuning::kKeyCount - 1].name, "bulletMassFactor");
}

TEST_F(SimTuningTest, TheSimulationIniOverridesTheGroundIni) {
  // The ini holds hundredths: 500 reads as 5.0. If the ground ini had a say in prefsGeasy, 999
  // would show as 9.99.
  Write("groundf.ini", "[Vorel]\r\ngroundGunnerBase=500\r\nprefsGeasy=999\r\n");
  SimTuning::Load(Folder());
  EXPECT_FLOAT_EQ(SimTuning::Get().groundGunnerBase, 5.0f);
  EXPECT_FLOAT_EQ(SimTuning::Get().gToleranceEasy, 1.5f);  // not a ground key: the ground ini has no say
  // The ground ini with its 500 is still in the folder, so 3.0 below can come only from this file.
  Write("vo2sim.ini", "[Controls]\r\nRudderIsThirdAxis=1\r\n[Vorel]\r\ngroundGunnerBase=300\r\nprefsPanicTime=12abc\r\n"
                      "tailGunnerBase=lots\r\n");
  SimTuning::Load(Folder());
  EXPECT_FLOAT_EQ(SimTuning::Get().groundGunnerBase, 3.0f);
  EXPECT_FLOAT_EQ(SimTuning::Get().panicTime, 0.12f);    // the leading number
  // The built-in value is 4.0, so a key that is present but unreadable does not count as a missing
  // one.
  EXPECT_FLOAT_EQ(SimTuning::Get().tailGunnerBase, 0.0f);  // no number reads 0
}

TEST_F(SimTuningTest, DifficultyBlendsTheEasyAndHardValuesWithinZeroToOne) {
  SimTuning::Load(Folder());
  struct Case {
    int32_t difficulty;
    float g, experience;
  };
  // At 50 both results lie halfway: 1.5 to 1.0 gives 1.25 and 0.0 to 0.5 gives 0.25. Not only 400
  // but also -1 gives the hard end, so a negative setting is not held to 0.
  for (const Case& c : {Case{0, 1.5f, 0.0f}, Case{50, 1.25f, 0.25f}, Case{100, 1.0f, 0.5f}, Case{-1, 1.0f, 0.5f},
                        Case{400, 1.0f, 0.5f}}) {
    SetPref(pref::kEnemySkill, c.difficulty);
    EXPECT_FLOAT_EQ(SimTuning::AiGFactor(), c.g) << c.difficulty;
    EXPECT_FLOAT_EQ(SimTuning::AiExperience(), c.experience) << c.difficulty;
  }
}

TEST_F(SimTuningTest, TheSampleFilesHoldEveryKeyAtItsBuiltInValue) {
  IniFile sim, ground;
  sim.Parse(datakit::JoystickSettingsText(false), nullptr);
  ground.Parse(datakit::GroundForceSettingsText(), nullptr);
  int groundKeys = 0;
  for (const SimTuning::Key& k : SimTuning::kReadOrder) {
    EXPECT_EQ(sim.GetProfileInt("Vorel", k.name, -1), k.defaultValue) << k.name;
    // A default of -1 shows up as the result when a key is absent, so this also checks that the
    // ground text names no key outside its own.
    EXPECT_EQ(ground.GetProfileInt("Vorel", k.name, -1), k.groundKey ? k.defaultValue : -1) << k.name;
    groundKeys += k.groundKey;
  }
  EXPECT_EQ(groundKeys, 3);
  EXPECT_EQ(sim.GetProfileInt("Controls", "RudderIsThirdAxis", -1), 0);
  EXPECT_EQ(sim.GetProfileInt("Vorel", "Bunny", -1), 0);
}

TEST_F(SimTuningTest, TheAlternativeOrdnanceFlagComesFromTheSimulationIni) {
  SimWorld& w = SimWorld::Get();
  // 7 is neither flag value, so the 0 below proves that a missing file stores a result and does
  // not leave the old one.
  w.alternativeOrdnance = 7;
  w.ReadAlternativeOrdnance(Folder());
  EXPECT_EQ(w.alternativeOrdnance, 0);  // no file
  Write("vo2sim.ini", "[Vorel]\r\nBunny=1\r\n");
  w.ReadAlternativeOrdnance(Folder());
  EXPECT_EQ(w.alternativeOrdnance, 1);
}

}  // namespace
