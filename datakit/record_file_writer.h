// Record files as the game reads them: a 100-byte header, then the records back to back.
#pragma once
#include <cstdint>
#include <vector>

namespace datakit {

// The header holds count and length at offsets 20 and 22; its other bytes are zero.
std::vector<uint8_t> BuildRecordFile(int16_t count, int16_t length, const std::vector<uint8_t>& records);

}  // namespace datakit
