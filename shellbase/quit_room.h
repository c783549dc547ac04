// Room 1: the program's end; its Tick ends the message loop and its Leave shuts the game down.
#pragma once
#include "shellbase/menu_room_base.h"

class RMQuit : public RMMenuRoomBase {
 public:
  // Shows the title and keeps the display values in force as the preferences of the next run.
  void Enter() override;
  // A plain 640x480 window again, then the quit message.
  void Tick() override;
  // The game's shutdown, run as the last room leaves.
  void Leave() override;
};

RMQuit& QuitRoom();
