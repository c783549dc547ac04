/*
 * Flies an aircraft's flight model through a timed control script and reports its state as lines
 * of text. Options or a golden entry fill a FlyOptions, and Fly builds the model, steps it at a
 * fixed dt and collects the lines. The golden command runs a preset flight and either stores its
 * lines or compares them with the stored ones within tolerances. Fly installs the aero tables and
 * primes the alternate records before it creates the model.
 */
#include "fmlab/fly_commands.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "aircraft/flight_model.h"
#include "datakit/aircraft_roster.h"
#include "datakit/flight_models.h"
#include "fmlab/fmlab.h"

namespace fmlab {
namespace {

// Reads "1,2,3" into three floats; the last getline must find nothing, so "1,2,3,4" is refused. A
// failure may leave earlier parts already written to out.
bool Triple(const std::string& text, float* out) {
  std::stringstream in(text);
  std::string part;
  for (int i = 0; i < 3; ++i) {
    if (!std::getline(in, part, ',') || !ParseNumber(part, out[i]) || !std::isfinite(out[i])) return false;
  }
  return !std::getline(in, part, ',');
}

struct Command {
  float time;
  char what;
  float value;
};

// Entries stay in file order and their times are not compared, so one with an earlier time than
// its predecessor waits for that predecessor. Blank lines count towards the line number in an
// error.
bool ParseScript(std::istream& in, const std::string& path, std::vector<Command>& out, std::string& error) {
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    const std::vector<std::string> w = Words(line);
    if (w.empty()) continue;
    Command c{};
    if (w.size() != 3 || !ParseNumber(w[0], c.time) || w[1].size() != 1 ||
        std::string("aetr").find(w[1][0]) == std::string::npos || !ParseNumber(w[2], c.value) ||
        !std::isfinite(c.time) || !std::isfinite(c.value))
      return error = path + " line " + std::to_string(n) + ": want '<time> a|e|t|r <value>'", false;
    c.what = w[1][0];
    out.push_back(c);
  }
  return true;
}

// Each line is a time in seconds, a control letter and its new value: the elevator goes to 20 at 5
// s and back to 0 at 6 s.
const char* const kGoldenScript =
    "0 t 100\n5 e 20\n6 e 0\n12 a 60\n13 a -60\n14 a 0\n20 r 40\n21 r 0\n30 t 40\n38 e -15\n39 e 0\n45 t 100\n";

// The name is both the command's argument and the stem of the stored file, so renaming an entry
// means renaming its file.
struct Golden {
  const char* name;
  int type;
  bool simple;
};
const Golden kGoldens[] = {{"inline", 24, false},   {"rotary", 28, false}, {"triplane", 10, false},
                           {"monoplane", 0, false}, {"two-seater", 26, false}, {"twin", 39, false},
                           {"simple-class2", 4, true}};

}  // namespace

bool ParseFlyOptions(const std::vector<std::string>& args, FlyOptions& o, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The two flags take no value and must be handled before the check below, which would
    // otherwise demand one or swallow the next option.
    if (a == "--simple") {
      o.simple = true;
      continue;
    }
    if (a == "--player") {
      o.player = true;
      continue;
    }
    if (i + 1 >= args.size()) return error = a + " needs a value", false;
    const std::string& v = args[++i];
    float f = 0;
    // Tried on every value, including paths and triples, where it is simply false; each numeric
    // option tests it before using f.
    const bool number = ParseNumber(v, f) && std::isfinite(f);
    // The fraction is cut off, so 24.9 selects type 24.
    if (a == "--type" && number) o.type = int(f);
    else if (a == "--record" && number && (f == 43 || f == 44)) o.record = int(f);
    else if (a == "--at" && Triple(v, o.at)) {}
    else if (a == "--hpr" && Triple(v, o.hpr)) {}
    else if (a == "--rates" && Triple(v, o.rates)) {}
    else if (a == "--knots" && number && f >= 0) o.knots = f;
    else if (a == "--script") o.script = v;
    else if (a == "--dt" && number && f > 0 && f <= 1) o.dt = f;
    else if (a == "--time" && number && f >= 0 && f <= 36000) o.time = f;
    else if (a == "--agl" && number && f >= 0) o.agl = f;
    else if (a == "--every" && number && f >= 1) o.every = int(f);
    else return error = "bad " + a + " " + v, false;
  }
  // Checked after the loop so that a missing and an out-of-range type give the same message; Fly
  // uses the type without testing it again.
  if (o.type < 0 || o.type >= int(datakit::AircraftRoster().size())) return error = "--type 0-42 is needed", false;
  return true;
}

