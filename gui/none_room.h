// The placeholder room shared by the unused indices of the room table.
#pragma once
#include "gui/menu_room_base.h"

class RMNone : public RMMenuRoomBase {};

RMNone& NoneRoom();
