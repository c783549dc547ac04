/*
 * Turns window messages and polled device state into input records on one queue.
 * FilterInputMessage offers each message to the joystick, mouse and keyboard in that order until
 * one returns non-zero, and PollInputDevices adds the stick's axes, buttons and hat and the
 * repeats of a held mouse button. The records come from a fixed pool, so one that is popped has to
 * go back through ReleaseInputEvent. Devices and queue share a single InputState, where mouse
 * messages leave the position and flags that later polls reuse.
 */
#include "services/input_devices.h"

#include <cstdio>
#include <string>
#include <vector>

#include "services/block_pool.h"
#include "services/command_bindings.h"
#include "services/ini_file.h"
#include "services/state_reset.h"
#include "platform/clock.h"
#include "platform/joystick.h"
#include "platform/keyboard.h"
#include "platform/trace.h"

namespace {

constexpr uint32_t kVkF4 = 0x73;

struct InputState {
  // The records never grow past the first block.
  PoolQueue queue{kInputEventPoolSize, 0, static_cast<int32_t>(sizeof(InputEvent))};
  DVTalvineJoystick* joystick = nullptr;
  DVMouse* mouse = nullptr;
  DVKeyboard* keyboard = nullptr;
  int32_t offered = 0;
  // The mouse's memory between its messages and its polls.
  bool leftHeld = false, rightHeld = false;
  // Modifier and button flags of the last mouse message, without its went-down or went-up bit.
  uint32_t mouseFlags = 0;
  float mouseX = 0.0f, mouseY = 0.0f;
  // Where the last mouse message put the pointer, in window pixels.
  int32_t pointerX = 0, pointerY = 0;
  MouseSurfaceProbe surfaceProbe = nullptr;
};

InputState& S() {
  // Built on first use, so code that runs during static initialisation can already call S().
  static InputState state;
  return state;
}

// Null when no record is free; callers then drop the event. The record may hold old contents, so
// it must be filled completely before it is queued.
InputEvent* TakeRecord() { return static_cast<InputEvent*>(S().queue.Alloc()); }

void Queue(InputEvent* e) {
  if (platform::TraceEnabled("input")) {
    // Mouse records carry fractions in the key and character fields.
    if ((e->code >> 24) == 2)
      platform::Trace("input %x flags %x value %g key %g char %g", e->code, e->flags, e->value, e->PointerX(),
                      e->PointerY());
    else
      platform::Trace("input %x flags %x value %g key %d char %u", e->code, e->flags, e->value, e->key, e->character);
  }
  S().queue.Push(e);
}

// False without a probe, and *out is then left unset.
bool MouseSurfaceNow(MouseSurface* out) { return S().surfaceProbe && S().surfaceProbe(out); }

bool HeldNow(uint32_t vk) { return platform::IsKeyHeld(vk); }

}  // namespace

bool GetMouseSurface(MouseSurface* out) { return MouseSurfaceNow(out); }

void GetPointerPosition(int32_t* x, int32_t* y) {
  if (x) *x = S().pointerX;
  if (y) *y = S().pointerY;
}

// --- keyboard ---

