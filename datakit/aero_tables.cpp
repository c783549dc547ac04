/*
 * Turns text sources into the game's binary aerodynamic tables. The build step walks the table
 * numbers, finds each source by the game's own file name, parses it and writes the result under
 * data; the aerotable command does the same for one named file. Both go through ParseAeroSource,
 * which computes the slopes and runs the finished bytes through the game's parser before it
 * accepts them.
 */
#include "datakit/aero_tables.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "datakit/datakit.h"
#include "gfx/chunk_file.h"

namespace datakit {
namespace {

std::filesystem::path AeroSourceDir() { return std::filesystem::path(VOREL_DATAKIT_DIR) / "aero"; }

// Takes one word and accepts it when strtof uses it up and the value is finite: "1.5x" stops at
// the x and fails, and "inf" or an overflowing "1e99" is refused by isfinite.
bool Number(std::istringstream& in, float& out) {
  std::string word;
  if (!(in >> word)) return false;
  char* end = nullptr;
  out = std::strtof(word.c_str(), &end);
  return end != word.c_str() && *end == '\0' && std::isfinite(out);
}

}  // namespace

// The error pointer must not be null. On failure the table may hold the lines read so far. A later
// h line overwrites an earlier one, while points are appended in file order.
bool ParseAeroSource(const std::string& text, AeroTable& table, std::string* error) {
  table = AeroTable{};
  bool header = false;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    std::istringstream in(line);
    std::string what;
    if (!(in >> what) || what[0] == '#') continue;
    const std::string at = "line " + std::to_string(number) + ": ";
    std::string rest;
    if (what == "h") {
      for (float& h : table.h)
        if (!Number(in, h)) return *error = at + "expected h and seven numbers", false;
      header = true;
    } else if (what == "lift" || what == "moment") {
      AeroPoint p;
      if (!Number(in, p.x) || !Number(in, p.y)) return *error = at + "expected " + what + " x y", false;
      (what == "lift" ? table.lift : table.moment).push_back(p);
    } else {
      return *error = at + "unknown line \"" + what + "\"", false;
    }
    // Refuses "lift 1 2 3", and also a comment after the numbers, since '#' counts only as a
    // line's first word.
    if (in >> rest) return *error = at + "more than the line's numbers", false;
  }
  if (!header) return *error = "no h line", false;
  for (auto* curve : {&table.lift, &table.moment}) {
    if (curve->empty() || curve->size() > size_t(kAeroCurveMaxPoints))
      return *error = "a curve needs 1 to 127 points", false;
    // The slopes must be filled in before the table is built into bytes below.
    ComputeAeroSlopes(*curve);
  }
  // The game's own check decides: what it would refuse is not written.
  const std::vector<uint8_t> bytes = BuildAeroTableFile(table);
  AeroTable back;
  const AeroTableProblem problem = ParseAeroTable(bytes.data(), bytes.size(), back);
  if (problem != AeroTableProblem::None) return *error = std::string("the game would refuse it: ") + AeroTableProblemName(problem), false;
  return true;
}

bool SampleAeroTable(int32_t number, AeroTable& table, std::string* error) {
  const char* file = AeroTableFileName(number);
  if (!file) return *error = "no table " + std::to_string(number), false;
  // Keeps the first eight characters of the game's file name and swaps the extension, so that name
  // needs at least eight.
  const std::string name = std::string(file, 8) + ".txt";
  std::ifstream in(AeroSourceDir() / name);
  if (!in) return *error = "cannot read " + (AeroSourceDir() / name).string(), false;
  std::stringstream text;
  text << in.rdbuf();
  if (!ParseAeroSource(text.str(), table, error)) return *error = name + ": " + *error, false;
  return true;
}

namespace {

bool WriteAeroTables(const std::filesystem::path& out) {
  for (int32_t n = 0; n < kAeroTableCount; ++n) {
    AeroTable table;
    std::string error;
    if (!SampleAeroTable(n, table, &error)) return Fail(error), false;
    const std::string path = (out / "data" / AeroTableFileName(n)).string();
    if (!chunkio::WriteWholeFile(path.c_str(), BuildAeroTableFile(table))) return Fail("cannot write " + path), false;
  }
  return true;
}

// The output comes first and the source second. Nothing is written unless the source parses.
int AeroTableCommand(const std::vector<std::string>& args) {
  if (args.size() != 2) return Fail("usage: datakit aerotable OUT.DAT SOURCE.txt");
  std::vector<uint8_t> source;
  std::string error;
  if (!ReadInputFile(args[1], &source, &error)) return Fail(error);
  AeroTable table;
  if (!ParseAeroSource(std::string(source.begin(), source.end()), table, &error)) return Fail(args[1] + ": " + error);
  if (!chunkio::WriteWholeFile(args[0].c_str(), BuildAeroTableFile(table))) return Fail("cannot write " + args[0]);
  return 0;
}

}  // namespace

DATAKIT_BUILD_STEP(225, "aerodynamic tables", WriteAeroTables);
DATAKIT_COMMAND("aerotable", "aerotable OUT.DAT SOURCE.txt   an aerodynamic table from 'h h0..h6', 'lift x y' and 'moment x y' lines",
                AeroTableCommand);

}  // namespace datakit
