// Each record starts from the type's geometry (span, wing area, a length of about 0.78 of the
// span, 0.55 for the twins), tail volumes of 0.4 (tailplane) and 0.03 (fin), radii of gyration
// of 0.2 span (roll), 0.3 length (pitch) and 0.35 of their mean (yaw); then the harness tunes
// the thrust to the published top speed (the band's nearer end where it lies outside), the
// climb (full: the propeller's wash speed; simple: the wing's incidence), the tail incidence to
// fly 90 mph hands off and the aileron travel into the archetype's roll band.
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

// Where a type's make-up departs from the rules of thumb: a wing section other than its class's,
// more pitch and yaw inertia from a heavy nose, or a simple record that climbs as published.
struct TypeTrait {
  int32_t type;
  int32_t wing = -1;            // full-model wing table; -1: by class and year
  int32_t simpleWing = -1;      // the full-model table whose simple twin the simple record flies
  float simpleGlide = 0.0f;     // the glide a simple record's drag is set for when its own is out
  float noseInertia = 1.0f;     // pitch and yaw inertia factors times this
  bool publishedClimb = false;  // simple model: the published climb, not near the band's top
};
const TypeTrait& TraitOf(const AircraftType& t) {
  static const TypeTrait kTraits[] = {
      // The S.E.5a's water-cooled V8 and its radiator sit far forward.
      {.type = 20, .noseInertia = 1.25f},
      // Farman F.40: a thin, lightly cambered early section; slow to climb, it needs no band-top
      // climb to turn.
      {.type = 29, .wing = 0, .publishedClimb = true},
      // The simple model's 1915 monoplanes: under that model's fuselage drag their small, loaded
      // wings sustain 2 g only with the steeper lift of the thick section's twin, the E.III's
      // (its glide far above the band with it) with no more drag than a glide near the band's top.
      {.type = 0, .simpleWing = 4, .simpleGlide = 8.95f},
      {.type = 19, .simpleWing = 4},
      // The Pup's rotary on a short nose.
      {.type = 36, .noseInertia = 1.1f},
  };
  static const TypeTrait kNone{.type = -1};
  for (const TypeTrait& trait : kTraits)
    if (trait.type == t.type) return trait;
  return kNone;
}

// Full-model wing table numbers; the simple model's twin of each follows in its own set.
int32_t WingTable(const AircraftType& t) {
  if (TraitOf(t).wing >= 0) return TraitOf(t).wing;
  if (t.engine == EngineKind::Twin || t.aircraftClass == kClassBomber) return 6;  // large bomber wing
  if (t.aircraftClass == kClassTwoSeater) return 5;
  if (t.type == 8 || t.type == 10 || t.type == 17) return 4;  // thick cantilever sections
  return t.year <= 1916 ? 0 : 3;
}
int32_t SimpleWing(int32_t full) { return full == 0 ? 7 : full + 5; }

float Length(const AircraftType& t) { return (t.engine == EngineKind::Twin ? 0.55f : 0.78f) * t.span; }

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
  // Read once a run; installed again as often as asked (a program-wide reset clears them).
  static std::vector<AeroTable> made;
  if (made.empty()) {
    std::vector<AeroTable> tables(kAeroTableCount);
    for (int32_t n = 0; n < kAeroTableCount; ++n)
      if (!SampleAeroTable(n, tables[size_t(n)], error)) return false;
    made = std::move(tables);
  }
  for (int32_t n = 0; n < kAeroTableCount; ++n) SetAeroTable(n, made[size_t(n)]);
  return true;
}

fmh::Archetype ArchetypeOf(const AircraftType& t) {
  if (t.engine == EngineKind::Twin) return fmh::Archetype::Twin;
  if (t.wings == Wings::Monoplane) return fmh::Archetype::Monoplane;
  if (t.aircraftClass == kClassFighter || t.aircraftClass == kClassFighterBomber) return fmh::Archetype::Fighter;
  return fmh::Archetype::TwoSeater;
}