int32_t DVKeyboard::FilterMessage(const platform::Message& m) {
  using platform::MessageKind;
  const bool down = m.kind == MessageKind::KeyDown || m.kind == MessageKind::SysKeyDown;
  const bool up = m.kind == MessageKind::KeyUp || m.kind == MessageKind::SysKeyUp;
  // Characters and other messages of the key range are left to the window.
  if (!down && !up) return 0;
  InputEvent* e = TakeRecord();
  // With no free record the key is not consumed and goes on to the window.
  if (!e) return 0;
  *e = InputEvent{};
  e->time = m.time;
  e->character = m.character & 0xFF;
  e->key = static_cast<int32_t>(m.wparam);
  // In a key message's lparam, bit 29 says Alt is held and bit 30 says the key was already down.
  const uint32_t bits = static_cast<uint32_t>(m.lparam);
  if ((bits >> 29) & 1) e->flags |= kEventAlt;
  const bool isCtrl = m.wparam == platform::kVkControl, isShift = m.wparam == platform::kVkShift;
  if (down) {
    e->code = kEventKeyDown;
    e->value = 1.0f;
    if (isCtrl || HeldNow(platform::kVkControl)) e->flags |= kEventCtrl;
    if (isShift || HeldNow(platform::kVkShift)) e->flags |= kEventShift;
    // Auto-repeat arrives with bit 30 set, so repeats are key-down records without kEventWentDown.
    // Only the first press carries it.
    if (!((bits >> 30) & 1)) e->flags |= kEventWentDown;
  } else {
    e->code = kEventKeyUp;
    e->value = 0.0f;
    // A released Ctrl or Shift does not count itself as held, whereas its own press above does.
    if (!isCtrl && HeldNow(platform::kVkControl)) e->flags |= kEventCtrl;
    if (!isShift && HeldNow(platform::kVkShift)) e->flags |= kEventShift;
    e->flags |= kEventWentUp;
  }
  Queue(e);
  // Alt+F4 is queued and still goes on to the window, which turns it into a close request.
  if (m.wparam == kVkF4 && (e->flags & kEventAlt)) return 0;
  return 1;
}

// --- mouse ---

namespace {

// The right button's release that never came (the focus went, it was let go outside the window,
// or the left button was pressed meanwhile): the shell sees it released where the pointer last
// was, so nothing stays armed for a drag that has ended. The left button's is not made up: a
// release there would click the control under the pointer.
void EndRightPress(InputState& s) {
  if (!s.rightHeld) return;
  // Cleared before a record is asked for, so the press ends even when the pool is empty.
  s.rightHeld = false;
  InputEvent* e = TakeRecord();
  if (!e) return;
  *e = InputEvent{};
  e->time = platform::LastMessageTime();
  e->SetPointer(s.mouseX, s.mouseY);
  // Also removed from the remembered flags, or later held records from Poll would still show the
  // right button.
  s.mouseFlags &= ~kEventRightButton;
  e->flags = s.mouseFlags | kEventWentUp;
  e->code = kEventMouseUp + 1;
  e->value = 0.0f;
  Queue(e);
}

}  // namespace

