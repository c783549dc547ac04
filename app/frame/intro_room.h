// Room 51: the intro video, shown once at start.
#pragma once
#include "app/core/room_base.h"

class RMIntro : public RMRoomBase {
 public:
  void Enter() override;
  void Tick() override;
};

RMIntro& IntroRoom();
