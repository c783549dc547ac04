/*
 * Flies an aircraft as a rigid body from one parameter record that is loaded, checked and then
 * owned by the model. Step takes the body-axis flow, works out engine thrust, sums the forces and
 * moments of wing, tail, fin and fuselage elements through EvaluateAeroElement, and integrates
 * velocity, position and attitude. It starts from the body velocity and flow angles left by the
 * step before, so Init comes before the first Step. Two alternate records are shared between
 * models and copied in on request, while each model keeps its own record aside for the way back.
 */
#include "aircraft/flight_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <utility>

#include "aircraft/aero_table.h"
#include "render3d/math/angles.h"
#include "render3d/math/flight_maths.h"
#include "services/record_layout.h"
#include "services/resource_stream.h"
#include "services/state_reset.h"

namespace {

constexpr float kSlugsPerPound = 0.031080997f;
constexpr float kDeg = 0.017453292522222223f;
constexpr float kDensityRatio = 420.69836f;  // 1 / sea-level density
constexpr int32_t kFileHeader = 100;

struct SharedState {
  bool have43 = false, have44 = false;
  FMParamRecord record43, record44;
  bool keepEngineSpeeds = false;
  bool primed = false;  // the alternates were given, not read
  // File and record pairs already complained about, so a record that is asked for repeatedly
  // prints one line until the shared state is reset.
  std::set<std::pair<std::string, int32_t>> reported;
};

SharedState& Shared() {
  static SharedState state;
  return state;
}

void ResetShared() { Shared() = SharedState{}; }
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(ResetShared);

float Sind(float deg) { return std::sin(deg * kDeg); }
float Cosd(float deg) { return std::cos(deg * kDeg); }

float Reduce(float value, float modifier) { return value * (100.0f - modifier) / 100.0f; }

// A zero divisor drops the term it divides: an empty record must fall, not turn into NaN.
float SafeDiv(float a, float b) { return b != 0.0f ? a / b : 0.0f; }

// Brings an angle into -180 to 180: 190 becomes -170, while 180 itself stays.
float Wrap180(float a) {
  if (a > 180.0f || a < -180.0f) {
    a = std::fmod(a, 360.0f);
    if (a > 180.0f) a -= 360.0f;
    if (a < -180.0f) a += 360.0f;
  }
  return a;
}

// The engine speed follows its target: rising by a rate that grows with the speed (a stopped
// engine is kicked to 3 when the throttle is open), falling in proportion to the difference.
// The fixed kicks are per 0.05-s step of the original tick, whatever the sub-step.
}  // namespace

// The result is held at the target in both directions, so a long step cannot overshoot. At current
// 50, target 90 and open throttle the rate is 50 × 40 × 0.01 + 1.25 = 21.25 a second. With the
// throttle closed, a stopped engine has a rate of 0 and stays stopped. A speed above the cap
// counts as falling, because the target is capped first.
float FlightModelEngineLag(bool throttleOn, float target, float current, float cap, float dt) {
  target = std::min(target, cap);
  if (target > current) {
    float rate = current * (target - current) * 0.01f;
    if (throttleOn) rate += 25.0f * 0.05f;
    const float base = throttleOn && current < 3.0f ? 3.0f : current;
    return std::min(base + dt * rate, target);
  }
  if (target < current) {
    // Below 20 with the throttle closed the fall is a steady 3.75 a second, so the engine does
    // stop; a proportional fall would only creep towards zero.
    const float rate = throttleOn || current >= 20.0f ? 2.0f * (target - current) : -75.0f * 0.05f;
    return std::max(current + dt * rate, target);
  }
  return current;
}

namespace {

// Units 0 keeps feet, 1 gives metres and 2 gives eighths of a foot. An unknown unit yields a zero
// vector.
Vector3 ConvertFeet(const Vector3& v, int32_t units) {
  switch (units) {
    case 0: return v;
    case 1: return v * 0.3048f;
    case 2: return v * 8.0f;
    default: return Vector3{};
  }
}

// Both 1 and 2 mean radians here, so one units argument can serve the feet and the degree getters
// alike.
Vector3 ConvertDegrees(const Vector3& v, int32_t units) {
  switch (units) {
    case 0: return v;
    case 1:
    case 2: return v * kDeg;
    default: return Vector3{};
  }
}

bool AllZero(const FMParamRecord& r) {
  for (float f : r.field)
    if (f != 0.0f) return false;
  return true;
}

struct Bound {
  int32_t offset;
  float lo, hi;  // lo exclusive when it is 0
};

}  // namespace

