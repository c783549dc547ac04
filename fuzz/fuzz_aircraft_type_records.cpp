// Spec files from arbitrary bytes: a record is read only when the file holds it whole,
// and what is read keeps its gun types in the gun table.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "aircraft/aircraft_type_records.h"
#include "services/stream_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  std::vector<uint8_t> bytes(data, data + size);  // exactly the input, so any over-read is caught
  for (int32_t type : {-1, 0, 1, 42, 47, 48, 1 << 30}) {
    MemRWStream s(static_cast<int32_t>(bytes.size()), bytes.data());
    ACSpecRecord r;
    const bool read = ReadACSpecRecord(&s, type, r);
    if (read && (type < 0 || size < size_t(100 + 156 * (int64_t(type) + 1)))) __builtin_trap();
    if (!read) continue;
    for (const GunStation& g : r.stations)
      if (g.gunType < 0 || g.gunType > kNoGun) __builtin_trap();
  }
  return 0;
}
