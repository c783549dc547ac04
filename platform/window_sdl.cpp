// The SDL2 window driver: a resizable window and its events.
#include <SDL.h>

#include "platform/drivers.h"
#include "platform/keyboard.h"
#include "platform/sdl_window.h"
#include "platform/video.h"

namespace platform {
namespace {

SDL_Window* g_window = nullptr;

class SdlWindowDriver : public WindowDriver {
 public:

  bool Start(std::string* error) override {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
    // The program's own handlers turn SIGTERM and SIGINT into the close command (platform/termination.h).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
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
    SetKeyboardLayout(DetectLayout());
    return true;
  }

  void Stop() override { SDL_Quit(); }

  bool CreateWindow(int width, int height, const std::string& title, std::string* error) override {
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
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
  bool PlayerCanClose() const override { return true; }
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
    lastKeyDown_ = nullptr;
    while (SDL_PollEvent(&e)) Translate(e, queue);
    lastKeyDown_ = nullptr;
  }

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
        if (!(flags & SDL_WINDOW_MAXIMIZED)) {
          // A window manager may give a bare window the desktop without calling it maximized,
          // and then has nothing to restore: the normal size is kept here.
          if (!maximizedHere_) SDL_GetWindowSize(window_, &normalWidth_, &normalHeight_);
          maximizedHere_ = true;
          SDL_MaximizeWindow(window_);
        }
        break;
      case kCommandRestore:
      case kCommandRestoreCaption:
        if (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED)) SDL_RestoreWindow(window_);
        if (maximizedHere_ && !(flags & SDL_WINDOW_MINIMIZED)) {
          maximizedHere_ = false;
          SDL_PumpEvents();
          int w = 0, h = 0;
          SDL_GetWindowSize(window_, &w, &h);
          if ((w != normalWidth_ || h != normalHeight_) && !(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN)) {
            SDL_SetWindowSize(window_, normalWidth_, normalHeight_);
            SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
          }
        }
        break;
      default: break;
    }
  }

  bool SetWindowMode(int width, int height, bool fullScreen, std::string* error) override {
    if (!window_) return true;
    if (!fullScreen && coversDesktop_) {
      SDL_SetWindowBordered(window_, SDL_TRUE);
      coversDesktop_ = false;
    }
    if (SDL_SetWindowFullscreen(window_, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
      *error = std::string("SDL cannot switch full screen: ") + SDL_GetError();
      return false;
    }
    if (!fullScreen) {
      maximizedHere_ = false;
      SDL_SetWindowSize(window_, width, height);
      SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
      return true;
    }
    // Without a window manager the request is not honoured, although SDL counts on it: the
    // picture would be scaled for the desktop and cut by the window. Then the window itself is
    // made to cover the desktop, which such a window system does grant.
    if (!WaitForGrantedSize()) {
      SDL_SetWindowFullscreen(window_, 0);
      int w = 0, h = 0;
      ScreenSize(&w, &h);
      SDL_SetWindowBordered(window_, SDL_FALSE);
      SDL_SetWindowPosition(window_, 0, 0);
      SDL_SetWindowSize(window_, w, h);
      WaitForGrantedSize();
      coversDesktop_ = true;
    }
    return true;
  }

  void ClientSize(int* width, int* height) override {
    *width = *height = 0;
    if (window_) SDL_GetWindowSize(window_, width, height);
  }

  void WindowPosition(int* x, int* y) override {
    *x = *y = 0;
    if (window_) SDL_GetWindowPosition(window_, x, y);
  }

 private:
  // True once the size the window system gave the window is the one SDL works with (or when it
  // cannot be asked); waits a moment for a window manager to act.
  bool WaitForGrantedSize() {
    for (int i = 0; i < 25; ++i) {
      SDL_PumpEvents();
      int gw = 0, gh = 0, w = 0, h = 0;
      if (!GrantedWindowSize(window_, &gw, &gh)) return true;
      SDL_GetWindowSize(window_, &w, &h);
      if (gw == w && gh == h) return true;
      SDL_Delay(10);
    }
    return false;
  }

  // The Windows virtual-key number of a key; 0 for keys the game has no number for. SDL's
  // scancodes are the keys' USB usages.
  static uint32_t VirtualKey(SDL_Scancode sc, Uint16 mod) {
    static_assert(SDL_SCANCODE_A == 4 && SDL_SCANCODE_F1 == 58 && SDL_SCANCODE_KP_1 == 89 &&
                  SDL_SCANCODE_NONUSBACKSLASH == 100 && SDL_SCANCODE_LCTRL == 224);
    return VirtualKeyOfUsage(static_cast<uint32_t>(sc), (mod & KMOD_NUM) != 0);
  }

  // The desktop's layout, told apart by what its letter keys type.
  static KeyboardLayout DetectLayout() {
    if (SDL_GetKeyFromScancode(SDL_SCANCODE_Q) == SDLK_a) return KeyboardLayout::French;
    if (SDL_GetKeyFromScancode(SDL_SCANCODE_Y) == SDLK_z) return KeyboardLayout::German;
    return KeyboardLayout::US;
  }

  // The one Latin-1 character of a text-input event, 0 when it is not exactly one.
  static uint32_t Latin1Character(const char* text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    uint32_t c = 0;
    if (p[0] < 0x80) {
      c = p[0];
      p += 1;
    } else if ((p[0] & 0xE0) == 0xC0 && (p[1] & 0xC0) == 0x80) {
      c = ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
      p += 2;
    } else {
      return 0;
    }
    return *p == 0 && c <= 0xFF ? c : 0;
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

  // SDL gives the pointer in the picture's pixels (the logical size), also when the window is
  // scaled or has bars; a pointer over the bars counts as on the picture's nearest edge.
  int32_t ClientPoint(int x, int y) const {
    const int w = VideoWidth(), h = VideoHeight();
    x = x < 0 ? 0 : x >= w ? w - 1 : x;
    y = y < 0 ? 0 : y >= h ? h - 1 : y;
    return MakePointBits(x, y);
  }

  void Translate(const SDL_Event& e, std::deque<Message>* q) {
    auto push = [&](MessageKind kind, uint32_t w = 0, int32_t l = 0) { q->push_back({kind, w, l, ActiveDrivers().clock->TickCount()}); };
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
          case SDL_WINDOWEVENT_FOCUS_LOST:
            // The mouse goes with the focus.
            push(MessageKind::CaptureChanged);
            push(MessageKind::ActivateApp, 0);
            break;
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
        const uint32_t vk = VirtualKey(e.key.keysym.scancode, e.key.keysym.mod);
        if (vk == 0 || vk > 0xFF) break;
        const bool up = e.type == SDL_KEYUP;
        // With Alt held the system reports keys as system keys.
        // Alt itself is a system key too; its release ends the Alt state.
        const bool alt = ((e.key.keysym.mod & KMOD_ALT) != 0 && vk != kVkMenu) || (vk == kVkMenu && !up);
        const MessageKind kind = alt ? (up ? MessageKind::SysKeyUp : MessageKind::SysKeyDown)
                                     : (up ? MessageKind::KeyUp : MessageKind::KeyDown);
        const uint32_t scan = static_cast<uint32_t>(e.key.keysym.scancode) & 0xffu;
        // The character comes from the layout now, and from the text input that follows a
        // press when there is one; a release types what its press typed.
        const bool shift = (e.key.keysym.mod & KMOD_SHIFT) != 0, ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
        uint32_t character = KeyCharacter(vk, shift, ctrl);
        if (up && typed_[vk]) character = typed_[vk];
        push(kind, vk, MakeKeyBits(scan, false, alt, up || e.key.repeat != 0, up));
        q->back().character = character;
        typed_[vk] = up ? 0 : character;
        lastKeyDown_ = up ? nullptr : &q->back();
        lastKeyVk_ = vk;
        return;
      }
      case SDL_TEXTINPUT:
        if (lastKeyDown_ && !q->empty() && lastKeyDown_ == &q->back()) {
          if (uint32_t c = Latin1Character(e.text.text)) {
            lastKeyDown_->character = c;
            typed_[lastKeyVk_] = c;
          }
        }
        break;
      case SDL_MOUSEMOTION:
        push(MessageKind::MouseMove, Buttons(e.motion.state), ClientPoint(e.motion.x, e.motion.y));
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
        push(kind, Buttons(SDL_GetMouseState(nullptr, nullptr)), ClientPoint(e.button.x, e.button.y));
        break;
      }
      default: break;
    }
  }

  Message* lastKeyDown_ = nullptr;  // in the queue being filled, until another message follows
  uint32_t lastKeyVk_ = 0;
  uint32_t typed_[256] = {};         // by virtual key: the character its press typed
  SDL_Window* window_ = nullptr;
  bool coversDesktop_ = false;  // full screen made by hand: a borderless window over the desktop
  bool maximizedHere_ = false;  // by a maximize command, with the normal size below
  int normalWidth_ = 0, normalHeight_ = 0;
};

}  // namespace

SDL_Window* SdlWindow() { return g_window; }

std::unique_ptr<WindowDriver> MakeSdlWindowDriver() { return std::make_unique<SdlWindowDriver>(); }

}  // namespace platform