// The order matters: finiteness first, so the later comparisons mean something, then the all-zero
// record, which is accepted although its weight of 0 would fail the bounds. Table fields are
// checked against the number of tables that exist.
FMRecordProblem CheckFMRecord(const FMParamRecord& r) {
  for (float f : r.field)
    if (!std::isfinite(f)) return FMRecordProblem::Value;
  if (AllZero(r)) return FMRecordProblem::None;
  for (int32_t i = 0; i < kFMRecordFields; ++i)
    if (FMParamRecord::IsTableField(i) && (r.field[i] < 0.0f || r.field[i] >= float(kAeroTableCount)))
      return FMRecordProblem::Table;
  // Broad enough for any aeroplane from a glider to a giant bomber.
  static const Bound kBounds[] = {
      {208, 50.0f, 100000.0f},                                          // weight
      {4, 0.0f, 400.0f},    {72, 0.0f, 400.0f},   {100, 0.0f, 400.0f},  // spans
      {128, 0.0f, 400.0f},  {144, 0.0f, 400.0f},                        //
      {16, 0.0f, 20000.0f}, {20, 0.0f, 20000.0f}, {76, 0.0f, 20000.0f}, // areas
      {104, 0.0f, 20000.0f}, {132, 0.0f, 20000.0f}, {148, 0.0f, 20000.0f},
      {212, 1e-3f, 1000.0f}, {216, 1e-3f, 1000.0f}, {220, 1e-3f, 1000.0f},  // inertia factors
  };
  // No figure of any aeroplane comes near these; the simple engine's power is the largest.
  for (int32_t i = 0; i < kFMRecordFields; ++i)
    if (std::fabs(r.field[i]) > (i == 180 / 4 ? 1e9f : 1e6f)) return FMRecordProblem::Bounds;
  // Offsets count bytes and a field is a four-byte float, so 208 is field 52.
  for (const Bound& b : kBounds) {
    const float v = r.P(b.offset);
    const bool inertia = b.offset >= 212;
    if (v < b.lo || v > b.hi || (inertia && v <= 0.0f)) return FMRecordProblem::Bounds;
  }
  return FMRecordProblem::None;
}

const char* FMRecordProblemName(FMRecordProblem p) {
  switch (p) {
    case FMRecordProblem::Value: return "value";
    case FMRecordProblem::Table: return "table";
    case FMRecordProblem::Bounds: return "bounds";
    case FMRecordProblem::Short: return "short";
    default: return "none";
  }
}

const char* FMParamsFileName(bool full) { return full ? "FMParams.dat" : "FMParam2.dat"; }

// The record is zeroed before anything can fail, so a caller that ignores the result, as Create
// does, still gets a defined record. SafeDiv in the flight code copes with its zeros.
bool LoadFMRecord(const char* fileName, int32_t type, FMParamRecord& out) {
  out = FMParamRecord{};
  auto report = [&](const char* why) {
    // The insert reports success only for a pair not seen before, which limits the output to one
    // line each.
    if (Shared().reported.insert({fileName, type}).second)
      std::fprintf(stderr, "flight model %s record %d %s: it reads as zero\n", fileName, int(type), why);
    return false;
  };
  if (type < 0) return report("is not a type");
  ResourceStream stream;
  if (!stream.Open(fileName)) return report("is missing");
  uint8_t bytes[kFMRecordSize];
  if (!stream.SetPosition(kFileHeader + kFMRecordSize * type) || !stream.Read(kFMRecordSize, bytes))
    return report("is not in the file");
  const FMRecordProblem problem = ParseFMRecord(bytes, sizeof bytes, out);
  if (problem != FMRecordProblem::None) {
    const std::string why = std::string("is refused (") + FMRecordProblemName(problem) + ")";
    return report(why.c_str());
  }
  return true;
}

// Decodes into a local record and copies it out only when the check passes; otherwise the caller
// is left with zeros.
FMRecordProblem ParseFMRecord(const uint8_t* bytes, size_t size, FMParamRecord& out) {
  out = FMParamRecord{};
  FMParamRecord r;
  if (size < size_t(kFMRecordSize) || !ReadRecord(bytes, kFMRecordSize, r)) return FMRecordProblem::Short;
  const FMRecordProblem problem = CheckFMRecord(r);
  if (problem == FMRecordProblem::None) out = r;
  return problem;
}

// Sets the mode for 0 to 2. For 3 and 4 it changes nothing and answers whether the mode is 0 or 1;
// other numbers just return 1.
int32_t FlightModelTestMode(int32_t n) {
  int32_t& mode = FlightModelTestMode();
  if (n >= 0 && n <= 2) {
    mode = n;
    return 1;
  }
  if (n == 3) return mode == 0;
  if (n == 4) return mode == 1;
  return 1;
}

