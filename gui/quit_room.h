// Room 1: the program's end; its Tick ends the message loop and its Leave shuts the game down.
#pragma once
#include "gui/menu_room_base.h"

class RMQuit : public RMMenuRoomBase {
 public:
  // Keeps the display values in force as the preferences of the next run.
  void Enter() override;
  void Tick() override;
  // The game's shutdown; so far the cached resources, the room's art, the display and the volumes.
  void Leave() override;
};

RMQuit& QuitRoom();
