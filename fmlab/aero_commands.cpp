/*
 * Runs two commands on a table file: one prints its parsed header and curves, the other evaluates
 * aerodynamic functions for each line of input. Both read the whole file and parse it before any
 * output. The aero command then installs the table in slot 0 and sets the flight model's test
 * mode, and both settings outlive the call. Its results are written as lines are read, so output
 * before a bad line remains.
 */
#include "fmlab/aero_commands.h"

#include <fstream>
#include <iostream>
#include <iterator>

#include "aircraft/aero_table.h"
#include "fmlab/fmlab.h"
#include "render3d/math/flight_maths.h"

namespace fmlab {
namespace {

// 1048576 bytes; a file of exactly this size still passes.
constexpr size_t kLargestTable = 1 << 20;

// The table file's bytes; false (with the message printed) when it cannot be read.
bool ReadTableFile(const char* command, const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  // The comma drops Fail's result after the message is printed and returns false.
  if (!in) return Fail(std::string(command) + ": cannot open " + path), false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (bytes.size() > kLargestTable) return Fail(std::string(command) + ": " + path + " is too large for a table"), false;
  return true;
}

// The words include the operation itself, so four numbers need five words. On failure out may be
// partly filled.
bool Numbers(const std::vector<std::string>& words, size_t count, float* out) {
  if (words.size() != count + 1) return false;
  for (size_t i = 0; i < count; ++i)
    if (!ParseNumber(words[i + 1], out[i])) return false;
  return true;
}

void PrintCurve(std::ostream& out, const char* name, const std::vector<AeroPoint>& curve) {
  for (const AeroPoint& p : curve)
    out << name << " " << Format(p.x) << " " << Format(p.y) << " " << Format(p.slope) << "\n";
}

}  // namespace

int TableCommand(const std::vector<std::string>& args, std::istream&, std::ostream& out) {
  if (args.size() != 1) return Fail("table: usage: fmlab table FILE");
  std::vector<uint8_t> bytes;
  // ReadTableFile has already printed the reason, so only the code is returned.
  if (!ReadTableFile("table", args[0], bytes)) return 2;
  AeroTable t;
  const AeroTableProblem problem = ParseAeroTable(bytes.data(), bytes.size(), t);
  if (problem != AeroTableProblem::None) {
    // A refusal is an answer of this command, so it goes to the output with code 1 rather than
    // through Fail.
    out << "refused " << AeroTableProblemName(problem) << "\n";
    return 1;
  }
  out << "table h";
  for (float h : t.h) out << " " << Format(h);
  out << " lift " << t.lift.size() << " moment " << t.moment.size() << "\n";
  PrintCurve(out, "lift", t.lift);
  PrintCurve(out, "moment", t.moment);
  return 0;
}

int AeroCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out) {
  if (args.size() != 2 || (args[1] != "--full" && args[1] != "--simple"))
    return Fail("aero: usage: fmlab aero FILE --full|--simple");
  std::vector<uint8_t> bytes;
  if (!ReadTableFile("aero", args[0], bytes)) return 2;
  AeroTable t;
  const AeroTableProblem problem = ParseAeroTable(bytes.data(), bytes.size(), t);
  if (problem != AeroTableProblem::None) return Fail("aero: " + args[0] + " refused (" + AeroTableProblemName(problem) + ")");
  // Slot 0 is the index passed to the coefficient, drag and element calls below, so the table must
  // be in place before the loop.
  SetAeroTable(0, t);
  const bool full = args[1] == "--full";
  FlightModelTestMode() = full ? 1 : 2;
  std::string line;
  // Blank lines are skipped but still counted, so the number in an error matches the input line.
  for (int number = 1; std::getline(in, line); ++number) {
    const auto words = Words(line);
    if (words.empty()) continue;
    const std::string& op = words[0];
    // Must hold the longest operation, element with 9 numbers.
    float v[10];
    const auto bad = [&](const char* wanted) {
      return Fail("aero: line " + std::to_string(number) + ": expected " + wanted);
    };
    if (op == "coeff") {
      if (!Numbers(words, 1, v)) return bad("coeff a");
      out << "coeff " << Format(LiftCoefficient(0, v[0], full)) << " " << Format(MomentCoefficient(0, v[0], full)) << "\n";
    } else if (op == "drag") {
      if (!Numbers(words, 4, v)) return bad("drag cl a span area");
      // The input order is cl, a, span, area, while the call takes the angle last, hence v[1] at
      // the end.
      out << "drag " << Format(InducedDrag(0, v[0], v[2], v[3], v[1])) << "\n";
    } else if (op == "element") {
      // Numbers runs first, so v[8] is filled before it is tested; a flag such as 0.5 is refused
      // rather than taken as true.
      if (!Numbers(words, 9, v) || (v[8] != 0 && v[8] != 1))
        return bad("element k rho span total area fwd vert inc rotate(0|1)");
      float n = 0, x = 0;
      // The returned value is printed first, then n and x, which the call fills.
      const float m = EvaluateAeroElement(0, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8] != 0, n, x);
      out << "element " << Format(m) << " " << Format(n) << " " << Format(x) << "\n";
    } else if (op == "mach") {
      // M is v[4] and a is v[5]; the moment correction takes no a.
      if (!Numbers(words, 6, v)) return bad("mach cla cl0 cd cm M a");
      out << "mach " << Format(MachCorrectLift(v[0], v[1], v[4], v[5])) << " "
          << Format(CompressibilityCorrection(v[2], v[4], v[5])) << " " << Format(MachCorrectMoment(v[3], v[4])) << "\n";
    } else {
      return bad("coeff | drag | element | mach");
    }
  }
  return 0;
}

namespace {
// The commands take their streams as arguments; these wrappers tie them to standard input and
// output.
int TableMain(const std::vector<std::string>& args) { return TableCommand(args, std::cin, std::cout); }
int AeroMain(const std::vector<std::string>& args) { return AeroCommand(args, std::cin, std::cout); }
}  // namespace

FMLAB_COMMAND("table", "table FILE: an aerodynamic table's header and curves, or why it is refused", TableMain);
FMLAB_COMMAND("aero", "aero FILE --full|--simple < 'coeff a' | 'drag cl a span area' | "
                      "'element k rho span total area fwd vert inc rotate' | 'mach cla cl0 cd cm M a' lines",
              AeroMain);

}  // namespace fmlab