void SetFlightModelKeepsEngineSpeeds(bool keep) { Shared().keepEngineSpeeds = keep; }
void ResetFlightModelShared() { ResetShared(); }

void PrimeAlternateRecords(const FMParamRecord& takeOff, const FMParamRecord& landing) {
  SharedState& s = Shared();
  s.record43 = takeOff, s.record44 = landing;
  // The primed flag matters to UseAlternateRecord44, which would otherwise read the file over the
  // given landing record when a simple model switches.
  s.have43 = s.have44 = s.primed = true;
}

FlightModel* FlightModel::Create(int32_t type, bool full) {
  FMParamRecord r;
  LoadFMRecord(FMParamsFileName(full), type, r);
  return CreateFromRecord(type, full, r);
}

// The caller owns the model and gives it back through Destroy. record_ is the working copy that
// SetModifier may edit, while pristine_ stays as delivered; edits to record_ are lost once an
// alternate record has been used and dropped.
FlightModel* FlightModel::CreateFromRecord(int32_t type, bool full, const FMParamRecord& record) {
  auto* m = new FlightModel();
  m->type_ = type;
  m->full_ = full ? 1 : 0;
  m->fullAtCreation_ = full;
  m->record_ = record;
  m->pristine_ = record;
  m->alternate_ = 0;
  return m;
}

void FlightModel::Destroy(FlightModel* model) { delete model; }

void FlightModel::UseAlternateRecord43(bool on) {
  // A simple model ignores the request, because this alternate comes from the full model's file.
  if (!full_) return;
  if (on) {
    if (alternate_ == 1) return;
    SharedState& s = Shared();
    if (!s.have43) {
      LoadFMRecord(FMParamsFileName(true), kFMTakeOffRecord, s.record43);
      // Set even if the load failed, so the zero record is kept and the file is not tried again at
      // each switch.
      s.have43 = true;
    }
    record_ = s.record43;
    alternate_ = 1;
  } else if (alternate_ == 1) {
    record_ = pristine_;
    alternate_ = 0;
  }
}

void FlightModel::UseAlternateRecord44(bool on) {
  if (on) {
    if (alternate_ == 2) return;
    const bool wasFull = full_ != 0;
    // The landing record is laid out for the full model, so a simple model flies as full while it
    // is in use. Switching off restores the choice made at creation.
    full_ = 1;
    SharedState& s = Shared();
    // A model coming from the simple mode reads the file again even when the record is already
    // held, unless the records were primed.
    if (!s.have44 || (!wasFull && !s.primed)) {
      LoadFMRecord(FMParamsFileName(true), kFMLandingRecord, s.record44);
      s.have44 = true;
    }
    record_ = s.record44;
    alternate_ = 2;
  } else if (alternate_ == 2) {
    record_ = pristine_;
    full_ = fullAtCreation_ ? 1 : 0;
    alternate_ = 0;
  }
}

// Has to run after heading, pitch or roll change and before a vector is rotated. Step does so at
// its start, so within a step both matrices describe the attitude the step began with.
void FlightModel::RebuildMatrices() {
  worldToBody_ = Matrix3::FromEulerDegrees(-roll_, -pitch_, heading_);
  // A rotation's inverse is its transpose.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) bodyToWorld_.At(i, j) = worldToBody_.At(j, i);
}

void FlightModel::Init(const Vector3& position, const Vector3& hpr, float knots) {
  position_ = position;
  heading_ = hpr.x, pitch_ = hpr.y, roll_ = hpr.z;
  // Knots to feet per second: 100 knots is about 168.8 ft/s.
  const float fps = knots * 1.6877777777777778f;
  velocity_ = Vector3::FromPolar(fps, heading_, pitch_);
  angularVelocity_ = Vector3{};
  knots_ = knots;
  if (!Shared().keepEngineSpeeds) {
    const bool moving = knots > 0.001f;
    // A set sign bit in P(200) marks the engine as absent, the same test Step uses to leave out
    // thrust; signbit also catches -0. An aircraft placed in motion starts with its engine already
    // at 95, one standing still at 0.
    engineSpeed_[0] = moving && !std::signbit(P(200)) ? 95.0f : 0.0f;
    engineSpeed_[1] = moving && !std::signbit(P(204)) ? 95.0f : 0.0f;
  }
  // The aircraft's own weight even while it flies an alternate record.
  weight_ = pristine_.P(208);
  // Scales the torque effect of the simple engine in Step. If the divisor comes out as zero the
  // factor is 0, and the torque effect with it.
  propellerK_ = SafeDiv(1.0f, P(180) * 0.014918910741994645f - P(172) * 10.668f * 0.025357836525917055f);
  reference_ = 0.0f;
  RebuildMatrices();
  // So the first step sees the aircraft moving as placed, not standing.
  Matrix3::RotateVector(bodyVelocity_, velocity_, worldToBody_);
  airspeed_ = velocity_.Length();
  altitude_ = position_.z;
  alpha_ = beta_ = 0.0f;
}

