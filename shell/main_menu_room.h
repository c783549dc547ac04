// Room 4, the main menu. Until its buttons are built it shows the title art and takes the shell
// keys, so Alt+Enter and the display reset work from it.
#pragma once
#include "gui/menu_room_base.h"

class RMMain : public RMMenuRoomBase {
 public:
  void Enter() override;
  void Leave() override;
};

RMMain& MainMenuRoom();
