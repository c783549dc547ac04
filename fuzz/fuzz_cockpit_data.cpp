// The gunsight file from arbitrary text: either a count of 1-500 with that many lines of four
// integers, or no sight at all.
#include <cstddef>
#include <cstdint>
#include <string>

#include "render3d/objects/cockpit_parts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  Gunsight sight;
  const bool ok = sight.Parse(std::string(reinterpret_cast<const char*>(data), size));
  if (ok != !sight.lines.empty() || sight.lines.size() > 500) __builtin_trap();
  for (const GunsightLine& l : sight.lines)
    if (l.x1 < -100000 || l.x1 > 100000 || l.y2 < -100000 || l.y2 > 100000) __builtin_trap();
  return 0;
}
