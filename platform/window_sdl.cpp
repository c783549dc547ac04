// The SDL2 window driver: a resizable window, its events and SDL's clock.
#include <SDL.h>

#include "platform/drivers.h"
#include "platform/sdl_window.h"

namespace platform {
namespace {

SDL_Window* g_window = nullptr;

class SdlWindowDriver : public WindowDriver {
 public:

  bool Start(std::string* error) override {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      *error = std::string("SDL cannot start video: ") + SDL_GetError();
      return false;
    }
    // SDL falls back to drivers that show nothing; without a display that is an error, unless
    // such a driver was asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (!SDL_strcmp(driver, "offscreen") || !SDL_strcmp(driver, "dummy")) && !(asked && *asked)) {
      *error = "SDL finds no display to open a window on (use VOREL_PLATFORM=headless)";
      SDL_Quit();
      return false;
    }
    return true;
  }

  void Stop() override { SDL_Quit(); }

  bool CreateWindow(int width, int height, std::string* error) override {
    window_ = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
    if (!window_) {
      *error = std::string("SDL cannot open a window: ") + SDL_GetError();
      return false;
    }
    g_window = window_;
    return true;
  }

  void DestroyWindow() override {
    if (window_) SDL_DestroyWindow(window_);
    window_ = g_window = nullptr;
  }

