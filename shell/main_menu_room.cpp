#include "shell/main_menu_room.h"

void RMMain::Enter() {
  RMMenuRoomBase::Enter();
  LoadRoomArt("title.bmp", "rmmain.pba", "title.pal", "rmmain.pft");
}

namespace {
// A static object, so the room table can take its address before it is built.
RMMain g_room;
}  // namespace

RMMain& MainMenuRoom() { return g_room; }
