#include "frame/program_wiring.h"

#include "services/class_item.h"
#include "services/cursor.h"
#include "services/room_table.h"
#include "frame/cursor_images.h"
#include "services/input_devices.h"
#include "frame/display.h"
#include "frame/object_seams_wiring.h"
#include "frame/cockpit_wiring.h"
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
  // The renderer's real side is still to be built: the world and the flight talk to the null
  // twin, which draws nothing.
  InstallNullRenderFace();
  // The display objects read the object table and the preferences through their hooks even
  // before their factory replaces the null twin's.
  WireDisplayObjectSeams();
  // The world view, the sky and the cockpit are the renderer's own; the display objects'
  // factory stays the twin's.
  WireWorldView();
  WireSky();
  WireCockpit();
}