bool Fly(const FlyOptions& o, std::vector<std::string>& lines, std::string& error) {
  if (!datakit::InstallSampleAeroTables(&error)) return false;
  std::vector<Command> script;
  // Script text wins over a script file. With neither, the controls stay at zero for the whole
  // flight.
  if (!o.scriptText.empty()) {
    std::istringstream in(o.scriptText);
    if (!ParseScript(in, "script", script, error)) return false;
  } else if (!o.script.empty()) {
    std::ifstream in(o.script);
    if (!in) return error = "cannot read " + o.script, false;
    if (!ParseScript(in, o.script, script, error)) return false;
  }
  const bool full = !o.simple;
  PrimeAlternateRecords(datakit::MakeTakeOffRecord(), datakit::MakeLandingRecord());
  FlightModel* m = FlightModel::CreateFromRecord(o.type, full, datakit::SampleFMRecord(o.type, full));
  m->SetPlayersFlightModel(o.player);
  if (o.record == kFMTakeOffRecord) m->UseAlternateRecord43(true);
  if (o.record == kFMLandingRecord) m->UseAlternateRecord44(true);
  m->Init({o.at[0], o.at[1], o.at[2]}, {o.hpr[0], o.hpr[1], o.hpr[2]}, o.knots);
  m->SetAngularVelocity({o.rates[0], o.rates[1], o.rates[2]});
  // The ground is flat, set once from the start: a start height of 3000 with agl 500 puts it at
  // 2500. A negative agl means ground at height 0.
  const float ground = o.agl >= 0 ? o.at[2] - o.agl : 0.0f;
  float c[4] = {0, 0, 0, 0};  // aileron, elevator, throttle, rudder
  size_t next = 0;
  // Rounded, not truncated, because the float quotient can fall just below a whole number. The
  // golden flights take 60 / 0.02 = 3000 steps.
  const long steps = std::lround(o.time / o.dt);
  auto print = [&](long i) {
    const Vector3 p = m->GetPosition(), a = m->GetOrientation(0), v = m->GetVelocity(0);
    std::string s = "t " + Format(float(i) * o.dt) + " pos " + Format(p.x) + " " + Format(p.y) + " " + Format(p.z) +
                    " hpr " + Format(a.x) + " " + Format(a.y) + " " + Format(a.z) + " vel " + Format(v.x) + " " +
                    Format(v.y) + " " + Format(v.z) + " kt " + Format(m->GetAirspeedKnots()) + " aoa " +
                    Format(m->GetAngleOfAttack()) + " slip " + Format(m->GetSideslip()) + " g " +
                    Format(m->GetFeltLoadFactor()) + " eng " + Format(m->GetEngineSpeed()) + " " +
                    Format(m->GetEngine2Speed());
    lines.push_back(s);
  };
  // The starting state comes first, so a golden flight gives 1 + 3000 / 25 = 121 lines.
  print(0);
  for (long i = 0; i < steps; ++i) {
    // Computed from the step number, so rounding errors don't add up over a long flight.
    const float t = float(i) * o.dt;
    // Applies every entry that is due before this step; the small slack takes up rounding in i *
    // dt at small times.
    while (next < script.size() && script[next].time <= t + 1e-6f) {
      // The index follows the order of c, and ParseScript has let through no letter but these
      // four.
      const int k = script[next].what == 'a' ? 0 : script[next].what == 'e' ? 1 : script[next].what == 't' ? 2 : 3;
      c[k] = script[next].value;
      ++next;
    }
    // Values hold until a later entry changes them, so they are sent again at each step.
    m->SetControls(c[0], c[1], c[2], c[3]);
    // The height above ground is taken from the position before the step.
    m->Step(o.dt, m->GetPosition().z - ground);
    // Steps after the last multiple of every are flown but not printed.
    if ((i + 1) % o.every == 0) print(i + 1);
  }
  FlightModel::Destroy(m);
  return true;
}

const std::vector<std::string>& GoldenNames() {
  // Built on the first call and kept, so the returned reference stays valid.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const Golden& g : kGoldens) n.push_back(g.name);
    return n;
  }();
  return names;
}

bool GoldenFlight(const std::string& name, std::vector<std::string>& lines, std::string& error) {
  for (const Golden& g : kGoldens) {
    if (name != g.name) continue;
    FlyOptions o;
    // Only the fields that define the flight are set; the others keep their FlyOptions defaults,
    // so changing a default can shift the stored results.
    o.type = g.type, o.simple = g.simple, o.knots = 90, o.at[2] = 3000, o.scriptText = kGoldenScript;
    o.dt = 0.02f, o.time = 60, o.every = 25;
    return Fly(o, lines, error);
  }
  error = "no golden flight " + name;
  return false;
}

