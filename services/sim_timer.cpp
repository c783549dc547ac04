#include "services/sim_timer.h"

namespace {
// Summed in double: a float clock stops taking 10-20 ms steps after about six days.
double g_simClock = 0.0;
}

float GetSimClock() { return static_cast<float>(g_simClock); }
void AdvanceSimClock(float step) { g_simClock += step; }
void SetSimClock(float seconds) { g_simClock = seconds; }

float SimTimer::Start(float d) {
  start = g_simClock;
  end = g_simClock + d;
  duration = d;
  return d;
}

float SimTimer::Elapsed() const { return g_simClock - start; }

float SimTimer::Continue(float d) {
  start = end;
  end = end + d;
  duration = d;
  return d;
}

float SimTimer::Remaining() const {
  const float e = Elapsed();
  return e < duration ? duration - e : 0.0f;
}
