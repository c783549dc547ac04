/*
 * Times nested stretches of code with a stack of start readings: a push stores the counter and the
 * matching pop returns the difference. Depth, readings and test source are plain globals without
 * locking, so pushes and pops have to pair up on one thread.
 */
#include "services/cycle_counter.h"
#include "services/state_reset.h"

#include <chrono>

namespace {

constexpr int32_t kMaxDepth = 20;  // readings are kept for depths 1 to 19
uint64_t g_slots[kMaxDepth - 1];
int32_t g_depth = 0;
uint64_t (*g_source)() = nullptr;

uint64_t ReadCounter() {
  if (g_source) return g_source();
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

}  // namespace

void PushCycleCounter() {
  const int32_t old = g_depth++;
  // The depth grows even when nothing is stored, so the pops of deeper levels still pair with
  // their own pushes.
  if (g_depth < kMaxDepth) g_slots[old] = ReadCounter();
}

uint64_t PopCycleCounter() {
  const uint64_t now = ReadCounter();
  if (g_depth == 0) return now;
  --g_depth;
  if (g_depth >= kMaxDepth - 1) return 0;  // its push stored nothing
  return now - g_slots[g_depth];
}

void SetCycleCounterSourceForTest(uint64_t (*source)()) { g_source = source; }
void ResetCycleCountersForTest() {
  g_depth = 0;
  g_source = nullptr;
}

namespace {
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(ResetCycleCountersForTest);
}  // namespace
