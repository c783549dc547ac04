/*
 * Collects the commands and build steps that other sources register through static Registrar
 * objects, then runs them. A command goes into the table that RunCommand dispatches from; a step
 * goes into a list that RunBuild sorts by order number and runs until one fails. Registration has
 * to be finished before either is called, which static initialisation sees to.
 */
#include "datakit/datakit.h"

#include "platform/file.h"

#include <iterator>

#include <fstream>

#include <exception>

#include <algorithm>
#include <cstdio>
#include <iostream>

namespace datakit {
namespace {

struct BuildStep {
  int order;
  std::string name;
  BuildStepFn fn;
};

// A function-local static is built on first use, so a Registrar in another source file can run
// before this file's own statics are initialised. Steps() relies on the same.
commandline::CommandTable& Table() {
  static commandline::CommandTable table("datakit", 1);
  return table;
}
std::vector<BuildStep>& Steps() {
  static std::vector<BuildStep> list;
  return list;
}

int Build(const std::vector<std::string>& args) {
  if (args.size() != 1) return Fail("usage: datakit build OUT");
  return RunBuild(args[0]) ? 0 : 1;
}
DATAKIT_COMMAND("build", "build OUT                 write the sample data set into the install folder OUT", Build);

}  // namespace

Registrar::Registrar(const char* name, const char* usage, CommandFn fn) { Table().Add(name, usage, fn); }
Registrar::Registrar(int order, const char* name, BuildStepFn fn) { Steps().push_back({order, name, fn}); }

int Fail(const std::string& message) { return Table().Fail(message); }

int RunCommand(const std::vector<std::string>& argv) { return Table().Run(argv); }

bool ReadInputFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  // The game's own bound: nothing it reads may exceed what its streams address.
  std::string text, why;
  switch (platform::ReadRegularFile(path, kMaxInputBytes, &text, &why)) {
    case platform::ReadResult::Missing: return *error = "cannot read " + path + ": no such file", false;
    case platform::ReadResult::Refused: return *error = why, false;
    case platform::ReadResult::Read: break;
  }
  bytes->assign(text.begin(), text.end());
  return true;
}

bool RunBuild(const std::filesystem::path& out) {
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  if (ec) {
    Fail("cannot create " + out.string() + ": " + ec.message());
    return false;
  }
  // Sorts a copy and leaves the registry as it was. Steps with equal order numbers keep their
  // order of registration.
  std::vector<BuildStep> steps = Steps();
  std::stable_sort(steps.begin(), steps.end(), [](auto& a, auto& b) { return a.order < b.order; });
  for (auto& s : steps) {
    if (!s.fn(out)) {
      // Stops at the first failure; what earlier steps wrote stays in place.
      Fail("build step \"" + s.name + "\" failed");
      return false;
    }
  }
  return true;
}

}  // namespace datakit
