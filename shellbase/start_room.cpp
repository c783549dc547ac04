#include "shellbase/start_room.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "services/class_item.h"
#include "services/command_bindings.h"
#include "services/force_feedback.h"
#include "services/help_system.h"
#include "services/pref_table.h"
#include "services/resource_locator.h"
#include "services/room_table.h"
#include "services/shell_music.h"
#include "services/sound_manager.h"
#include "services/state_reset.h"
#include "gfx/screen.h"
#include "shellbase/shell_gui_types.h"
#include "services/startup_services.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/message.h"
#include "platform/message_box.h"
#include "platform/path_resolver.h"
#include "world/sim_world.h"

namespace {
// Set once the GUI types, the display and the key bindings are up; they are for the whole run.
bool g_shellUp = false;
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset([] { g_shellUp = false; });

int32_t RequestHelpCommand(InputEvent*) {
  RequestHelp();
  return 1;
}
int32_t ToggleWindowedCommand(InputEvent*) {
  Screen().ToggleWindowed();
  return 1;
}
GuiArg TitleEvent(void*, GuiMessage, GuiArg, GuiArg) { return 0; }

// A folder as the settings name it, with where that is on this machine when it exists.
std::string FolderAndWhere(const std::string& folder) {
  std::string host;
  if (platform::ResolvePath(folder, &host) != platform::PathKind::Folder) return folder;
  std::error_code failed;
  std::filesystem::path where = std::filesystem::absolute(host, failed).lexically_normal();
  if (failed) return folder + " (" + host + ")";
  std::string text = where.string();
  if (text.size() > 1 && text.back() == '/') text.pop_back();
  return folder + " (" + text + ")";
}

// Without its volumes the game has nothing to show: one line and one box say what is missing
// and where it was looked for, and the run ends with exit code 1 instead of a black screen.
void ReportMissingVolumes(const std::vector<std::string>& names) {
  std::string list;
  for (size_t i = 0; i < names.size(); ++i)
    list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  std::string host, text;
  if (platform::ResolvePath(GetWorkDir(), &host) != platform::PathKind::Folder)
    text = "the work folder " + GetWorkDir() + " does not exist, so " + list + " cannot be read";
  else
    text = list + (names.size() == 1 ? " is" : " are") + " missing from the work folder " + FolderAndWhere(GetWorkDir()) +
           " and the CD folder " + FolderAndWhere(GetCdDir());
  std::fprintf(stderr, "vorel: %s; the game cannot start\n", text.c_str());
  platform::ShowErrorBox("Vorel II", "The game cannot start: " + text +
                                         ".\n\nReinstall it, or set workdir and cddir in settings.cfg to where its data is.");
  platform::PostQuit(1);
}

// A stored 0 is a size never chosen: the 640x480 default.
DisplayValues ModeFromPrefs(int widthPref, int heightPref, int kindPref) {
  const int32_t kind = GetPref(kindPref), height = GetPref(heightPref), width = GetPref(widthPref);
  return DisplayValues{width != 0 ? width : 640, height != 0 ? height : 480, kind};
}

}  // namespace

void RMStart::Enter() {
  StartupStep("OpenVolumeInSlot");
  // A volume that cannot be mounted leaves the game without its art: the player is told which.
  std::vector<std::string> missing;
  for (auto [slot, name] : {std::pair{2, "data\\vo.vol"}, {1, "data\\voshell.vol"}, {0, "data\\votest.vol"}})
    if (!OpenVolumeInSlot(slot, name)) missing.emplace_back(name);
  if (!missing.empty()) ReportMissingVolumes(missing);
  StartupStep("InitSound");
  InitSound(kGameOutputFormat);
  StartupStep("InitShellSound");
  InitShellSound();
  // Looks for the force-feedback stick once (a missing one is said at start); the flight sets it
  // up again on entry.
  StartupStep("InitForceFeedback");
  if (InitForceFeedback()) ShutdownForceFeedback(false);
  StartupStep("InitClassRegistry");
  InitClassRegistry();
  StartupStep("EnableCommandDispatch");
  EnableCommandDispatch();
  StartupStep("SetDefaultRemaps");
  SetDefaultRemaps();
  StartupStep("ActivateRemapList 7");
  ActivateRemapList(7);
  if (!g_shellUp) {
    StartupStep("RegisterShellGuiTypes");
    RegisterShellGuiTypes();
    ScreenServices& screen = Screen();
    StartupStep("InitDisplay");
    screen.Init();
    screen.SetModeValues(0, ModeFromPrefs(pref::kShellWidth, pref::kShellHeight, pref::kShellWindowed));
    screen.SetModeValues(1, ModeFromPrefs(pref::kFlightWidth, pref::kFlightHeight, pref::kFlightWindowKind));
    StartupStep("SetDisplayMode 0");
    screen.SetMode(0);
    StartupStep("BindCommandHandler");
    BindCommandHandler(kCommandHelp, RequestHelpCommand, 1);
    BindCommandHandler(kCommandToggleWindowed, ToggleWindowedCommand, 1);
    g_shellUp = true;
  }
  StartupStep("LoadRoomArt");
  RMMenuRoomBase::Enter();
  LoadRoomArt(1000, TitleEvent, "title.bmp", "rmmain.pba", "title.pal", "rmmain.pft", "rmmain.dat");
  StartupStep("StartShellMusic");
  StartShellMusic();
}

namespace {
// VOREL_ROOM when it names a room to start in, else the main menu. The start and intro rooms
// lead back here, so they are no rooms to start in.
int32_t FirstRoom() {
  const std::string v = platform::ReadEnvironment().room;
  if (v.empty()) return kRoomMainMenu;
  char* end = nullptr;
  const long n = std::strtol(v.c_str(), &end, 10);
  if (*end == '\0' && n > kRoomStart && n < kRoomCount && n != kRoomIntro && RoomTable::Get().rooms[n] != nullptr)
    return static_cast<int32_t>(n);
  std::fprintf(stderr, "vorel: VOREL_ROOM=%s is no room to start in; the main menu follows\n", v.c_str());
  return kRoomMainMenu;
}
}  // namespace

void RMStart::Tick() {
  RMMenuRoomBase::Tick();
  // Seeded from the clock; VOREL_SEED makes a run repeat exactly.
  std::srand(platform::ReadEnvironment().seed.value_or(platform::ClockSeconds()));
  const int32_t r1 = std::rand(), r2 = std::rand(), r3 = std::rand();
  StartupStep("SeedRandom");
  SimWorld& world = SimWorld::Get();
  world.SeedRandom(r1, r2, r3);
  StartupStep("LoadSimPalette 1");
  world.paletteManager.LoadSimPalette(1);
  StartupServices& s = GetStartupServices();
  StartupCall("LoadObjDat", s.loadObjDat);
  StartupCall("LoadPlaneSquadronTable", s.loadPlaneSquadronTable);
  for (int32_t i = 0; i < kEntityModuleCount; ++i) StartupCall(kEntityModuleBinders[i], s.bindRegistry[i], world);
  StartupCall("ResetTerrainTables", s.resetTerrainTables);
  const int32_t first = FirstRoom();
  StartupStep(("GoToRoom " + std::to_string(first)).c_str());
  GoToRoom(first);
}

namespace {
// A static object, so the room table can take its address before it is built.
RMStart g_room;
}  // namespace

RMStart& StartRoom() { return g_room; }
