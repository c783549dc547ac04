// "scene3d terrain FILE.ted": the header and block table of a terrain volume; "scene3d ground"
// and "scene3d los": the ground under points and sight lines over it.
#include "scene3d/terrain_commands.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "render3d/terrain/ground_query.h"
#include "render3d/terrain/terrain_ray.h"
#include "scene3d/scene3d.h"

namespace scene3d {
namespace {

bool Skipped(const std::string& line) {
  const size_t first = line.find_first_not_of(" \t\r");
  return first == std::string::npos || line[first] == '#';
}

// Exactly `count` numbers; with `whole`, each an integer of the int32 range.
bool ReadNumbers(const std::string& line, int count, bool whole, double* out) {
  std::istringstream words(line);
  std::string word;
  int n = 0;
  while (words >> word) {
    // Stops at a surplus word before it is stored, so out needs room for just count values.
    if (n == count) return false;
    char* end = nullptr;
    if (whole) {
      // strtoll clamps a value too large for it to the long long limits, which the int32 test then
      // refuses. An int32 fits a double exactly, so callers can cast back without loss.
      const long long v = std::strtoll(word.c_str(), &end, 10);
      if (end == word.c_str() || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
      out[n] = static_cast<double>(v);
    } else {
      out[n] = std::strtod(word.c_str(), &end);
      if (end == word.c_str() || *end != '\0' || !std::isfinite(out[n])) return false;
    }
    ++n;
  }
  return n == count;
}

// The number is the line's place in the input, counted from 1; GroundCommand and LosCommand count
// skipped lines too, so it matches what an editor shows.
int BadLine(const char* command, int number, const char* wanted) {
  return Fail(std::string(command) + ": line " + std::to_string(number) + ": expected " + wanted);
}

// On false, *code holds the exit code to return and Fail has already been given the message; on
// true, *code is left alone and t is open.
bool Open(const char* command, const std::vector<std::string>& args, TerrainData& t, int* code) {
  if (args.size() != 1) {
    *code = Fail(std::string("usage: scene3d ") + command + " FILE.ted");
    return false;
  }
  if (!OpenTerrainVolume(t, args[0])) {
    *code = Fail("not a readable terrain: " + args[0]);
    return false;
  }
  return true;
}

// These bind the standard streams, while the commands themselves take streams so that other
// callers can supply their own.
int TerrainMain(const std::vector<std::string>& args) { return TerrainCommand(args, std::cin, std::cout); }
int GroundMain(const std::vector<std::string>& args) { return GroundCommand(args, std::cin, std::cout); }
int LosMain(const std::vector<std::string>& args) { return LosCommand(args, std::cin, std::cout); }

}  // namespace

int TerrainCommand(const std::vector<std::string>& args, std::istream&, std::ostream& out) {
  TerrainData t;
  int code = 0;
  if (!Open("terrain", args, t, &code)) return code;
  char text[256];
  std::snprintf(text, sizeof text, "terrain version %d shift %d bounds %d %d %d %d heights %d %d blocks %zu\n", t.version,
                t.baseShift, t.left, t.top, t.right, t.bottom, t.lowest, t.highest, t.cache.entries.size());
  out << text;
  // By table position: loading a block never reorders the table.
  for (size_t i = 0; i < t.cache.entries.size(); ++i) {
    const int32_t id = t.cache.entries[i].blockId;
    const TerrainBlock* b = t.GetBlock(id);
    const BlockTableEntry& e = t.cache.entries[i];
    const std::string list = e.listName ? *e.listName : "-";
    // A block that cannot be loaded is reported in its line and the listing goes on, still with
    // exit code 0.
    if (b)
      std::snprintf(text, sizeof text, "block %d levels %d-%d list ", id, b->firstLevel, b->topLevel);
    else
      std::snprintf(text, sizeof text, "block %d unreadable list ", id);
    // The list name goes straight to the stream, so the 256-byte buffer puts no limit on its
    // length.
    out << text << list << "\n";
  }
  return 0;
}

int GroundCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out) {
  TerrainData t;
  int code = 0;
  if (!Open("ground", args, t, &code)) return code;
  std::string line;
  char text[256];
  for (int number = 1; std::getline(in, line); ++number) {
    if (Skipped(line)) continue;
    double p[2];
    if (!ReadNumbers(line, 2, true, p)) return BadLine("ground", number, "x y (whole world units)");
    const int32_t x = static_cast<int32_t>(p[0]), y = static_cast<int32_t>(p[1]);
    LocatedCell c;
    // A point off the terrain is an ordinary answer, unlike a malformed line, which ends the run.
    if (!LocateCell(t, x, y, &c)) {
      std::snprintf(text, sizeof text, "ground %d %d outside\n", x, y);
    } else {
      const GroundCell g = QueryGround(&t, x, y, &c);
      std::snprintf(text, sizeof text, "ground %d %d height %.3f normal %g %g %g level %d\n", x, y, double(g.height),
                    double(g.normal.x), double(g.normal.y), double(g.normal.z), c.level);
    }
    out << text;
  }
  return 0;
}

int LosCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out) {
  TerrainData t;
  int code = 0;
  if (!Open("los", args, t, &code)) return code;
  // One ray, set up once, serves the whole input; its hit fields are read straight after the Trace
  // that returned true.
  TerrainRay ray;
  ray.Init(&t);
  std::string line;
  char text[256];
  for (int number = 1; std::getline(in, line); ++number) {
    if (Skipped(line)) continue;
    double v[7];
    // v[6] is read only when ReadNumbers has filled the array. A level of 2.5 or 31 is refused
    // here, so the cast below is exact.
    if (!ReadNumbers(line, 7, false, v) || v[6] != std::floor(v[6]) || std::fabs(v[6]) > 30)
      return BadLine("los", number, "x0 y0 z0 x1 y1 z1 level (level a whole number, -30..30)");
    const Vector3 a{float(v[0]), float(v[1]), float(v[2])}, b{float(v[3]), float(v[4]), float(v[5])};
    const int32_t level = static_cast<int32_t>(v[6]);
    // The sign of the level picks the form of the answer on a hit: 0 or more prints a bare "los
    // 1", while -1 prints the hit point and normal as well.
    if (!ray.Trace(a, b, level)) {
      out << "los 0\n";
    } else if (level >= 0) {
      out << "los 1\n";  // the walk alone: no hit point
    } else {
      std::snprintf(text, sizeof text, "los 1 %.3f %.3f %.3f %g %g %g\n", double(ray.hitPoint.x), double(ray.hitPoint.y),
                    double(ray.hitPoint.z), double(ray.hitNormal.x), double(ray.hitNormal.y), double(ray.hitNormal.z));
      out << text;
    }
  }
  return 0;
}

}  // namespace scene3d

// The registered functions sit in an unnamed namespace inside scene3d, so they can be named here
// through scene3d:: but not from another source file.
SCENE3D_COMMAND("terrain", "terrain FILE.ted          the header and block table of a terrain volume",
                scene3d::TerrainMain);
SCENE3D_COMMAND("ground", "ground FILE.ted < points   the ground under each \"x y\": height, normal, cell level",
                scene3d::GroundMain);
SCENE3D_COMMAND("los", "los FILE.ted < segments    \"x0 y0 z0 x1 y1 z1 level\": does the sight line meet the ground",
                scene3d::LosMain);
