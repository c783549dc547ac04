#include "app/frame/program_wiring.h"

#include "app/core/class_item.h"
#include "app/core/cursor.h"
#include "app/core/room_table.h"
#include "app/frame/cursor_images.h"
#include "app/core/input_devices.h"
#include "app/frame/display.h"
#include "gfx/gfx_surface.h"
#include "gfx/texture_bitmap.h"
#include "shell/shell_subsystem.h"
#include "world/world_subsystem.h"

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
  // Each subsystem fills its own start and shutdown steps, in the order the start sequence
  // reaches them.
  RegisterWorldSubsystem();
  RegisterShellSubsystem();
}
