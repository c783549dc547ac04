// Aircraft specs: one 156-byte record per aircraft type (class, load limits, range,
// speeds, steering gains, four gun stations, store counts), read on demand from "ACSpecs.dat"
// (preference 56 on) or "ACSpecs2.dat" into a cache of 48 types that lives until FreeACSpecs.
#pragma once
#include <bit>
#include <cstdint>

inline constexpr int32_t kACSpecTypes = 48;
inline constexpr int32_t kACSpecRecordSize = 156;
inline constexpr int32_t kNoGun = 4;  // gun type of an empty station

struct GunStation {
  int32_t gunType = kNoGun;  // 0-3 index the gun-type table
  uint32_t rounds = 0;
  float muzzle[3] = {0, 0, 0};  // ft, body axes
};

enum AircraftClass : int32_t {
  kClassBomber = 0,
  kClassTwoSeater = 1,
  kClassFighter = 2,
  kClassFighterBomber = 3,
};

struct ACSpecRecord {
  float gMax = 0;          // structural limit, g
  float gMin = 0;          // negative
  uint8_t unused8[4] = {0, 0, 0, 0};
  int32_t aircraftClass = 0;
  float rangeMiles = 0;
  float speedFigure = 0;   // mph; 0.7 × it is the steering's minimum speed
  float field24 = 0;
  float climbFigure = 0;
  int32_t torqueClass = 0;  // 0 none, 1-3 roll strengths 10, 25, 50
  int32_t field36 = 0;
  float gains[4] = {0, 0, 0, 0};  // the steering's gains and limits
  float field56 = 0;
  float takeOffSpeed = 0;  // mph
  float field64 = 0;
  GunStation stations[4];  // 0-1 fixed, 2-3 flexible
  int32_t storeCountB = 0;
  int32_t storeCountA = 0;
};

// The 156 stored bytes, in file order; floats by their bits.
template <class Io>
void Layout(Io& io, ACSpecRecord& r) {
  io.Field(r.gMax);
  io.Field(r.gMin);
  io.Bytes(r.unused8, sizeof r.unused8);
  io.Field(r.aircraftClass);
  io.Field(r.rangeMiles);
  io.Field(r.speedFigure);
  io.Field(r.field24);
  io.Field(r.climbFigure);
  io.Field(r.torqueClass);
  io.Field(r.field36);
  for (float& g : r.gains) io.Field(g);
  io.Field(r.field56);
  io.Field(r.takeOffSpeed);
  io.Field(r.field64);
  for (GunStation& s : r.stations) {
    io.Field(s.gunType);
    io.Field(s.rounds);
    for (float& m : s.muzzle) io.Field(m);
  }
  io.Field(r.storeCountB);
  io.Field(r.storeCountA);
}

class StreamIO;

// The file preference 56 chooses.
const char* ACSpecsFileName();
// The record of a type from an open spec file (its record-file header first; the
// stream must seek). False when the file does not hold the record whole or is not a table of
// 156-byte records; gun types outside 0-4 read as 4.
bool ReadACSpecRecord(StreamIO* stream, int32_t type, ACSpecRecord& out);

// A handle: nothing but the aircraft type. Constructing one loads its record into the cache
// (the file is read once per type until FreeACSpecs). A type outside 0-47 never touches the
// cache and reads as a zero record; a record the file does not hold whole is zeroed. Both are
// reported on stderr once.
class ACSpecs {
 public:
  explicit ACSpecs(int32_t type);

  const ACSpecRecord& Record() const;
  void Load();
  int32_t type() const { return type_; }

  int32_t StoreCountA() const { return Record().storeCountA; }
  int32_t StoreCountB() const { return Record().storeCountB; }
  uint8_t StoreCountALow() const { return static_cast<uint8_t>(Record().storeCountA); }
  uint8_t StoreCountBLow() const { return static_cast<uint8_t>(Record().storeCountB); }
  static float RouteRateConstant() { return 0.06685f; }

 private:
  int32_t type_;
};

// Frees every cached record (flight end, planner end); a change of preference 56 takes effect
// for the records loaded after it.
void FreeACSpecs();

// Per-type getters: each reads one field through a handle.
float ACSpecsClimbFigure(int32_t type);      // offset 28
float ACSpecsSpeedFigure(int32_t type);      // offset 20
float ACSpecsField24(int32_t type);          // offset 24
float ACSpecsMinimumSpeed(int32_t type);     // 0.7 × offset 20
int32_t ACSpecsTorqueClass(int32_t type);    // offset 32
int32_t ACSpecsField36(int32_t type);        // offset 36
float ACSpecsGain(int32_t type, int32_t i);  // offsets 40, 44, 48, 52 (i 0-3; others 0)
float ACSpecsField56(int32_t type);          // offset 56
float ACSpecsTakeOffSpeed(int32_t type);     // offset 60
float ACSpecsField64(int32_t type);          // offset 64
int32_t ACSpecsClass(int32_t type);          // offset 12
float ACSpecsRangeMiles(int32_t type);       // offset 16
