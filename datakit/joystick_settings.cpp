// Build step 110: the joystick settings file in the install folder.
#include "datakit/joystick_settings.h"

#include <fstream>

#include "app/core/ini_file.h"
#include "app/core/input_devices.h"
#include "datakit/datakit.h"

namespace datakit {

std::string JoystickSettingsText(bool rudderIsThirdAxis) {
  IniFile ini;
  ini.Set("Controls", "RudderIsThirdAxis", rudderIsThirdAxis ? "1" : "0");
  return "; Vorel II joystick settings\r\n" + ini.Format();
}

bool WriteJoystickSettings(const std::filesystem::path& folder, bool rudderIsThirdAxis) {
  std::ofstream out(folder / kJoystickSettingsFile, std::ios::binary | std::ios::trunc);
  const std::string text = JoystickSettingsText(rudderIsThirdAxis);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  return static_cast<bool>(out);
}

}  // namespace datakit

namespace {
bool WriteSample(const std::filesystem::path& out) {
  if (datakit::WriteJoystickSettings(out, false)) return true;
  return datakit::Fail("cannot write " + (out / kJoystickSettingsFile).string()), false;
}
}  // namespace

DATAKIT_BUILD_STEP(110, "joystick settings", WriteSample);

