// The flight-model test program: "fmlab COMMAND args...", reading its cases from stdin and
// printing one line per answer, so testers can drive the flight maths, the aerodynamic tables
// and the aircraft specs without the game. Floats print as %.9g.
#pragma once
#include "commandline/command_table.h"
#include <iosfwd>
#include <string>
#include <vector>

namespace fmlab {

// args excludes the program and command names. Returns the exit code.
using CommandFn = commandline::CommandFn;

struct Registrar {
  Registrar(const char* name, const char* usage, CommandFn fn);
};

int RunCommand(const std::vector<std::string>& argv);

// Prints "fmlab: MESSAGE" on stderr and returns 2, for one-line errors.
int Fail(const std::string& message);

// The words of a line; a line that is blank or starts with '#' has none.
std::vector<std::string> Words(const std::string& line);
// One number of a line ("nan" and "inf" included); false when the word is not a number.
bool ParseNumber(const std::string& word, float& out);
// %.9g: enough digits to give the float back exactly.
std::string Format(float value);

}  // namespace fmlab

#define FMLAB_CAT2(a, b) a##b
#define FMLAB_CAT(a, b) FMLAB_CAT2(a, b)
#define FMLAB_COMMAND(name, usage, fn) \
  static ::fmlab::Registrar FMLAB_CAT(fmlab_command_, __LINE__)(name, usage, fn)
