/*
 * Keeps the one command table that Registrar objects fill during static initialization and
 * RunCommand later dispatches from. The parsing helpers turn input lines into words and checked
 * numbers for the commands.
 */
#include "worldtool/worldtool.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <cstdio>
#include <exception>

namespace worldtool {
namespace {

// A function-local static is built on first use, so Registrars in other source files can add to it
// whatever order their initializers run in.
commandline::CommandTable& Table() {
  static commandline::CommandTable table("worldtool", 2);
  return table;
}

}  // namespace

Registrar::Registrar(const char* name, const char* usage, CommandFn fn) { Table().Add(name, usage, fn); }

int Fail(const std::string& message) { return Table().Fail(message); }

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

bool ParseInt(const std::string& word, int32_t* out) {
  if (word.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(word.c_str(), &end, 10);
  // The wider type lets 2147483648 parse and then fail the range test; "12x" fails because end
  // stops at the x.
  if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

bool ParseFloat(const std::string& word, float* out) {
  if (word.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const float v = std::strtof(word.c_str(), &end);
  if (errno == ERANGE || *end != '\0') return false;
  *out = v;
  return true;
}

int RunCommand(const std::vector<std::string>& argv) { return Table().Run(argv); }

}  // namespace worldtool
