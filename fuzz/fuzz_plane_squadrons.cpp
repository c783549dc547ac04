// The paint-scheme table from arbitrary bytes: what loads is sorted and every pair is found.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "services/stream_io.h"
#include "world/plane_squadron_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<uint8_t> bytes(data, data + size);  // exactly the input, so any over-read is caught
  MemRWStream s(static_cast<int32_t>(bytes.size()), bytes.data());
  const bool loaded = LoadPlaneSquadronTable(&s);
  const int32_t n = PlaneSquadronTable::Count();
  if (loaded != (n > 0)) __builtin_trap();
  if (n != 0 && static_cast<size_t>(n) * 8 + 100 > size) __builtin_trap();
  int32_t walked = 0;
  for (int32_t t = 0; t < kPlaneTypeCount; ++t) {
    int32_t last = INT32_MIN;
    for (const PlaneSquadronPair* p = PlaneSquadronTable::FindFirst(t); p != nullptr; p = PlaneSquadronTable::FindNext()) {
      if (p->planeType != t || p->squadronId < last || !PlaneSquadronTable::Contains(t, p->squadronId)) __builtin_trap();
      last = p->squadronId;
      if (++walked > n) __builtin_trap();
    }
  }
  FreePlaneSquadronTable();
  return 0;
}
