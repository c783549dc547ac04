// No video can be played yet: the intro ends on its first tick and goes to the start room.
#include "app/frame/intro_room.h"

#include "app/core/room_table.h"
#include "app/core/pref_table.h"

void RMIntro::Enter() { LoadPrefs(); }

void RMIntro::Tick() { GoToRoom(kRoomStart); }

namespace {
// A static object, so the room table can take its address before it is built.
RMIntro g_room;
}  // namespace

RMIntro& IntroRoom() { return g_room; }