int32_t DVMouse::FilterMessage(const platform::Message& m) {
  using platform::MessageKind;
  InputState& s = S();
  // Losing the capture means a release may never arrive. After a normal RightUp rightHeld is
  // already false, so nothing extra is queued here.
  if (m.kind == MessageKind::CaptureChanged) {
    s.leftHeld = false;
    EndRightPress(s);
    return 0;
  }
  // RightUp is left out on purpose: its wparam no longer has the right button, so EndRightPress
  // would queue a second release ahead of the real one.
  const bool pointerMessage = m.kind == MessageKind::MouseMove || m.kind == MessageKind::LeftDown ||
                              m.kind == MessageKind::LeftUp || m.kind == MessageKind::LeftDouble ||
                              m.kind == MessageKind::RightDown || m.kind == MessageKind::RightDouble ||
                              m.kind == MessageKind::MiddleDown || m.kind == MessageKind::MiddleUp;
  if (pointerMessage) {
    // A message that finds a button up whose release was never seen, or a left press while the
    // right is held, ends that press first.
    if (s.leftHeld && !(m.wparam & platform::kButtonLeft) && m.kind != MessageKind::LeftDown &&
        m.kind != MessageKind::LeftDouble)
      s.leftHeld = false;
    if (s.rightHeld && (!(m.wparam & platform::kButtonRight) || m.kind == MessageKind::LeftDown ||
                        m.kind == MessageKind::LeftDouble))
      EndRightPress(s);
  }
  // A code still 0 after the switch marks the middle button. For the other buttons, the right
  // one's code is the left one's plus 1.
  uint32_t code = 0, extra = 0;
  float value = 1.0f;
  switch (m.kind) {
    case MessageKind::MouseMove: code = kEventMouseX; break;
    case MessageKind::LeftDown: code = kEventMouseDown, extra = kEventWentDown; break;
    case MessageKind::LeftUp: code = kEventMouseUp, extra = kEventWentUp, value = 0.0f; break;
    case MessageKind::LeftDouble: code = kEventMouseDouble, extra = kEventWentDown; break;
    case MessageKind::RightDown: code = kEventMouseDown + 1, extra = kEventWentDown; break;
    case MessageKind::RightUp: code = kEventMouseUp + 1, extra = kEventWentUp, value = 0.0f; break;
    case MessageKind::RightDouble: code = kEventMouseDouble + 1, extra = kEventWentDown; break;
    case MessageKind::MiddleDown:
    case MessageKind::MiddleUp: break;
    default: return 0;
  }
  {
    const uint32_t bits = static_cast<uint32_t>(m.lparam);
    // The cast through int16_t keeps positions left of or above the window negative: 0xFFFF
    // becomes -1. This runs before the surface check, so GetPointerPosition follows the pointer
    // even when no record is made.
    s.pointerX = static_cast<int16_t>(bits & 0xFFFF);
    s.pointerY = static_cast<int16_t>(bits >> 16);
  }
  MouseSurface surface;
  // The size check also guards the divisions below against zero.
  if (!MouseSurfaceNow(&surface) || surface.width <= 0 || surface.height <= 0) return 0;
  InputEvent* e = TakeRecord();
  if (!e) return 0;
  if (code == 0) {  // the middle button
    // The unused record goes back at once, or each middle click would shrink the pool.
    s.queue.Free(e);
    return 0;
  }
  *e = InputEvent{};
  e->time = m.time;
  const uint32_t bits = static_cast<uint32_t>(m.lparam);
  // Window pixels become fractions of the image: with imageX 80 and width 640, a pointer at 400
  // gives (400 - 80) / 640 = 0.5.
  const float x = static_cast<float>(static_cast<int32_t>(bits & 0xFFFF) - surface.imageX) / static_cast<float>(surface.width);
  const float y = static_cast<float>(static_cast<int32_t>(bits >> 16) - surface.imageY) / static_cast<float>(surface.height);
  e->SetPointer(x, y);
  uint32_t flags = 0;
  if (m.wparam & platform::kButtonShift) flags |= kEventShift;
  if (m.wparam & platform::kButtonControl) flags |= kEventCtrl;
  if (m.wparam & platform::kButtonLeft) flags |= kEventLeftButton;
  if (m.wparam & platform::kButtonRight) flags |= kEventRightButton;
  // Remembered for Poll and EndRightPress, which have no message of their own to read them from.
  s.mouseFlags = flags;
  s.mouseX = x;
  s.mouseY = y;
  e->flags = flags | extra;
  e->code = code;
  e->value = value;
  // A move makes two records that differ only in code and value; both carry the whole pointer
  // position.
  if (code == kEventMouseX) {
    e->value = x;
    // The y record goes first; with one record left only the x record is queued.
    if (InputEvent* ey = TakeRecord()) {
      *ey = *e;
      ey->code = kEventMouseY;
      ey->value = y;
      Queue(ey);
    }
  } else if (m.kind == MessageKind::LeftDown) {
    // Only a plain press sets this. A double click does not, so holding its second press starts no
    // held records.
    s.leftHeld = true;
  } else if (m.kind == MessageKind::LeftUp) {
    s.leftHeld = false;
  } else if (m.kind == MessageKind::RightDown) {
    s.rightHeld = true;
  } else if (m.kind == MessageKind::RightUp) {
    s.rightHeld = false;
  }
  Queue(e);
  return 1;
}

