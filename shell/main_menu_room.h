// Room 4, the main menu: seven menu buttons down the left, the title art and the animation. In
// demo mode only Quit is live and a quick mission starts by itself after five seconds.
#pragma once
#include <cstdint>

#include "shellbase/menu_room_base.h"

class RMMain : public RMMenuRoomBase {
 public:
  void Enter() override;
  void Tick() override;
  void Leave() override;

  // The room callback: acts on 1101 (a button was pressed) only; always 0.
  static GuiArg OnEvent(void* dialog, GuiMessage message, GuiArg controlId, GuiArg value);

  uint32_t demoStart = 0;
};

RMMain& MainMenuRoom();

// Where the title art sits for a language id (7 German, 12 French).
int32_t TitleArtX(uint16_t languageId);

// Control ids of the room.
constexpr int32_t kMainDialog = 1000, kMainQuickMission = 1001, kMainSingleMission = 1002, kMainCampaign = 1003,
                  kMainAircraft = 1004, kMainReference = 1005, kMainPreferences = 1006, kMainQuit = 1007,
                  kMainFlic = 1008, kMainTitleArt = 1009;
