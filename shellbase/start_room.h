// Room 0: the program's start. Its Enter brings up the shell's services and shows the title;
// its first Tick runs the once-per-run start sequence and goes on to the main menu.
#pragma once
#include "shellbase/menu_room_base.h"

class RMStart : public RMMenuRoomBase {
 public:
  void Enter() override;
  void Tick() override;
};

RMStart& StartRoom();
