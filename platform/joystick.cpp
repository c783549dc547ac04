/*
 * Forwards the game's joystick calls to the active driver, and while input is being recorded also
 * reports what the game saw. Without a joystick driver, queries answer 0 or false and actions are
 * dropped.
 */
#include "platform/joystick.h"

#include "platform/drivers.h"
#include "platform/input_record.h"

namespace platform {
namespace {
JoystickDriver* Driver() { return ActiveDrivers().joystick.get(); }

// What the game saw of a stick, for the recording: its caps and position, or that it is gone.
void Seen(uint32_t stick, const JoystickPosition* position) {
  // Leaving early spares the driver extra calls when nothing is recorded. Callers have already
  // checked that there is a driver.
  if (!IsRecordingInput()) return;
  JoystickCaps caps;
  const bool there = Driver()->Caps(stick, &caps);
  JoystickPosition read;
  if (there && position == nullptr && !Driver()->Read(stick, &read)) return RecordStickSeen(stick, nullptr, nullptr);
  RecordStickSeen(stick, there ? &caps : nullptr, there ? (position ? position : &read) : nullptr);
}
}  // namespace

uint32_t JoystickCount() {
  if (!Driver()) return 0;
  const uint32_t n = Driver()->Count();
  // Goes over every slot, not just the first n, so absent sticks are recorded as gone.
  for (uint32_t i = 0; i < kJoystickSticks; ++i) Seen(i, nullptr);
  return n;
}
bool GetJoystickCaps(uint32_t stick, JoystickCaps* out) {
  if (!Driver()) return false;
  const bool ok = Driver()->Caps(stick, out);
  Seen(stick, nullptr);
  return ok;
}
bool ReadJoystick(uint32_t stick, JoystickPosition* out) {
  if (!Driver()) return false;
  if (!Driver()->Read(stick, out)) {
    // Recorded directly because Seen with a null position would read the stick again.
    if (IsRecordingInput()) RecordStickSeen(stick, nullptr, nullptr);
    return false;
  }
  Seen(stick, out);
  return true;
}
void ApplyJoystickAction(const JoystickAction& action) {
  if (Driver()) Driver()->Apply(action);
}

}  // namespace platform
