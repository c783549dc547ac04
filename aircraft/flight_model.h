// The six-degree-of-freedom flight model of one aircraft: its state, the record of aerodynamic
// and engine figures it flies by ("FMParams.dat" for the full model, "FMParam2.dat" for the
// simple one), and the step that advances it. Feet, ft/s, slugs, degrees and deg/s; world x east,
// y north, z up; body x right wing, y nose, z up. Controls are percentages.
#pragma once
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "render3d/math/matrix3.h"
#include "render3d/math/vector3.h"

inline constexpr int32_t kFMRecordFields = 61;
inline constexpr int32_t kFMRecordSize = 244;
inline constexpr int32_t kFMModifiers = 20;
inline constexpr int32_t kFMParams = 82;  // modifiers, the full-model flag, the record's fields
inline constexpr int32_t kFMTakeOffRecord = 43;
inline constexpr int32_t kFMLandingRecord = 44;

// One aircraft type's figures, addressed by byte offset as stored: P(n) is the field at byte n.
// The five table numbers (offsets 0, 64, 96, 124, 140) are stored as int32 and held here as
// their value; every other field is a float.
struct FMParamRecord {
  float field[kFMRecordFields] = {};

  float P(int32_t offset) const { return field[offset / 4]; }
  float& P(int32_t offset) { return field[offset / 4]; }
  int32_t Table(int32_t offset) const { return static_cast<int32_t>(field[offset / 4]); }
  static bool IsTableField(int32_t index) {
    return index == 0 || index == 16 || index == 24 || index == 31 || index == 35;
  }
};

template <class Io>
void Layout(Io& io, FMParamRecord& r) {
  for (int32_t i = 0; i < kFMRecordFields; ++i) {
    if (FMParamRecord::IsTableField(i)) {
      int32_t n = static_cast<int32_t>(r.field[i]);
      io.Field(n);
      r.field[i] = static_cast<float>(n);
    } else {
      uint32_t bits = std::bit_cast<uint32_t>(r.field[i]);
      io.Field(bits);
      r.field[i] = std::bit_cast<float>(bits);
    }
  }
}

// Why a record was refused: a field that is not finite, a table number outside 0-19, or a
// weight, span, area or inertia factor outside what any aeroplane could have. An all-zero
// record (missing file or type) is not refused: it flies as nothing and falls.
enum class FMRecordProblem { None, Value, Table, Bounds, Short };
FMRecordProblem CheckFMRecord(const FMParamRecord& r);
const char* FMRecordProblemName(FMRecordProblem p);  // "value", "table", "bounds", "short"
// One stored record (244 bytes); anything refused leaves out zero.
FMRecordProblem ParseFMRecord(const uint8_t* bytes, size_t size, FMParamRecord& out);

const char* FMParamsFileName(bool full);  // "FMParams.dat" or "FMParam2.dat"
// The record of a type from the named file through the resource locator; a record that cannot
// be read, or is refused (reported once on stderr), reads as zero. False in both cases.
bool LoadFMRecord(const char* fileName, int32_t type, FMParamRecord& out);

class FlightModel {
 public:
  static FlightModel* Create(int32_t type, bool full);
  // Ours: a model flying a given record (tools, tests, the harness).
  static FlightModel* CreateFromRecord(int32_t type, bool full, const FMParamRecord& record);
  static void Destroy(FlightModel* model);

  void UseAlternateRecord43(bool on);
  void UseAlternateRecord44(bool on);

  void Init(const Vector3& position, const Vector3& hpr, float knots);

  void SetControls(float aileron, float elevator, float throttle, float rudder);
  void SetAileron(float v);
  void SetElevator(float v);
  void SetThrottle(float v);
  void SetRudder(float v);
  void GetControls(float& aileron, float& elevator, float& throttle, float& rudder) const;
  void SetPosition(const Vector3& v) { position_ = v; }
  void SetOrientation(const Vector3& hpr);
  void SetVelocity(const Vector3& v) { velocity_ = v; }
  void SetAcceleration(const Vector3& v) { acceleration_ = v; }
  void SetAngularVelocity(const Vector3& rqp) { angularVelocity_ = rqp; }
  void AddAngularVelocity(const Vector3& rqp);
  void SetEngineSpeed(float v) { engineSpeed_[0] = v; }
  void SetEngine2Speed(float v) { engineSpeed_[1] = v; }
  void SetModifier(int32_t index, float value);
  void AddModifier(int32_t index, float amount);

