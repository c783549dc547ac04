// The joystick, mouse and keyboard devices and the one queue of input events they fill.
//
// The window procedure offers each window message to the devices, the message loop polls them
// while no message waits, and the rooms drain the queue once a frame through the command
// dispatch (command_bindings.h). Events come from a fixed pool of 50; with none left, new input
// is dropped.
#pragma once
#include <bit>
#include <cstdint>

#include "platform/message.h"

// One device event; the dispatch later rewrites its code in place to the command.
struct InputEvent {
  uint32_t code = 0;  // device event code; after translation the command
  uint32_t time = 0;  // ms: the message time (keyboard, mouse) or the tick count (joystick)
  uint32_t flags = 0;
  float value = 0.0f;
  // Keyboard and hat events: the virtual key. Mouse events: the pointer's x fraction (PointerX).
  int32_t key = 0;
  // Keyboard events: the character in the low 8 bits. Mouse events: the y fraction (PointerY).
  uint32_t character = 0;

  float PointerX() const { return std::bit_cast<float>(key); }
  float PointerY() const { return std::bit_cast<float>(character); }
  void SetPointer(float x, float y) {
    key = std::bit_cast<int32_t>(x);
    character = std::bit_cast<uint32_t>(y);
  }
};

// Device event codes: device in bits 24-27 (1 keyboard, 2 mouse, 3 joystick), kind in bits 12-15,
// the button or axis in the low 12 bits; hat codes also carry bit 28.
constexpr uint32_t kEventKeyDown = 0x1005000;
constexpr uint32_t kEventKeyUp = 0x1006000;
constexpr uint32_t kEventMouseX = 0x2004000, kEventMouseY = 0x2004001;
constexpr uint32_t kEventMouseDown = 0x2001000;    // + 0 left, + 1 right
constexpr uint32_t kEventMouseUp = 0x2002000;
constexpr uint32_t kEventMouseDouble = 0x2003000;
constexpr uint32_t kEventMouseHeld = 0x2007000;
constexpr uint32_t kEventJoyAxis = 0x3004000;      // + 0 x, 1 y, 2 third axis, 3 rudder
constexpr uint32_t kEventJoyButton = 0x3001000;    // + n: pressed or held
constexpr uint32_t kEventJoyButtonUp = 0x3002000;  // + n: released
constexpr uint32_t kEventHat = 0x13008000;         // + 1 to 9 (see the hat table)

// Flags.
constexpr uint32_t kEventAlt = 0x01;
constexpr uint32_t kEventCtrl = 0x04;
constexpr uint32_t kEventShift = 0x10;
constexpr uint32_t kEventWentDown = 0x40;
constexpr uint32_t kEventWentUp = 0x80;
constexpr uint32_t kEventLeftButton = 0x100;
constexpr uint32_t kEventRightButton = 0x200;

constexpr int32_t kInputEventPoolSize = 50;

// A source of input events.
class IODevice {
 public:
  virtual ~IODevice() = default;
  virtual void Poll() = 0;
  // Non-zero when the device consumed the message.
  virtual int32_t FilterMessage(const platform::Message& message) = 0;
};

// The joystick: two sticks read as one, the second giving the axes and buttons the first lacks.
class DVTalvineJoystick : public IODevice {
 public:
  DVTalvineJoystick();
  void Poll() override;
  int32_t FilterMessage(const platform::Message&) override { return 0; }
  void Calibrate();
  // The valid-axis mask (bit 0 x, 1 y, 2 third axis, 3 rudder).
  uint32_t Read();

  uint32_t validAxes = 0;
  int32_t position[7] = {};
  int32_t minimum[7] = {};
  int32_t maximum[7] = {};
  int32_t halfRange[7] = {};
  uint32_t buttons = 0;
  uint32_t previousButtons = 0;
  uint32_t previousHat = 0xFFFF;
  uint32_t hat = 0xFFFF;
  uint32_t stickCount = 0;
  uint32_t buttonCount[2] = {};  // of each stick, from its capabilities
  uint32_t axisCount[2] = {};
  int32_t rudderIsThirdAxis = 0;
};

class DVMouse : public IODevice {
 public:
  void Poll() override;
  int32_t FilterMessage(const platform::Message& message) override;
};

class DVKeyboard : public IODevice {
 public:
  void Poll() override {}
  int32_t FilterMessage(const platform::Message& message) override;
};

// The back surface as the mouse needs it: where the picture sits in the window and its size.
struct MouseSurface {
  int32_t width = 0;
  int32_t height = 0;
  int32_t imageX = 0;
  int32_t imageY = 0;
};
// Filled by the program frame: false when there is no back surface.
using MouseSurfaceProbe = bool (*)(MouseSurface* out);
void SetMouseSurfaceProbe(MouseSurfaceProbe probe);
// The probe's answer now; false without a probe or a back surface.
bool GetMouseSurface(MouseSurface* out);
// Where the last mouse message (a move or a button) put the pointer, in window pixels; (0, 0)
// before the first.
void GetPointerPosition(int32_t* x, int32_t* y);

// The device set.
int32_t CreateInputDevices();
void DeleteInputDevices();
void PollInputDevices();
// Offers a window message to the joystick, mouse and keyboard, in that order; the first
// non-zero answer, else 0.
int32_t FilterInputMessage(const platform::Message& message);
// Reads the stick count and axis ranges again (the flight room calls it on entry).
void RecalibrateJoystick();
int32_t InitInput();
void ShutdownInput();
// The joystick of the device set (null before CreateInputDevices).
DVTalvineJoystick* InputJoystick();
// Messages offered so far (the window procedure's routing is checked against it).
int32_t InputMessagesOffered();

// The queue. A popped record belongs to the caller until ReleaseInputEvent.
InputEvent* PopInputEvent();
void ReleaseInputEvent(InputEvent* event);
void FlushInputEvents();
// Queues a copy of the record; dropped without a word when the pool is empty.
void PushInputEventCopy(const InputEvent& event);
InputEvent* PeekInputEvent();
// Records free in the pool (tests).
int32_t FreeInputEventCount();

// The joystick settings file in the current folder.
constexpr const char* kJoystickSettingsFile = "vo2sim.ini";

// Every input state back to the program's start: the queue empty, no devices, no bindings, no
// remap lists, dispatch disabled.
void ResetInputForTest();
