// The simulation clock and timers measured on it.
#pragma once
#include <cstdint>

// Seconds of simulation time since program start; advanced by every fixed simulation step of
// every flight and never reset by the game.
float GetSimClock();
void AdvanceSimClock(float step);
void SetSimClock(float seconds);

struct SimTimer {
  float start = 0.0f;
  float end = 0.0f;
  float duration = 0.0f;

  float Start(float duration);
  float Elapsed() const;
  // The next period, from the previous end without a gap.
  float Continue(float duration);
  float Remaining() const;
};
static_assert(sizeof(SimTimer) == 12);
