// The command table of the test and data programs (datakit, scene3d, fmlab, worldtool):
// "PROGRAM COMMAND args...". Commands register themselves from their own files at start; the
// table runs the one named, or prints the usage of every command, sorted by name.
#pragma once
#include <string>
#include <vector>

namespace commandline {

// args excludes the program and command names. Returns the exit code.
using CommandFn = int (*)(const std::vector<std::string>& args);

class CommandTable {
 public:
  // failCode is what Fail returns: the code of a one-line error.
  CommandTable(const char* program, int failCode) : program_(program), failCode_(failCode) {}

  void Add(const char* name, const char* usage, CommandFn fn);
  // Prints "PROGRAM: MESSAGE" on stderr and returns the fail code.
  int Fail(const std::string& message) const;
  // Runs argv[0] with the rest. Whatever a command throws ends with one line and the fail code,
  // never an abort; an unknown or missing command prints the usage and returns 2.
  int Run(const std::vector<std::string>& argv) const;

 private:
  struct Command {
    std::string name, usage;
    CommandFn fn;
  };
  int Usage() const;

  std::string program_;
  int failCode_;
  std::vector<Command> commands_;
};

}  // namespace commandline
