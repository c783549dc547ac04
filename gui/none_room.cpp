#include "gui/none_room.h"

#include "app/core/command_bindings.h"

void RMNone::Enter() {
  RMMenuRoomBase::Enter();
  ActivateRemapList(8);
}

void RMNone::Leave() {
  RMMenuRoomBase::Leave();
  DeactivateRemapList(8);
}

namespace {
// A static object, so the room table can take its address before it is built.
RMNone g_room;
}  // namespace

RMNone& NoneRoom() { return g_room; }