// For use after position, velocity or orientation was changed from outside. The matrices come
// first, since the body velocity is rotated through them and the flow angles are taken from the
// body velocity.
void FlightModel::RefreshAir() {
  RebuildMatrices();
  Matrix3::RotateVector(bodyVelocity_, velocity_, worldToBody_);
  airspeed_ = velocity_.Length();
  knots_ = airspeed_ * 0.5924951f;
  altitude_ = position_.z;
  // Negated so that air meeting the aircraft from below reads as positive: body z -10 with y 100
  // gives about +5.7 degrees.
  alpha_ = -AeroAtan2Degrees(bodyVelocity_.z, bodyVelocity_.y);
  beta_ = -AeroAtan2Degrees(bodyVelocity_.x, bodyVelocity_.y);
}

void FlightModel::SetControls(float aileron, float elevator, float throttle, float rudder) {
  SetAileron(aileron);
  SetElevator(elevator);
  SetThrottle(throttle);
  SetRudder(rudder);
}
// The two sides get opposite signs, which is what makes them roll the aircraft. GetControls reads
// element 1, so it returns the value that was set here.
void FlightModel::SetAileron(float v) { aileron_[0] = -v, aileron_[1] = v; }
void FlightModel::SetElevator(float v) { elevator_[0] = elevator_[1] = v; }
void FlightModel::SetThrottle(float v) { throttle_[0] = throttle_[1] = v; }
void FlightModel::SetRudder(float v) { rudder_[0] = rudder_[1] = v; }

void FlightModel::GetControls(float& aileron, float& elevator, float& throttle, float& rudder) const {
  aileron = aileron_[1], elevator = elevator_[0], throttle = throttle_[0], rudder = rudder_[0];
}

// Touches only the angles; the matrices, body velocity and flow angles stay as they were until
// RefreshAir or a step renews them.
void FlightModel::SetOrientation(const Vector3& hpr) { heading_ = hpr.x, pitch_ = hpr.y, roll_ = hpr.z; }

void FlightModel::AddAngularVelocity(const Vector3& rqp) { angularVelocity_ = angularVelocity_ + rqp; }

// One index range covers three stores: first the modifiers, then a single slot for the model
// choice, then the fields of the working record. GetParam reads by the same layout, and an index
// outside it is ignored.
void FlightModel::SetModifier(int32_t index, float value) {
  if (index >= 0 && index < kFMModifiers)
    modifiers_[index] = value;
  else if (index == kFMModifiers)
    full_ = static_cast<int32_t>(value);
  else if (index > kFMModifiers && index < kFMParams)
    record_.field[index - kFMModifiers - 1] = value;
}

// Capped at 100 because modifiers act as a percentage lost, and 100 leaves nothing of the part.
// There is no lower limit.
void FlightModel::AddModifier(int32_t index, float amount) {
  SetModifier(index, std::min(GetParam(index) + amount, 100.0f));
}

float FlightModel::GetParam(int32_t index) const {
  if (index >= 0 && index < kFMModifiers) return modifiers_[index];
  if (index == kFMModifiers) return float(full_);
  if (index > kFMModifiers && index < kFMParams) return record_.field[index - kFMModifiers - 1];
  return 0.0f;
}

Vector3 FlightModel::GetVelocity(int32_t units) const { return ConvertFeet(velocity_, units); }
Vector3 FlightModel::GetBodyVelocity(int32_t units) const { return ConvertFeet(bodyVelocity_, units); }
Vector3 FlightModel::GetAcceleration(int32_t units) const { return ConvertFeet(acceleration_, units); }
Vector3 FlightModel::GetBodyAcceleration(int32_t units) const { return ConvertFeet(bodyAcceleration_, units); }
Vector3 FlightModel::GetOrientation(int32_t units) const {
  return ConvertDegrees(Vector3{heading_, pitch_, roll_}, units);
}
Vector3 FlightModel::GetOrientationRates(int32_t units) const { return ConvertDegrees(orientationRates_, units); }
Vector3 FlightModel::GetAngularVelocity(int32_t units) const { return ConvertDegrees(angularVelocity_, units); }

// Slugs per cubic foot from an altitude in feet: 0.002377 at sea level and about 0.00176 at 10000
// ft.
float FlightModel::AirDensity(float altitude) { return 0.002377f * std::pow(1.0f - 7.03e-6f * altitude, 4.14f); }

