// Force feedback on the first stick that can push back: its motors on and off, a gain, and three
// kinds of effect (a constant force, a sine wave, a spring condition per axis), each created once
// and then updated, started and stopped.
//   SDL: the first haptic device that plays any of the three; without one every call does
//        nothing and one line goes to stderr when the stick is first looked for.
//   Headless: a stick that records every effect and its parameters (VOREL_TRACE=haptics prints them).
// Units are the game's: magnitudes, offsets and coefficients -10000..10000, directions in
// hundredths of a degree (polar: 0 pushes ahead, 9000 right), times in microseconds.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

constexpr uint32_t kHapticInfinite = 0xFFFFFFFFu;  // a duration that lasts until stopped
constexpr int32_t kHapticMax = 10000;

enum class HapticKind : uint8_t { Constant, Sine, Spring };

struct HapticCondition {
  int32_t offset = 0;               // the spring's centre
  int32_t positiveCoefficient = 0;  // stiffness either side of the centre
  int32_t negativeCoefficient = 0;
  int32_t positiveSaturation = kHapticMax;
  int32_t negativeSaturation = kHapticMax;
  int32_t deadBand = 0;
};

struct HapticEffect {
  HapticKind kind = HapticKind::Constant;
  uint32_t duration = kHapticInfinite;  // microseconds
  int32_t direction = 0;                // constant and sine
  int32_t magnitude = 0;                // constant and sine
  int32_t offset = 0;                   // sine
  uint32_t period = 0;                  // sine, microseconds
  int32_t gain = kHapticMax;            // the effect's own gain, 0..10000
  // The envelope of constant and sine effects (times in microseconds).
  int32_t attackLevel = 0, fadeLevel = 0;
  uint32_t attackTime = 0, fadeTime = 0;
  int32_t triggerButton = -1;  // -1: none
  uint32_t axes = 2;           // the spring: x, y; an axis left out is not driven
  bool useAxis[2] = {true, true};
  HapticCondition condition[2];  // spring: x then y
};

using HapticEffectId = int32_t;  // -1: none

class HapticsDriver {
 public:
  virtual ~HapticsDriver() = default;
  // Opens the first force-feedback stick (again true when it is open); false when there is none.
  virtual bool Open() = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // The motors.
  virtual void SetActuators(bool on) = 0;
  virtual bool ActuatorsOn() const = 0;
  virtual void StopAll() = 0;
  // The stick's overall gain in percent (0-100).
  virtual void SetGain(int percent) = 0;
  virtual HapticEffectId Create(const HapticEffect& effect) = 0;
  virtual bool Update(HapticEffectId id, const HapticEffect& effect) = 0;
  virtual bool Start(HapticEffectId id) = 0;
  virtual void Stop(HapticEffectId id) = 0;
  virtual bool IsPlaying(HapticEffectId id) = 0;
  virtual void Destroy(HapticEffectId id) = 0;
  // The headless stick's record; null for a real stick.
  virtual struct HapticsLog* Log() { return nullptr; }
};

// What the headless stick recorded (tests read it).
struct HapticRecord {
  std::string op;  // "create", "update", "start", "stop", "destroy", "stop all", "actuators on" ...
  HapticEffectId id = -1;
  HapticEffect effect;  // the effect's parameters at that moment
};
struct HapticsLog {
  bool present = true;  // whether the headless stick is there
  std::vector<HapticRecord> records;
};

// The active driver (never null).
HapticsDriver& Haptics();
// The headless stick's record; null when the SDL driver is active.
HapticsLog* HeadlessHapticsLog();
// Closes the stick and clears the headless record (the shared test reset calls it).
void ResetHapticsForTest();
// "constant", "sine", "spring".
const char* HapticKindName(HapticKind kind);

std::unique_ptr<HapticsDriver> MakeSdlHapticsDriver();
std::unique_ptr<HapticsDriver> MakeHeadlessHapticsDriver();

}  // namespace platform