  // Units: 0 feet / degrees, 1 metres / radians, 2 world units (1/8 ft) / radians; others zero.
  Vector3 GetVelocity(int32_t units) const;
  Vector3 GetBodyVelocity(int32_t units) const;
  Vector3 GetAcceleration(int32_t units) const;
  Vector3 GetBodyAcceleration(int32_t units) const;
  Vector3 GetOrientation(int32_t units) const;  // heading, pitch, roll
  Vector3 GetOrientationRates(int32_t units) const;
  Vector3 GetAngularVelocity(int32_t units) const;  // r, q, p
  const Vector3& GetPosition() const { return position_; }
  const Matrix3& WorldToBodyMatrix() const { return worldToBody_; }
  const Matrix3& BodyToWorldMatrix() const { return bodyToWorld_; }
  float GetAirspeed() const { return airspeed_; }
  float GetAirspeedKnots() const { return knots_; }
  float GetAirspeedMph() const { return knots_ * 1.1507576f; }
  float GetDensityAirspeedMph() const;
  float GetDensityAirspeedKnots() const;
  static float AirDensity(float altitude);
  float GetAltitude() const { return altitude_; }
  float GetAngleOfAttack() const { return alpha_; }
  float GetSideslip() const { return beta_; }
  float GetMach() const { return mach_; }
  float GetMass() const { return weight_ * 0.031080997f; }
  float GetLoadFactor() const { return bodyAcceleration_.z * 0.031080997f; }
  float GetFeltLoadFactor() const;
  float GetEngineSpeed() const { return engineSpeed_[0]; }
  float GetEngine2Speed() const { return engineSpeed_[1]; }
  bool HasEngine2() const { return !std::signbit(Record().P(204)); }
  float GetTorque() const { return torque_ + torque2_; }
  float GetParam(int32_t index) const;
  float GetStallAngleHigh() const;
  float GetStallAngleLow() const;
  float GetTorqueEffect() const { return torqueEffect_; }
  const Vector3& GetAngularAcceleration() const { return angularAcceleration_; }
  // The engine speed the last step's lag aimed at (a steady engine sits on it).
  float GetEngineTarget() const { return engineTarget_; }
  // Ours, for the trim: body velocity, airspeed, α and β from the velocity and angles as set.
  void RefreshAir();

  void ApplyAngularImpulse(const Vector3& j, const Vector3& a);
  void ApplyTorqueRoll(float strength);
  // One sub-step; dt ≤ 0 computes forces and accelerations and moves nothing. Returns 1.
  int32_t Step(float dt, float heightAboveGround);

  // The owning aircraft says whether it is the player's (the simple model's torque effect).
  void SetPlayersFlightModel(bool player) { player_ = player; }
  bool IsPlayersFlightModel() const { return player_; }

  const FMParamRecord& Record() const { return record_; }
  const FMParamRecord& PristineRecord() const { return pristine_; }
  bool IsFull() const { return full_ != 0; }
  int32_t AlternateState() const { return alternate_; }
  int32_t type() const { return type_; }
  float ThrottleInput() const { return throttle_[0]; }

 private:
  FlightModel() = default;
  void RebuildMatrices();
  float P(int32_t offset) const { return record_.P(offset); }
  int32_t Table(int32_t offset) const { return record_.Table(offset); }
  float Modifier(int32_t i) const { return modifiers_[i]; }

  Vector3 position_;
  float heading_ = 0, pitch_ = 0, roll_ = 0;
  Vector3 velocity_;
  Vector3 orientationRates_;
  Vector3 acceleration_;
  Vector3 orientationRates2_;
  Vector3 bodyVelocity_;
  Vector3 angularVelocity_;  // r, q, p
  Vector3 bodyAcceleration_;
  Vector3 angularAcceleration_;
  Matrix3 worldToBody_, bodyToWorld_;
  float alpha_ = 0, beta_ = 0;
  float weight_ = 0;
  float reference_ = 0;
  float altitude_ = 0;
  float airspeed_ = 0, knots_ = 0, mach_ = 0;
  float aileron_[2] = {0, 0}, elevator_[2] = {0, 0}, rudder_[2] = {0, 0};
  float control2_ = 0, control3_ = 0, dragInput_ = 0;
  float throttle_[2] = {0, 0};
  float engineSpeed_[2] = {0, 0};
  float torque_ = 0, torque2_ = 0;
  float propellerK_ = 0;
  float torqueEffect_ = 0;
  // With the record's fields, the parameter array: 0-19 modifiers, 20 the flag, 21-81 the record.
  float modifiers_[kFMModifiers] = {};
  int32_t full_ = 0;
  FMParamRecord record_;
  int32_t type_ = 0;
  FMParamRecord pristine_;
  int32_t alternate_ = 0;
  bool fullAtCreation_ = false;
  bool player_ = false;
  float lastDt_ = 0.05f;
  float engineTarget_ = 0;
};

static_assert(sizeof(FMParamRecord) == sizeof(float) * kFMRecordFields);

// The program-wide flight-model mode: n 0-2 stores n and returns 1; 3 asks whether the simple
// model runs, 4 whether the full one does; other n return 1.
int32_t FlightModelTestMode(int32_t n);
// The multiplayer program's Init leaves engine speeds as they are.
void SetFlightModelKeepsEngineSpeeds(bool keep);
// The alternate records' shared buffers are read again after this (tests, flight end).
void ResetFlightModelShared();
// Tools: the two alternate records as given, never read from the file.
void PrimeAlternateRecords(const FMParamRecord& takeOff, const FMParamRecord& landing);
// The engine speed's lag towards a target (capped), one sub-step of dt.
float FlightModelEngineLag(bool throttleOn, float target, float current, float cap, float dt);
