/*
 * Wraps WinMain in the platform layer's start and shutdown, and reports a failure of either on
 * stderr and in the exit code.
 */
#include "frame/program_main.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "frame/frame_loop.h"
#include "frame/program_wiring.h"
#include "platform/platform.h"

int RunProgram(int argc, char** argv) {
  const char* name = argc > 0 ? argv[0] : "vorel";
  if (const char* slash = std::strrchr(name, '/')) name = slash + 1;
  std::string error;
  if (!platform::Init(&error)) {
    std::fprintf(stderr, "%s: %s\n", name, error.c_str());
    return 2;
  }
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    // Arguments are joined by single spaces, without the program's name.
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  WireProgram();
  int code = WinMain(commandLine);
  if (!platform::Shutdown(&error)) {
    std::fprintf(stderr, "%s: %s\n", name, error.c_str());
    // A failed shutdown replaces only a success code; an earlier error code is kept.
    if (code == 0) code = 1;
  }
  return code;
}
