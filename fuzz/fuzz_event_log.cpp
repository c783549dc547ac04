// The mission event log's records from arbitrary bytes: every whole record reads, a short tail
// ends the read, and what is read writes back to the same bytes (a building's state 2 aside).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "services/record_layout.h"
#include "services/stream_io.h"
#include "world/mission_event_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  std::vector<uint8_t> bytes(data, data + size);  // exactly the input, so any over-read is caught
  MemRWStream s(static_cast<int32_t>(bytes.size()), bytes.data());
  MissionEvent e;
  size_t records = 0;
  while (ReadMissionEvent(s, &e)) {
    const uint8_t* in = bytes.data() + records * MissionEventRecord::kSize;
    std::vector<uint8_t> again;
    AppendRecord(again, ToRecord(e));
    if (again.size() != MissionEventRecord::kSize) __builtin_trap();
    const bool buildingState2 = in[18] == 9 && in[25] == 2;
    for (size_t i = 0; i < again.size(); ++i)
      if (again[i] != in[i] && !(buildingState2 && i == 25 && again[i] == 1)) __builtin_trap();
    ++records;
  }
  if (records != size / MissionEventRecord::kSize) __builtin_trap();
  return 0;
}
