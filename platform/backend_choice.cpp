#include "platform/backend_choice.h"

#include <cstdlib>
#include <cstring>

namespace platform {

bool UsesHeadlessBackend() {
  const char* p = std::getenv("VOREL_PLATFORM");
  if (p && *p) return std::strcmp(p, "headless") == 0;
  const char* d = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return !((d && *d) || (w && *w));
}

}  // namespace platform
