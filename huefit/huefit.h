// HUEFIT: the console tool that remaps a BMP picture to a RIFF palette.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "huefit/picture_remap.h"

struct HuefitPaths {
  std::string input;
  std::string output;  // empty: the input is converted in place
  std::string palette = "VOREL.PAL";
};

// Reads the arguments (without the program name); unknown options are reported on `err`.
HuefitPaths ParseHuefitArguments(const std::vector<std::string>& args, std::ostream& err);

void PrintHuefitUsage(std::ostream& out);

// Loads a RIFF palette file into `palette`; false when it cannot be opened or read.
bool LoadHuefitPalette(const std::string& path, HuefitPalette& palette);

// The whole of a regular file; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes);

// Writes `bytes` to a new file beside `path` and renames it over `path`, so the old file is
// replaced only by a complete new one. Keeps an existing file's permissions; a file without any
// write permission is not replaced.
bool ReplaceFileWith(const std::string& path, const std::vector<uint8_t>& bytes);

// One run of the tool: messages to `out` and `err`, the result is a HuefitResult.
HuefitResult RunHuefit(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