// The constant is one over the sea-level density, so the result equals the knots at sea level and
// is about 0.74 of them at 10000 ft.
float FlightModel::GetDensityAirspeedKnots() const {
  return AirDensity(altitude_) * 420.6983592763988f * knots_;
}
float FlightModel::GetDensityAirspeedMph() const { return GetDensityAirspeedKnots() * 1.1507576f; }

// The stored acceleration already has gravity taken off, so the cosine term adds its share along
// the body's z back in. Steady level flight has no acceleration and reads 1.
float FlightModel::GetFeltLoadFactor() const {
  return Cosd(pitch_) * Cosd(roll_) + bodyAcceleration_.z * kSlugsPerPound;
}

float FlightModel::GetStallAngleHigh() const { return GetAeroStallHigh(Table(0)); }
float FlightModel::GetStallAngleLow() const { return GetAeroStallLow(Table(0)); }

// The pairs of products are the cross product of the impulse j and the arm a, sorted into the
// model's order of yaw, pitch and roll rate. A model without mass is left unchanged.
void FlightModel::ApplyAngularImpulse(const Vector3& j, const Vector3& a) {
  const float m2 = 2.0f * GetMass();
  angularVelocity_.x += SafeDiv(j.x * a.y - j.y * a.x, m2);
  angularVelocity_.y += SafeDiv(j.z * a.y - j.y * a.z, m2);
  angularVelocity_.z += SafeDiv(j.x * a.z - j.z * a.x, m2);
}

void FlightModel::ApplyTorqueRoll(float strength) {
  // The kick was tuned per 0.05-s step; scaled so a second of it is the same at any sub-step.
  if (engineSpeed_[0] != 0.0f) angularVelocity_.z += SafeDiv(torqueEffect_ * strength, GetMass()) * (lastDt_ / 0.05f);
}

