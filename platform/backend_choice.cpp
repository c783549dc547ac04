#include "platform/backend_choice.h"

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace platform {

bool UsesHeadlessBackend() {
  if (*BackendName()) return IsHeadless();
  // Before the platform starts (tests of single services): the same default as Init's.
  const char* p = std::getenv("VOREL_PLATFORM");
  if (p && *p) return std::strcmp(p, "headless") == 0;
  const char* d = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return !((d && *d) || (w && *w));
}

}  // namespace platform
