#include "app/frame/program_wiring.h"

#include "app/core/class_item.h"
#include "app/core/cursor.h"
#include "app/core/room_table.h"
#include "app/frame/cursor_images.h"
#include "app/core/input_devices.h"
#include "app/frame/display.h"
#include "gfx/gfx_surface.h"
#include "gfx/texture_bitmap.h"
#include "gui/startup_services.h"
#include "render3d/null/null_render.h"
#include "shell/current_game.h"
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
  SetCursorImageLoader(LoadCursorImage);
  SetMouseSurfaceProbe(BackSurfaceForMouse);
  InstallBitmapResourceTypes();
  // The quit room saves a campaign on the way out; the campaign engine is still to be built.
  GetStartupServices().gameMode = [] { return GameMode(); };
  // The entity families take the world's registry in the start sequence; the quit room frees
  // the two queries they made.
  StartupServices& s = GetStartupServices();
  RegisterWorldStartup(s.bindRegistry, s.freeBrigadeQuery, s.freeMissionAircraftQuery);
  InitWorldAtProgramStart();
  // The renderer's real side is still to be built: the world and the flight talk to the null
  // twin, which draws nothing.
  InstallNullRenderFace();
}
