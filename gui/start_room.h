// Room 0: the program's start, which goes on to the main menu.
#pragma once
#include "gui/menu_room_base.h"

class RMStart : public RMMenuRoomBase {
 public:
  void Enter() override;
  void Tick() override;
};

RMStart& StartRoom();
