// A room whose screen is still to be built: a plain page in the room font that says what the
// room will be. Escape goes back to the main menu.
#pragma once
#include <cstdint>

#include "shellbase/menu_room_base.h"

class RMPlaceholderRoom : public RMMenuRoomBase {
 public:
  // The page's texts are the room string table's 1000 + room (title), 2000 + room and 3000.
  RMPlaceholderRoom(const char* className, int32_t room) : className(className), room(room) {}
  void Enter() override;
  void Leave() override;

  const char* className;
  int32_t room;
};

// The rooms the main menu leads to, until their own screens exist.
RMPlaceholderRoom& BriefingPlaceholder();
RMPlaceholderRoom& SingleMissionPlaceholder();
RMPlaceholderRoom& CampaignPlaceholder();
RMPlaceholderRoom& AircraftPreviewPlaceholder();
RMPlaceholderRoom& ReferenceBookPlaceholder();
RMPlaceholderRoom& PreferencesPlaceholder();
