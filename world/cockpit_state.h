// The one record through which the player's aircraft, the view controller and the preferences
// pass gauge values, the view mode, the gun indicators, the detail level and the gauge units to
// the cockpit. It lives for the whole run and is not reset between flights.
#pragma once
#include <cstdint>

#include "render3d/math/vector3.h"

struct Matrix3;

class CockpitState {
 public:
  // Detail level 1, gauge units 0, magnetic field (0, -40); once at program start.
  static void Init();

  static void SetEngineSpeed(float v) { Get().engineSpeed_ = v; }
  static float GetEngineSpeed() { return Get().engineSpeed_; }
  static void SetAirspeed(float v) { Get().airspeed_ = v; }
  static float GetAirspeed() { return Get().airspeed_; }
  static void SetAltitude(float v) { Get().altitude_ = v; }
  static float GetAltitude() { return Get().altitude_; }
  static void SetClock(float v) { Get().clock_ = v; }
  static float GetClock() { return Get().clock_; }
  static void SetFuel(float v) { Get().fuel_ = v; }
  static float GetFuel() { return Get().fuel_; }
  static void SetOil(float v) { Get().oil_ = v; }
  static float GetOil() { return Get().oil_; }
  static void SetTemperature(float v) { Get().temperature_ = v; }
  static float GetTemperature() { return Get().temperature_; }

  // Degrees kept in [0, 360). A value that is not finite stores 0.
  static void SetHeading(float degrees) { Get().heading_ = WrapGaugeAngle(degrees); }
  static float GetHeading() { return Get().heading_; }
  static void SetRoll(float degrees) { Get().roll_ = WrapGaugeAngle(degrees); }
  static float GetRoll() { return Get().roll_; }
  static void SetPitch(float degrees) { Get().pitch_ = WrapGaugeAngle(degrees); }
  static float GetPitch() { return Get().pitch_; }

  static Vector3* EyeOffset() { return &Get().eyeOffset_; }
  static void SetEyeOffset(const Vector3& v) { Get().eyeOffset_ = v; }
  static Vector3* LookAngles() { return &Get().lookAngles_; }
  static void SetLookAngles(const Vector3& v) { Get().lookAngles_ = v; }
  static Vector3* GravityVector() { return &Get().gravity_; }
  static void SetGravityVector(const Vector3& v) { Get().gravity_ = v; }

  static void GetMagneticField(float* declination, float* inclination);
  static void SetMagneticField(float declination, float inclination);

  // The player flight model's world-to-body matrix (not owned).
  static const Matrix3* GetBodyMatrix() { return Get().bodyMatrix_; }
  static void SetBodyMatrix(const Matrix3* m) { Get().bodyMatrix_ = m; }

  // 0-2 forward views, 3 the cockpit map, 4-19 look directions, 20 tracking, 21 outside.
  static void SetViewMode(int32_t mode) { Get().viewMode_ = mode; }
  static int32_t GetViewMode() { return Get().viewMode_; }

  // Guns 0 and 1; any other index is ignored (and reads as not firing).
  static void SetGunFiring(int32_t index, int32_t flag);
  static int32_t IsGunFiring(int32_t index);

  static void SetDetailLevel(int32_t level) { Get().detailLevel_ = level; }
  static int32_t GetDetailLevel() { return Get().detailLevel_; }
  // 0 not set, 1 imperial, 2 metric.
  static void SetGaugeUnits(int32_t units) { Get().gaugeUnits_ = units; }
  static int32_t GetGaugeUnits() { return Get().gaugeUnits_; }

  // Brings an angle into [0, 360): huge values through fmod, a sum that rounds to 360 to 0.
  static float WrapGaugeAngle(float degrees);

  static void ResetForTest();

 private:
  static CockpitState& Get();

  float engineSpeed_ = 0, heading_ = 0, roll_ = 0, pitch_ = 0, airspeed_ = 0, altitude_ = 0, clock_ = 0;
  float fuel_ = 0, oil_ = 0, temperature_ = 0;
  Vector3 eyeOffset_, lookAngles_, gravity_;
  float declination_ = 0, inclination_ = -40.0f;
  const Matrix3* bodyMatrix_ = nullptr;
  int32_t viewMode_ = 0;
  int32_t gunFiring_[2] = {};
  int32_t detailLevel_ = 1;
  int32_t gaugeUnits_ = 0;
};