void DVMouse::Poll() {
  InputState& s = S();
  // Each poll with a button held queues one more held record at the last known position, even if
  // the pointer has not moved.
  if (!s.leftHeld && !s.rightHeld) return;
  MouseSurface surface;
  if (!MouseSurfaceNow(&surface)) return;
  InputEvent* e = TakeRecord();
  if (!e) return;
  *e = InputEvent{};
  e->time = platform::LastMessageTime();
  e->SetPointer(s.mouseX, s.mouseY);
  e->flags = s.mouseFlags | kEventWentDown;
  e->value = 1.0f;
  // When both buttons are held the right one is reported. That happens when the right is pressed
  // during a left press; the reverse order ends the right press first.
  e->code = s.rightHeld ? kEventMouseHeld + 1 : kEventMouseHeld;
  Queue(e);
}

// --- joystick ---

DVTalvineJoystick::DVTalvineJoystick() {
  // Collects problems from both the file and the setting's value. They are only printed, and a
  // file that cannot be read leaves rudderIsThirdAxis at its initial value.
  std::vector<std::string> warnings;
  IniFile ini;
  if (ini.Load(kJoystickSettingsFile, &warnings))
    rudderIsThirdAxis = ini.GetInt("Controls", "RudderIsThirdAxis", 0, &warnings);
  for (const std::string& w : warnings) std::fprintf(stderr, "vorel: %s:%s (ignored)\n", kJoystickSettingsFile, w.c_str());
  // Must come before Read, which relies on the stick, axis and button counts set here.
  Calibrate();
  Read();
}

void DVTalvineJoystick::Calibrate() {
  // Everything is zeroed first, so an axis no stick supplies has a range of 0, which Poll checks
  // for.
  for (int i = 0; i < 7; ++i) position[i] = minimum[i] = maximum[i] = halfRange[i] = 0;
  axisCount[0] = axisCount[1] = buttonCount[0] = buttonCount[1] = 0;
  stickCount = platform::JoystickCount();
  if (stickCount == 0) return;
  platform::JoystickCaps caps;
  platform::GetJoystickCaps(0, &caps);
  axisCount[0] = caps.axes;
  buttonCount[0] = caps.buttons;
  minimum[0] = caps.xMin, maximum[0] = caps.xMax;
  minimum[1] = caps.yMin, maximum[1] = caps.yMax;
  if (caps.axes >= 3) minimum[2] = caps.zMin, maximum[2] = caps.zMax;
  if (caps.axes >= 4) minimum[3] = caps.rMin, maximum[3] = caps.rMax;
  if (stickCount >= 2) {
    platform::JoystickPosition p;
    platform::JoystickCaps second;
    // A second stick counts only if it can be read now; otherwise stickCount drops to 1 and Read
    // never asks for it.
    if (!platform::ReadJoystick(1, &p) || !platform::GetJoystickCaps(1, &second)) {
      stickCount = 1;
    } else {
      axisCount[1] = second.axes;
      buttonCount[1] = second.buttons;
      // A first stick with too few axes borrows from the second: its y serves as axis 2 and its x
      // as axis 3. Read makes the same assignment, and the two must agree or positions would be
      // scaled by the wrong range.
      if (caps.axes < 3) minimum[2] = second.yMin, maximum[2] = second.yMax;
      if (caps.axes < 4) minimum[3] = second.xMin, maximum[3] = second.xMax;
    }
  }
  for (int i = 0; i < 4; ++i) halfRange[i] = (maximum[i] - minimum[i]) / 2;
}

