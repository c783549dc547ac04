// Joysticks in the shape the game reads them: a number of sticks, each stick's axis ranges and
// button count, and a polled position of four axes, a button mask and a hat.
//   SDL: the first two joysticks SDL finds, axes moved into 0-65535, the first hat.
//   Headless: sticks the event script attaches, moves and detaches.
#pragma once
#include <cstdint>
#include <memory>

namespace platform {

constexpr uint32_t kJoystickSticks = 2;
constexpr int32_t kJoystickAxisMax = 65535;  // axes run from 0 to this, centred at 32767
constexpr uint32_t kHatCentred = 0xFFFF;     // else the hat in hundredths of a degree, 0 ahead

struct JoystickCaps {
  uint32_t axes = 0;     // 2 to 4 are read: x, y, third axis, rudder
  uint32_t buttons = 0;  // up to 32
  int32_t xMin = 0, xMax = kJoystickAxisMax, yMin = 0, yMax = kJoystickAxisMax;
  int32_t zMin = 0, zMax = kJoystickAxisMax, rMin = 0, rMax = kJoystickAxisMax;
};

struct JoystickPosition {
  int32_t x = 0, y = 0, z = 0, r = 0;
  uint32_t buttons = 0;  // bit n: button n down
  uint32_t hat = kHatCentred;
};

// What an event-script line does to a headless stick.
struct JoystickAction {
  enum class Kind : uint8_t { Axis, Button, Hat, Attach, Detach };
  Kind kind = Kind::Attach;
  uint32_t stick = 0;
  uint32_t index = 0;  // the axis (0 x, 1 y, 2 third, 3 rudder) or button number
  int32_t value = 0;   // axis position, 1/0 for a button down/up, hat value
  uint32_t axes = 4, buttons = 8;  // of a stick attached
};

class JoystickDriver {
 public:
  virtual ~JoystickDriver() = default;
  // How many sticks can be read (looks for sticks plugged in since the last call).
  virtual uint32_t Count() = 0;
  virtual bool Caps(uint32_t stick, JoystickCaps* out) = 0;
  // False when the stick is not there (never was, or was unplugged).
  virtual bool Read(uint32_t stick, JoystickPosition* out) = 0;
  // Scripted sticks only; the SDL driver ignores it.
  virtual void Apply(const JoystickAction& action) {}
};

uint32_t JoystickCount();
bool GetJoystickCaps(uint32_t stick, JoystickCaps* out);
bool ReadJoystick(uint32_t stick, JoystickPosition* out);
void ApplyJoystickAction(const JoystickAction& action);

// The drivers, made with the other services of their back end.
std::unique_ptr<JoystickDriver> MakeHeadlessJoystickDriver();
std::unique_ptr<JoystickDriver> MakeSdlJoystickDriver();

}  // namespace platform
