// What the window system really granted a window, asked of X itself: SDL's own figure is what it
// asked for, and without a window manager a full-screen request is silently not honoured.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include "platform/sdl_window.h"

namespace platform {

bool GrantedWindowSize(SDL_Window* window, int* width, int* height) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  XWindowAttributes a;
  if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &a)) return false;
  *width = a.width;
  *height = a.height;
  return true;
}

}  // namespace platform
