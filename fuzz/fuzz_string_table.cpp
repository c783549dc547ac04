// Record-file header and string-table records from arbitrary bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "services/little_endian.h"
#include "services/stream_io.h"
#include "services/string_table.h"
#include "services/record_file.h"

// Opens the input as a record file and loads a string table from it. Traps when a failed load
// leaves entries behind, or when an id stored in the bytes finds no text or text longer than 160
// characters.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<uint8_t> bytes(data, data + size);  // exactly the input, so any over-read is caught
  MemRWStream s(static_cast<int32_t>(bytes.size()), bytes.data());
  RecordFile rf;
  if (!rf.Open(&s)) return 0;
  StringTable t;
  if (!t.Load(rf)) {
    if (t.Count() != 0 || t.Find(0)) __builtin_trap();
    return 0;
  }
  uint32_t prev = 0;
  for (int32_t i = 0; i < t.Count(); ++i) {
    // Position of record i's id in the input: i = 2 gives 100 + 328 = 428.
    size_t at = 100 + static_cast<size_t>(i) * 164;
    uint32_t id = LoadLe32(bytes.data() + at);
    const char* text = t.Find(id);
    if (!text || std::strlen(text) > 160) __builtin_trap();
    prev ^= id;
  }
  t.SetText(prev % 7, "fuzz");
  return 0;
}
