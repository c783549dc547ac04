// The cockpit record: its angles kept in [0, 360), its start values, the gun indicators, and the
// detail level following the preferences.
#include "world/cockpit_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "services/pref_table.h"
#include "services/state_reset.h"
#include "platform/tests/temp_folder.h"
#include "world/entity_families.h"

namespace {

// Drives the cockpit record through its setters and reads it back through the matching getters.
// That state outlives a test, so the fixture resets the program before and after each one and
// takes the preferences hook off before the final reset. The last test also works in a temporary
// folder, where it saves and loads preferences.
class CockpitStateTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProgramStateForTest(); }
  void TearDown() override {
    SetPrefsAppliedHook(nullptr);
    ResetProgramStateForTest();
  }
};

TEST_F(CockpitStateTest, AnglesAreKeptWithinOneTurn) {
  struct Case {
    float in, out;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // Whole turns are taken off or added: 725 - 2 x 360 = 5 and -30 + 360 = 330. Infinities and NaN
  // have no remainder and must give 0.
  const Case cases[] = {{725, 5},  {-30, 330}, {360, 0},    {359.5f, 359.5f}, {-720, 0},
                        {-1e-6f, 0},  // 360 - 1e-6 rounds to 360 in float
                        {1e30f, std::fmod(1e30f, 360.0f)}, {inf, 0}, {-inf, 0}, {std::nanf(""), 0}};
  for (const Case& c : cases) {
    CockpitState::SetHeading(c.in);
    CockpitState::SetRoll(c.in);
    CockpitState::SetPitch(c.in);
    EXPECT_EQ(CockpitState::GetHeading(), c.out) << c.in;
    EXPECT_EQ(CockpitState::GetRoll(), c.out) << c.in;
    EXPECT_EQ(CockpitState::GetPitch(), c.out) << c.in;
    EXPECT_GE(CockpitState::GetHeading(), 0.0f);
    EXPECT_LT(CockpitState::GetHeading(), 360.0f);
  }
}

TEST_F(CockpitStateTest, StartsWithDetailOneUnitsZeroAndTheFieldAtMinusForty) {
  // Starting away from the defaults means the checks below pass only if Init writes each of these
  // values.
  CockpitState::SetDetailLevel(3);
  CockpitState::SetGaugeUnits(2);
  CockpitState::SetMagneticField(5, 5);
  CockpitState::Init();
  float declination = 1, inclination = 1;
  CockpitState::GetMagneticField(&declination, &inclination);
  EXPECT_EQ(CockpitState::GetDetailLevel(), 1);
  EXPECT_EQ(CockpitState::GetGaugeUnits(), 0);
  EXPECT_EQ(declination, 0.0f);
  EXPECT_EQ(inclination, -40.0f);
}

TEST_F(CockpitStateTest, OnlyGunsZeroAndOneHaveIndicators) {
  CockpitState::SetGunFiring(1, 1);
  CockpitState::SetGunFiring(2, 1);
  CockpitState::SetGunFiring(-1, 1);
  EXPECT_EQ(CockpitState::IsGunFiring(0), 0);
  EXPECT_EQ(CockpitState::IsGunFiring(1), 1);
  EXPECT_EQ(CockpitState::IsGunFiring(2), 0);
  EXPECT_EQ(CockpitState::IsGunFiring(-1), 0);
}

TEST_F(CockpitStateTest, SavingOrLoadingThePreferencesSetsTheDetailLevel) {
  TempFolder temp("vorel_cockpit");
  ASSERT_FALSE(temp.path().empty());
  std::filesystem::create_directories(temp.path() / "data");
  // The working folder belongs to the whole process, so it is put back before the temporary folder
  // goes away.
  const std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(temp.path());
  InitWorldAtProgramStart();
  SetPref(pref::kCockpitDetail, 2);
  EXPECT_EQ(SavePrefs(), 1);
  EXPECT_EQ(CockpitState::GetDetailLevel(), 2);
  // The stored preference is still 2, so only the load can turn this 0 back into 2.
  CockpitState::SetDetailLevel(0);
  EXPECT_EQ(LoadPrefs(), 1);
  EXPECT_EQ(CockpitState::GetDetailLevel(), 2);
  std::filesystem::current_path(old);
}

}  // namespace
