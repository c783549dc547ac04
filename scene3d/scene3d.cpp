/*
 * Holds the program's one command table behind thin wrappers and parses the words of its options.
 * Static Registrar objects fill the table as they are constructed, and RunCommand later picks a
 * command from it. Number and Byte report bad text through their result and leave *out untouched.
 */
#include "scene3d/scene3d.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace scene3d {
namespace {

commandline::CommandTable& Table() {
  // Built on first use, so a Registrar in another source file can add to it whatever the order in
  // which static objects are constructed.
  static commandline::CommandTable table("scene3d", 2);
  return table;
}

}  // namespace

Registrar::Registrar(const char* name, const char* usage, CommandFn fn) { Table().Add(name, usage, fn); }

int Fail(const std::string& message) { return Table().Fail(message); }

int RunCommand(const std::vector<std::string>& argv) { return Table().Run(argv); }

bool Number(const std::string& text, float* out) {
  char* end = nullptr;
  errno = 0;
  const float v = std::strtof(text.c_str(), &end);
  if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

bool Byte(const std::string& text, uint32_t* out) {
  char* end = nullptr;
  const unsigned long v = std::strtoul(text.c_str(), &end, 0);
  if (text.empty() || *end != '\0' || v > 255) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

std::vector<std::string> Split(const std::string& text, char by) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Running to text.size() inclusive closes the last part: "a,,b" gives "a", "", "b", and an empty
  // text gives one empty part.
  for (size_t i = 0; i <= text.size(); ++i)
    if (i == text.size() || text[i] == by) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  return parts;
}

}  // namespace scene3d
