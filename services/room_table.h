// The static table of the 59 rooms and the switching between them.
#pragma once
#include <cstdint>

#include "services/room_base.h"

// The rooms by index; every room number the program writes is one of these names.
constexpr int32_t kRoomCount = 59;
constexpr int32_t kRoomStart = 0;
constexpr int32_t kRoomQuit = 1;
constexpr int32_t kRoomMainMenu = 4;
constexpr int32_t kRoomFlight = 5;
constexpr int32_t kRoomSingleMissions = 6;
constexpr int32_t kRoomCampaign = 7;
constexpr int32_t kRoomAircraftPreview = 8;
constexpr int32_t kRoomPreferences = 10;
constexpr int32_t kRoomPlanner = 12;
constexpr int32_t kRoomDebriefing = 14;
constexpr int32_t kRoomBriefing = 15;
constexpr int32_t kRoomMissionBuilder = 16;
constexpr int32_t kRoomLocator = 17;
constexpr int32_t kRoomSquadron = 18;
constexpr int32_t kRoomIntelligence = 20;
constexpr int32_t kRoomChallenge = 21;
constexpr int32_t kRoomNextMission = 22;
constexpr int32_t kRoomPilotLog = 27;
constexpr int32_t kRoomPersonalInfo = 28;
constexpr int32_t kRoomMedals = 29;
constexpr int32_t kRoomKillBoard = 31;
constexpr int32_t kRoomTransfer = 34;
constexpr int32_t kRoomPaintShop = 35;
constexpr int32_t kRoomTopAces = 36;
constexpr int32_t kRoomReport = 40;
constexpr int32_t kRoomReferenceBook = 49;
constexpr int32_t kRoomChallengeView = 50;
constexpr int32_t kRoomIntro = 51;
constexpr int32_t kRoomAssignPaint = 52;
constexpr int32_t kRoomReview = 53;
constexpr int32_t kRoomPreferences2 = 55;
constexpr int32_t kRoomPreferences3 = 56;
constexpr int32_t kRoomPreferences4 = 57;
// The indices the one filler room holds; 9, 11, 13, 19, 54 and 58 hold no room at all.
constexpr int32_t kFillerRooms[] = {2, 3, 23, 24, 25, 26, 30, 32, 33, 37, 38, 39, 41, 42, 43, 44, 45, 46, 47, 48};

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
