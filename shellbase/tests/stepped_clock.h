// The headless platform's stepped clock for widgets that animate on the game's tick: each
// frame tick moves it on 20 ms, so a run repeats exactly.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/clock.h"
#include "platform/message.h"
#include "platform/platform.h"

namespace stepped_clock {

// Starts the headless platform with no script or frame limit; the clock reads 0.
inline void Start() {
  for (const char* v : {"VOREL_INPUT", "VOREL_FRAMES", "VOREL_SNAPSHOT", "VOREL_TRACE"}) unsetenv(v);
  setenv("VOREL_PLATFORM", "headless", 1);
  std::string error;
  ASSERT_TRUE(platform::Init(&error)) << error;
}
inline void Stop() { platform::Shutdown(nullptr); }

// Runs frame ticks until at least `ms` have passed.
inline void Advance(uint32_t ms) {
  const uint32_t until = platform::TickCount() + ms;
  platform::Message m;
  while (platform::TickCount() < until)
    while (platform::PollMessage(&m)) {
    }
}

}  // namespace stepped_clock
