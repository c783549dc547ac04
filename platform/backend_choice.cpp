#include "platform/backend_choice.h"

#include <cstdlib>

#include "platform/platform.h"

namespace platform {

std::string RequestedBackendName() {
  const char* p = std::getenv("VOREL_PLATFORM");
  if (p && *p) return p;
  const char* d = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (d && *d) || (w && *w) ? "sdl" : "headless";
}

bool UsesHeadlessBackend() {
  if (*BackendName()) return IsHeadless();
  // Before the platform starts (tests of single services): the one Init would start.
  return RequestedBackendName() == "headless";
}

}  // namespace platform
