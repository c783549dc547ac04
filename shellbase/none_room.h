// The filler room shared by the unused indices of the room table: a blotter with one menu
// button that goes back to the room before it.
#pragma once
#include "shellbase/menu_room_base.h"

class RMNone : public RMMenuRoomBase {
 public:
  void Enter() override;
  void Leave() override;

  // The room callback: a click on the button (id 0 in the low 16 bits) goes back; always 0.
  static GuiArg OnEvent(void* dialog, GuiMessage message, GuiArg controlId, GuiArg value);
};

RMNone& NoneRoom();
