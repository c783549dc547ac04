/*
 * Builds the main menu on entry and turns button clicks into room changes, starting a game first
 * where the choice needs one. In demo mode Enter notes the time and Tick later sends a quick
 * mission click to OnEvent, so a demo start takes the same path as a player's click. Leave undoes
 * the remap list that Enter activates.
 */
#include "shell/main_menu_room.h"

#include "services/command_bindings.h"
#include "services/cursor.h"
#include "services/help_system.h"
#include "services/program_state.h"
#include "services/resource_locator.h"
#include "services/room_table.h"
#include "gfx/screen.h"
#include "shell/current_game.h"
#include "platform/clock.h"

namespace {

constexpr uint32_t kDemoWaitMs = 5000;
constexpr int32_t kHelpTopic = 43;
constexpr int32_t kShellRemapList = 8;

// A static object, so the room table can take its address before it is built.
RMMain g_room;

// Both copies of the mode are set before the start, because the start hook is passed the first and
// may read the second.
void StartGame(int32_t mode) {
  GameMode() = mode;
  ShellGameMode() = mode;
  StartCurrentGame();
}
}  // namespace

RMMain& MainMenuRoom() { return g_room; }

int32_t TitleArtX(uint16_t languageId) {
  if (languageId == 7) return 162;
  if (languageId == 12) return 153;
  return 166;
}

void RMMain::Enter() {
  RMMenuRoomBase::Enter();
  Screen().SetDrawMode(0);
  LoadRoomArt(kMainDialog, OnEvent, "rmMain.bmp", "rmMain.pba", "rmmain.pal", "rmmain.pft", "rmmain.dat");
  HelpSystem::Get().SetContext(kHelpTopic, "");
  AddArtButton(kMainTitleArt, IntPoint{TitleArtX(GetLanguageId()), 0});
  // Relies on the seven button ids being consecutive: 1001 to 1007 give column places 0 to 6.
  for (int32_t id = kMainQuickMission; id <= kMainQuit; ++id) AddColumnMenuButton(id, id - kMainQuickMission);
  AddFlic(kMainFlic, "rmMain.flc", IntPoint{165, 49});
  if (ProgramState::Get().DemoMode != 0) {
    demoStart = platform::TickCount();
    // The range stops at 1006, which leaves Quit, 1007, enabled.
    SetControlsEnabled(kMainQuickMission, kMainPreferences, 0);
  }
  ActivateRemapList(kShellRemapList);
}

void RMMain::Tick() {
  // Calls the handler directly, so the quick mission button being disabled does not matter.
  if (ProgramState::Get().DemoMode != 0 && platform::TickCount() - demoStart >= kDemoWaitMs)
    OnEvent(roomDialog, GuiMessage::kClick, kMainQuickMission, 0);
  RMMenuRoomBase::Tick();
}

void RMMain::Leave() {
  RMMenuRoomBase::Leave();
  DeactivateRemapList(kShellRemapList);
}

GuiArg RMMain::OnEvent(void*, GuiMessage message, GuiArg controlId, GuiArg) {
  if (message != GuiMessage::kClick) return 0;
  // Only the low 16 bits are compared with the control ids.
  switch (static_cast<int32_t>(controlId & 0xffff)) {
    case kMainQuickMission:
      SetCursorShape(kCursorBusy);
      StartGame(kGameModeQuick);
      GoToRoom(kRoomBriefing);
      break;
    // Unlike the quick mission and the campaign, this choice leaves the game mode alone and starts
    // no game.
    case kMainSingleMission:
      SetCursorShape(kCursorBusy);
      GoToRoom(kRoomSingleMissions);
      break;
    case kMainCampaign:
      SetCursorShape(kCursorBusy);
      StartGame(kGameModeCampaign);
      GoToRoom(kRoomCampaign);
      break;
    case kMainAircraft: GoToRoom(kRoomAircraftPreview); break;
    case kMainReference: GoToRoom(kRoomReferenceBook); break;
    case kMainPreferences: GoToRoom(kRoomPreferences); break;
    case kMainQuit: GoToRoom(kRoomQuit); break;
    default: break;
  }
  return 0;
}
