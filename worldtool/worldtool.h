// The world test program: "worldtool COMMAND args...", reading its cases from stdin and printing one
// line per answer, so testers can drive the world's registry, cockpit record and tuning without
// the game.
#pragma once
#include "commandline/command_table.h"
#include <cstdint>
#include <string>
#include <vector>

namespace worldtool {

// args excludes the program and command names. Returns the exit code.
using CommandFn = commandline::CommandFn;

struct Registrar {
  Registrar(const char* name, const char* usage, CommandFn fn);
};

int RunCommand(const std::vector<std::string>& argv);

// Prints "worldtool: MESSAGE" on stderr and returns 2, for one-line errors.
int Fail(const std::string& message);

// The words of a line, split at blanks.
std::vector<std::string> Words(const std::string& line);
// A whole word as a number; false for anything else (a suffix, an overflow, no digits).
bool ParseInt(const std::string& word, int32_t* out);
bool ParseFloat(const std::string& word, float* out);

}  // namespace worldtool

#define WORLDTOOL_CAT2(a, b) a##b
#define WORLDTOOL_CAT(a, b) WORLDTOOL_CAT2(a, b)
#define WORLDTOOL_COMMAND(name, usage, fn) \
  static ::worldtool::Registrar WORLDTOOL_CAT(worldtool_command_, __LINE__)(name, usage, fn)
