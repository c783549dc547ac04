/*
 * Switches between rooms in two steps. GoToRoom and GoToPreviousRoom only move the indices and
 * raise switchPending; SwitchRoom later leaves the old room and enters the new one, and from then
 * on currentRoom gets the ticks. A room's Tick can thus ask for a change and still run to its end.
 */
#include "services/room_table.h"

#include "services/state_reset.h"
#include "services/cursor.h"
#include "services/help_system.h"
#include "services/program_variant.h"
#include "services/shell_music.h"
#include "platform/trace.h"

namespace {

RoomTable g_table;
RoomTableFiller g_filler = nullptr;

RoomTable& Table() { return g_table; }

}  // namespace

RoomTable& RoomTable::Get() { return Table(); }

void RoomTable::ResetForTest() {
  Table() = RoomTable{};
  if (g_filler) g_filler(&Table());
}

void SetRoomTableFiller(RoomTableFiller filler) {
  g_filler = filler;
  if (g_filler) g_filler(&Table());
}

int32_t GoToRoom(int32_t index) {
  RoomTable& t = Table();
  // 0 is also a valid old index, so the result does not tell a refusal from leaving room 0.
  if (index < 0 || index >= kRoomCount || !t.rooms[index]) return 0;
  t.switchPending = 1;
  int32_t old = t.current;
  t.previous = old;
  t.current = index;
  return old;
}

int32_t GoToPreviousRoom() {
  RoomTable& t = Table();
  int32_t old = t.current;
  // A swap, so a second call returns to where the first one started.
  t.current = t.previous;
  t.previous = old;
  t.switchPending = 1;
  return old;
}

void SwitchRoom() {
  RoomTable& t = Table();
  GetProgramVariant().BeforeSwitchRoom();
  SetCursorShape(kCursorBusy);
  if (platform::TraceEnabled("rooms")) platform::Trace("room %d -> %d", t.previous, t.current);
  // The previous index always holds a room: GoToRoom only stores valid indices there.
  if (RMRoomBase* leaving = t.rooms[t.previous]) leaving->Leave();
  HelpSystem::Get().SetContext(HelpSystem::Get().defaultTopic, "");
  // Cleared before Enter, so a GoToRoom called from inside Enter stays pending for another switch.
  t.switchPending = 0;
  t.currentRoom = t.rooms[t.current];
  if (t.currentRoom) t.currentRoom->Enter();
  if (GetCursor()) SetCursorShape(kCursorNormal);
  SetMusicThemeForRoom(t.current);
}

void TickCurrentRoom() {
  if (RMRoomBase* room = Table().currentRoom) room->Tick();
}

void LeaveCurrentRoom() {
  if (RMRoomBase* room = Table().currentRoom) room->Leave();
}

void LeaveRoomAtExit() { LeaveCurrentRoom(); }

int32_t GetPreviousRoom() { return Table().previous; }

namespace {
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(&RoomTable::ResetForTest);
}  // namespace
