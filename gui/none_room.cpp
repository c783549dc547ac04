#include "gui/none_room.h"

namespace {
// A static object, so the room table can take its address before it is built.
RMNone g_room;
}  // namespace

RMNone& NoneRoom() { return g_room; }
