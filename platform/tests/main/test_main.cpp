// The main of every test program. Tests run on the headless drivers whatever the shell has set, so
// a run by hand on a desktop opens no window; the tests of the SDL drivers make those drivers
// themselves and skip, saying why, where a device or a display is missing.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  setenv("VOREL_PLATFORM", "headless", 1);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
