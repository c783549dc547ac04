// The program's rooms by index.
#include "frame/intro_room.h"
#include "services/pending_room.h"
#include "services/room_table.h"
#include "frame/program_wiring.h"
#include "shellbase/none_room.h"
#include "shellbase/quit_room.h"
#include "shellbase/start_room.h"
#include "shell/main_menu_room.h"
#include "shell/placeholder_room.h"

namespace {
// Rooms whose classes are still to be built; each later takes its real object's place.
RMPendingRoom g_sim("RMRoomSim"), g_planner("RMRoomPlanner"), g_debriefing("RMRoomDebriefing"),
    g_builder("RMRoomBuilder"), g_locator("RMLocator"), g_squad("RMSquad"),
    g_intel("RMIntel"), g_chalng("RMChalng"), g_next("RMNext"), g_pilotLog("RMPilotLog"),
    g_personalInfo("RMPersonalInfo"), g_medals("RMMedals"), g_killBrd("RMKillBrd"), g_transfer("RMTransfer"),
    g_paint("RMPaint"), g_topAces("RMTopAces"), g_report("RMReport"),
    g_chalView("RMChalView"), g_assignCfg("RMAssignCfg"), g_review("RMReview"), g_preference2("RMPreference2"),
    g_preference3("RMPreference3"), g_preference4("RMPreference4");
}  // namespace

void FillProgramRooms(RoomTable* table) {
  RMRoomBase* none = &NoneRoom();
  RMRoomBase* rooms[kRoomCount] = {
      &StartRoom(), &QuitRoom(), none, none,                                  // 0-3
      &MainMenuRoom(), &g_sim, &SingleMissionPlaceholder(), &CampaignPlaceholder(), &AircraftPreviewPlaceholder(), nullptr,                // 4-9
      &PreferencesPlaceholder(), nullptr, &g_planner, nullptr, &g_debriefing, &BriefingPlaceholder(),      // 10-15
      &g_builder, &g_locator, &g_squad, nullptr, &g_intel, &g_chalng,         // 16-21
      &g_next, none, none, none, none, &g_pilotLog,                           // 22-27
      &g_personalInfo, &g_medals, none, &g_killBrd, none, none,               // 28-33
      &g_transfer, &g_paint, &g_topAces, none, none, none,                    // 34-39
      &g_report, none, none, none, none, none, none, none, none,             // 40-48
      &ReferenceBookPlaceholder(), &g_chalView, &IntroRoom(), &g_assignCfg, &g_review, nullptr, // 49-54
      &g_preference2, &g_preference3, &g_preference4, nullptr,                // 55-58
  };
  for (int32_t i = 0; i < kRoomCount; ++i) table->rooms[i] = rooms[i];
}