// Returns a bit mask of the axes read this time, 0 after a failure. Buttons are cleared first, so
// a failed read makes Poll queue releases for the buttons that were down.
uint32_t DVTalvineJoystick::Read() {
  buttons = 0;
  if (stickCount == 0) return 0;
  platform::JoystickPosition p;
  if (!platform::ReadJoystick(0, &p)) {
    // The same value as the last entry of kHats, so losing the stick also reports the hat's change
    // to it.
    hat = 0xFFFF;
    return 0;
  }
  // A button beyond the stick's count means a bad read.
  const uint64_t allButtons = (uint64_t{1} << (buttonCount[0] > 32 ? 32 : buttonCount[0])) - 1;
  if (p.buttons > allButtons) return 0;
  hat = p.hat;
  buttons = p.buttons;
  position[0] = p.x;
  position[1] = p.y;
  uint32_t mask = 3;
  if (axisCount[0] > 2) position[2] = p.z, mask |= 4;
  if (axisCount[0] > 3) position[3] = p.r, mask |= 8;
  if (stickCount >= 2) {
    platform::JoystickPosition q;
    if (platform::ReadJoystick(1, &q)) {
      // The second stick's buttons follow the first's, while its hat is centred; past bit 31
      // there is no room for them.
      if (q.hat == platform::kHatCentred && buttonCount[0] < 32) buttons |= q.buttons << buttonCount[0];
      if (!(mask & 4)) position[2] = q.y, mask |= 4;
      if (!(mask & 8)) position[3] = q.x, mask |= 8;
    }
  }
  // Set only by a successful read, so after a failure it still names the axes of the last good
  // one.
  validAxes = mask;
  return mask;
}

void DVTalvineJoystick::Poll() {
  const uint32_t now = platform::TickCount();
  // Saved before Read overwrites buttons; the comparison below needs both states.
  previousButtons = buttons;
  const uint32_t mask = Read();
  for (uint32_t i = 0; i < 4; ++i) {
    if (!(mask & (1u << i))) continue;
    InputEvent* e = TakeRecord();
    if (!e) break;
    *e = InputEvent{};
    const int32_t range = maximum[i] - minimum[i];
    // An axis without a range reports 0 instead of dividing by zero.
    e->value = range == 0 ? 0.0f : static_cast<float>(position[i]) / static_cast<float>(range);
    uint32_t axis = i;
    // Exchanges only the reported codes of axes 2 and 3. Position and range are still taken by the
    // physical index i.
    if (rudderIsThirdAxis && i == 2) axis = 3;
    else if (rudderIsThirdAxis && i == 3) axis = 2;
    e->code = kEventJoyAxis + axis;
    e->time = now;
    Queue(e);
  }
  // Only the first eight buttons make records, though Read gathers up to 32.
  for (uint32_t i = 0; i < 8; ++i) {
    const uint32_t bit = 1u << i;
    // From 01 to 10 in binary, button 0 queues an up record with kEventWentUp and button 1 a down
    // record with kEventWentDown. A button that stays down queues a record with no flags on every
    // poll.
    const bool isDown = buttons & bit, changed = (buttons ^ previousButtons) & bit;
    if (!changed && !isDown) continue;
    InputEvent* e = TakeRecord();
    if (!e) break;
    *e = InputEvent{};
    e->code = (changed && !isDown) ? kEventJoyButtonUp + i : kEventJoyButton + i;
    e->flags = changed ? (isDown ? kEventWentDown : kEventWentUp) : 0;
    e->value = 1.0f;
    e->time = now;
    Queue(e);
  }
  // Unlike a held button, a hat that stays put queues nothing.
  if (hat != previousHat) {
    previousHat = hat;
    struct HatEntry {
      uint32_t value, code;
      int32_t key;
    };
    // Only these exact values match: a hat at 9000 queues code 0x13008002 with key 102.
    static constexpr HatEntry kHats[] = {
        {0, 0x13008003, 104},     {4500, 0x13008006, 105},  {9000, 0x13008002, 102},
        {13500, 0x13008008, 99},  {18000, 0x13008004, 98},  {22500, 0x13008007, 97},
        {27000, 0x13008001, 100}, {31500, 0x13008005, 103}, {0xFFFF, 0x13008009, 0},
    };
    // Other angles are remembered but queue nothing.
    for (const HatEntry& h : kHats) {
      if (h.value != hat) continue;
      InputEvent* e = TakeRecord();
      if (!e) break;
      *e = InputEvent{};
      e->code = h.code;
      e->key = h.key;
      e->time = now;
      e->flags = kEventWentUp | (HeldNow(platform::kVkControl) ? kEventCtrl : 0) |
                 (HeldNow(platform::kVkShift) ? kEventShift : 0);
      e->value = 1.0f;
      Queue(e);
      break;
    }
  }
}

