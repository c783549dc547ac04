// The program-wide test reset reaches every service that keeps state between calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "services/assert_log.h"
#include "services/cycle_counter.h"
#include "services/resource_locator.h"
#include "services/sound_driver.h"
#include "services/startup_services.h"
#include "services/state_reset.h"
#include "services/volume_stream.h"
#include "services/tests/sound_test_folder.h"
#include "platform/tests/temp_folder.h"

namespace {

class StateResetTest : public ::testing::Test {
 protected:
  void SetUp() override { EnterSoundFolder(root, &old); }
  void TearDown() override {
    ResetProgramStateForTest();
    LeaveSoundFolder(old);
  }
  TempFolder temp{"vorel_reset"};
  const std::filesystem::path& root = temp.path();
  std::filesystem::path old;
};

TEST_F(StateResetTest, AVolumeOpenBeforeTheResetIsClosedAfterIt) {
  std::string error;
  ASSERT_TRUE(PackVolume((root / "v.vol").string(), {{"e.dat", 0, {'e'}}}, VolumeStorage::Stored, 0, 0, &error))
      << error;
  ASSERT_EQ(OpenVolumeInSlot(1, "v.vol"), 1);
  ASSERT_TRUE(IsVolumeSlotOpen(1));
  ResetProgramStateForTest();
  for (int slot = 0; slot < 3; ++slot) EXPECT_FALSE(IsVolumeSlotOpen(slot)) << slot;
}

TEST_F(StateResetTest, TheSoundDriverTheAssertionLogAndTheCycleCountersStartAgain) {
  ASSERT_TRUE(SoundDriver().Open(kGameOutputFormat));
  AssertLog& log = AssertLog::Get();
  const std::string startPath = log.LogPath();
  AssertLog::ResetForTest((root / "elsewhere.log").string());
  log.SetFlags(AssertLog::kNoMessageBox);
  log.Handle(AssertLog::Kind::kWarning, "here.cpp", 7, "a warning");
  ASSERT_EQ(log.WarningCount(), 1);
  // A counter pushed on a test clock and never popped.
  SetCycleCounterSourceForTest([] { return uint64_t{7}; });
  PushCycleCounter();

  ResetProgramStateForTest();
  EXPECT_FALSE(SoundDriver().IsOpen());
  EXPECT_EQ(log.WarningCount(), 0);
  EXPECT_EQ(log.LogPath(), startPath);  // the folder the program started in
  // The real clock again and nothing pushed: the raw reading, not 7 - 7.
  EXPECT_GT(PopCycleCounter(), uint64_t{7});
}

TEST(SubsystemRegistration, FillsItsSlotsOnceAndItsResetJoinsTheTestReset) {
  static int resets = 0;
  resets = 0;
  const StartupServices saved = GetStartupServices();
  const SubsystemRegistration fake{"fake subsystem",
                                   [](StartupServices& s) { s.freeFirePool = [] {}; },
                                   [] { ++resets; }};
  // Registration is wiring, kept for the whole process: a repeated run finds it made.
  const std::vector<std::string>& names = RegisteredSubsystems();
  if (std::find(names.begin(), names.end(), fake.name) == names.end()) {
    EXPECT_TRUE(RegisterSubsystem(fake));
    EXPECT_NE(GetStartupServices().freeFirePool, nullptr);
  }
  GetStartupServices().freeFirePool = nullptr;
  EXPECT_FALSE(RegisterSubsystem(fake));  // wired twice: the second changes nothing
  EXPECT_EQ(GetStartupServices().freeFirePool, nullptr);
  EXPECT_EQ(std::count(names.begin(), names.end(), std::string(fake.name)), 1);
  ResetProgramStateForTest();
  EXPECT_EQ(resets, 1);
  // The slots are wiring: the reset leaves them.
  GetStartupServices().freeFirePool = [] {};
  ResetProgramStateForTest();
  EXPECT_NE(GetStartupServices().freeFirePool, nullptr);
  GetStartupServices() = saved;
}

}  // namespace
