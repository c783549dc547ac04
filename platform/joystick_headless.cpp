// Scripted sticks: attached, moved and unplugged by event-script lines.
#include "platform/joystick.h"

namespace platform {
namespace {

// Keeps the scripted sticks in fixed slots that Apply changes and the other methods read. Only an
// attached slot answers Caps and Read.
class HeadlessJoystickDriver : public JoystickDriver {
 public:
  uint32_t Count() override {
    uint32_t n = 0;
    for (uint32_t i = 0; i < kJoystickSticks; ++i)
      if (sticks_[i].attached) n = i + 1;
    return n;
  }
  bool Caps(uint32_t stick, JoystickCaps* out) override {
    if (stick >= kJoystickSticks || !sticks_[stick].attached) return false;
    *out = sticks_[stick].caps;
    return true;
  }
  bool Read(uint32_t stick, JoystickPosition* out) override {
    if (stick >= kJoystickSticks || !sticks_[stick].attached) return false;
    *out = sticks_[stick].position;
    return true;
  }
  void Apply(const JoystickAction& a) override {
    if (a.stick >= kJoystickSticks) return;
    Stick& s = sticks_[a.stick];
    using K = JoystickAction::Kind;
    switch (a.kind) {
      case K::Attach:
        // Attaching starts afresh, with axes centred and buttons up, so anything applied to the
        // slot earlier is lost.
        s = Stick{};
        s.attached = true;
        s.caps.axes = a.axes;
        s.caps.buttons = a.buttons;
        break;
      case K::Detach: s.attached = false; break;
      case K::Axis: {
        int32_t* axes[] = {&s.position.x, &s.position.y, &s.position.z, &s.position.r};
        if (a.index < 4) *axes[a.index] = a.value;
        break;
      }
      case K::Button:
        // Shifting a 32-bit value by 32 or more is undefined. Button 3 has mask 8.
        if (a.index < 32) {
          const uint32_t bit = 1u << a.index;
          s.position.buttons = a.value ? (s.position.buttons | bit) : (s.position.buttons & ~bit);
        }
        break;
      // Stored as given; 65535 equals kHatCentred and centres the hat.
      case K::Hat: s.position.hat = static_cast<uint32_t>(a.value); break;
    }
  }

 private:
  struct Stick {
    bool attached = false;
    JoystickCaps caps;
    JoystickPosition position{32767, 32767, 32767, 32767, 0, kHatCentred};
  };
  Stick sticks_[kJoystickSticks];
};

}  // namespace

std::unique_ptr<JoystickDriver> MakeHeadlessJoystickDriver() { return std::make_unique<HeadlessJoystickDriver>(); }

}  // namespace platform
