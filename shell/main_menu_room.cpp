#include "shell/main_menu_room.h"

#include "app/core/command_bindings.h"

void RMMain::Enter() {
  RMMenuRoomBase::Enter();
  LoadRoomArt("title.bmp", "rmmain.pba", "title.pal", "rmmain.pft");
  ActivateRemapList(8);  // the shell's keys
}

void RMMain::Leave() {
  RMMenuRoomBase::Leave();
  DeactivateRemapList(8);
}

namespace {
// A static object, so the room table can take its address before it is built.
RMMain g_room;
}  // namespace

RMMain& MainMenuRoom() { return g_room; }
