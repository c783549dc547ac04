#include "scene3d/scene3d.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace scene3d {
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
  std::fprintf(stderr, "usage: scene3d COMMAND [ARGS...]\n");
  std::vector<Command> sorted = Commands();
  std::sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.name < b.name; });
  for (auto& c : sorted) std::fprintf(stderr, "  scene3d %s\n", c.usage.c_str());
  return 2;
}

}  // namespace

Registrar::Registrar(const char* name, const char* usage, CommandFn fn) { Commands().push_back({name, usage, fn}); }

int Fail(const std::string& message) {
  std::fprintf(stderr, "scene3d: %s\n", message.c_str());
  return 2;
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

}  // namespace scene3d
