// fmlab specs: the ACSpecs records of aircraft types, from a file or from an installed
// game through the resource locator (as the flight reads them).
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "aircraft/aircraft_type_records.h"
#include "services/file_stream.h"
#include "services/pref_table.h"
#include "services/resource_locator.h"
#include "fmlab/fmlab.h"

namespace fmlab {
namespace {

void Print(int32_t type, const ACSpecRecord& r) {
  std::cout << "spec " << type << " gmax " << Format(r.gMax) << " gmin " << Format(r.gMin) << " class "
            << r.aircraftClass << " range " << Format(r.rangeMiles) << " speed " << Format(r.speedFigure)
            << " climb " << Format(r.climbFigure) << " torque " << r.torqueClass << " gains " << Format(r.gains[0])
            << " " << Format(r.gains[1]) << " " << Format(r.gains[2]) << " " << Format(r.gains[3]) << " takeoff "
            << Format(r.takeOffSpeed) << " storesA " << r.storeCountA << " storesB " << r.storeCountB << "\n";
  for (int i = 0; i < 4; ++i) {
    const GunStation& s = r.stations[i];
    std::cout << "station " << i << " gun " << s.gunType << " rounds " << s.rounds << " at " << Format(s.muzzle[0])
              << " " << Format(s.muzzle[1]) << " " << Format(s.muzzle[2]) << "\n";
  }
}

bool ParseType(const std::string& word, int32_t& type) {
  if (word.empty() || word.size() > 6 || word.find_first_not_of("-0123456789") != std::string::npos) return false;
  type = std::stoi(word);
  return true;
}

int SpecsMain(const std::vector<std::string>& args) {
  std::string file, game;
  int pref56 = -1;
  std::vector<int32_t> types;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if ((a == "--file" || a == "--game" || a == "--pref56") && i + 1 < args.size()) {
      const std::string& v = args[++i];
      if (a == "--file") file = v;
      if (a == "--game") game = v;
      if (a == "--pref56") {
        if (v != "0" && v != "1") return Fail("specs: --pref56 wants 0 or 1");
        pref56 = v == "1" ? 1 : 0;
      }
      continue;
    }
    int32_t t;
    if (!ParseType(a, t)) return Fail("specs: \"" + a + "\" is not an aircraft type");
    types.push_back(t);
  }
  if (file.empty() == game.empty()) return Fail("specs: give --file F or --game DIR");
  if (types.empty()) return Fail("specs: name at least one aircraft type");
  if (!file.empty()) {
    FileRStream in;
    if (!in.Open(file)) return Fail("specs: cannot open " + file);
    for (int32_t t : types) {
      ACSpecRecord r;
      if (!ReadACSpecRecord(&in, t, r)) return Fail("specs: " + file + " holds no whole record for type " + std::to_string(t));
      Print(t, r);
    }
    return 0;
  }
  // An installed game: its folder becomes the current one (where its settings are read) and
  // its data volume is mounted in the game's slot.
  std::error_code ec;
  std::filesystem::current_path(game, ec);
  if (ec) return Fail("specs: cannot enter " + game);
  LoadPrefs();  // the installation's own preference 56, unless the command line gives one
  if (pref56 >= 0) SetPref(pref::kFlightModelChoice, pref56);
  OpenVolumeInSlot(2, "data\\vo.vol");
  for (int32_t t : types) Print(t, ACSpecs(t).Record());
  FreeACSpecs();
  return 0;
}

}  // namespace

FMLAB_COMMAND("specs", "specs [--file F | --game DIR [--pref56 0|1]] TYPE...: aircraft spec records", SpecsMain);

}  // namespace fmlab
