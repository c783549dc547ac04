// The ground-kind table from arbitrary bytes: what loads is sorted, zero-terminated and found
// again by its own names.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <strings.h>
#include <vector>

#include "render3d/terrain/ground_info.h"
#include "services/stream_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<uint8_t> bytes(data, data + size);  // exactly the input, so any over-read is caught
  MemRWStream s(static_cast<int32_t>(bytes.size()), bytes.data());
  GroundInfoTable table;
  const int loaded = table.LoadFrom(&s);
  if (loaded != (table.records.empty() ? 0 : 1)) __builtin_trap();
  if (table.records.size() * 28 + 100 > size && !table.records.empty()) __builtin_trap();
  for (size_t i = 0; i < table.records.size(); ++i) {
    const GroundInfoRecord& r = table.records[i];
    if (!std::memchr(r.textureName, 0, sizeof r.textureName)) __builtin_trap();
    const GroundInfoRecord* f = table.Find(r.textureName);
    if (!f || strcasecmp(f->textureName, r.textureName) != 0) __builtin_trap();
    if (i > 0 && strcasecmp(table.records[i - 1].textureName, r.textureName) > 0) __builtin_trap();
    (void)table.Thumbnail(r.thumbnail);
  }
  return 0;
}
