#include "scene3d/scene3d.h"

namespace scene3d {
namespace {

commandline::CommandTable& Table() {
  static commandline::CommandTable table("scene3d", 2);
  return table;
}

}  // namespace

Registrar::Registrar(const char* name, const char* usage, CommandFn fn) { Table().Add(name, usage, fn); }

int Fail(const std::string& message) { return Table().Fail(message); }

int RunCommand(const std::vector<std::string>& argv) { return Table().Run(argv); }

}  // namespace scene3d
