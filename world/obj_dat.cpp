#include "world/obj_dat.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

#include "services/pref_table.h"
#include "services/record_file.h"
#include "services/record_layout.h"
#include "services/state_reset.h"
#include "services/stream_io.h"

namespace {

constexpr uint32_t kAircraftClass = 3;
constexpr int32_t kDotRangeFloor = 15840;

// Sorted by class, type and file position.
std::vector<ObjDatRecord> g_records;
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(FreeObjDat);

// A whole number of feet; a value past the 32-bit range is held at its end and a NaN is 0, so a
// damaged record cannot make the conversion undefined.
int32_t WholeFeet(double v) {
  if (!(v == v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// The records of a record file whose header has been read.
bool ReadTable(RecordFile& file) {
  // Each record is read into a 100-byte area: another length is not this table.
  std::vector<ObjDatRecord> records = ReadRecordTable<ObjDatRecord>(file, kObjDatRecordSize);
  for (size_t i = 0; i < records.size(); ++i) {
    records[i].baseRange = records[i].ranges[0];
    records[i].fileIndex = static_cast<uint32_t>(i);
  }
  std::sort(records.begin(), records.end(), [](const ObjDatRecord& a, const ObjDatRecord& b) {
    return std::tie(a.entityClass, a.type, a.fileIndex) < std::tie(b.entityClass, b.type, b.fileIndex);
  });
  g_records = std::move(records);
  ComputeObjDatRanges();
  return !g_records.empty();
}
}  // namespace

bool LoadObjDat() {
  FreeObjDat();
  RecordFile file;
  return file.Open("OBJDAT.DAT") != 0 && ReadTable(file);
}

bool LoadObjDat(StreamIO* stream) {
  FreeObjDat();
  RecordFile file;
  return file.Open(stream) != 0 && ReadTable(file);
}

void FreeObjDat() { g_records = std::vector<ObjDatRecord>{}; }

int32_t ObjDatCount() { return static_cast<int32_t>(g_records.size()); }

void ComputeObjDatRanges() {
  for (ObjDatRecord& r : g_records) ComputeObjDatRecordRanges(r);
}

void ComputeObjDatRecordRanges(ObjDatRecord& r) {
  const double dx = double(r.box[3]) - r.box[0], dy = double(r.box[4]) - r.box[1], dz = double(r.box[5]) - r.box[2];
  r.dist = WholeFeet(std::sqrt(dx * dx + dy * dy + dz * dz));
  const double detail = GetPrefScaled(r.entityClass == kAircraftClass ? pref::kAircraftRange : pref::kGroundObjectRange);
  const double s = 0.5 + 0.5 * detail;
  r.ranges[0] = WholeFeet(r.baseRange * s);
  if (r.dist <= 0) {
    // A box without a diagonal gives the ranges no scale: they all stay at the base range, and
    // the dot still shows to the usual distance.
    r.multiplier = 0;
    for (int i = 1; i < 5; ++i) r.ranges[i] = r.ranges[0];
  } else {
    double q = double(r.baseRange) / r.dist;
    r.multiplier = WholeFeet(q);
    for (int i = 1; i < 5; ++i) {
      // A negative base range has no real power; its ranges are those of no range at all.
      q = q > 0 ? std::pow(q, 1.178) : 0.0;
      r.ranges[i] = WholeFeet(r.dist * s * q);
    }
  }
  r.ranges[4] = std::max(r.ranges[4], kDotRangeFloor);
}

int32_t FindObjDatIndex(uint32_t entityClass, uint32_t type) {
  const std::vector<ObjDatRecord>& t = g_records;
  for (const auto& [c, ty] : {std::pair{entityClass, type}, {entityClass, kObjDatAny}, {kObjDatAny, kObjDatAny}}) {
    const auto it = std::lower_bound(t.begin(), t.end(), std::pair{c, ty}, [](const ObjDatRecord& r, const std::pair<uint32_t, uint32_t>& key) {
      return std::tie(r.entityClass, r.type) < std::tie(key.first, key.second);
    });
    if (it != t.end() && it->entityClass == c && it->type == ty) return static_cast<int32_t>(it - t.begin());
  }
  return -1;
}

const ObjDatRecord* FindObjDatRecord(uint32_t entityClass, uint32_t type) {
  return GetObjDatRecord(FindObjDatIndex(entityClass, type));
}

int32_t NextObjDatIndex(int32_t index) {
  const std::vector<ObjDatRecord>& t = g_records;
  if (index < 0 || index + 1 >= static_cast<int32_t>(t.size())) return -1;
  const ObjDatRecord &a = t[static_cast<size_t>(index)], &b = t[static_cast<size_t>(index) + 1];
  return a.entityClass == b.entityClass && a.type == b.type ? index + 1 : -1;
}

const ObjDatRecord* GetObjDatRecord(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(g_records.size())) return nullptr;
  return &g_records[static_cast<size_t>(index)];
}

uint32_t GetObjDatHitPoints(uint32_t entityClass, uint32_t type) {
  const ObjDatRecord* r = FindObjDatRecord(entityClass, type);
  return r != nullptr ? r->damage : 0;
}

int32_t GetObjDatRange(uint32_t entityClass, uint32_t type, int32_t column) {
  const ObjDatRecord* r = FindObjDatRecord(entityClass, type);
  const uint8_t c = static_cast<uint8_t>(column);
  return r != nullptr && c < 5 ? r->ranges[c] : 0;
}

int32_t GetObjDatRangeWorld(uint32_t entityClass, uint32_t type, int32_t column) {
  return WholeFeet(double(GetObjDatRange(entityClass, type, column)) * 8.0);
}

uint8_t GetObjDatDotColor(uint32_t entityClass, uint32_t type) {
  const ObjDatRecord* r = FindObjDatRecord(entityClass, type);
  return r != nullptr ? static_cast<uint8_t>(r->dotColor) : 0;
}

const float* GetObjDatShadowBox(uint32_t entityClass, uint32_t type) {
  const ObjDatRecord* r = FindObjDatRecord(entityClass, type);
  return r != nullptr ? r->shadowBox : nullptr;
}

uint32_t GetObjDatShadow(uint32_t entityClass, uint32_t type) {
  const ObjDatRecord* r = FindObjDatRecord(entityClass, type);
  return r != nullptr ? r->shadow : 0;
}

int32_t GetAircraftSizeCategory(uint32_t entityClass, uint32_t type) {
  if (entityClass != kAircraftClass) return 0;
  if (type == 0 || type == 19) return 1;
  if (type == 10 || type == 34) return 3;
  return 2;
}
