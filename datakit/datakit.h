// The data tool: commands and the steps of "datakit build".
#pragma once
#include "commandline/command_table.h"
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace datakit {

// A sub-command: "datakit NAME args...". args excludes the program and command names.
using CommandFn = commandline::CommandFn;

// One step of "datakit build OUT"; steps run in ascending order. Returns false on failure
// after printing one line on stderr.
using BuildStepFn = bool (*)(const std::filesystem::path& out);

struct Registrar {
  Registrar(const char* name, const char* usage, CommandFn fn);
  Registrar(int order, const char* name, BuildStepFn fn);
};

int RunCommand(const std::vector<std::string>& argv);
bool RunBuild(const std::filesystem::path& out);

// Prints "datakit: MESSAGE" on stderr and returns 1, for one-line errors.
int Fail(const std::string& message);
// Reads a whole input file; only a regular file is read (never a folder or a device).
// The most any input file of the tools is read to; a larger one (or a device that never ends) is refused.
constexpr size_t kMaxInputBytes = 256u << 20;
// Reads a whole regular input file, never blocking on a FIFO and never past kMaxInputBytes.
bool ReadInputFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);

}  // namespace datakit

#define DATAKIT_CAT2(a, b) a##b
#define DATAKIT_CAT(a, b) DATAKIT_CAT2(a, b)
#define DATAKIT_COMMAND(name, usage, fn) \
  static ::datakit::Registrar DATAKIT_CAT(datakit_command_, __LINE__)(name, usage, fn)
#define DATAKIT_BUILD_STEP(order, name, fn) \
  static ::datakit::Registrar DATAKIT_CAT(datakit_step_, __LINE__)(order, name, fn)
