// The environment the programs are run in, read in this one place: the VOREL_* variables
// testers set, and whether a display exists.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

struct Environment {
  std::string platform;        // VOREL_PLATFORM, else "sdl" with a display and "headless" without
  std::string frames;          // VOREL_FRAMES as given (checked by Init)
  std::string input;           // VOREL_INPUT: the event script's path
  std::string snapshot;        // VOREL_SNAPSHOT: the picture written at the end
  std::string record;          // VOREL_RECORD: the event script of the run, written at the end
  std::string audio;           // VOREL_AUDIO: the WAV file everything mixed is written to
  std::string trace;           // VOREL_TRACE: the topics
  std::optional<uint32_t> seed;  // VOREL_SEED
  std::string room;            // VOREL_ROOM: the room the start room goes to, as given
  std::string helpViewer;      // VOREL_HELP_VIEWER, else "xdg-open"
  std::string runtimeDir;      // XDG_RUNTIME_DIR
  std::string tempDir;         // TMPDIR, else "/tmp"
};

// Read from the process's environment on each call (tests change it between cases).
Environment ReadEnvironment();

// The back end the environment asks for.
std::string RequestedBackendName();
}  // namespace platform
