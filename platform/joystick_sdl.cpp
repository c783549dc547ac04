// The first two joysticks SDL finds. SDL's window pump keeps their state current.
#include <SDL.h>

#include "platform/joystick.h"

namespace platform {
namespace {

class SdlJoystickDriver : public JoystickDriver {
 public:
  ~SdlJoystickDriver() override {
    // SDL_Quit of the window driver may have closed everything already.
    if (started_ && SDL_WasInit(SDL_INIT_JOYSTICK)) {
      CloseAll();
      SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
  }

  uint32_t Count() override {
    // Started on first use, once the window driver has started SDL.
    if (!started_) started_ = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    if (!started_ || !SDL_WasInit(SDL_INIT_JOYSTICK)) return 0;
    // Sticks are opened afresh, so one plugged in since the last count is found.
    CloseAll();
    SDL_JoystickUpdate();
    const int found = SDL_NumJoysticks();
    uint32_t n = 0;
    for (int i = 0; i < found && n < kJoystickSticks; ++i)
      if ((sticks_[n] = SDL_JoystickOpen(i)) != nullptr) ++n;
    return n;
  }

  bool Caps(uint32_t stick, JoystickCaps* out) override {
    SDL_Joystick* j = Attached(stick);
    if (!j) return false;
    *out = JoystickCaps{};
    const int axes = SDL_JoystickNumAxes(j), buttons = SDL_JoystickNumButtons(j);
    out->axes = axes < 0 ? 0 : static_cast<uint32_t>(axes);
    out->buttons = buttons < 0 ? 0 : buttons > 32 ? 32u : static_cast<uint32_t>(buttons);
    return true;
  }

  bool Read(uint32_t stick, JoystickPosition* out) override {
    SDL_Joystick* j = Attached(stick);
    if (!j) return false;
    *out = JoystickPosition{};
    // SDL's axes run from -32768 to 32767; the game's from 0 to 65535.
    const int axes = SDL_JoystickNumAxes(j);
    int32_t* dest[] = {&out->x, &out->y, &out->z, &out->r};
    for (int i = 0; i < 4 && i < axes; ++i) *dest[i] = int32_t{SDL_JoystickGetAxis(j, i)} + 32768;
    const int buttons = SDL_JoystickNumButtons(j);
    for (int i = 0; i < buttons && i < 32; ++i)
      if (SDL_JoystickGetButton(j, i)) out->buttons |= 1u << i;
    if (SDL_JoystickNumHats(j) > 0) out->hat = HatValue(SDL_JoystickGetHat(j, 0));
    return true;
  }

 private:
  static uint32_t HatValue(Uint8 hat) {
    switch (hat) {
      case SDL_HAT_UP: return 0;
      case SDL_HAT_RIGHTUP: return 4500;
      case SDL_HAT_RIGHT: return 9000;
      case SDL_HAT_RIGHTDOWN: return 13500;
      case SDL_HAT_DOWN: return 18000;
      case SDL_HAT_LEFTDOWN: return 22500;
      case SDL_HAT_LEFT: return 27000;
      case SDL_HAT_LEFTUP: return 31500;
      default: return kHatCentred;
    }
  }

  SDL_Joystick* Attached(uint32_t stick) {
    if (!started_ || stick >= kJoystickSticks) return nullptr;
    SDL_Joystick*& j = sticks_[stick];
    if (j && !SDL_JoystickGetAttached(j)) {
      SDL_JoystickClose(j);  // unplugged
      j = nullptr;
    }
    // A stick plugged in again is opened in its old place.
    if (!j && static_cast<int>(stick) < SDL_NumJoysticks()) j = SDL_JoystickOpen(static_cast<int>(stick));
    return j;
  }

  void CloseAll() {
    for (SDL_Joystick*& j : sticks_) {
      if (j) SDL_JoystickClose(j);
      j = nullptr;
    }
  }

  bool started_ = false;
  SDL_Joystick* sticks_[kJoystickSticks] = {};
};

}  // namespace

std::unique_ptr<JoystickDriver> MakeSdlJoystickDriver() { return std::make_unique<SdlJoystickDriver>(); }

}  // namespace platform
