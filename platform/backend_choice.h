// Which back end the services outside the window use (help viewer, message boxes).
#pragma once
#include <string>

namespace platform {
// The back end the environment asks for: VOREL_PLATFORM when set, else "sdl" when a display
// exists and "headless" when none does. Init starts this one.
std::string RequestedBackendName();
// True when the program runs headless.
bool UsesHeadlessBackend();
}  // namespace platform
