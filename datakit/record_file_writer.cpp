/*
 * Lays out 20 zero bytes, little-endian count and length, zeros up to byte 100, then the records;
 * count isn't checked against them.
 */
#include "datakit/record_file_writer.h"

#include "services/little_endian.h"

namespace datakit {

std::vector<uint8_t> BuildRecordFile(int16_t count, int16_t length, const std::vector<uint8_t>& records) {
  std::vector<uint8_t> out(20, 0);
  AppendLe16(out, static_cast<uint16_t>(count));
  AppendLe16(out, static_cast<uint16_t>(length));
  out.resize(100, 0);
  out.insert(out.end(), records.begin(), records.end());
  return out;
}

}  // namespace datakit
