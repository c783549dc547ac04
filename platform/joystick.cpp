#include "platform/joystick.h"

#include "platform/drivers.h"

namespace platform {
namespace {
JoystickDriver* Driver() { return ActiveDrivers().joystick.get(); }
}  // namespace

uint32_t JoystickCount() { return Driver() ? Driver()->Count() : 0; }
bool GetJoystickCaps(uint32_t stick, JoystickCaps* out) { return Driver() && Driver()->Caps(stick, out); }
bool ReadJoystick(uint32_t stick, JoystickPosition* out) { return Driver() && Driver()->Read(stick, out); }
void ApplyJoystickAction(const JoystickAction& action) {
  if (Driver()) Driver()->Apply(action);
}

}  // namespace platform
