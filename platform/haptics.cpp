/*
 * Forwards to the active haptics driver; the test reset closes the stick before clearing the
 * record, because the headless driver's Close adds an entry of its own.
 */
#include "platform/haptics.h"

#include "platform/drivers.h"

namespace platform {

HapticsDriver& Haptics() { return *ActiveDrivers().haptics; }

HapticsLog* HeadlessHapticsLog() { return Haptics().Log(); }

void ResetHapticsForTest() {
  Haptics().Close();
  if (HapticsLog* log = Haptics().Log()) *log = HapticsLog{};
}

const char* HapticKindName(HapticKind kind) {
  switch (kind) {
    case HapticKind::Constant: return "constant";
    case HapticKind::Sine: return "sine";
    case HapticKind::Spring: return "spring";
  }
  return "?";
}

}  // namespace platform
