// The paint-scheme table of our sample squadrons ("planesq.DAT").
#pragma once
#include <cstdint>
#include <vector>

#include "world/plane_squadron_table.h"

namespace datakit {

// A few squadrons of their own paint for every plane type, and an ace's scheme (number + 191)
// for every fourth type, in file order (not sorted).
std::vector<PlaneSquadronPair> SamplePlaneSquadrons();
std::vector<uint8_t> BuildPlaneSquadronFile(const std::vector<PlaneSquadronPair>& pairs);

}  // namespace datakit
