// The static table of the 59 rooms and the switching between them.
#pragma once
#include <cstdint>

#include "services/room_base.h"

constexpr int32_t kRoomCount = 59;
constexpr int32_t kRoomStart = 0;
constexpr int32_t kRoomQuit = 1;
constexpr int32_t kRoomMainMenu = 4;
constexpr int32_t kRoomFlight = 5;
constexpr int32_t kRoomIntro = 51;

struct RoomTable {
  RMRoomBase* rooms[kRoomCount] = {};
  int32_t current = kRoomIntro;
  int32_t previous = kRoomStart;
  int32_t switchPending = 1;
  RMRoomBase* currentRoom = nullptr;  // the room whose Enter ran last

  static RoomTable& Get();
  // Back to the start state with the registered program's rooms in place (tests).
  static void ResetForTest();
};

// Which room object sits at which index is the program's choice: it registers a filler at start,
// which fills the table at once and again on every reset.
using RoomTableFiller = void (*)(RoomTable* table);
void SetRoomTableFiller(RoomTableFiller filler);

// Asks for room `index` on the next frame tick; returns the old current index, or 0 when the
// table has no room there (an index outside 0-58 is refused the same way).
int32_t GoToRoom(int32_t index);
// Goes back to the previous room; returns the old current index.
int32_t GoToPreviousRoom();
// Performs the pending switch; only the frame tick calls it.
void SwitchRoom();
void TickCurrentRoom();
// Leaves the current room, at program exit.
void LeaveCurrentRoom();
void LeaveRoomAtExit();
int32_t GetPreviousRoom();
inline int32_t CurrentRoomIndex() { return RoomTable::Get().current; }
