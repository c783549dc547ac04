// A room whose class is not built yet: it does nothing while it is current.
#pragma once
#include "services/room_base.h"

class RMPendingRoom : public RMRoomBase {
 public:
  explicit constexpr RMPendingRoom(const char* className) : className(className) {}
  const char* className;
};
