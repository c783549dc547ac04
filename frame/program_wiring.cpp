#include "frame/program_wiring.h"

#include "services/class_item.h"
#include "services/cursor.h"
#include "services/room_table.h"
#include "frame/cursor_images.h"
#include "services/input_devices.h"
#include "frame/display.h"
#include "frame/object_seams_wiring.h"
#include "frame/cockpit_wiring.h"
#include "frame/ground_wiring.h"
#include "frame/mission_wiring.h"
#include "frame/sky_wiring.h"
#include "frame/world_view_wiring.h"
#include "gfx/gfx_surface.h"
#include "gfx/texture_bitmap.h"
#include "services/startup_services.h"
#include "render3d/shapes/shape_classes.h"
#include "shell/current_game.h"
#include "shell/shell_subsystem.h"
#include "world/world_subsystem.h"
#include "render3d/null/null_render.h"
#include "world/entity_families.h"

namespace {
// The mouse measures the pointer against the back surface where the display placed it.
bool BackSurfaceForMouse(MouseSurface* out) {
  const DisplayState& d = Display();
  if (d.backSurface == nullptr) return false;
  *out = MouseSurface{d.backSurface->width, d.backSurface->height, d.imageX, d.imageY};
  return true;
}
}  // namespace

void WireProgram() {
  SetRoomTableFiller(FillProgramRooms);
  RegisterDisplayAsScreen();
  PublishScreenScale();
  InitClassRegistry();
  // Material lists (and the shapes that come with them) load through the registry's live classes.
  RegisterShapeClasses();
  SetCursorImageLoader(LoadCursorImage);
  SetMouseSurfaceProbe(BackSurfaceForMouse);
  InstallBitmapResourceTypes();
  // Each subsystem fills its own start and shutdown steps, in the order the start sequence
  // reaches them.
  RegisterWorldSubsystem();
  RegisterShellSubsystem();
  InitWorldAtProgramStart();
  // The face starts as the null twin; the renderer's real parts replace its pieces below.
  InstallNullRenderFace();
  // The display objects read the object table and the preferences through their hooks; their
  // factory replaces the twin's.
  WireDisplayObjectSeams();
  WireDisplayObjectFactory();
  // The world view, the sky and the cockpit are the renderer's own too.
  WireWorldView();
  WireSky();
  // The quick mission's world until the campaign engine prepares the missions.
  WireMission();
  // The simulation asks the ground of the terrain that mission loads.
  WireGroundQueries();
  WireCockpit();
}
