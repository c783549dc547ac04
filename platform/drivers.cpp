/*
 * Builds the drivers as one matched set, all headless or all for the real machine, and holds the
 * set in force. The first use creates the headless set; SelectDrivers later replaces it whole.
 */
#include "platform/drivers.h"

namespace platform {
namespace {

Drivers MakeSet(bool headless) {
  Drivers d;
  d.name = headless ? "headless" : "sdl";
  d.clock = headless ? MakeSteppedClockDriver() : MakeWallClockDriver();
  d.window = headless ? MakeHeadlessWindowDriver() : MakeSdlWindowDriver();
  d.video = headless ? MakeHeadlessVideoDriver() : MakeSdlVideoDriver();
  d.help = headless ? MakeHeadlessHelpDriver() : MakeViewerHelpDriver();
  d.box = headless ? MakeHeadlessMessageBoxDriver() : MakeSdlMessageBoxDriver();
  d.cursor = headless ? MakeHeadlessCursorDriver() : MakeSdlCursorDriver();
  d.joystick = headless ? MakeHeadlessJoystickDriver() : MakeSdlJoystickDriver();
  d.haptics = headless ? MakeHeadlessHapticsDriver() : MakeSdlHapticsDriver();
  d.audio = headless ? MakeHeadlessAudio() : MakeSdlAudio();
  d.gpu = headless ? MakeHeadlessGpuRendererDriver() : MakeSdlGpuRendererDriver();
  return d;
}

Drivers& Active() {
  // Never destroyed: services may still be asked during exit.
  static Drivers* drivers = new Drivers(MakeSet(true));
  return *drivers;
}

}  // namespace

Drivers& ActiveDrivers() { return Active(); }

bool SelectDrivers(const std::string& name, std::string* error) {
  // Checked before anything is built, so an unknown name leaves the active set as it was.
  if (name != "sdl" && name != "headless") {
    *error = "unknown VOREL_PLATFORM \"" + name + "\" (use sdl or headless)";
    return false;
  }
  // The new set is complete before the old drivers are destroyed. The Drivers object itself stays
  // in place, but pointers to single drivers and cursor ids from the old set no longer hold.
  Active() = MakeSet(name == "headless");
  return true;
}

}  // namespace platform