// With dt at zero or below, forces and accelerations are still worked out but nothing moves and
// the engine keeps its speed. That lets a caller refresh the accelerations without advancing the
// flight.
int32_t FlightModel::Step(float dt, float h) {
  const bool full = full_ != 0;
  // EvaluateAeroElement reads the model choice from this shared mode, so it has to be set before
  // the first element is evaluated.
  FlightModelTestMode(full ? 1 : 0);
  const bool moves = dt > 0.0f;
  if (moves) lastDt_ = dt;
  const float rho = AirDensityAndMach(mach_, airspeed_, altitude_);
  const float m = weight_ * kSlugsPerPound;
  const float sb = Sind(beta_);
  // Mach number per ft/s, so each element can find its own Mach number from its local speed.
  // Standing still gives 0 instead of a division by zero.
  const float k = airspeed_ > 0.0f ? mach_ / airspeed_ : 0.0f;
  RebuildMatrices();
  const float u = bodyVelocity_.x, v = bodyVelocity_.y, w = bodyVelocity_.z;
  const float r = angularVelocity_.x, q = angularVelocity_.y, p = angularVelocity_.z;
  const float c = reference_;
  float vt = v;
  float T = 0.0f, Dp = 0.0f;
  const float mod10 = Modifier(10);
  const bool throttleOn = throttle_[0] > 0.0f;

  // Adds the slipstream speed s to the flow at the tail, faded by how far the cross flow turns it
  // away. Dead centre gives (1 + 1) × (1 + 1) / 4 = 1, the whole of s; at the edge of the cone a
  // factor reaches 0. Outside the cone vt stays at v.
  auto tailSpeed = [&](float s) {
    const float cone = P(236);
    const float e1 = std::fabs(AeroAtan2Degrees(w, s)), e2 = std::fabs(AeroAtan2Degrees(u, s));
    if (e1 < cone && e2 < cone)
      vt = v + s * (1.0f + Cosd(180.0f * e1 / cone)) * (1.0f + Cosd(180.0f * e2 / cone)) / 4.0f;
  };

  if (full) {
    if (std::signbit(P(200))) {
      torque_ = 0.0f;
    } else {
      const float E = throttle_[0] * rho * kDensityRatio;
      const float L = E * (100.0f - mod10) / 10000.0f;
      // The two branches meet: at L = 0.5 the square root and the sine of 45 degrees are both
      // 0.707. Full throttle at sea level with no loss gives L = 1 and U = 1.
      const float U = L >= 0.5f ? std::sqrt(L) : Sind(L * 90.0f);
      const float d = P(184) * U - v;
      const float prop = 0.5f * rho * P(224) * P(228);
      // Below a speed of 10 the propeller neither pulls nor drags.
      if (engineSpeed_[0] >= 10.0f) {
        // d is how much faster the propeller would drive the air than it already flows. At or
        // below zero there is no thrust, only drag, with d limited to -P(184) so that a steep dive
        // cannot make it grow without end.
        if (d <= 0.0f) {
          const float dd = std::max(d, -P(184));
          Dp = prop * dd * dd;
        } else {
          T = d * P(168) * kSlugsPerPound;
          Dp = prop * d * d;
          tailSpeed(d * P(232));
        }
      }
      torque_ = P(188) * T;
      // The larger of two drives wins: the airflow turning the propeller, or the throttle. Fast
      // flight can therefore hold the engine above its throttle setting.
      const float target = std::max(SafeDiv(P(240), P(184)) * rho * v * kDensityRatio, U) * (100.0f - mod10);
      engineTarget_ = std::min(target, 200.0f);
      if (moves) engineSpeed_[0] = FlightModelEngineLag(throttleOn, target, engineSpeed_[0], 200.0f, dt);
    }
  } else {
    if (std::signbit(P(200))) {
      torque_ = 0.0f;
      torqueEffect_ = 0.0f;
    } else {
      const float E = throttle_[0] * rho * kDensityRatio;
      // The factor 0.9 maps a throttle of 100 at sea level onto 90 degrees, so Q rises along a
      // sine to 1 and flattens near full throttle.
      const float Q = Sind(E * 0.9f);
      const float G = Q * (100.0f - mod10) / 100.0f;
      const float B = G * P(180);
      const float n = engineSpeed_[0] * 0.2666f;
      T = (n * P(172) - P(176) * v) * rho * n;
      // The share of P(180) that the propeller takes up at this speed and thrust. The target lies
      // above the current speed when the throttle supplies more than this share, and below it when
      // it supplies less.
      const float A = SafeDiv(n * T * 6.283185307f, P(180));
      tailSpeed((P(184) * Q - v) * P(232));
      float target;
      if (G <= 0.01f)
        target = SafeDiv(P(176), P(172)) * v * 3.7499952f;
      else if (G > A)
        target = engineSpeed_[0] + (G - A) / G * P(160);
      else
        target = engineSpeed_[0] + (G - A) / G * P(240);
      if (target < 0.0f) target = 0.0f;
      // Only the player's aircraft gets the effect. The lower limit on n keeps the division finite
      // for a stopped engine, and the clamp bounds what ApplyTorqueRoll can be given.
      torqueEffect_ = player_ ? std::clamp((B / (6.283185307f * std::max(n, 2.667f)) - T) * propellerK_, -1.0f, 1.0f)
                              : 0.0f;
      torque_ = P(188) * T;
      engineTarget_ = std::min(target * (100.0f - mod10) / 100.0f, 200.0f);
      if (moves)
        engineSpeed_[0] = FlightModelEngineLag(throttleOn, target * (100.0f - mod10) / 100.0f, engineSpeed_[0], 200.0f, dt);
    }
  }

  torque2_ = 0.0f;
  // Each of the two areas is halved between the sides, and each quarter has its own modifier, so
  // damage of 25 to one leaves it 75 percent and the aircraft lopsided.
  float UL = P(16) / 2.0f * (100.0f - Modifier(0)) / 100.0f;
  float UR = P(16) / 2.0f * (100.0f - Modifier(1)) / 100.0f;
  float LL = P(20) / 2.0f * (100.0f - Modifier(2)) / 100.0f;
  float LR = P(20) / 2.0f * (100.0f - Modifier(3)) / 100.0f;
  // In a sideslip one side loses area: at alpha 0 and beta 30 the factor is 0.5. The sign of beta
  // picks the side.
  const float shield = 1.0f - std::fabs(Cosd(alpha_) * sb);
  if (beta_ <= 0.0f)
    UR *= shield, LR *= shield;
  else
    UL *= shield, LL *= shield;

  const float dL = ControlDeflection(aileron_[0], Modifier(4), P(36), P(40));
  const float dR = ControlDeflection(aileron_[1], Modifier(5), P(36), P(40));
  const float d2 = ControlDeflection(control2_, Modifier(6), P(44), P(48));
  const float d3 = ControlDeflection(control3_, Modifier(7), P(52), P(56));
  const float D = P(12) * sb;

  // Rates are turned into radians so that rate times arm is a speed in ft/s. A roll of 20 degrees
  // a second at an arm of 10 ft is 3.5 ft/s, taken from the flow on one side and added on the
  // other, which is where the damping of the roll comes from.
  const float ph = p * kDeg, qh = q * kDeg, rh = r * kDeg;
  const float a1 = P(24) * ph, a2 = (c - P(32)) * qh, a3 = P(24) * rh, b1 = P(28) * ph, b3 = P(28) * rh;
  const int32_t wing = Table(0);
  const float span = P(4), total = P(16) + P(20);
  float N_UL, X_UL, N_UR, X_UR, N_LL, X_LL, N_LR, X_LR;
  // D follows the sine of the sideslip and enters with opposite signs on the two sides, so
  // slipping sideways produces a rolling moment.
  const float M_UL = EvaluateAeroElement(wing, k, rho, span, total, UL, v - a3, w - a1 - a2, P(8) - D + dL + d2, false,
                                         N_UL, X_UL);
  const float M_UR = EvaluateAeroElement(wing, k, rho, span, total, UR, v + a3, w + a1 - a2, P(8) + D + dR + d2, false,
                                         N_UR, X_UR);
  const float lowerIncidence = full ? 0.0f : P(8);
  const float M_LL = EvaluateAeroElement(wing, k, rho, span, total, LL, v - b3, w - b1 - a2,
                                         lowerIncidence - D + d2 + d3, false, N_LL, X_LL);
  const float M_LR = EvaluateAeroElement(wing, k, rho, span, total, LR, v + b3, w + b1 - a2,
                                         lowerIncidence + D + d2 + d3, false, N_LR, X_LR);

  const int32_t tail = Table(64);
  const float TL = P(76) / 2.0f * (100.0f - Modifier(12)) / 100.0f;
  const float TR = P(76) / 2.0f * (100.0f - Modifier(13)) / 100.0f;
  const float eL = ControlDeflection(elevator_[0], Modifier(14), P(88), P(92));
  const float eR = ControlDeflection(elevator_[1], Modifier(15), P(88), P(92));
  const float t1 = P(84) * ph, t2 = (c + P(80)) * qh;
  float N_TL, X_TL, N_TR, X_TR;
  // The tail elements use vt, the flow with the slipstream in it, so their grip changes with
  // engine power as well as airspeed.
  const float M_TL = EvaluateAeroElement(tail, k, rho, P(72), P(76), TL, vt, w - t1 - t2, P(68) - eL, false, N_TL, X_TL);
  const float M_TR = EvaluateAeroElement(tail, k, rho, P(72), P(76), TR, vt, w + t1 - t2, P(68) - eR, false, N_TR, X_TR);

  float Y, X_fin;
  // The sideways speed takes the place of the vertical one, so the element's normal force comes
  // out as the side force Y. The total area stays whole for the drag term, while the acting area
  // is cut by the modifier.
  const float M_fin = EvaluateAeroElement(Table(96), k, rho, P(100), P(104), Reduce(P(104), Modifier(16)),
                                          vt - P(108) * qh, u + P(108) * ph - (c + P(112)) * rh,
                                          -ControlDeflection(rudder_[0], Modifier(18), P(116), P(120)), true, Y, X_fin);

  const float fuselageVertical = w - (c - P(136)) * qh;
  float N_F, X_F;
  const float M_F = EvaluateAeroElement(Table(124), k, rho, P(128), P(132), P(132), vt, fuselageVertical, 0.0f, false,
                                        N_F, X_F);
  float gamma = 0.0f;
  if (!full) gamma = std::clamp(-AeroAtan2Degrees(2.2f * fuselageVertical, v), -25.0f, 25.0f);

  float S, X_S;
  const float M_S = EvaluateAeroElement(Table(140), k, rho, P(144), P(148), P(148), vt, u - (c - P(152)) * rh, 0.0f,
                                        false, S, X_S);

  // The simple model enlarges the drag area with the square of gamma, up to 1 + 625 × 0.0222,
  // about 14.9 times, at the 25-degree limit. The dragInput_ part is a percentage of P(156), cut
  // by its own modifier.
  const float dragArea = P(164) * (full ? 1.0f : 1.0f + gamma * gamma * 0.022222223f) +
                         dragInput_ * P(156) * (100.0f - Modifier(9)) / 10000.0f;
  // v times its absolute value keeps the sign, so the drag still opposes the motion when the
  // aircraft slides backwards.
  const float Dpar = 0.5f * rho * v * std::fabs(v) * dragArea;

  const float sumNWing = N_UL + N_UR + N_LL + N_LR;
  const float Fz = sumNWing + N_TL + N_TR + N_F;
  const float Fy = T - (X_UL + X_UR + X_LL + X_LR + X_TL + X_TR + X_fin + X_F + X_S) - Dpar - Dp;
  const float Fx = Y + S;
  Vector3 a{SafeDiv(Fx, m), SafeDiv(Fy, m), SafeDiv(Fz, m)};
  // Below 22 the lift side is strengthened, by 11 percent at h = 0. It happens before gravity is
  // subtracted, so only the aerodynamic part grows.
  if (h < 22.0f) a.z *= 1.0f + (22.0f - h) * 0.005f;
  // Forces are in body axes and gravity is not, so the rotation to world axes comes first.
  Matrix3::RotateVector(acceleration_, a, bodyToWorld_);
  acceleration_.z -= kGravity;

  // Equal forces on both sides cancel; only their difference, times the arm of the pair, rolls the
  // aircraft. The fin adds its side force at its height P(108).
  const float roll = (N_UR - N_UL) * P(24) + (N_LR - N_LL) * P(28) + (N_TR - N_TL) * P(84) + P(108) * Y;
  const float pitch = M_F + (M_UL + M_UR + M_LL + M_LR) - sumNWing * (c - P(32)) - (c + P(80)) * (N_TL + N_TR) +
                      (c + P(80)) * (M_TL + M_TR) + P(108) * X_fin - (c - P(136)) * N_F - (T - Dp) * P(192);
  const float R = c + P(112);
  float yaw = full ? -R * Y + M_S + R * M_fin + (c - P(152)) * S : -R * Y - M_S - R * M_fin - (c - P(152)) * S;
  yaw += (X_UL - X_UR) * P(24) + (X_LL - X_LR) * P(28) + (X_TL - X_TR) * P(84);
  // The record holds inertia per unit of mass, hence the product. An all-zero record divides to 0
  // and simply does not turn.
  angularAcceleration_ = {SafeDiv(yaw, P(216) * m), SafeDiv(pitch, P(212) * m), SafeDiv(roll, P(220) * m)};

  if (moves) {
    // The velocity is updated first and the position moves with the new value. Swapping the two
    // would change the integration scheme and its stability.
    velocity_ = velocity_ + acceleration_ * dt;
    angularVelocity_ = angularVelocity_ + angularAcceleration_ * dt;
    position_ = position_ + velocity_ * dt;

    const float nr = angularVelocity_.x, nq = angularVelocity_.y, np = angularVelocity_.z;
    const float cr = Cosd(roll_), sr = Sind(roll_);
    // Turns body rates into heading and pitch rates through the roll angle. At a roll of 90 the
    // pitch rate q goes wholly into heading and the yaw rate into pitch.
    const float dPitch = dt * (nq * cr - nr * sr);
    const float e = dt * (nr * cr + nq * sr);
    // Held off zero so a vertical attitude stays finite.
    auto guardedCos = [](float deg) {
      const float cp = Cosd(deg);
      return std::fabs(cp) < 1e-4f ? (cp < 0.0f ? -1e-4f : 1e-4f) : cp;
    };
    const float dHeading = e / guardedCos(pitch_);
    heading_ += dHeading;
    pitch_ += dPitch;
    // Heading change seen from a pitched aircraft is partly roll, so that share is added to the
    // roll rate. It uses the pitch already advanced above.
    const float dRoll = e * (Sind(pitch_) / guardedCos(pitch_)) + dt * np;
    roll_ += dRoll;
    orientationRates_ = Vector3{dHeading, dPitch, dRoll} * (1.0f / dt);
    orientationRates2_ = orientationRates_ * (1.0f / dt);
  }

  // The matrix still belongs to the attitude at the start of the step; the next Step rebuilds it
  // from the new angles.
  Matrix3::RotateVector(bodyAcceleration_, acceleration_, worldToBody_);
  if (moves) {
    Matrix3::RotateVector(bodyVelocity_, velocity_, worldToBody_);
    airspeed_ = velocity_.Length();
    knots_ = airspeed_ * 0.5924951f;
    alpha_ = -AeroAtan2Degrees(bodyVelocity_.z, bodyVelocity_.y);
    beta_ = -AeroAtan2Degrees(bodyVelocity_.x, bodyVelocity_.y);

    heading_ = WrapAngle360(heading_);
    pitch_ = Wrap180(pitch_);
    roll_ = Wrap180(roll_);
    // Past the vertical the same attitude is written the other way round, keeping pitch within 90
    // either way: heading 30, pitch 100, roll 0 becomes heading 210, pitch 80, roll 180.
    if (pitch_ > 90.0f) {
      heading_ = WrapAngle360(heading_ + 180.0f);
      pitch_ = 180.0f - pitch_;
      roll_ = Wrap180(roll_ + 180.0f);
    } else if (pitch_ < -90.0f) {
      heading_ = WrapAngle360(heading_ + 180.0f);
      pitch_ = -pitch_ - 180.0f;
      roll_ = Wrap180(roll_ + 180.0f);
    }
    altitude_ = position_.z;
  }
  // Puts back the starting value 2, not the value found on entry, so a mode set by a caller does
  // not survive a step.
  FlightModelTestMode(2);
  return 1;
}
