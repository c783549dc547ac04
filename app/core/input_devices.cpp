// Only the keyboard's key events are built so far: they become input events for the command
// dispatch; the other messages are seen and left alone.
#include "app/core/input_devices.h"

#include "app/core/command_bindings.h"

namespace {
int32_t g_offered = 0;

constexpr uint32_t kVirtualKeyShift = 0x10;
constexpr uint32_t kVirtualKeyControl = 0x11;
constexpr uint32_t kVirtualKeyF4 = 0x73;

// A key message as a keyboard event; false for other messages and for Alt+F4, which goes on to
// the window as a close request.
bool KeyEvent(const platform::Message& m, InputEvent* out) {
  using platform::MessageKind;
  const bool down = m.kind == MessageKind::KeyDown || m.kind == MessageKind::SysKeyDown;
  const bool up = m.kind == MessageKind::KeyUp || m.kind == MessageKind::SysKeyUp;
  if (!down && !up) return false;
  const uint32_t bits = static_cast<uint32_t>(m.lparam);
  const bool alt = (bits >> 29) & 1;
  if (alt && m.wparam == kVirtualKeyF4) return false;
  InputEvent e;
  e.code = down ? kEventKeyDown : kEventKeyUp;
  e.time = m.time;
  e.key = static_cast<int32_t>(m.wparam);
  e.value = down ? 1.0f : 0.0f;
  if (alt) e.flags |= kEventAlt;
  if (m.wparam == kVirtualKeyShift) e.flags |= down ? kEventShift : 0;
  if (m.wparam == kVirtualKeyControl) e.flags |= down ? kEventCtrl : 0;
  if (down && !((bits >> 30) & 1)) e.flags |= kEventWentDown;
  if (up) e.flags |= kEventWentUp;
  *out = e;
  return true;
}
}  // namespace

void InitInput() {
  g_offered = 0;
  EnableCommandDispatch();
}
void ShutdownInput() {}
void PollInputDevices() {}

int32_t FilterInputMessage(const platform::Message& message) {
  ++g_offered;
  InputEvent e;
  if (!KeyEvent(message, &e)) return 0;
  PushInputEventCopy(e);
  return 1;
}

int32_t InputMessagesOffered() { return g_offered; }
