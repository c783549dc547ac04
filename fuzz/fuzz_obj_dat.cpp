// The object data table from arbitrary bytes: what loads is sorted, found by its own keys, and
// every range computed stays defined.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "services/stream_io.h"
#include "world/obj_dat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<uint8_t> bytes(data, data + size);  // exactly the input, so any over-read is caught
  MemRWStream s(static_cast<int32_t>(bytes.size()), bytes.data());
  const bool loaded = LoadObjDat(&s);
  const int32_t n = ObjDatCount();
  if (loaded != (n > 0)) __builtin_trap();
  if (size < 100 && n != 0) __builtin_trap();
  if (static_cast<size_t>(n) * 100 + 100 > size && n != 0) __builtin_trap();
  for (int32_t i = 0; i < n; ++i) {
    const ObjDatRecord* r = GetObjDatRecord(i);
    if (r == nullptr || r->ranges[4] < 15840) __builtin_trap();
    const int32_t found = FindObjDatIndex(r->entityClass, r->type);
    if (found < 0 || found > i) __builtin_trap();
    const ObjDatRecord* f = GetObjDatRecord(found);
    if (f->entityClass != r->entityClass || f->type != r->type) __builtin_trap();
    if (i > 0) {
      const ObjDatRecord* p = GetObjDatRecord(i - 1);
      if (p->entityClass > r->entityClass || (p->entityClass == r->entityClass && p->type > r->type)) __builtin_trap();
    }
    (void)GetObjDatRangeWorld(r->entityClass, r->type, i);
    (void)NextObjDatIndex(i);
  }
  FreeObjDat();
  return 0;
}
