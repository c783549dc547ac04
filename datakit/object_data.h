// The object data table of our own objects ("OBJDAT.DAT"): boxes, hit points and ranges for
// the aircraft, the ground units and the effects, with a default record for anything else.
#pragma once
#include <cstdint>
#include <vector>

#include "world/obj_dat.h"

namespace datakit {

// A record with its box (feet), a base range of sixteen box diagonals and a shadow box under the
// footprint in the shape's units (world units, z up).
ObjDatRecord MakeObjDatRecord(uint32_t entityClass, uint32_t type, uint32_t hitPoints, const float box[6]);
// The sample table, in file order.
std::vector<ObjDatRecord> SampleObjDat();
// A record file of the records as given.
std::vector<uint8_t> BuildObjDatFile(const std::vector<ObjDatRecord>& records);

}  // namespace datakit
