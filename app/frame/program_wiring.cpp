#include "app/frame/program_wiring.h"

#include "app/core/class_item.h"
#include "app/core/cursor.h"
#include "app/core/room_table.h"
#include "app/frame/cursor_images.h"
#include "app/frame/display.h"

void WireProgram() {
  SetRoomTableFiller(FillProgramRooms);
  RegisterDisplayAsScreen();
  PublishScreenScale();
  InitClassRegistry();
  SetCursorImageLoader(LoadCursorImage);
}
