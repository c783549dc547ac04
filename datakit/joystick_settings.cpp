// Build step 110: the simulation and ground-force ini files in the install folder.
#include "datakit/joystick_settings.h"

#include <fstream>

#include "services/ini_file.h"
#include "services/input_devices.h"
#include "datakit/datakit.h"
#include "datakit/string_table_writer.h"
#include "world/sim_tuning.h"
#include "world/sim_world.h"

namespace datakit {

std::string JoystickSettingsText(bool rudderIsThirdAxis) {
  IniFile ini;
  ini.Set("Controls", "RudderIsThirdAxis", rudderIsThirdAxis ? "1" : "0");
  SimTuning::WriteDefaults(ini, false);
  ini.Set(SimTuning::kSection, SimWorld::kAlternativeOrdnanceKey, "0");
  return "; Vorel II joystick settings and simulation tuning\r\n" + ini.Format();
}

std::string GroundForceSettingsText() {
  IniFile ini;
  SimTuning::WriteDefaults(ini, true);
  return "; Vorel II ground gunners' tuning (vo2sim.ini overrides these)\r\n" + ini.Format();
}

bool WriteJoystickSettings(const std::filesystem::path& folder, bool rudderIsThirdAxis) {
  // The player tunes his stick and the game in these files: ones that are there already are kept.
  std::string error;
  const std::string sim = JoystickSettingsText(rudderIsThirdAxis);
  const std::string ground = GroundForceSettingsText();
  return WritePlayerFile(folder / kJoystickSettingsFile, std::vector<uint8_t>(sim.begin(), sim.end()), &error) &&
         WritePlayerFile(folder / SimTuning::kGroundFile, std::vector<uint8_t>(ground.begin(), ground.end()), &error);
}

}  // namespace datakit

namespace {
bool WriteSample(const std::filesystem::path& out) {
  if (datakit::WriteJoystickSettings(out, false)) return true;
  return datakit::Fail("cannot write " + (out / kJoystickSettingsFile).string() + " or " +
                       (out / SimTuning::kGroundFile).string()),
         false;
}
}  // namespace

DATAKIT_BUILD_STEP(110, "simulation settings", WriteSample);
