/*
 * Collects the process's environment variables into one Environment value and fills in defaults
 * for the settings that have one.
 */
#include "platform/environment.h"

#include <cstdlib>


namespace platform {
namespace {
std::string Get(const char* name, const char* fallback = "") {
  const char* v = std::getenv(name);
  // A variable that is set but empty takes the fallback too.
  return v && *v ? v : fallback;
}
}  // namespace

Environment ReadEnvironment() {
  Environment e;
  const bool display = !Get("DISPLAY").empty() || !Get("WAYLAND_DISPLAY").empty();
  e.platform = Get("VOREL_PLATFORM", display ? "sdl" : "headless");
  e.frames = Get("VOREL_FRAMES");
  e.input = Get("VOREL_INPUT");
  e.snapshot = Get("VOREL_SNAPSHOT");
  e.record = Get("VOREL_RECORD");
  e.audio = Get("VOREL_AUDIO");
  e.trace = Get("VOREL_TRACE");
  // Without the variable the seed stays unset, which differs from seed 0; text that is no number
  // gives 0.
  if (const std::string s = Get("VOREL_SEED"); !s.empty())
    e.seed = static_cast<uint32_t>(std::strtoul(s.c_str(), nullptr, 10));
  e.room = Get("VOREL_ROOM");
  e.helpViewer = Get("VOREL_HELP_VIEWER", "xdg-open");
  e.runtimeDir = Get("XDG_RUNTIME_DIR");
  e.tempDir = Get("TMPDIR", "/tmp");
  return e;
}

std::string RequestedBackendName() { return ReadEnvironment().platform; }

}  // namespace platform
