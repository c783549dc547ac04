// The simulation ini "vo2sim.ini" beside the programs (the stick's settings and the simulation's
// tuning) and the ground forces' ini "groundf.ini".
#pragma once
#include <filesystem>
#include <string>

namespace datakit {

// Its text: section "Controls" with "RudderIsThirdAxis" (0: the stick's third axis is the
// throttle and its fourth the rudder; 1: the other way round), then section "Vorel" with the
// fourteen tuning keys at their built-in values.
std::string JoystickSettingsText(bool rudderIsThirdAxis);
bool WriteJoystickSettings(const std::filesystem::path& folder, bool rudderIsThirdAxis);
// Section "Vorel" with the ground gunners' three keys at their built-in values.
std::string GroundForceSettingsText();

}  // namespace datakit
