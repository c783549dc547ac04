#include "fmlab/fmlab.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sstream>

namespace fmlab {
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
  std::fprintf(stderr, "usage: fmlab COMMAND [ARGS...]\n");
  std::vector<Command> sorted = Commands();
  std::sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.name < b.name; });
  for (auto& c : sorted) std::fprintf(stderr, "  fmlab %s\n", c.usage.c_str());
  return 2;
}

}  // namespace

Registrar::Registrar(const char* name, const char* usage, CommandFn fn) { Commands().push_back({name, usage, fn}); }

int Fail(const std::string& message) {
  std::fprintf(stderr, "fmlab: %s\n", message.c_str());
  return 2;
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string word;
  while (in >> word) {
    if (words.empty() && word[0] == '#') break;
    words.push_back(word);
  }
  return words;
}

bool ParseNumber(const std::string& word, float& out) {
  char* end = nullptr;
  out = std::strtof(word.c_str(), &end);
  return end != word.c_str() && *end == '\0';
}

std::string Format(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", double(value));
  return text;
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

}  // namespace fmlab
