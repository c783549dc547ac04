/*
 * Works out the pitch, elevator and throttle that trim a flight-model record, and checks a
 * record's computed figures against their bands. Both commands parse the same options, open a
 * Source and hand the records it gives to the harness in fmh. Opening must come first, because it
 * also sets the program-wide aerodynamic tables, not just the place records come from. The exit
 * code is 0 for a good answer, 1 for no trim or a figure out of its band, and 2 for bad options or
 * input.
 */
#include "fmlab/fm_commands.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>

#include "aircraft/aero_table.h"
#include "aircraft/flight_model.h"
#include "aircraft/fm_harness.h"
#include "datakit/aircraft_roster.h"
#include "datakit/flight_models.h"
#include "fmlab/fmlab.h"
#include "services/record_layout.h"
#include "services/resource_locator.h"

namespace fmlab {
namespace {

struct Options {
  int type = -1;
  bool all = false, simple = false;
  std::string file, tables, game;
  int record = -1;
  float alt = 0, mph = 0, climb = 0;
  bool haveClimb = false;
};

// One grammar serves both commands, so an option that a command has no use for is accepted and
// ignored. A repeated option keeps its last value.
bool ParseOptions(const std::vector<std::string>& args, Options& o, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](float& out) {
      // The ++i takes the number's word too, so the loop goes on at the next option. It runs only
      // after the bounds test has found such a word.
      if (i + 1 >= args.size() || !ParseNumber(args[++i], out)) return error = a + " needs a number", false;
      return true;
    };
    auto text = [&](std::string& out) {
      if (i + 1 >= args.size()) return error = a + " needs a value", false;
      out = args[++i];
      return true;
    };
    float f = 0;
    if (a == "--type") {
      if (!value(f)) return false;
      o.type = int(f);
    } else if (a == "--record") {
      if (!value(f)) return false;
      o.record = int(f);
    } else if (a == "--all") {
      o.all = true;
    } else if (a == "--simple") {
      o.simple = true;
    } else if (a == "--alt") {
      if (!value(o.alt)) return false;
    } else if (a == "--mph") {
      if (!value(o.mph)) return false;
    } else if (a == "--climb") {
      if (!value(o.climb)) return false;
      // Needed because --climb 0 is a real request for a level path, while leaving the option out
      // keeps ask.gamma as TrimAsk made it.
      o.haveClimb = true;
    } else if (a == "--file") {
      if (!text(o.file)) return false;
    } else if (a == "--tables") {
      if (!text(o.tables)) return false;
    } else if (a == "--game") {
      if (!text(o.game)) return false;
    } else {
      return error = "unknown option " + a, false;
    }
  }
  return true;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // The limit is 64 MiB and a file of exactly that size passes. It is tested after reading, so
  // bytes is filled even when the answer is false; an empty file counts as read.
  return bytes.size() <= (64u << 20);
}

// The records flown: from files (with their tables), or made by the datakit.
struct Source {
  // The whole record file, kept so that Record can cut a type's bytes out of it; empty unless
  // --file is used.
  std::vector<uint8_t> file;
  bool fromFile = false;

  bool fromGame = false;

  // --game wins over --file, and --file over the sample data; --tables without --file is ignored.
  // For sample data both flags stay false, which is how Record knows to ask the datakit.
  bool Open(const Options& o, std::string& error) {
    if (!o.game.empty()) {
      // An installed game: its folder becomes the current one and its data volume is mounted in
      // the game's slot; records and tables come through the resource locator as in a flight.
      std::error_code ec;
      // Must come before the mount, whose path is relative to the game's folder.
      std::filesystem::current_path(o.game, ec);
      if (ec) return error = "cannot enter " + o.game, false;
      OpenVolumeInSlot(2, "data\\vo.vol");
      for (int32_t n = 0; n < kAeroTableCount; ++n)
        if (!LoadAeroTable(n)) return error = std::string("no table ") + AeroTableFileName(n), false;
      fromGame = true;
      return true;
    }
    const std::string recordPath = o.file, tableDir = o.tables;
    if (recordPath.empty()) return datakit::InstallSampleAeroTables(&error);
    if (tableDir.empty()) return error = "--file needs --tables", false;
    if (!ReadFile(recordPath, file)) return error = "cannot read " + recordPath, false;
    // The tables are set one at a time, so a failure at the third leaves the first two in place.
    for (int32_t n = 0; n < kAeroTableCount; ++n) {
      std::vector<uint8_t> bytes;
      AeroTable t;
      const std::string path = tableDir + "/" + AeroTableFileName(n);
      if (!ReadFile(path, bytes) || ParseAeroTable(bytes.data(), bytes.size(), t) != AeroTableProblem::None)
        return error = "cannot read table " + path, false;
      SetAeroTable(n, t);
    }
    fromFile = true;
    return true;
  }
  // In the --file case full is not looked at: the record is cut from the file whichever model the
  // caller means to fly, so --simple has to fit the file given.
  std::optional<FMParamRecord> Record(int type, bool full) const {
    if (fromGame) {
      FMParamRecord r;
      if (!LoadFMRecord(FMParamsFileName(full), type, r)) return std::nullopt;
      return r;
    }
    if (!fromFile) {
      // A type is also its index in the roster. Outside that range only the take-off and landing
      // records exist, and only in the full form.
      if (type < 0 || type >= int(datakit::AircraftRoster().size())) {
        if (full && type == kFMTakeOffRecord) return datakit::MakeTakeOffRecord();
        if (full && type == kFMLandingRecord) return datakit::MakeLandingRecord();
        return std::nullopt;
      }
      return datakit::MakeFMRecord(datakit::AircraftRoster()[size_t(type)], full);
    }
    // Records lie end to end from byte 100, so type 2 starts at 100 + 2 × kFMRecordSize. A
    // negative type wraps to a huge offset here, but the next line turns it away before the offset
    // is used. The record must fit in the file whole.
    const size_t at = 100 + size_t(kFMRecordSize) * size_t(type);
    if (type < 0 || at + kFMRecordSize > file.size()) return std::nullopt;
    FMParamRecord r;
    if (!ReadRecord(file.data() + at, kFMRecordSize, r) || CheckFMRecord(r) != FMRecordProblem::None)
      return std::nullopt;
    return r;
  }
};

}  // namespace

