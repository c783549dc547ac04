// The program's rooms by index.
#include "flight/flight_room.h"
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
RMPendingRoom g_planner("RMRoomPlanner"), g_debriefing("RMRoomDebriefing"),
    g_builder("RMRoomBuilder"), g_locator("RMLocator"), g_squad("RMSquad"),
    g_intel("RMIntel"), g_chalng("RMChalng"), g_next("RMNext"), g_pilotLog("RMPilotLog"),
    g_personalInfo("RMPersonalInfo"), g_medals("RMMedals"), g_killBrd("RMKillBrd"), g_transfer("RMTransfer"),
    g_paint("RMPaint"), g_topAces("RMTopAces"), g_report("RMReport"),
    g_chalView("RMChalView"), g_assignCfg("RMAssignCfg"), g_review("RMReview"), g_preference2("RMPreference2"),
    g_preference3("RMPreference3"), g_preference4("RMPreference4");
}  // namespace

// The whole table is cleared before anything is stored, so an index that no line below sets stays
// null, and code that walks the table must test for null as well as for a pending room. The table
// holds plain pointers: the pending rooms above have static storage, so their addresses stay good
// while the program runs. A room that moves from pending to built needs its line here changed,
// since the table is the link between index and object.
void FillProgramRooms(RoomTable* table) {
  RMRoomBase** r = table->rooms;
  for (int32_t i = 0; i < kRoomCount; ++i) r[i] = nullptr;
  // The filler indices are set before the named rooms. If an index were in both, the later
  // assignment would win and the real room would replace the filler; with the order turned round,
  // the filler would hide it.
  for (int32_t i : kFillerRooms) r[i] = &NoneRoom();
  r[kRoomStart] = &StartRoom();
  r[kRoomQuit] = &QuitRoom();
  r[kRoomMainMenu] = &MainMenuRoom();
  r[kRoomFlight] = &FlightRoom();
  r[kRoomSingleMissions] = &SingleMissionPlaceholder();
  r[kRoomCampaign] = &CampaignPlaceholder();
  r[kRoomAircraftPreview] = &AircraftPreviewPlaceholder();
  r[kRoomPreferences] = &PreferencesPlaceholder();
  r[kRoomPlanner] = &g_planner;
  r[kRoomDebriefing] = &g_debriefing;
  r[kRoomBriefing] = &BriefingPlaceholder();
  r[kRoomMissionBuilder] = &g_builder;
  r[kRoomLocator] = &g_locator;
  r[kRoomSquadron] = &g_squad;
  r[kRoomIntelligence] = &g_intel;
  r[kRoomChallenge] = &g_chalng;
  r[kRoomNextMission] = &g_next;
  r[kRoomPilotLog] = &g_pilotLog;
  r[kRoomPersonalInfo] = &g_personalInfo;
  r[kRoomMedals] = &g_medals;
  r[kRoomKillBoard] = &g_killBrd;
  r[kRoomTransfer] = &g_transfer;
  r[kRoomPaintShop] = &g_paint;
  r[kRoomTopAces] = &g_topAces;
  r[kRoomReport] = &g_report;
  r[kRoomReferenceBook] = &ReferenceBookPlaceholder();
  r[kRoomChallengeView] = &g_chalView;
  r[kRoomIntro] = &IntroRoom();
  r[kRoomAssignPaint] = &g_assignCfg;
  r[kRoomReview] = &g_review;
  r[kRoomPreferences2] = &g_preference2;
  r[kRoomPreferences3] = &g_preference3;
  r[kRoomPreferences4] = &g_preference4;
}
