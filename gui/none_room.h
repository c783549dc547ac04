// The placeholder room shared by the unused indices of the room table.
#pragma once
#include "gui/menu_room_base.h"

// Shows a blotter and takes the shell's keys while it is current.
class RMNone : public RMMenuRoomBase {
 public:
  void Enter() override;
  void Leave() override;
};

RMNone& NoneRoom();
