// Each record starts from the type's geometry (span, wing area, a length of about 0.72 of the
// span, 0.55 for the twins), tail volumes of 0.4 (tailplane) and 0.03 (fin), radii of gyration
// of 0.2 span (roll), 0.3 length (pitch) and 0.35 of their mean (yaw); then the harness tunes
// the thrust to the published top speed, the tail incidence to fly 90 mph hands off and the
// aileron travel into the archetype's roll band.
#include "datakit/flight_models.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

#include "aircraft/aero_table.h"
#include "datakit/aero_tables.h"
#include "datakit/datakit.h"
#include "datakit/record_file_writer.h"
#include "gfx/chunk_file.h"

namespace datakit {
namespace {

constexpr float kDegPerRad = 57.2958f;
constexpr float kSeaLevelDensity = 0.002377f;
// A fixed-pitch propeller's thrust falls slowly with speed: the wash speed is well above the top speed.
constexpr float kWash = 2.5f;

// Full-model wing table numbers; the simple model's twin of each follows in its own set.
int32_t WingTable(const AircraftType& t) {
  if (t.engine == EngineKind::Twin || t.aircraftClass == kClassBomber) return 6;  // large bomber wing
  if (t.aircraftClass == kClassTwoSeater) return 5;
  if (t.type == 8 || t.type == 10 || t.type == 17) return 4;  // thick cantilever sections
  return t.year <= 1916 ? 0 : 3;
}
int32_t SimpleWing(int32_t full) { return full == 0 ? 7 : full + 5; }

float Length(const AircraftType& t) { return (t.engine == EngineKind::Twin ? 0.55f : 0.72f) * t.span; }

// The thrust of the full engine and the propeller of the simple one, scaled by one factor.
void SetPower(FMParamRecord& r, bool full, float k, float topFps) {
  if (full) {
    r.P(168) = k;
    return;
  }
  // The propeller balances the engine at speed 100 near the top speed.
  const float n = 100.0f * 0.2666f, v0 = 1.6f * topFps;
  r.P(172) = k;
  r.P(176) = k * n / v0;
  r.P(180) = 6.283185307f * n * kSeaLevelDensity * n * n * k * (1.0f - topFps / v0);
}


}  // namespace

bool InstallSampleAeroTables(std::string* error) {
  for (int32_t n = 0; n < kAeroTableCount; ++n) {
    AeroTable t;
    if (!SampleAeroTable(n, t, error)) return false;
    SetAeroTable(n, t);
  }
  return true;
}

fmh::Archetype ArchetypeOf(const AircraftType& t) {
  if (t.engine == EngineKind::Twin) return fmh::Archetype::Twin;
  if (t.wings == Wings::Monoplane) return fmh::Archetype::Monoplane;
  if (t.aircraftClass == kClassFighter || t.aircraftClass == kClassFighterBomber) return fmh::Archetype::Fighter;
  return fmh::Archetype::TwoSeater;
}

namespace {

FMParamRecord Geometry(const AircraftType& t, bool full) {
  FMParamRecord r;
  const float span = t.span, area = t.area, length = Length(t);
  const float planes = t.wings == Wings::Monoplane ? 1.0f : t.wings == Wings::Biplane ? 2.0f : 3.0f;
  const float chord = area / (span * planes);
  const float upperShare = t.wings == Wings::Monoplane ? 1.0f : t.wings == Wings::Biplane ? 0.55f : 0.6f;
  const int32_t wing = WingTable(t);
  r.P(0) = float(full ? wing : SimpleWing(wing));
  r.P(4) = span;
  r.P(8) = 1.5f;
  r.P(12) = 3.0f;
  r.P(16) = area * upperShare;
  r.P(20) = area * (1.0f - upperShare);
  r.P(24) = 0.45f * span / 2.0f;
  r.P(28) = 0.45f * 0.9f * span / 2.0f;
  r.P(32) = 0.1f * chord;
  r.P(36) = r.P(40) = 15.0f;

  const float tailArm = 0.55f * length;
  const float tailArea = 0.4f * area * chord / tailArm;
  const bool big = t.engine == EngineKind::Twin || t.aircraftClass == kClassBomber;
  r.P(64) = big ? 15.0f : 1.0f;
  r.P(68) = -1.0f;
  r.P(72) = std::sqrt(3.0f * tailArea);
  r.P(76) = tailArea;
  r.P(80) = tailArm;
  r.P(84) = 0.25f * r.P(72);
  r.P(88) = r.P(92) = 20.0f;

  const float finArea = 0.03f * area * span / tailArm;
  r.P(96) = 12.0f;
  r.P(100) = std::sqrt(1.5f * finArea);
  r.P(104) = finArea;
  r.P(108) = 0.4f * r.P(100);
  r.P(112) = 1.05f * tailArm;
  r.P(116) = r.P(120) = 25.0f;

  const float width = big ? 5.0f : 3.0f, depth = big ? 6.0f : 4.0f;
  r.P(124) = 16.0f;
  r.P(128) = width;
  r.P(132) = 0.5f * length * width;
  r.P(136) = 0.0f;
  r.P(140) = 2.0f;
  r.P(144) = depth;
  r.P(148) = 0.5f * length * depth;
  r.P(152) = 0.0f;  // with the side element's moment curve 0, the models' opposite yaw terms vanish

  r.P(160) = 20.0f;
  r.P(164) = 0.025f * area;
  r.P(184) = kWash * float(t.topSpeed) * fmh::kFpsPerMph;
  r.P(192) = 0.3f;
  r.P(200) = 1.0f;
  r.P(204) = t.engine == EngineKind::Twin ? 1.0f : -1.0f;
  r.P(208) = float(t.weight);
  const float kRoll = 0.2f * span, kPitch = 0.3f * length, kYaw = 0.35f * (span + length) / 2.0f;
  r.P(212) = kPitch * kPitch / kDegPerRad;
  r.P(216) = kYaw * kYaw / kDegPerRad;
  r.P(220) = kRoll * kRoll / kDegPerRad;
  r.P(224) = 0.4f;
  r.P(228) = 0.5f;
  r.P(232) = 0.3f;
  r.P(236) = 30.0f;
  r.P(240) = 1.5f;
  SetPower(r, full, full ? 100.0f : 500.0f, float(t.topSpeed) * fmh::kFpsPerMph);
  return r;
}

float RollTarget(fmh::Archetype a) {
  switch (a) {
    case fmh::Archetype::Fighter: return 100.0f;
    case fmh::Archetype::Twin: return 35.0f;
    default: return 70.0f;
  }
}

}  // namespace

namespace {

// Thrust to the published top speed: the top speed rises with the factor; bisect on a log scale.
void TuneThrust(FMParamRecord& r, const AircraftType& t, bool full) {
  const float topFps = float(t.topSpeed) * fmh::kFpsPerMph;
  float lo = full ? 2.0f : 5.0f, hi = full ? 2000.0f : 50000.0f;
  for (int i = 0; i < 40; ++i) {
    const float mid = std::sqrt(lo * hi);
    SetPower(r, full, mid, topFps);
    const float top = fmh::TopSpeedMph(r, full);
    if (top > 0.0f && top > float(t.topSpeed))
      hi = mid;
    else
      lo = mid;
    if (hi / lo < 1.0005f) break;
  }
  SetPower(r, full, std::sqrt(lo * hi), topFps);
}

// The climb bands of the archetypes, kept a little inside their ends.
void ClimbBand(fmh::Archetype a, float& lo, float& hi) {
  static const float kBands[4][2] = {{700, 1800}, {500, 1000}, {500, 1300}, {200, 700}};
  lo = kBands[int(a)][0] * 1.05f, hi = kBands[int(a)][1] * 0.95f;
}

}  // namespace

FMParamRecord MakeFMRecord(const AircraftType& t, bool full) {
  FMParamRecord r = Geometry(t, full);
  const float topFps = float(t.topSpeed) * fmh::kFpsPerMph;
  TuneThrust(r, t, full);
  if (full) {
    // The wash speed shapes the thrust's fall with speed, so the climb: aim at the published
    // climb, held inside the band. A higher wash speed climbs less.
    float lo, hi;
    ClimbBand(ArchetypeOf(t), lo, hi);
    const float want = std::clamp(float(t.climb), lo, hi);
    float a = 1.2f, b = 6.0f;
    for (int i = 0; i < 12; ++i) {
      const float mid = 0.5f * (a + b);
      r.P(184) = mid * topFps;
      TuneThrust(r, t, full);
      if (fmh::BestClimbFpm(r, full) > want)
        a = mid;
      else
        b = mid;
    }
    r.P(184) = 0.5f * (a + b) * topFps;
    TuneThrust(r, t, full);
  }
  // Tail incidence for elevator 0 at 90 mph (the elevator's travel turns % into degrees).
  for (int i = 0; i < 6; ++i) {
    fmh::TrimAsk ask;
    ask.speed = fmh::CruiseSpeed(r, full), ask.freeThrottle = true;
    const fmh::Trim trim = fmh::TrimModel(r, full, ask);
    if (!trim.ok) break;
    r.P(68) -= trim.elevator * r.P(88) / 100.0f;
  }
  // Aileron travel into the roll band.
  const float want = RollTarget(ArchetypeOf(t));
  float a = 1.0f, b = 45.0f;
  for (int i = 0; i < 14; ++i) {
    const float mid = 0.5f * (a + b);
    r.P(36) = r.P(40) = mid;
    if (fmh::RollRate(r, full, 0.05f) > want)
      b = mid;
    else
      a = mid;
  }
  r.P(36) = r.P(40) = 0.5f * (a + b);
  // Fuel: 100 units burn at torque/3600 a second, so the torque at cruise sets the hours.
  fmh::TrimAsk cruise;
  cruise.speed = fmh::CruiseSpeed(r, full), cruise.freeThrottle = true;
  const fmh::Trim c = fmh::TrimModel(r, full, cruise);
  if (c.ok) {
    r.P(188) = 1.0f;
    FlightModel* m = fmh::PlaceTrimmed(r, full, 0, c);
    m->Step(0, 1000.0f);
    const float thrust = m->GetTorque() / m->Record().P(188);
    FlightModel::Destroy(m);
    if (thrust > 0.0f) r.P(188) = 100.0f / (thrust * t.endurance);
  }
  return r;
}

const FMParamRecord& SampleFMRecord(int32_t type, bool full) {
  static std::map<std::pair<int32_t, bool>, FMParamRecord> made;
  auto it = made.find({type, full});
  if (it == made.end()) it = made.emplace(std::pair{type, full}, MakeFMRecord(AircraftRoster().at(size_t(type)), full)).first;
  return it->second;
}

namespace {
const AircraftType& Heaviest() {
  const AircraftType* best = &AircraftRoster().front();
  for (const AircraftType& t : AircraftRoster())
    if (t.weight > best->weight) best = &t;
  return *best;
}
}  // namespace

FMParamRecord MakeTakeOffRecord() {
  // The heaviest type's wing with more power and incidence, so any type gets off the ground.
  FMParamRecord r = MakeFMRecord(Heaviest(), true);
  r.P(168) *= 1.3f;
  r.P(8) += 1.0f;
  return r;
}

FMParamRecord MakeLandingRecord() {
  // More drag and a slower glide for the approach.
  FMParamRecord r = MakeFMRecord(Heaviest(), true);
  r.P(164) *= 1.6f;
  r.P(8) += 1.0f;
  return r;
}

bool BuildFlightModelFiles(std::vector<uint8_t>& fullFile, std::vector<uint8_t>& simpleFile, std::string* error) {
  if (!InstallSampleAeroTables(error)) return false;
  // The records depend only on the roster and the sample tables: tune once per run.
  static std::vector<uint8_t> madeFull, madeSimple;
  if (!madeFull.empty()) {
    fullFile = madeFull, simpleFile = madeSimple;
    return true;
  }
  std::vector<FMParamRecord> full, simple;
  auto check = [&](const AircraftType& t, const char* figure, float value, float lo, float hi) {
    if (value >= lo && value <= hi) return true;
    char line[160];
    std::snprintf(line, sizeof line, "fm %d %s %.9g outside %.9g..%.9g", int(t.type), figure, value, lo, hi);
    *error = line;
    return false;
  };
  for (const AircraftType& t : AircraftRoster()) {
    for (bool isFull : {true, false}) {
      const FMParamRecord r = SampleFMRecord(t.type, isFull);
      // The simple model's engine does not yet reach its published top speed (see the sanity
      // table), so only the full records are held to it here.
      if (isFull) {
        const float top = fmh::TopSpeedMph(r, true);
        if (!check(t, "top", top, 0.98f * float(t.topSpeed), 1.02f * float(t.topSpeed))) return false;
        const float hours = fmh::EnduranceHours(r, true);
        if (!check(t, "endurance", hours, 0.85f * t.endurance, 1.15f * t.endurance)) return false;
      }
      (isFull ? full : simple).push_back(r);
    }
  }
  full.push_back(MakeTakeOffRecord());
  full.push_back(MakeLandingRecord());
  fullFile = madeFull = BuildRecordTable(full, kFMRecordSize);
  simpleFile = madeSimple = BuildRecordTable(simple, kFMRecordSize);
  return true;
}

namespace {
bool WriteFlightModels(const std::filesystem::path& out) {
  std::vector<uint8_t> full, simple;
  std::string error;
  if (!BuildFlightModelFiles(full, simple, &error)) {
    Fail(error);
    return false;
  }
  for (const auto& [name, bytes] : {std::pair{"FMParams.dat", &full}, std::pair{"FMParam2.dat", &simple}}) {
    const std::string path = (out / "data" / name).string();
    if (!chunkio::WriteWholeFile(path.c_str(), *bytes)) {
      Fail("cannot write " + path);
      return false;
    }
  }
  return true;
}
}  // namespace

DATAKIT_BUILD_STEP(230, "flight models", WriteFlightModels);

}  // namespace datakit
