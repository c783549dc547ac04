/*
 * Dispatches a command line to the first registered command whose name equals its first word. Run
 * hands on that command's exit code, or Fail's code when it throws a std::exception; a missing or
 * unknown name ends in Usage and its 2. Commands stay in the order they were added, and Usage
 * sorts a copy.
 */
#include "commandline/command_table.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace commandline {

void CommandTable::Add(const char* name, const char* usage, CommandFn fn) { commands_.push_back({name, usage, fn}); }

int CommandTable::Fail(const std::string& message) const {
  std::fprintf(stderr, "%s: %s\n", program_.c_str(), message.c_str());
  return failCode_;
}

int CommandTable::Usage() const {
  std::fprintf(stderr, "usage: %s COMMAND [ARGS...]\n", program_.c_str());
  std::vector<Command> sorted = commands_;
  std::sort(sorted.begin(), sorted.end(), [](const Command& a, const Command& b) { return a.name < b.name; });
  for (const Command& c : sorted) std::fprintf(stderr, "  %s %s\n", program_.c_str(), c.usage.c_str());
  return 2;
}

int CommandTable::Run(const std::vector<std::string>& argv) const {
  if (argv.empty()) return Usage();
  for (const Command& c : commands_)
    if (c.name == argv[0]) {
      try {
        return c.fn(std::vector<std::string>(argv.begin() + 1, argv.end()));
      } catch (const std::exception& e) {
        return Fail(argv[0] + ": " + e.what());
      }
    }
  // Fail's return value is dropped: the caller gets the 2 of Usage.
  Fail("unknown command \"" + argv[0] + "\"");
  return Usage();
}

}  // namespace commandline
