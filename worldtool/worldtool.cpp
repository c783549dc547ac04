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

struct Command {
  std::string name, usage;
  CommandFn fn;
};

std::vector<Command>& Commands() {
  static std::vector<Command> list;
  return list;
}

int Usage() {
  std::fprintf(stderr, "usage: worldtool COMMAND [ARGS...]\n");
  std::vector<Command> sorted = Commands();
  std::sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.name < b.name; });
  for (auto& c : sorted) std::fprintf(stderr, "  worldtool %s\n", c.usage.c_str());
  return 2;
}

}  // namespace

Registrar::Registrar(const char* name, const char* usage, CommandFn fn) { Commands().push_back({name, usage, fn}); }

int Fail(const std::string& message) {
  std::fprintf(stderr, "worldtool: %s\n", message.c_str());
  return 2;
}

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

int RunCommand(const std::vector<std::string>& argv) {
  if (argv.empty()) return Usage();
  for (auto& c : Commands())
    if (c.name == argv[0]) {
      try {
        return c.fn(std::vector<std::string>(argv.begin() + 1, argv.end()));
      } catch (const std::exception& e) {
        return Fail(argv[0] + ": " + e.what());
      }
    }
  Fail("unknown command \"" + argv[0] + "\"");
  return Usage();
}

}  // namespace worldtool
