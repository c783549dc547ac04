// Packing volumes from files or buffers, listing them and reading entries back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "services/volume_stream.h"

namespace datakit {

struct VolumeItem {
  std::string name;  // empty: a numbered entry
  uint32_t id = 0;
  std::vector<uint8_t> bytes;
};

// Writes a new volume holding the items with one storage code (0, 1 or 3). Capacities of 0
// are taken as just enough. False with *error set on failure.
bool PackVolume(const std::string& path, const std::vector<VolumeItem>& items, VolumeStorage storage,
                int32_t entryCapacity, int32_t nameCapacity, std::string* error);

// The decoded bytes of an entry found by name, or by "#ID" (decimal or 0x hex) for a numbered one.
bool ReadVolumeEntry(const std::string& path, const std::string& nameOrId, std::vector<uint8_t>* bytes,
                     std::string* error);

}  // namespace datakit
