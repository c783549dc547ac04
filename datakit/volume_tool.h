// Listing volumes and reading entries back; packing them is the services' writer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "services/volume_stream.h"

namespace datakit {

// The volume writer is the services' own.
using ::PackVolume;
using ::VolumeItem;

// The decoded bytes of an entry found by name, or by "#ID" (decimal or 0x hex) for a numbered one.
bool ReadVolumeEntry(const std::string& path, const std::string& nameOrId, std::vector<uint8_t>* bytes,
                     std::string* error);

}  // namespace datakit
