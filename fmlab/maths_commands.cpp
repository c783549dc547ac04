/*
 * Answers cases read from a stream, one per line, by calling the flight maths and printing the
 * results at full float precision. The three commands share one course: refuse arguments, split a
 * line into words, skip it when it has none, check its numbers, compute and print. The first bad
 * line ends the run with code 2, and the answers already printed stay printed.
 */
#include "fmlab/maths_commands.h"

#include <cmath>
#include <iostream>

#include "fmlab/fmlab.h"
#include "render3d/math/angles.h"
#include "render3d/math/flight_maths.h"

namespace fmlab {
namespace {

// Reads `count` numbers from words[first...]; false when any is missing or not a number.
bool Numbers(const std::vector<std::string>& words, size_t first, size_t count, float* out) {
  // The count must be exact, so extra words are refused as well as missing ones. When a later word
  // is bad, out already holds the numbers before it.
  if (words.size() != first + count) return false;
  for (size_t i = 0; i < count; ++i)
    if (!ParseNumber(words[first + i], out[i])) return false;
  return true;
}

int BadLine(const char* command, int number, const std::string& wanted) {
  return Fail(std::string(command) + ": line " + std::to_string(number) + ": expected " + wanted);
}

// Gives 0 to go on, or the exit code to return, which is why callers test it inside an if.
int NoArguments(const char* command, const std::vector<std::string>& args) {
  return args.empty() ? 0 : Fail(std::string(command) + " takes no arguments (cases come on stdin)");
}

}  // namespace

int AtmosCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out) {
  if (int e = NoArguments("atmos", args)) return e;
  std::string line;
  // Blank and comment lines are counted too, so the number in a message is the line's place in the
  // input.
  for (int number = 1; std::getline(in, line); ++number) {
    const auto words = Words(line);
    if (words.empty()) continue;
    float v[2];
    if (!Numbers(words, 0, 2, v)) return BadLine("atmos", number, "alt speed");
    const Atmosphere a = AtmosphereAt(v[0], v[1]);
    out << "atmos " << Format(v[0]) << " rho " << Format(a.density) << " mach " << Format(a.mach) << " temp "
        << Format(a.temperature) << "\n";
  }
  return 0;
}

int SubstepsCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out) {
  if (int e = NoArguments("substeps", args)) return e;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const auto words = Words(line);
    if (words.empty()) continue;
    float frame;
    if (!Numbers(words, 0, 1, &frame)) return BadLine("substeps", number, "a frame time in seconds");
    // The count comes from starting the frame, which must happen before a step is asked for. A
    // frame of 0.051 gives 2 steps of 0.0255.
    const int32_t n = BeginSubSteps(frame);
    const float dt = NextSubStep();
    // Runs out the remaining steps, up to the 0 that marks the end, so the next line's frame does
    // not start with some still pending.
    while (NextSubStep() != 0.0f) {
    }
    out << "substeps " << Format(frame) << " n " << n << " dt " << Format(dt) << "\n";
  }
  return 0;
}

int MathsCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out) {
  if (int e = NoArguments("maths", args)) return e;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const auto words = Words(line);
    if (words.empty()) continue;
    const std::string& op = words[0];
    // The longest case, face, fills 13 of these.
    float v[15];
    if (op == "wrap") {
      if (!Numbers(words, 1, 1, v)) return BadLine("maths", number, "wrap a");
      out << "wrap " << Format(WrapAngle360(v[0])) << "\n";
    } else if (op == "latlon") {
      // The sector is a whole number; any whole number is taken (a bad one uses sector 0's origin).
      if (!Numbers(words, 1, 3, v) || !(std::fabs(v[0]) < 1e9f) || v[0] != std::floor(v[0]))
        return BadLine("maths", number, "latlon sector lat lon");
      Vector3 w;
      // The cast fits: the check above holds the sector under 1e9 in size, and a nan fails that
      // comparison and is refused with the rest.
      LatLonToWorld(w, int32_t(v[0]), v[1], v[2]);
      out << "latlon " << Format(w.x) << " " << Format(w.y) << " " << Format(w.z) << "\n";
    } else if (op == "face" && words.size() == 15 && (words[1] == "x" || words[1] == "y" || words[1] == "z")) {
      // The 15 words are the name, the axis and 13 numbers, so only a word that is not a number
      // fails here. A wrong count or axis falls through to the general message at the end.
      if (!Numbers(words, 2, 13, v)) return BadLine("maths", number, "face x|y|z c min3 max3 p0 p1");
      const Vector3 lo{v[1], v[2], v[3]}, hi{v[4], v[5], v[6]}, p0{v[7], v[8], v[9]}, p1{v[10], v[11], v[12]};
      Vector3 o;
      // The calls take the segment first, then the box, and the plane's position c last, while the
      // line gives c first. The point is printed even when hit is 0, so on a miss it is no
      // crossing.
      const int32_t hit = words[1] == "x"   ? SegmentCrossesBoxFaceX(p0, p1, lo, hi, o, v[0])
                          : words[1] == "y" ? SegmentCrossesBoxFaceY(p0, p1, lo, hi, o, v[0])
                                            : SegmentCrossesBoxFaceZ(p0, p1, lo, hi, o, v[0]);
      out << "face " << hit << " " << Format(o.x) << " " << Format(o.y) << " " << Format(o.z) << "\n";
    } else {
      return BadLine("maths", number, "wrap a | latlon sector lat lon | face x|y|z c min3 max3 p0 p1");
    }
  }
  return 0;
}

namespace {
// These bind the standard streams; tests call the commands with string streams instead.
int AtmosMain(const std::vector<std::string>& args) { return AtmosCommand(args, std::cin, std::cout); }
int SubstepsMain(const std::vector<std::string>& args) { return SubstepsCommand(args, std::cin, std::cout); }
int MathsMain(const std::vector<std::string>& args) { return MathsCommand(args, std::cin, std::cout); }
}  // namespace

FMLAB_COMMAND("atmos", "atmos < 'alt speed' lines: density, Mach and temperature", AtmosMain);
FMLAB_COMMAND("substeps", "substeps < frame times: the sub-step count and length", SubstepsMain);
FMLAB_COMMAND("maths", "maths < 'wrap a' | 'latlon sector lat lon' | 'face x|y|z c min3 max3 p0 p1' lines", MathsMain);

}  // namespace fmlab
