// Record files as the game reads them: a 100-byte header, then the records back to back.
#pragma once
#include <cstdint>
#include <vector>

#include "services/record_layout.h"

namespace datakit {

// The header holds count and length at offsets 20 and 22; its other bytes are zero.
std::vector<uint8_t> BuildRecordFile(int16_t count, int16_t length, const std::vector<uint8_t>& records);

// A record file of the records, each `length` bytes and laid out by its visit function.
template <typename Record>
std::vector<uint8_t> BuildRecordTable(const std::vector<Record>& records, int16_t length) {
  std::vector<uint8_t> bytes;
  for (const Record& r : records) AppendRecord(bytes, r);
  return BuildRecordFile(static_cast<int16_t>(records.size()), length, bytes);
}

}  // namespace datakit
