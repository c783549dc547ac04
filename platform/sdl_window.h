// The SDL window the SDL drivers share (internal to platform/).
#pragma once

struct SDL_Window;

namespace platform {
// Null while there is no window.
SDL_Window* SdlWindow();
// The size the window system really gave the window (X only); false when it cannot be asked.
bool GrantedWindowSize(SDL_Window* window, int* width, int* height);
}  // namespace platform
