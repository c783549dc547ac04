#include "app/menu_room_base.h"

#include "app/room_table.h"

namespace {
int32_t g_firstFrame = 0;
}

int32_t& MenuRoomFirstFrame() { return g_firstFrame; }

RMMenuRoomBase::RMMenuRoomBase() {
  // Every pointer but the second palette, as the rooms were built to expect.
  guiManager = nullptr;
  font = nullptr;
  palette = nullptr;
  background = nullptr;
  spriteArchive = nullptr;
  stringTable = nullptr;
  roomDialog = nullptr;
  furtherPointer = nullptr;
  RoomTable::Get().currentRoom = nullptr;
  g_firstFrame = 0;
}

void RMMenuRoomBase::ClearArt() {
  guiManager = nullptr;
  font = nullptr;
  palette = nullptr;
  secondPalette = nullptr;
  background = nullptr;
  spriteArchive = nullptr;
  stringTable = nullptr;
  roomDialog = nullptr;
  furtherPointer = nullptr;
}

void RMMenuRoomBase::Enter() {
  ClearArt();
  g_firstFrame = 0;
}

// Nothing is loaded by the art loader yet, so there is nothing to free.
void RMMenuRoomBase::Leave() {
  ClearArt();
  eventCallback = nullptr;
}
