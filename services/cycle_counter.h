// Nested timing of code stretches. The counter is a monotonic high-resolution clock in
// nanoseconds (the role the processor's time-stamp counter had).
#pragma once
#include <cstdint>

void PushCycleCounter();
// Counts since the matching push; the raw reading when nothing was pushed, and 0 for a level
// too deep to have stored its start.
uint64_t PopCycleCounter();

// For tests: replace the counter (null restores the clock) and empty the stack.
void SetCycleCounterSourceForTest(uint64_t (*source)());
void ResetCycleCountersForTest();
