// Record files as the game reads them: a 100-byte header, then the records back to back.
#pragma once
#include <cstdint>
#include <vector>

namespace datakit {

// The header holds count and length at offsets 20 and 22; its other bytes are zero.
std::vector<uint8_t> BuildRecordFile(int16_t count, int16_t length, const std::vector<uint8_t>& records);

inline void PutLE16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void PutLE32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace datakit
