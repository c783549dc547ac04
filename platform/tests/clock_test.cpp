// The two clocks: the stepped one moves by frame ticks only, the wall one with real time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/clock.h"
#include "platform/drivers.h"
#include "platform/message.h"
#include "platform/platform.h"

namespace {

class SteppedClock : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"VOREL_INPUT", "VOREL_SNAPSHOT", "VOREL_TRACE"}) unsetenv(v);
    setenv("VOREL_PLATFORM", "headless", 1);
    setenv("VOREL_FRAMES", "100", 1);
    std::string error;
    ASSERT_TRUE(platform::Init(&error)) << error;
  }
  void TearDown() override {
    platform::Shutdown(nullptr);
    unsetenv("VOREL_FRAMES");
  }
  // Runs frame ticks until n have been granted.
  static void Ticks(int n) {
    for (platform::Message m; n > 0;)
      if (!platform::PollMessage(&m)) --n;
  }
};

TEST_F(SteppedClock, TimeMovesOnlyWithFrameTicks) {
  EXPECT_EQ(platform::TickCount(), 0u);
  platform::WaitMs(500);  // a wait lets no stepped time pass
  EXPECT_EQ(platform::TickCount(), 0u);
  Ticks(49);
  EXPECT_EQ(platform::TickCount(), 980u);
  EXPECT_EQ(platform::ClockSeconds(), 0u);
  Ticks(1);
  EXPECT_EQ(platform::ClockSeconds(), 1u);  // 50 ticks of 20 ms
  // A frame limit ends the run by itself; the headless window has no close for a player.
  EXPECT_FALSE(platform::EndsOnlyWhenStopped());
  platform::Shutdown(nullptr);
  unsetenv("VOREL_FRAMES");
  std::string error;
  ASSERT_TRUE(platform::Init(&error)) << error;
  EXPECT_TRUE(platform::EndsOnlyWhenStopped());
  EXPECT_EQ(platform::TickCount(), 0u);  // a new start begins the clock again
}

TEST(WallClock, WaitsForRealAndKeepsTheCalendar) {
  auto clock = platform::MakeWallClockDriver();
  const uint32_t before = clock->TickCount();
  clock->Wait(30);
  const uint32_t waited = clock->TickCount() - before;
  EXPECT_GE(waited, 30u);
  EXPECT_LT(waited, 5000u);
  const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
  EXPECT_LE(clock->Seconds() - (now - 1), 2u);
}

// A frame count means the same time as headless: a run of VOREL_FRAMES=N ends after N steps.
TEST(WallClock, FrameTicksComeOneStepApart) {
  auto clock = platform::MakeWallClockDriver();
  clock->FrameTickGranted();
  const uint32_t before = clock->TickCount();
  for (int i = 0; i < 5; ++i) clock->FrameTickGranted();
  const uint32_t took = clock->TickCount() - before;
  EXPECT_GE(took, 5 * platform::kHeadlessStepMs - 1);
  EXPECT_LT(took, 5000u);
  // A tick that comes late is not made up for by hurried ones.
  clock->Wait(3 * platform::kHeadlessStepMs);
  clock->FrameTickGranted();
  const uint32_t late = clock->TickCount();
  clock->FrameTickGranted();
  EXPECT_GE(clock->TickCount() - late, platform::kHeadlessStepMs - 1);
}

}  // namespace
