// The SDL window the SDL drivers share (internal to platform/).
#pragma once

struct SDL_Window;

namespace platform {
// Null while there is no window.
SDL_Window* SdlWindow();
}  // namespace platform
