// The millisecond tick of the game (wraps after 49.7 days).
#pragma once
#include <cstdint>

namespace platform {

// Headless runs advance the tick by this much for every frame tick, so runs repeat exactly.
constexpr uint32_t kHeadlessStepMs = 20;

uint32_t TickCount();

}  // namespace platform
