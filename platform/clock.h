// The millisecond tick of the game (wraps after 49.7 days), the calendar's seconds and waiting.
// Each comes from the clock driver of the back end: the wall clock, or the stepped clock of a
// headless run that moves only by frame ticks, so such runs repeat exactly.
#pragma once
#include <cstdint>

namespace platform {

// Headless runs advance the tick by this much for every frame tick, so runs repeat exactly.
constexpr uint32_t kHeadlessStepMs = 20;

// 0 before the platform layer starts.
uint32_t TickCount();
// Seconds since 1970 by the wall clock; the stepped clock's tick in seconds.
uint32_t ClockSeconds();
// Lets up to ms go by before the next frame: the wall clock sleeps, the stepped clock returns at
// once (its time moves with the frame ticks).
void WaitMs(uint32_t ms);

}  // namespace platform
