#include "gui/quit_room.h"

#include "app/display.h"
#include "app/resource_locator.h"
#include "flight/pref_table.h"
#include "platform/message.h"

void RMQuit::Enter() {
  RMMenuRoomBase::Enter();
  const DisplayState& d = Display();
  SetPref(49, d.shell.width);
  SetPref(50, d.shell.height);
  SetPref(51, d.shell.kind);
  SetPref(52, d.flight.width);
  SetPref(53, d.flight.height);
  SetPref(54, d.flight.kind);
  SavePrefs();
}

void RMQuit::Tick() {
  RMMenuRoomBase::Tick();
  Display().shell = DisplayValues{640, 480, kDisplayWindowed};
  SetDisplayMode(0);
  platform::PostQuit(0);
}

void RMQuit::Leave() {
  RMMenuRoomBase::Leave();
  ReleaseDisplay();
  CloseAllVolumes();
}

namespace {
// A static object, so the room table can take its address before it is built.
RMQuit g_room;
}  // namespace

RMQuit& QuitRoom() { return g_room; }
