// The 3D test program: "scene3d COMMAND args...", reading its cases from stdin and printing one
// line per answer, so testers can drive the 3D code without the game.
#pragma once
#include "commandline/command_table.h"
#include <cstdint>
#include <string>
#include <vector>

namespace scene3d {

// args excludes the program and command names. Returns the exit code.
using CommandFn = commandline::CommandFn;

struct Registrar {
  Registrar(const char* name, const char* usage, CommandFn fn);
};

int RunCommand(const std::vector<std::string>& argv);

// Prints "scene3d: MESSAGE" on stderr and returns 2, for one-line errors.
int Fail(const std::string& message);

// The words of an object or plane option: a finite float; a byte (0-255, decimal or 0x hex);
// the parts between separators (empty parts kept).
bool Number(const std::string& text, float* out);
bool Byte(const std::string& text, uint32_t* out);
std::vector<std::string> Split(const std::string& text, char by);

}  // namespace scene3d

#define SCENE3D_CAT2(a, b) a##b
#define SCENE3D_CAT(a, b) SCENE3D_CAT2(a, b)
#define SCENE3D_COMMAND(name, usage, fn) \
  static ::scene3d::Registrar SCENE3D_CAT(scene3d_command_, __LINE__)(name, usage, fn)
