#include "services/sim_timer.h"

#include <gtest/gtest.h>

#include "services/cycle_counter.h"

namespace {

void Step(float seconds, float dt = 0.25f) {
  for (float done = 0; done < seconds; done += dt) AdvanceSimClock(dt);
}

TEST(SimTimer, StartElapsedRemainingAndContinue) {
  SetSimClock(100.0f);
  SimTimer t;
  EXPECT_EQ(t.Start(5.0f), 5.0f);
  EXPECT_EQ(t.Elapsed(), 0.0f);
  EXPECT_EQ(t.Remaining(), 5.0f);
  Step(2.0f);
  EXPECT_EQ(t.Remaining(), 3.0f);
  Step(3.0f);
  EXPECT_EQ(t.Elapsed(), 5.0f);
  EXPECT_EQ(t.Remaining(), 0.0f);  // from the moment the elapsed time reaches the duration
  Step(1.0f);
  EXPECT_EQ(t.Remaining(), 0.0f);
  // Continued after it expired: the next five seconds from the old end.
  EXPECT_EQ(t.Continue(5.0f), 5.0f);
  EXPECT_EQ(t.start, 105.0f);
  EXPECT_EQ(t.end, 110.0f);
  EXPECT_EQ(t.Elapsed(), 1.0f);
  EXPECT_EQ(t.Remaining(), 4.0f);
}

TEST(SimTimer, ClockRunsOnAcrossFlights) {
  SetSimClock(0.0f);
  SimTimer t;
  t.Start(5.0f);
  Step(2.5f);  // first flight
  // A new flight starts: nothing resets the clock.
  Step(2.5f);
  EXPECT_EQ(t.Elapsed(), 5.0f);
  EXPECT_EQ(GetSimClock(), 5.0f);
}

uint64_t g_fake = 0;
uint64_t Fake() { return g_fake; }

TEST(CycleCounter, NestedLevelsWrapAndTooDeep) {
  ResetCycleCountersForTest();
  SetCycleCounterSourceForTest(Fake);
  g_fake = 77;
  EXPECT_EQ(PopCycleCounter(), 77u);  // no push: the raw reading
  g_fake = 0xFFFFFFF0ull;  // low 32 bits about to wrap
  PushCycleCounter();
  g_fake = 0xFFFFFFF8ull;
  PushCycleCounter();
  g_fake = 0x100000010ull;
  EXPECT_EQ(PopCycleCounter(), 0x18u);  // inner
  g_fake = 0x100000020ull;
  EXPECT_EQ(PopCycleCounter(), 0x30u);  // outer
  // Levels past 19 store nothing and report 0; the ones below still time right.
  g_fake = 1000;
  for (int i = 0; i < 25; ++i) PushCycleCounter();
  g_fake = 1500;
  for (int i = 0; i < 6; ++i) EXPECT_EQ(PopCycleCounter(), 0u) << i;
  EXPECT_EQ(PopCycleCounter(), 500u);
  ResetCycleCountersForTest();
  PushCycleCounter();
  const uint64_t a = PopCycleCounter();
  EXPECT_LT(a, 1000000000ull);  // the real clock: well under a second
}

}  // namespace
