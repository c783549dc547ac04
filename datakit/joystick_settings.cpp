// Build step 110: the joystick settings file in the install folder.
#include "datakit/joystick_settings.h"

#include <fstream>

#include "services/ini_file.h"
#include "services/input_devices.h"
#include "datakit/datakit.h"
#include "datakit/string_table_writer.h"

namespace datakit {

std::string JoystickSettingsText(bool rudderIsThirdAxis) {
  IniFile ini;
  ini.Set("Controls", "RudderIsThirdAxis", rudderIsThirdAxis ? "1" : "0");
  return "; Vorel II joystick settings\r\n" + ini.Format();
}

bool WriteJoystickSettings(const std::filesystem::path& folder, bool rudderIsThirdAxis) {
  // The player tunes his stick in this file: one that is there already is kept.
  const std::string text = JoystickSettingsText(rudderIsThirdAxis);
  std::string error;
  return WritePlayerFile(folder / kJoystickSettingsFile, std::vector<uint8_t>(text.begin(), text.end()), &error);
}

}  // namespace datakit

namespace {
bool WriteSample(const std::filesystem::path& out) {
  if (datakit::WriteJoystickSettings(out, false)) return true;
  return datakit::Fail("cannot write " + (out / kJoystickSettingsFile).string()), false;
}
}  // namespace

DATAKIT_BUILD_STEP(110, "joystick settings", WriteSample);

