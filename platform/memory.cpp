/*
 * Scans the kernel's memory table line by line and adds two of its entries, converted from kB to
 * bytes.
 */
#include "platform/memory.h"

#include <cstdio>
#include <cstring>

namespace platform {

uint64_t AvailablePageFileBytes() {
  FILE* f = std::fopen("/proc/meminfo", "r");
  if (!f) return 0;
  uint64_t available = 0, swapFree = 0;
  bool haveAvailable = false;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    unsigned long long kb = 0;
    if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
      available = kb * 1024;
      haveAvailable = true;
    } else if (std::sscanf(line, "SwapFree: %llu kB", &kb) == 1) {
      swapFree = kb * 1024;
    }
  }
  std::fclose(f);
  // Without a SwapFree line swap counts as 0; without MemAvailable the result is 0.
  return haveAvailable ? available + swapFree : 0;
}

}  // namespace platform