namespace {

// The top speed a record is tuned to: the published one, or the nearer end of the archetype's
// band (half a mile an hour inside it) where the published figure lies outside it.
float TargetTopMph(const AircraftType& t) {
  const fmh::Bands& b = fmh::ArchetypeBands(ArchetypeOf(t));
  return std::clamp(float(t.topSpeed), b.top[0] + 0.5f, b.top[1] - 0.5f);
}

FMParamRecord Geometry(const AircraftType& t, bool full) {
  FMParamRecord r;
  const float span = t.span, area = t.area, length = Length(t);
  const float planes = t.wings == Wings::Monoplane ? 1.0f : t.wings == Wings::Biplane ? 2.0f : 3.0f;
  const float chord = area / (span * planes);
  const float upperShare = t.wings == Wings::Monoplane ? 1.0f : t.wings == Wings::Biplane ? 0.55f : 0.6f;
  const int32_t wing = WingTable(t);
  r.P(0) = float(full ? wing : SimpleWing(TraitOf(t).simpleWing >= 0 ? TraitOf(t).simpleWing : wing));
  r.P(4) = span;
  r.P(8) = 1.5f;
  r.P(12) = 0.25f;
  r.P(16) = area * upperShare;
  r.P(20) = area * (1.0f - upperShare);
  r.P(24) = 0.45f * span / 2.0f;
  r.P(28) = 0.45f * 0.9f * span / 2.0f;
  r.P(32) = 0.25f * chord;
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
  r.P(184) = kWash * TargetTopMph(t) * fmh::kFpsPerMph;
  r.P(192) = 0.3f;
  r.P(200) = 1.0f;
  r.P(204) = t.engine == EngineKind::Twin ? 1.0f : -1.0f;
  r.P(208) = float(t.weight);
  const float kRoll = 0.2f * span, kPitch = 0.3f * length, kYaw = 0.35f * (span + length) / 2.0f;
  const float nose = TraitOf(t).noseInertia;
  r.P(212) = nose * kPitch * kPitch / kDegPerRad;
  r.P(216) = nose * kYaw * kYaw / kDegPerRad;
  r.P(220) = kRoll * kRoll / kDegPerRad;
  r.P(224) = 0.4f;
  r.P(228) = 0.5f;
  r.P(232) = 0.3f;
  r.P(236) = 30.0f;
  r.P(240) = 1.5f;
  SetPower(r, full, full ? 100.0f : 500.0f, TargetTopMph(t) * fmh::kFpsPerMph);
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

float PowerFactor(const FMParamRecord& r, bool full) { return full ? r.P(168) : r.P(172); }

// Thrust to the target top speed. The top speed rises with the factor: bracket it from the
// record's present factor, then close in by false position on a log scale.
// near carries the last top-speed trim from one try to the next.
void TuneThrustFrom(FMParamRecord& r, const AircraftType& t, bool full, fmh::Trim& near) {
  const float want = TargetTopMph(t), topFps = want * fmh::kFpsPerMph;
  auto miss = [&](float k) {
    SetPower(r, full, k, topFps);
    return fmh::TopSpeedNear(r, full, near) - want;  // -want when no level trim exists
  };
  float lo = PowerFactor(r, full), hi = lo;
  float flo = miss(lo), fhi = flo;
  for (int i = 0; i < 30 && flo > 0.0f; ++i) hi = lo, fhi = flo, lo /= 1.5f, flo = miss(lo);
  for (int i = 0; i < 30 && fhi <= 0.0f; ++i) lo = hi, flo = fhi, hi *= 1.5f, fhi = miss(hi);
  float best = std::fabs(flo) < std::fabs(fhi) ? lo : hi, bestMiss = std::min(std::fabs(flo), std::fabs(fhi));
  int side = 0;
  for (int i = 0; i < 40 && bestMiss > 0.002f * want && hi / lo > 1.00002f; ++i) {
    const float a = std::log(lo), b = std::log(hi);
    // A failed trim is no straight line: halve instead.
    float x = flo <= -0.5f * want || fhi - flo <= 0.0f ? 0.5f * (a + b) : a - flo * (b - a) / (fhi - flo);
    x = std::clamp(x, a + 0.02f * (b - a), b - 0.02f * (b - a));
    const float k = std::exp(x), f = miss(k);
    if (std::fabs(f) < bestMiss) best = k, bestMiss = std::fabs(f);
    if (f > 0.0f) {
      hi = k, fhi = f;
      if (side == 1) flo *= 0.5f;  // Illinois: the end that stays is weighed down
      side = 1;
    } else {
      lo = k, flo = f;
      if (side == -1) fhi *= 0.5f;
      side = -1;
    }
  }
  SetPower(r, full, best, topFps);
}

// Tuned from beside the last top speed, then checked as the harness walks up to it.
void TuneThrust(FMParamRecord& r, const AircraftType& t, bool full, fmh::Trim& near) {
  TuneThrustFrom(r, t, full, near);
  const float want = TargetTopMph(t);
  if (std::fabs(fmh::TopSpeedMph(r, full) - want) > 0.01f * want) {
    fmh::Trim fresh;
    TuneThrustFrom(r, t, full, fresh);
    near = fresh;
  }
}

// The climb a record is tuned to: the published one, held a little inside the band.
float TargetClimb(const AircraftType& t) {
  const fmh::Bands& b = fmh::ArchetypeBands(ArchetypeOf(t));
  return std::clamp(float(t.climb), 1.05f * b.climb[0], 0.95f * b.climb[1]);
}

// Bisects one record field for the climb, the thrust tuned again at each try; rising says
// whether a larger value climbs better.
void TuneClimb(FMParamRecord& r, const AircraftType& t, bool full, int32_t offset, float a, float b, bool rising,
               int steps, fmh::Trim& near, float want) {
  for (int i = 0; i < steps; ++i) {
    const float mid = 0.5f * (a + b);
    r.P(offset) = mid;
    TuneThrust(r, t, full, near);
    if ((fmh::BestClimbFpm(r, full) > want) == rising)
      b = mid;
    else
      a = mid;
  }
  r.P(offset) = 0.5f * (a + b);
  TuneThrust(r, t, full, near);
}

}  // namespace

FMParamRecord MakeFMRecord(const AircraftType& t, bool full) {
  FMParamRecord r = Geometry(t, full);
  const float topFps = TargetTopMph(t) * fmh::kFpsPerMph;
  fmh::Trim near;
  TuneThrust(r, t, full, near);
  if (full) {
    // The wash speed shapes the thrust's fall with speed, so the climb. A higher wash speed
    // climbs less.
    TuneClimb(r, t, full, 184, 1.2f * topFps, 6.0f * topFps, false, 8, near, TargetClimb(t));
    // Still above the band at the highest wash speed: a larger propeller disc drags more the
    // slower the aircraft flies.
    const fmh::Bands& bands = fmh::ArchetypeBands(ArchetypeOf(t));
    for (int i = 0; i < 3 && fmh::BestClimbFpm(r, full) > 0.97f * bands.climb[1]; ++i) {
      r.P(228) *= 2.0f;
      TuneClimb(r, t, full, 184, 1.2f * topFps, 6.0f * topFps, false, 8, near, TargetClimb(t));
    }
    // A light wing stalls below the band: the upper wing set at a larger incidence stalls
    // while the lower one still lifts less, so the whole stalls sooner.
    for (int i = 0; i < 8 && fmh::StallMph(r, full) < bands.stall[0] + 0.5f; ++i) {
      r.P(8) += 0.5f;
      TuneThrust(r, t, full, near);
    }
  } else {
    // The simple model's fuselage drag grows with the square of its angle to the air, so the
    // wing's incidence decides how much is left for the climb.
    // A high incidence also turns tighter, so it climbs near the band's top.
    const fmh::Bands& bands = fmh::ArchetypeBands(ArchetypeOf(t));
    const float climb = TraitOf(t).publishedClimb ? TargetClimb(t) : 0.95f * bands.climb[1];
    TuneClimb(r, t, full, 8, 0.0f, 10.0f, true, 8, near, climb);
    // The best glide goes as one over the root of the drag at no lift: scale the drag area
    // once to bring a glide outside the band inside it, then tune again.
    const float glide = fmh::BestGlideRatio(r, full);
    const float aim = TraitOf(t).simpleGlide > 0.0f ? TraitOf(t).simpleGlide : bands.glide[1] - 0.5f;
    const float want = std::clamp(glide, bands.glide[0] + 0.5f, aim);
    if (glide > 0.0f && want != glide) {
      r.P(164) *= (glide / want) * (glide / want);
      TuneClimb(r, t, full, 8, 0.0f, 10.0f, true, 8, near, climb);
    }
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
  const fmh::Trim level = fmh::CheckTrim(r, full);
  float a = 1.0f, b = 45.0f;
  for (int i = 0; i < 11; ++i) {
    const float mid = 0.5f * (a + b);
    r.P(36) = r.P(40) = mid;
    if (fmh::RollRateFrom(r, full, 0.05f, level) > want)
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
  // Tuned and flown against the sample tables (installing the same ones again keeps what was
  // flown through them).
  std::string ignored;
  InstallSampleAeroTables(&ignored);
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

// Figures the sample records are known to miss, each checked to be out by the band test, so the
// list cannot hide a mend or a new miss. None at present.
const std::vector<OpenFigure>& OpenFlightModelFigures() {
  static const std::vector<OpenFigure> kOpen;
  return kOpen;
}

bool IsOpenFigure(int32_t type, bool full, const std::string& figure, float dt) {
  for (const OpenFigure& o : OpenFlightModelFigures())
    if (o.type == type && o.full == full && figure == o.figure && (o.dt == 0.0f || o.dt == dt)) return true;
  return false;
}

std::vector<fmh::Figure> RecordFigures(const AircraftType& t, bool full, float dt) {
  return RecordFigures(t, full, SampleFMRecord(t.type, full), dt);
}

std::vector<fmh::Figure> RecordFigures(const AircraftType& t, bool full, const FMParamRecord& r, float dt) {
  std::vector<fmh::Figure> figures = fmh::SanityFigures(r, full, ArchetypeOf(t), t.endurance, dt);
  for (fmh::Figure& f : figures)
    if (f.name == "top") f.lo = 0.98f * TargetTopMph(t), f.hi = 1.02f * TargetTopMph(t);
  return figures;
}

std::string FigureName(const std::string& figure, bool full, float dt) {
  return (full ? "" : "simple/") + figure + (dt < 0.03f ? "@0.01" : "");
}

bool CheckFlightModelRecord(const AircraftType& t, bool full, const FMParamRecord& r, std::string* error) {
  for (float dt : {0.05f, 0.01f})
    for (const fmh::Figure& f : RecordFigures(t, full, r, dt)) {
      if (f.ok() || IsOpenFigure(t.type, full, f.name, dt)) continue;
      char line[200];
      std::snprintf(line, sizeof line, "fm %d %s %.9g outside %.9g..%.9g", int(t.type),
                    FigureName(f.name, full, dt).c_str(), f.value, f.lo, f.hi);
      *error = line;
      return false;
    }
  return true;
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
  for (const AircraftType& t : AircraftRoster()) {
    for (bool isFull : {true, false}) {
      const FMParamRecord& r = SampleFMRecord(t.type, isFull);
      if (!CheckFlightModelRecord(t, isFull, r, error)) return false;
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