int TrimCommand(const std::vector<std::string>& args, std::ostream& out) {
  Options o;
  std::string error;
  if (!ParseOptions(args, o, error)) return Fail("trim: " + error);
  // The speed must be above zero because the climb angle below divides by it. --type stays
  // required even when --record picks the data.
  if (o.type < 0 || o.mph <= 0) return Fail("trim: usage: fmlab trim --type T [--simple] [--record N] --alt FT --mph V [--climb FPM]");
  Source src;
  if (!src.Open(o, error)) return Fail("trim: " + error);
  // The landing record has no simple form. In the calls below any --record also forces the full
  // model, so --simple then has no effect.
  const bool full = !o.simple || o.record == kFMLandingRecord;
  const std::optional<FMParamRecord> r = src.Record(o.record >= 0 ? o.record : o.type, full || o.record >= 0);
  if (!r) return Fail("trim: no record for type " + std::to_string(o.type));
  fmh::TrimAsk ask;
  ask.altitude = o.alt, ask.speed = o.mph * fmh::kFpsPerMph;
  if (o.haveClimb) {
    // Feet per minute become feet per second, and their ratio to the speed is the sine of the path
    // angle. At 100 ft/s, 1500 ft/min gives 25 / 100 = 0.25, or about 14.5 degrees. A climb as
    // fast as the speed or faster is held at 90 degrees, since asin has no answer beyond 1.
    const float s = o.climb / 60.0f / ask.speed;
    ask.gamma = s >= 1.0f ? 90.0f : s <= -1.0f ? -90.0f : std::asin(s) * 57.29578f;
  }
  ask.freeThrottle = true;
  const fmh::Trim t = fmh::TrimModel(*r, full || o.record >= 0, ask);
  if (!t.ok) {
    // A failed trim is an answer, so it goes to the output with code 1, unlike a bad option's
    // message and code 2.
    out << "trim none\n";
    return 1;
  }
  out << "trim pitch " << Format(t.pitch) << " elevator " << Format(t.elevator) << " throttle " << Format(t.throttle)
      << "\n";
  return 0;
}

int SanityCommand(const std::vector<std::string>& args, std::ostream& out) {
  Options o;
  std::string error;
  if (!ParseOptions(args, o, error)) return Fail("sanity: " + error);
  // With no type named, the whole roster is checked; --all also overrides a --type given beside
  // it.
  if (o.type < 0 && !o.all) o.all = true;
  Source src;
  if (!src.Open(o, error)) return Fail("sanity: " + error);
  const bool full = !o.simple;
  int total = 0, bad = 0;
  for (const datakit::AircraftType& t : datakit::AircraftRoster()) {
    if (!o.all && t.type != o.type) continue;
    const std::optional<FMParamRecord> r = src.Record(t.type, full);
    if (!r) return Fail("sanity: no record for type " + std::to_string(t.type));
    // Each figure is worked out at both step lengths and counted twice in the total. The 0.03
    // below lies between the two steps, so the label needs no exact float comparison.
    for (float dt : {0.05f, 0.01f})
      for (const fmh::Figure& f : fmh::SanityFigures(*r, full, datakit::ArchetypeOf(t), t.endurance, dt)) {
        const bool ok = f.ok();
        ++total;
        bad += ok ? 0 : 1;
        out << "sanity " << t.type << " " << f.name << (dt < 0.03f ? "@0.01" : "") << " " << Format(f.value) << " "
            << Format(f.lo) << " " << Format(f.hi) << (ok ? " ok" : " out") << "\n";
      }
  }
  out << "sanity total " << total << " out " << bad << "\n";
  return bad > 0 ? 1 : 0;
}

namespace {
// The table's functions take only the words, so these wrappers supply the standard output; the
// commands themselves can be given another stream.
int TrimMain(const std::vector<std::string>& args) { return TrimCommand(args, std::cout); }
int SanityMain(const std::vector<std::string>& args) { return SanityCommand(args, std::cout); }
}  // namespace

// These lines define static registrars, so the commands are in the table before main runs.
FMLAB_COMMAND("trim", "trim --type T [--simple] [--record N] --alt FT --mph V [--climb FPM]: a Newton trim", TrimMain);
FMLAB_COMMAND("sanity", "sanity [--type T|--all] [--simple] [--file F --tables DIR|--game DIR]: the band table",
              SanityMain);

}  // namespace fmlab
