// Record files for the data set, through the services' writer; a refusal is reported as the
// tool's failure.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "datakit/datakit.h"
#include "services/record_file.h"

namespace datakit {

template <typename Record>
std::vector<uint8_t> BuildRecordTable(const std::vector<Record>& records, int16_t length) {
  std::vector<uint8_t> out;
  std::string error;
  if (!WriteRecordTable(records, length, &out, &error)) Fail("record table: " + error);
  return out;
}

}  // namespace datakit
