/*
 * Ends the program in three stages tied to the room's life. Enter stores the display settings,
 * Tick paints a frame and posts the quit message, and Leave takes the game apart service by
 * service, reaching many subsystems through the hooks in StartupServices and labelling its steps
 * by name. The order matters: a campaign is saved before the game is closed, and the room's art
 * goes before the screen is released.
 */
#include "shellbase/quit_room.h"

#include "services/command_bindings.h"
#include "services/force_feedback.h"
#include "services/pref_table.h"
#include "services/program_variant.h"
#include "services/resource_cache.h"
#include "services/resource_locator.h"
#include "services/shell_music.h"
#include "services/sound_manager.h"
#include "gfx/screen.h"
#include "gfx/texture_page.h"
#include "services/startup_services.h"
#include "platform/message.h"
#include "world/sim_world.h"

void RMQuit::Enter() {
  RMMenuRoomBase::Enter();
  // The multiplayer program has its own font and texts.
  const bool multiplayer = GetProgramVariant().IsMultiplayer();
  LoadRoomArt(0, nullptr, "title.bmp", "rmMain.pba", "00000001.spl", multiplayer ? "chat.pft" : "rmmain.pft",
              multiplayer ? "xxx.dat" : "rmmain.dat");
  // Read and saved here because Tick overwrites mode 0 with a 640x480 window, and the next run
  // would otherwise start from that.
  const DisplayValues shell = Screen().ModeValues(0), flight = Screen().ModeValues(1);
  SetPref(pref::kShellWidth, shell.width);
  SetPref(pref::kShellHeight, shell.height);
  SetPref(pref::kShellWindowed, shell.kind);
  SetPref(pref::kFlightWidth, flight.width);
  SetPref(pref::kFlightHeight, flight.height);
  SetPref(pref::kFlightWindowKind, flight.kind);
  SavePrefs();
}

void RMQuit::Tick() {
  RMMenuRoomBase::Tick();
  // The values go in before SetMode(0), which selects the mode they describe.
  Screen().SetModeValues(0, DisplayValues{640, 480, kDisplayWindowed});
  Screen().SetMode(0);
  platform::PostQuit(0);
}

void RMQuit::Leave() {
  StartupServices& s = GetStartupServices();
  StartupStep("RMMenuRoomBase::Leave");
  // Calls ResetPalette on the screen, so it has to precede Screen().Release() below.
  RMMenuRoomBase::Leave();
  StartupCall("DestroyFlightMenus", s.destroyFlightMenus);
  StartupCall("Fire::FreePool", s.freeFirePool);
  StartupCall("FreeTerrainScene", s.freeTerrainScene);
  StartupCall("ReleaseWorldView", s.releaseWorldView);
  if (ForceFeedbackOn()) {
    StartupStep("ShutdownForceFeedback");
    ShutdownForceFeedback(true);
  }
  StartupStep("StopShellMusic");
  StopShellMusic();
  StartupStep("ShutdownShellSound");
  ShutdownShellSound();
  StartupStep("ShutdownSound");
  ShutdownSound();
  StartupCall("FreeObjDat", s.freeObjDat);
  StartupCall("FreePlaneSquadronTable", s.freePlaneSquadronTable);
  StartupCall("FreePlaneArtTables", s.freePlaneArtTables);
  StartupCall("FreeAeroLaneBlocks", s.freeAeroLaneBlocks);
  // A campaign is saved under its own name on the way out; the missions keep nothing.
  StartupCall("SetSavePending", s.setSavePending);
  // gameMode is called directly, hence the null test. The save needs the game still open, so it
  // comes before CloseCurrentGame.
  if (s.gameMode != nullptr && s.gameMode() == 2)
    StartupCall("SaveCurrentGame", s.saveCurrentGame, static_cast<const char*>(nullptr),
                static_cast<const char*>(nullptr));
  StartupCall("CloseCurrentGame", s.closeCurrentGame);
  StartupCall("FreeMissionAircraftQuery", s.freeMissionAircraftQuery);
  StartupCall("Brigade::FreeQuery", s.freeBrigadeQuery);
  StartupStep("CloseAllVolumes");
  CloseAllVolumes();
  StartupStep("LoadSimPalette 0");
  SimWorld::Get().paletteManager.LoadSimPalette(0);
  StartupStep("ReleaseCommandHandlers");
  ReleaseCommandHandlers();
  StartupStep("ReleaseDisplay");
  Screen().Release();
  StartupStep("FreeUnusedTexturePages");
  FreeUnusedTexturePages();
  StartupStep("FlushResourceCache");
  FlushResourceCache();
  StartupCall("FreeSquadronDirectory", s.freeSquadronDirectory);
  // Names and functions are parallel tables: entry i of one labels entry i of the other, so both
  // need kDisplayPoolCount entries in the same order.
  for (int32_t i = 0; i < kDisplayPoolCount; ++i) StartupCall(kDisplayPoolFreers[i], s.freeDisplayPools[i]);
}

namespace {
// A static object, so the room table can take its address before it is built.
RMQuit g_room;
}  // namespace

RMQuit& QuitRoom() { return g_room; }