// --- the device set ---

void SetMouseSurfaceProbe(MouseSurfaceProbe probe) { S().surfaceProbe = probe; }

int32_t CreateInputDevices() {
  InputState& s = S();
  // Frees any earlier set, so calling this twice does not leak devices.
  DeleteInputDevices();
  s.joystick = new DVTalvineJoystick;
  s.mouse = new DVMouse;
  s.keyboard = new DVKeyboard;
  return 1;
}

void DeleteInputDevices() {
  InputState& s = S();
  delete s.joystick;
  delete s.mouse;
  delete s.keyboard;
  // Cleared pointers let polling and filtering skip the devices, and make a second call harmless.
  s.joystick = nullptr;
  s.mouse = nullptr;
  s.keyboard = nullptr;
}

void PollInputDevices() {
  InputState& s = S();
  // The order decides the queue: the stick's records of a poll come before the mouse's.
  if (s.joystick) s.joystick->Poll();
  if (s.mouse) s.mouse->Poll();
  if (s.keyboard) s.keyboard->Poll();
}

int32_t FilterInputMessage(const platform::Message& message) {
  InputState& s = S();
  // Counts every message offered, whether or not a device takes it.
  ++s.offered;
  IODevice* devices[] = {s.joystick, s.mouse, s.keyboard};
  for (IODevice* d : devices)
    if (d)
      if (int32_t r = d->FilterMessage(message)) return r;
  return 0;
}

void RecalibrateJoystick() {
  if (S().joystick) S().joystick->Calibrate();
}

int32_t InitInput() {
  EndRemapList();
  const int32_t created = CreateInputDevices();
  EnableCommandDispatch();
  ClearCommandBindings();
  // Non-zero whatever the device creation returned.
  return created | 1;
}

void ShutdownInput() {
  ReleaseCommandHandlers();
  ReleaseRemapLists();
  DeleteInputDevices();
}

DVTalvineJoystick* InputJoystick() { return S().joystick; }
int32_t InputMessagesOffered() { return S().offered; }

// --- the queue ---

InputEvent* PopInputEvent() { return static_cast<InputEvent*>(S().queue.Pop()); }
// For records from PopInputEvent. One that is never released is lost to the pool, and the devices
// have that many fewer to fill.
void ReleaseInputEvent(InputEvent* event) { S().queue.Free(event); }
void FlushInputEvents() { S().queue.Clear(); }

// The caller keeps its own event. The copy is silently dropped when no record is free.
void PushInputEventCopy(const InputEvent& event) {
  InputEvent* e = TakeRecord();
  if (!e) return;
  *e = event;
  Queue(e);
}

InputEvent* PeekInputEvent() { return static_cast<InputEvent*>(S().queue.Peek()); }

// Records neither queued nor held by a caller.
int32_t FreeInputEventCount() { return S().queue.Pool()->FreeListLength(); }

void ResetInputForTest() {
  InputState& s = S();
  // Removes the devices as well, so a test must create them again. The surface probe stays as it
  // was set.
  DeleteInputDevices();
  s.queue.Clear();
  s.offered = 0;
  s.leftHeld = s.rightHeld = false;
  s.mouseFlags = 0;
  s.mouseX = s.mouseY = 0.0f;
  platform::ForgetHeldKeys();
  platform::SetKeyboardLayout(platform::KeyboardLayout::US);
  ResetCommandStateForTest();
}

void ResetCommandBindingsForTest() { ResetInputForTest(); }

namespace {
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(&ResetInputForTest);
}  // namespace
