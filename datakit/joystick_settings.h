// The joystick settings file "vo2sim.ini" beside the programs.
#pragma once
#include <filesystem>
#include <string>

namespace datakit {

// Its text: section "Controls" with "RudderIsThirdAxis" (0: the stick's third axis is the
// throttle and its fourth the rudder; 1: the other way round).
std::string JoystickSettingsText(bool rudderIsThirdAxis);
bool WriteJoystickSettings(const std::filesystem::path& folder, bool rudderIsThirdAxis);

}  // namespace datakit
