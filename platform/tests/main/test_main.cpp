// The main of every test program. Tests run on the headless drivers whatever the shell has set, so
// a run by hand on a desktop opens no window; the tests of the SDL drivers make those drivers
// themselves and skip, saying why, where a device or a display is missing. Every test starts from
// the program-wide reset, in each program that holds program-wide state.
#include <gtest/gtest.h>

#include <cstdlib>

// Weak: the platform's own tests have no program state above the platform.
void ResetProgramStateForTest() __attribute__((weak));

namespace {
class StartFromTheReset : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    if (ResetProgramStateForTest != nullptr) ResetProgramStateForTest();
  }
};
}  // namespace

int main(int argc, char** argv) {
  setenv("VOREL_PLATFORM", "headless", 1);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new StartFromTheReset);
  return RUN_ALL_TESTS();
}
