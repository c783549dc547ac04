#include "gui/start_room.h"

#include <cstdlib>
#include <utility>
#include <string>
#include <cstdio>

#include "app/core/command_bindings.h"
#include "app/core/force_feedback.h"
#include "app/core/help_system.h"
#include "app/core/resource_locator.h"
#include "app/core/room_table.h"
#include "app/core/pref_table.h"
#include "app/core/shell_music.h"
#include "app/core/sound_manager.h"
#include "gfx/screen.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/path_resolver.h"
#include "world/sim_world.h"

namespace {
int32_t RequestHelpCommand(InputEvent*) {
  RequestHelp();
  return 1;
}
int32_t ToggleWindowedCommand(InputEvent*) {
  Screen().ToggleWindowed();
  return 1;
}
void ReportMissingVolume(const char* name) {
  std::string host;
  if (platform::ResolvePath(GetWorkDir(), &host) != platform::PathKind::Folder)
    std::fprintf(stderr, "vorel: the work folder %s does not exist, so %s cannot be read\n", GetWorkDir().c_str(), name);
  else
    std::fprintf(stderr, "vorel: %s is missing from the work folder %s and the CD folder %s\n", name,
                 GetWorkDir().c_str(), GetCdDir().c_str());
}
}  // namespace

void RMStart::Enter() {
  RMMenuRoomBase::Enter();
  // A volume that cannot be mounted leaves the game without its art: the player is told which.
  for (auto [slot, name] : {std::pair{2, "data\\vo.vol"}, {1, "data\\voshell.vol"}, {0, "data\\votest.vol"}})
    if (!OpenVolumeInSlot(slot, name)) ReportMissingVolume(name);
  InitSound(kGameOutputFormat);
  InitShellSound();
  // Looks for the force-feedback stick once (a missing one is said at start); the flight sets it
  // up again on entry.
  if (InitForceFeedback()) ShutdownForceFeedback(false);
  EnableCommandDispatch();
  SetDefaultRemaps();
  ActivateRemapList(7);
  // Once per run: the display exists from here to the end.
  ScreenServices& screen = Screen();
  if (!screen.Exists()) {
    screen.Init();
    screen.SetModeValues(0, {GetPref(pref::kShellWidth) != 0 ? GetPref(pref::kShellWidth) : 640, GetPref(pref::kShellHeight) != 0 ? GetPref(pref::kShellHeight) : 480, GetPref(pref::kShellWindowed)});
    screen.SetModeValues(1, {GetPref(pref::kFlightWidth) != 0 ? GetPref(pref::kFlightWidth) : 640, GetPref(pref::kFlightHeight) != 0 ? GetPref(pref::kFlightHeight) : 480, GetPref(pref::kFlightWindowKind)});
    screen.SetMode(0);
    BindCommandHandler(kCommandHelp, RequestHelpCommand, 1);
    BindCommandHandler(kCommandToggleWindowed, ToggleWindowedCommand, 1);
  }
  LoadRoomArt("title.bmp", "rmmain.pba", "title.pal", "rmmain.pft");
  StartShellMusic();
}

void RMStart::Tick() {
  RMMenuRoomBase::Tick();
  // Seeded from the clock; VOREL_SEED makes a run repeat exactly.
  unsigned seed = platform::TickCount();
  if (const auto fixed = platform::ReadEnvironment().seed) seed = *fixed;
  std::srand(seed);
  SimWorld& world = SimWorld::Get();
  const int a = std::rand(), b = std::rand(), c = std::rand();
  world.SeedRandom(a, b, c);
  GoToRoom(kRoomMainMenu);
}

namespace {
// A static object, so the room table can take its address before it is built.
RMStart g_room;
}  // namespace

RMStart& StartRoom() { return g_room; }
