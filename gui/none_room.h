// The placeholder room shared by the unused indices of the room table.
#pragma once
#include "app/menu_room_base.h"

class RMNone : public RMMenuRoomBase {};

RMNone& NoneRoom();
