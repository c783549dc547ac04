// How much memory the machine can still commit.
#pragma once
#include <cstdint>

namespace platform {

// Available memory plus free swap, from /proc/meminfo; 0 when it cannot be read.
uint64_t AvailablePageFileBytes();

}  // namespace platform
