/*
 * Reads per-type aircraft records from a spec file and keeps them in a process-wide cache with one
 * owned slot per type. An ACSpecs handle holds just the type number: constructing it fills the
 * slot if it is empty, and Record looks the slot up at each call, filling it again after
 * FreeACSpecs. A reference from Record to a cached entry therefore ends with the next FreeACSpecs,
 * while the handle itself stays usable.
 */
#include "aircraft/aircraft_type_records.h"

#include <array>
#include <cstdio>
#include <memory>
#include <vector>

#include "services/pref_table.h"
#include "services/record_file.h"
#include "services/record_layout.h"
#include "services/state_reset.h"

namespace {

struct SpecCache {
  std::array<std::unique_ptr<ACSpecRecord>, kACSpecTypes> records;
};

SpecCache& Cache() {
  static SpecCache cache;
  return cache;
}
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(FreeACSpecs);

const ACSpecRecord& ZeroRecord() {
  static const ACSpecRecord zero{};
  return zero;
}

// The stored record of a type from a file whose header has been read.
bool ReadSpec(RecordFile& file, int32_t type, ACSpecRecord& out) {
  // The type is checked against the file's own count as well, since the file may hold fewer
  // records than the cache has slots.
  if (file.length != kACSpecRecordSize || type < 0 || type >= file.count) return false;
  std::vector<uint8_t> bytes(kACSpecRecordSize);
  if (!file.Stream()->SetPosition(RecordFile::kHeaderSize + kACSpecRecordSize * type) ||
      !file.Stream()->Read(kACSpecRecordSize, bytes.data()))
    return false;
  // Decoded into a local record, so out is left untouched on failure.
  ACSpecRecord r{};
  if (!ReadRecord(bytes.data(), bytes.size(), r)) return false;
  // The gun table has five rows (0-4); anything else is an empty station.
  for (GunStation& s : r.stations)
    if (s.gunType < 0 || s.gunType > kNoGun) s.gunType = kNoGun;
  out = r;
  return true;
}

bool InRange(int32_t type) { return type >= 0 && type < kACSpecTypes; }

}  // namespace

bool ReadACSpecRecord(StreamIO* stream, int32_t type, ACSpecRecord& out) {
  RecordFile file;
  return file.Open(stream) != 0 && ReadSpec(file, type, out);
}

const char* ACSpecsFileName() { return GetPref(pref::kFlightModelChoice) != 0 ? "ACSpecs.dat" : "ACSpecs2.dat"; }

ACSpecs::ACSpecs(int32_t type) : type_(type) { Load(); }

void ACSpecs::Load() {
  if (!InRange(type_)) {
    std::fprintf(stderr, "aircraft type %d has no spec (0-%d): it reads as zero\n", type_, kACSpecTypes - 1);
    return;
  }
  std::unique_ptr<ACSpecRecord>& slot = Cache().records[static_cast<size_t>(type_)];
  // A slot zeroed after a failed read counts as filled, so the failure is not retried or reported
  // again until FreeACSpecs.
  if (slot) return;
  slot = std::make_unique<ACSpecRecord>();
  RecordFile file;
  if (!file.Open(ACSpecsFileName()) || !ReadSpec(file, type_, *slot)) {
    *slot = ACSpecRecord{};
    std::fprintf(stderr, "%s holds no whole record for aircraft type %d: it reads as zero\n", ACSpecsFileName(), type_);
  }
}

const ACSpecRecord& ACSpecs::Record() const {
  if (!InRange(type_)) return ZeroRecord();
  const std::unique_ptr<ACSpecRecord>& slot = Cache().records[static_cast<size_t>(type_)];
  // The cast only lets Load refill the shared cache; the handle itself does not change.
  if (!slot) const_cast<ACSpecs*>(this)->Load();  // freed since the handle was made
  return *slot;
}

void FreeACSpecs() {
  for (auto& r : Cache().records) r.reset();
}

// The temporary handle may die here, because Record's reference points into the cache and not into
// the handle.
float ACSpecsClimbFigure(int32_t type) { return ACSpecs(type).Record().climbFigure; }
float ACSpecsSpeedFigure(int32_t type) { return ACSpecs(type).Record().speedFigure; }
float ACSpecsField24(int32_t type) { return ACSpecs(type).Record().field24; }
float ACSpecsMinimumSpeed(int32_t type) { return 0.7f * ACSpecs(type).Record().speedFigure; }
int32_t ACSpecsTorqueClass(int32_t type) { return ACSpecs(type).Record().torqueClass; }
int32_t ACSpecsField36(int32_t type) { return ACSpecs(type).Record().field36; }
// The index is checked first, so a bad one loads nothing.
float ACSpecsGain(int32_t type, int32_t i) { return i >= 0 && i < 4 ? ACSpecs(type).Record().gains[i] : 0.0f; }
float ACSpecsField56(int32_t type) { return ACSpecs(type).Record().field56; }
float ACSpecsTakeOffSpeed(int32_t type) { return ACSpecs(type).Record().takeOffSpeed; }
float ACSpecsField64(int32_t type) { return ACSpecs(type).Record().field64; }
int32_t ACSpecsClass(int32_t type) { return ACSpecs(type).Record().aircraftClass; }
float ACSpecsRangeMiles(int32_t type) { return ACSpecs(type).Record().rangeMiles; }
