#include "shellbase/none_room.h"

#include "services/command_bindings.h"
#include "services/room_table.h"

namespace {
constexpr int32_t kShellRemapList = 8;
}  // namespace

void RMNone::Enter() {
  RMMenuRoomBase::Enter();
  LoadRoomArt(1000, OnEvent, "blotter.bmp", "book.pba", "blotter.pal", "rmmain.pft", "rmmain.dat");
  AddColumnMenuButton(0, 0);
  ActivateRemapList(kShellRemapList);
}

void RMNone::Leave() {
  RMMenuRoomBase::Leave();
  DeactivateRemapList(kShellRemapList);
}

GuiArg RMNone::OnEvent(void*, GuiMessage message, GuiArg controlId, GuiArg) {
  if (message == GuiMessage::kClick && (controlId & 0xffff) == 0) GoToPreviousRoom();
  return 0;
}

namespace {
// A static object, so the room table can take its address before it is built.
RMNone g_room;
}  // namespace

RMNone& NoneRoom() { return g_room; }
