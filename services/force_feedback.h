// Force feedback: the stick that pushes back, its effects, and the facade the game calls (jolts,
// the buffet vibrations, the centring spring's stiffness). Every facade operation does nothing
// without a stick. Values in the effect classes are in the device's units: magnitudes, offsets
// and coefficients -10000..10000 (percent x 100), directions in hundredths of a degree,
// durations in microseconds.
#pragma once
#include <cstdint>

#include "platform/haptics.h"

class FFSidewinder;

// One effect on the stick; when the device refused it every operation does nothing.
class FFEffect {
 public:
  virtual ~FFEffect();
  FFEffect(const FFEffect&) = delete;
  FFEffect& operator=(const FFEffect&) = delete;

  virtual void SetGain(int32_t percent);
  virtual int32_t GetGain();
  virtual void SetDirection(uint32_t degrees);
  virtual int32_t GetDirection();
  // In tenths of a millisecond.
  virtual void SetDuration(uint32_t tenthsOfMs);
  virtual uint32_t GetDuration();
  virtual void SetMagnitude(int32_t percent) { (void)percent; }

  bool Start();
  void Stop();
  bool IsPlaying();
  bool Valid() const { return id_ >= 0; }
  const platform::HapticEffect& Params() const { return params_; }

 protected:
  FFEffect(FFSidewinder* stick, const platform::HapticEffect& params, bool make = true);
  // Sends the parameters to the device.
  void Send();

  platform::HapticEffect params_;
  platform::HapticEffectId id_ = -1;
  FFSidewinder* stick_ = nullptr;
  bool counted_ = false;  // among the stick's live effects

 private:
  friend class FFSidewinder;
};

class FFConstantForceEffect : public FFEffect {
 public:
  // Duration in microseconds or -1 for infinite; button -1 for none.
  FFConstantForceEffect(FFSidewinder* stick, int32_t duration, uint32_t direction, int32_t magnitude,
                        int32_t attackTime = 0, int32_t attackLevel = 0, int32_t fadeTime = 0,
                        int32_t fadeLevel = 0, int32_t button = -1);
  void SetMagnitude(int32_t percent) override;
};

class FFPeriodicEffect : public FFEffect {
 public:
  static constexpr int32_t kSine = 1;
  // Only the plain sine (waveform 1) is played; the device is not asked for other waveforms.
  FFPeriodicEffect(FFSidewinder* stick, int32_t waveform, int32_t duration, int32_t frequency,
                   int32_t magnitude, uint32_t direction, int32_t offset, int32_t attackTime = 0,
                   int32_t attackLevel = 0, int32_t fadeTime = 0, int32_t fadeLevel = 0,
                   int32_t button = -1);
  // Replaces SetGain: the magnitude and the gain together.
  void SetGain(int32_t percent) override { SetMagnitude(percent); }
  void SetMagnitude(int32_t percent) override;
  void SetOffset(int32_t percent);
  // False (the period kept) for 0 hertz, which has no period.
  bool SetFrequency(int32_t hertz);
};

class FFSpringEffect : public FFEffect {
 public:
  FFSpringEffect(FFSidewinder* stick, int32_t duration, int32_t xCoefficient, int32_t xOffset,
                 int32_t yCoefficient, int32_t yOffset, int32_t button = -1);
  // Per axis, 0 x and 1 y; percent, -100..100.
  void SetCoefficients(int axis, int32_t percent);
  void SetOffset(int axis, int32_t percent);
};

// The stick's own operations (spring strengths and centres in percent; axis 0 left-right,
// 1 fore-aft, 2 both).
class FFJoystick {
 public:
  virtual ~FFJoystick() = default;
  virtual void SetButtonReflex(int32_t button, int32_t magnitude, uint32_t direction, int32_t rate) = 0;
  virtual void ClearButtonReflex(int32_t button) = 0;
  virtual void SetVectorForce(int32_t magnitude, uint32_t direction) = 0;
  virtual void EnableForces() = 0;
  virtual void DisableForces() = 0;
  virtual void ClearForces() = 0;
  virtual bool AreForcesOn() = 0;
  virtual bool GetStatusFlag() = 0;
  virtual void SetSpringCentre(int axis, int32_t centre) = 0;
  virtual void SetSpringStrength(int axis, int32_t strength) = 0;
  virtual void ResetSpring(int axis) = 0;
  virtual int32_t GetSpringCentre(int axis) = 0;
  virtual int32_t GetSpringStrength(int axis) = 0;

 protected:
  int32_t defaultStrength_ = 50;
};

// The stick over the platform's haptics driver.
class FFSidewinder : public FFJoystick {
 public:
  static constexpr int32_t kMaxEffects = 10;
  static constexpr int kButtons = 16;

  // Opens the first force-feedback stick; null when there is none.
  static FFSidewinder* Create();
  ~FFSidewinder() override;

  void SetButtonReflex(int32_t button, int32_t magnitude, uint32_t direction, int32_t rate) override;
  void ClearButtonReflex(int32_t button) override;
  void SetVectorForce(int32_t magnitude, uint32_t direction) override;
  void EnableForces() override;
  void DisableForces() override;
  void ClearForces() override;
  bool AreForcesOn() override;
  bool GetStatusFlag() override { return false; }
  void SetSpringCentre(int axis, int32_t centre) override;
  void SetSpringStrength(int axis, int32_t strength) override;
  void ResetSpring(int axis) override;
  int32_t GetSpringCentre(int axis) override;
  int32_t GetSpringStrength(int axis) override;

  // Null when kMaxEffects are live.
  FFPeriodicEffect* CreatePeriodicEffect(int32_t waveform, int32_t duration, int32_t frequency,
                                         int32_t magnitude, uint32_t direction, int32_t offset,
                                         int32_t button = -1);
  FFConstantForceEffect* CreateConstantForceEffect(int32_t duration, uint32_t direction,
                                                   int32_t magnitude, int32_t button = -1);
  int32_t LiveEffects() const { return live_; }
  FFSpringEffect* Spring() { return spring_; }

 private:
  friend class FFEffect;
  FFSidewinder() = default;

  FFEffect* buttons_[kButtons] = {};
  FFConstantForceEffect* vectorForce_ = nullptr;
  FFSpringEffect* spring_ = nullptr;
  int32_t live_ = 0;
};

// The facade.
bool InitForceFeedback();
void ShutdownForceFeedback(bool unload);
void EnableForceFeedback();
void DisableForceFeedback();
void StopAllForces();
bool ForceFeedbackPresent();
bool ForceFeedbackOn();

void ForceJolt(uint32_t direction, uint32_t durationMs, float magnitude);
void ForceXVibration(float a, float b, float frequency);
void ForceYVibration(float a, float b, float frequency);
void StopXVibration();
void StopYVibration();
void ForceSpringStrength(int axis, float value);
void ForceButtonReflex(int32_t button, uint32_t direction, float magnitude, float rate);
void ClearForceButtonReflex(int32_t button);
void ForceVectorForce(uint32_t direction, float magnitude);
void ForceXYVectorForce(float x, float y);
void StopVectorForces();
void ForceSpringCentre(int axis, float centre);
void ResetForceSpring(int axis);
float GetForceSpringCentre(int axis);
float GetForceSpringStrength(int axis);

// The stick and its standing effects, for tests; null without a stick.
FFSidewinder* ForceFeedbackStick();
enum class StandingEffect { Jolt, VectorForce, ThirdForce, FourthForce, XVibration, YVibration };
FFEffect* ForceFeedbackEffect(StandingEffect which);