// Compares word by word and stops at the first difference, leaving the reason in why.
bool GoldenLinesMatch(const std::vector<std::string>& want, const std::vector<std::string>& got, std::string& why) {
  if (want.size() != got.size())
    return why = "lines " + std::to_string(got.size()) + ", want " + std::to_string(want.size()), false;
  for (size_t i = 0; i < want.size(); ++i) {
    const std::vector<std::string> a = Words(want[i]), b = Words(got[i]);
    // Equal word counts also make b[k] valid wherever a[k] is.
    if (a.size() != b.size()) return why = "line " + std::to_string(i + 1) + " differs in shape", false;
    std::string field;
    for (size_t k = 0; k < a.size(); ++k) {
      float x = 0, y = 0;
      if (!ParseNumber(a[k], x)) {
        if (a[k] != b[k]) return why = "line " + std::to_string(i + 1) + ": " + b[k] + " for " + a[k], false;
        // A word that is not a number names the numbers after it, which picks their tolerance and
        // wrapping.
        field = a[k];
        continue;
      }
      if (!ParseNumber(b[k], y)) return why = "line " + std::to_string(i + 1) + ": not a number " + b[k], false;
      // Headings wrap: 359.999 and 0.001 are neighbours.
      float d = std::fabs(x - y);
      // For the pair above d is about 359.998, and 360 - d gives 0.002, which passes. All three
      // hpr angles are treated this way.
      if (field == "hpr") d = std::min(d, std::fabs(360.0f - d));
      const float tolerance = field == "pos" ? 0.05f : 0.01f;
      // Written as a negation so that a NaN difference counts as a mismatch.
      if (!(d <= tolerance))
        return why = "line " + std::to_string(i + 1) + " " + field + ": " + b[k] + " for " + a[k], false;
    }
  }
  return true;
}

namespace {

int FlyMain(const std::vector<std::string>& args) {
  FlyOptions o;
  std::string error;
  std::vector<std::string> lines;
  if (!ParseFlyOptions(args, o, error)) return Fail("fly: " + error);
  if (!Fly(o, lines, error)) return Fail("fly: " + error);
  for (const std::string& l : lines) std::cout << l << "\n";
  return 0;
}

std::string GoldenPath(const std::string& name) {
#ifdef VOREL_SOURCE_DIR
  // The macro makes the path independent of where the tool is run; without it the path is relative
  // to the working directory.
  return std::string(VOREL_SOURCE_DIR) + "/aircraft/tests/golden/" + name + ".txt";
#else
  return "aircraft/tests/golden/" + name + ".txt";
#endif
}

int GoldenMain(const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 2 || (args.size() == 2 && args[1] != "--write"))
    return Fail("golden: usage: fmlab golden NAME [--write]");
  std::vector<std::string> got;
  std::string error;
  // The flight is flown before any file is opened, so an unknown name cannot overwrite a stored
  // file.
  if (!GoldenFlight(args[0], got, error)) return Fail("golden: " + error);
  const std::string path = GoldenPath(args[0]);
  if (args.size() == 2) {
    std::ofstream out(path);
    for (const std::string& l : got) out << l << "\n";
    // A stream that failed to open stays failed, so this one test after the loop catches that too.
    if (!out) return Fail("golden: cannot write " + path);
    std::cout << "golden " << args[0] << " written " << got.size() << " lines\n";
    return 0;
  }
  std::ifstream in(path);
  if (!in) return Fail("golden: cannot read " + path);
  std::vector<std::string> want;
  for (std::string l; std::getline(in, l);) want.push_back(l);
  std::string why;
  if (!GoldenLinesMatch(want, got, why)) {
    std::cout << "golden " << args[0] << " differs: " << why << "\n";
    // A mismatch is a result, printed to standard output with code 1, unlike the usage and file
    // errors that go through Fail.
    return 1;
  }
  std::cout << "golden " << args[0] << " ok\n";
  return 0;
}

}  // namespace

FMLAB_COMMAND("fly",
              "fly --type T [--simple] [--player] [--record 43|44] --at x,y,z --hpr h,p,r --knots K [--rates r,q,p] "
              "[--script F] --dt S --time S [--agl FT] [--every N]: a flight, a line per N steps",
              FlyMain);
FMLAB_COMMAND("golden", "golden NAME [--write]: an archetype's scripted flight against its stored lines", GoldenMain);

}  // namespace fmlab
