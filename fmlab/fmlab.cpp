/*
 * Keeps the table of commands that other source files fill before main, runs the one asked for,
 * and holds the text helpers the commands share.
 */
#include "fmlab/fmlab.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sstream>

namespace fmlab {
namespace {

// Built on first use, because registrars in different source files run in no fixed order and the
// first of them needs it ready.
commandline::CommandTable& Table() {
  static commandline::CommandTable table("fmlab", 2);
  return table;
}

}  // namespace

Registrar::Registrar(const char* name, const char* usage, CommandFn fn) { Table().Add(name, usage, fn); }

int Fail(const std::string& message) { return Table().Fail(message); }

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string word;
  while (in >> word) {
    // Only the first word is tested, so a '#' later in the line is an ordinary word.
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

int RunCommand(const std::vector<std::string>& argv) { return Table().Run(argv); }

}  // namespace fmlab