  bool HasWindow() const override { return window_ != nullptr; }
  void SetTitle(const std::string& title) override {
    if (window_) SDL_SetWindowTitle(window_, title.c_str());
  }
  void SetCaption(bool withCaption) override {
    if (window_) SDL_SetWindowBordered(window_, withCaption ? SDL_TRUE : SDL_FALSE);
  }
  bool HasCaption() const override { return window_ && !(SDL_GetWindowFlags(window_) & SDL_WINDOW_BORDERLESS); }
  std::string Title() const override { return window_ ? SDL_GetWindowTitle(window_) : ""; }
  bool IsMinimized() const override { return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED); }
  bool IsMaximized() const override { return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED); }
  void Focus() override {
    if (window_) SDL_RaiseWindow(window_);
  }
  void ScreenSize(int* width, int* height) override {
    SDL_DisplayMode mode;
    int display = window_ ? SDL_GetWindowDisplayIndex(window_) : 0;
    if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) == 0) {
      *width = mode.w;
      *height = mode.h;
    }
  }

  void Pump(std::deque<Message>* queue) override {
    SDL_Event e;
    while (SDL_PollEvent(&e)) Translate(e, queue);
  }

  void FrameTickGranted() override {}
  uint32_t TickCount() override { return SDL_GetTicks(); }

  void SystemCommand(uint32_t command) override {
    if (!window_) return;
    uint32_t flags = SDL_GetWindowFlags(window_);
    // Only act when the state differs, so a state the window manager reported is not re-applied.
    switch (command) {
      case kCommandMinimize:
        if (!(flags & SDL_WINDOW_MINIMIZED)) SDL_MinimizeWindow(window_);
        break;
      case kCommandMaximize:
      case kCommandMaximizeCaption:
        if (!(flags & SDL_WINDOW_MAXIMIZED)) SDL_MaximizeWindow(window_);
        break;
      case kCommandRestore:
      case kCommandRestoreCaption:
        if (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED)) SDL_RestoreWindow(window_);
        break;
      default: break;
    }
  }

  bool SetWindowMode(int width, int height, bool fullScreen, std::string* error) override {
    if (!window_) return true;
    if (SDL_SetWindowFullscreen(window_, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
      *error = std::string("SDL cannot switch full screen: ") + SDL_GetError();
      return false;
    }
    if (!fullScreen) {
      SDL_SetWindowSize(window_, width, height);
      SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    return true;
  }

  void WindowPosition(int* x, int* y) override {
    *x = *y = 0;
    if (window_) SDL_GetWindowPosition(window_, x, y);
  }

 private:
  // The Windows virtual-key number of a key; 0 for keys the game has no number for.
  static uint32_t VirtualKey(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return 'A' + (k - SDLK_a);
    if (k >= SDLK_0 && k <= SDLK_9) return '0' + (k - SDLK_0);
    if (k >= SDLK_F1 && k <= SDLK_F12) return 0x70 + (k - SDLK_F1);
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return 0x61 + (k - SDLK_KP_1);
    switch (k) {
      case SDLK_BACKSPACE: return 0x08;
      case SDLK_TAB: return 0x09;
      case SDLK_RETURN: case SDLK_KP_ENTER: return 0x0D;
      case SDLK_LSHIFT: case SDLK_RSHIFT: return 0x10;
      case SDLK_LCTRL: case SDLK_RCTRL: return 0x11;
      case SDLK_LALT: case SDLK_RALT: return 0x12;
      case SDLK_PAUSE: return 0x13;
      case SDLK_ESCAPE: return 0x1B;
      case SDLK_SPACE: return 0x20;
      case SDLK_PAGEUP: return 0x21;
      case SDLK_PAGEDOWN: return 0x22;
      case SDLK_END: return 0x23;
      case SDLK_HOME: return 0x24;
      case SDLK_LEFT: return 0x25;
      case SDLK_UP: return 0x26;
      case SDLK_RIGHT: return 0x27;
      case SDLK_DOWN: return 0x28;
      case SDLK_INSERT: return 0x2D;
      case SDLK_DELETE: return 0x2E;
      case SDLK_KP_0: return 0x60;
      case SDLK_KP_MULTIPLY: return 0x6A;
      case SDLK_KP_PLUS: return 0x6B;
      case SDLK_KP_MINUS: return 0x6D;
      case SDLK_KP_PERIOD: return 0x6E;
      case SDLK_KP_DIVIDE: return 0x6F;
      default: return 0;
    }
  }

  static uint32_t Buttons(uint32_t sdlState) {
    uint32_t b = 0;
    if (sdlState & SDL_BUTTON_LMASK) b |= kButtonLeft;
    if (sdlState & SDL_BUTTON_RMASK) b |= kButtonRight;
    if (sdlState & SDL_BUTTON_MMASK) b |= kButtonMiddle;
    SDL_Keymod mod = SDL_GetModState();
    if (mod & KMOD_SHIFT) b |= kButtonShift;
    if (mod & KMOD_CTRL) b |= kButtonControl;
    return b;
  }

  void Translate(const SDL_Event& e, std::deque<Message>* q) {
    auto push = [&](MessageKind kind, uint32_t w = 0, int32_t l = 0) { q->push_back({kind, w, l, SDL_GetTicks()}); };
    switch (e.type) {
      case SDL_QUIT: push(MessageKind::SystemCommand, kCommandClose); break;
      case SDL_DISPLAYEVENT: push(MessageKind::DisplayChange); break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE: push(MessageKind::SystemCommand, kCommandClose); break;
          case SDL_WINDOWEVENT_MINIMIZED: push(MessageKind::SystemCommand, kCommandMinimize); break;
          case SDL_WINDOWEVENT_MAXIMIZED: push(MessageKind::SystemCommand, kCommandMaximize); break;
          case SDL_WINDOWEVENT_RESTORED: push(MessageKind::SystemCommand, kCommandRestore); break;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            push(MessageKind::ActivateApp, 1);
            push(MessageKind::SetFocus);
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST: push(MessageKind::ActivateApp, 0); break;
          case SDL_WINDOWEVENT_EXPOSED:
            // The game redraws from its frame loop; the last picture is put back at once.
            ActiveDrivers().video->Refresh();
            push(MessageKind::Paint);
            break;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            ActiveDrivers().video->Refresh();
            break;
          default: break;
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const uint32_t vk = VirtualKey(e.key.keysym.sym);
        if (vk == 0) break;
        const bool up = e.type == SDL_KEYUP;
        // With Alt held the system reports keys as system keys.
        const bool alt = (e.key.keysym.mod & KMOD_ALT) != 0 && vk != 0x12;
        const MessageKind kind = alt ? (up ? MessageKind::SysKeyUp : MessageKind::SysKeyDown)
                                     : (up ? MessageKind::KeyUp : MessageKind::KeyDown);
        const uint32_t scan = static_cast<uint32_t>(e.key.keysym.scancode) & 0xffu;
        push(kind, vk, MakeKeyBits(scan, false, alt, up || e.key.repeat != 0, up));
        break;
      }
      case SDL_MOUSEMOTION:
        push(MessageKind::MouseMove, Buttons(e.motion.state), MakePointBits(e.motion.x, e.motion.y));
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        MessageKind kind;
        if (e.button.button == SDL_BUTTON_LEFT)
          kind = !down ? MessageKind::LeftUp : e.button.clicks == 2 ? MessageKind::LeftDouble : MessageKind::LeftDown;
        else if (e.button.button == SDL_BUTTON_RIGHT)
          kind = !down ? MessageKind::RightUp : e.button.clicks == 2 ? MessageKind::RightDouble : MessageKind::RightDown;
        else if (e.button.button == SDL_BUTTON_MIDDLE)
          kind = down ? MessageKind::MiddleDown : MessageKind::MiddleUp;
        else
          break;
        push(kind, Buttons(SDL_GetMouseState(nullptr, nullptr)), MakePointBits(e.button.x, e.button.y));
        break;
      }
      default: break;
    }
  }

  SDL_Window* window_ = nullptr;
};

}  // namespace

SDL_Window* SdlWindow() { return g_window; }

std::unique_ptr<WindowDriver> MakeSdlWindowDriver() { return std::make_unique<SdlWindowDriver>(); }

}  // namespace platform
