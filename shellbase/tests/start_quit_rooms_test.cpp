// The start and quit rooms over a screen that records: the start sequence, the display
// preferences, the save on the way out and the order of the shutdown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "services/pref_table.h"
#include "services/program_variant.h"
#include "services/room_table.h"
#include "services/state_reset.h"
#include "datakit/object_data.h"
#include "datakit/plane_squadrons.h"
#include "gfx/screen.h"
#include "gui/gui_basic_controls.h"
#include "gui/gui_manager.h"
#include "shellbase/quit_room.h"
#include "shellbase/shell_buttons.h"
#include "shellbase/start_room.h"
#include "services/startup_services.h"
#include "shellbase/tests/room_test_folder.h"
#include "platform/message_box.h"
#include "platform/message.h"
#include "platform/platform.h"
#include "platform/trace.h"
#include "world/world_subsystem.h"
#include "world/obj_dat.h"
#include "world/plane_squadron_table.h"
#include "world/sim_world.h"

namespace {

using Log = std::vector<std::string>;
// The startup code (through SetStartupStepLog) and RecordingScreen both append here, so one list
// shows how screen calls and startup steps interleave.
Log g_log;

// Gives text such as "640x480 kind 1". The expected log lines below are spelled in this form, so a
// change here must be made there too.
std::string Describe(const DisplayValues& v) {
  return std::to_string(v.width) + "x" + std::to_string(v.height) + " kind " + std::to_string(v.kind);
}

// Keeps the two modes' values and writes what is done to them into the step log.
class RecordingScreen : public ScreenServices {
 public:
  // Init sets this answer and Release clears it, so a room can tell whether the display is already
  // up.
  bool Exists() override { return exists; }
  void Init() override {
    exists = true;
    g_log.push_back("screen init");
  }
  // The mask folds a mode number onto the two slots: even modes use slot 0 (the shell), odd ones
  // slot 1 (flight).
  DisplayValues ModeValues(int32_t mode) override { return values[mode & 1]; }
  void SetModeValues(int32_t mode, const DisplayValues& v) override {
    values[mode & 1] = v;
    g_log.push_back("screen values " + std::to_string(mode) + " " + Describe(v));
  }
  // Logs the values held at the moment of the call, so a mode set before its values arrive shows
  // the old size in the log.
  void SetMode(int32_t mode) override { g_log.push_back("screen mode " + std::to_string(mode) + " " + Describe(values[mode & 1])); }
  void Release() override {
    exists = false;
    g_log.push_back("screen release");
  }
  bool exists = false;
  DisplayValues values[2];
};

// Adds nothing to the base room. It fills the main menu's slot in the room table, so the start
// sequence has a room to go to without building the real menu.
class NoRoom : public RMRoomBase {};
NoRoom g_mainMenu;

// The save hook is a lambda without captures, so it leaves its findings in this global; the
// shutdown test clears it before each game mode.
struct Saved {
  int calls = 0;
  bool nullName = false;
} g_saved;

class StartQuitRoomsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure inside a helper only returns from that helper. The wrapper makes SetUp stop
    // as well, before anything is written to the wrong folder.
    ASSERT_NO_FATAL_FAILURE(folder_.Enter());
    std::filesystem::create_directories(folder_.path() / "data");
    ResetProgramStateForTest();
    std::string error;
    ASSERT_TRUE(platform::Init(&error)) << error;
    SetScreenServices(&screen);
    RoomTable::Get().rooms[kRoomMainMenu] = &g_mainMenu;
    g_log.clear();
    g_saved = {};
    // The world fills its table steps, as the program's wiring has it do.
    RegisterWorldSubsystem();
    // Copied after the world has registered its steps, so restoring the copy keeps those and drops
    // only the hooks a test put in.
    saved_ = GetStartupServices();
    SetStartupStepLog(&g_log);
  }
  void TearDown() override {
    GetStartupServices() = saved_;
    SetStartupStepLog(nullptr);
    // The screen is a member of this fixture and dies with it, so the global pointer to it must be
    // cleared first.
    SetScreenServices(nullptr);
    // The multiplayer test ends with the variant pointing at its own local object; this takes that
    // pointer away.
    SetProgramVariant(nullptr);
    platform::SetTraceTopics("");
    platform::Shutdown(nullptr);
    ResetProgramStateForTest();
    folder_.Leave();
  }
  // The steps logged since the last call, screen calls left out unless asked for.
  static Log Steps(bool withScreen = false) {
    // The log is emptied whatever the flag says: screen lines left out of one call are gone for
    // the next. Several tests call this just to discard what has been logged so far.
    Log out;
    for (const std::string& s : g_log)
      if (withScreen || s.rfind("screen ", 0) != 0) out.push_back(s);
    g_log.clear();
    return out;
  }
  // Reads the display preferences back from the file itself, not from the table in memory. A
  // missing file, or one of the wrong size, gives an empty vector, which fails the comparison with
  // six stored values.
  std::vector<int32_t> SavedDisplayPrefs() const {
    std::ifstream in(folder_.path() / "data" / "voprefs.dat", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int32_t> out;
    if (bytes.size() != PrefTable::kFileSize) return out;
    // Each preference takes four bytes at four times its index, so number 49 starts at byte 196.
    for (int i = pref::kShellWidth; i <= pref::kFlightWindowKind; ++i) {
      const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + 4 * i);
      // Puts the bytes together lowest first, whatever the host's byte order: 0x20, 0x03, 0, 0
      // give 0x320, which is 800. The top byte is made unsigned before the shift so that it cannot
      // run into an int's sign bit.
      out.push_back(static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24));
    }
    return out;
  }

  // The sample object data and paint tables in the work folder.
  void WriteObjDat() const {
    // Each stream is a temporary that closes at the end of its statement, so both files are
    // complete before a loader opens them.
    for (const auto& [name, bytes] : {std::pair{"OBJDAT.DAT", datakit::BuildObjDatFile(datakit::SampleObjDat())},
                                      {"planesq.DAT", datakit::BuildPlaneSquadronFile(datakit::SamplePlaneSquadrons())}})
      std::ofstream(folder_.path() / name, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  RoomTestFolder folder_{"vorel_rooms"};
  RecordingScreen screen;
  StartupServices saved_;
};

TEST_F(StartQuitRoomsTest, TheStartRoomBringsUpTheShellThenRunsTheStartSequenceInOrder) {
  // Static because the binder lambdas capture nothing. Only the first and last slots are watched,
  // which shows that the binding runs from one end of the table to the other.
  static SimWorld* bound[kEntityModuleCount];
  StartupServices& s = GetStartupServices();
  WriteObjDat();
  s.bindRegistry[0] = [](SimWorld& w) { bound[0] = &w; };
  s.bindRegistry[kEntityModuleCount - 1] = [](SimWorld& w) { bound[kEntityModuleCount - 1] = &w; };
  RMStart& room = StartRoom();
  room.Enter();
  EXPECT_EQ(Steps(), (Log{"OpenVolumeInSlot", "InitSound", "InitShellSound", "InitForceFeedback", "InitClassRegistry",
                          "EnableCommandDispatch", "SetDefaultRemaps", "ActivateRemapList 7", "RegisterShellGuiTypes",
                          "InitDisplay", "SetDisplayMode 0", "BindCommandHandler", "LoadRoomArt", "StartShellMusic"}));
  // No volumes here: the player is told in a box which are missing, and the run is to end with 1.
  EXPECT_EQ(platform::LastBoxCaption(), "Vorel II");
  // Searching backwards from position 0 is a test for a prefix: the text after the opening bracket
  // is not compared.
  EXPECT_EQ(platform::LastBoxText().rfind("The game cannot start: data\\vo.vol, data\\voshell.vol and data\\votest.vol are missing from the work "
                                          "folder .\\ (", 0),
            0u)
      << platform::LastBoxText();
  platform::Message quit;
  // The quit message is only queued. Enter still returns normally, which is why the test can go on
  // to Tick the same room.
  ASSERT_TRUE(platform::PollMessage(&quit));
  EXPECT_EQ(quit.kind, platform::MessageKind::Quit);
  EXPECT_EQ(quit.wparam, 1u);
  platform::ResetMessageBoxesForTest();
  // The shell's classes follow the toolkit's own rows in the type tables, in their fixed order.
  const uint32_t dialogs[] = {0x2, 0x4, 0x8};
  const uint32_t controls[] = {0x400,    0x4000,    0x20000,   0x80000,    0x200000,   0x400000,
                               0x800000, 0x1000000, 0x2000000, 0x8000,     0x10000,    0x4000000,
                               0x8000000, 0x10000000, 0x20000000, 0x40000000, 0x80000000};
  // The lookups return references to table rows, so subtracting addresses gives a row's distance
  // from the row of type 0x1. Dialogs must lie 1 to 3 rows after it, controls 10 to 26.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(&FindDialogType(dialogs[i]) - &FindDialogType(0x1), 1 + i) << dialogs[i];
  for (int i = 0; i < 17; ++i) EXPECT_EQ(&FindControlType(controls[i]) - &FindControlType(0x1), 10 + i) << controls[i];
  // The title's dialog answers nothing.
  ASSERT_NE(room.roomDialog, nullptr);
  EXPECT_EQ(room.roomDialog->id, 1000);
  EXPECT_EQ(room.roomCallback(room.roomDialog, GuiMessage::kClick, 1000, 0), 0);
  // Only the type and parent are filled in; the cast then proves that the registered type builds
  // the shell's own class.
  GUIDescription d;
  d.type = GUIMenuButton::kType;
  d.parent = room.roomDialog;
  EXPECT_NE(dynamic_cast<GUIMenuButton*>(room.guiManager->CreateControl(d)), nullptr);

  room.Tick();
  Log expected{"SeedRandom", "LoadSimPalette 1", "LoadObjDat", "LoadPlaneSquadronTable"};
  // The expected binder steps come from the program's own list, so a binder added there needs no
  // change here. The last step relies on VOREL_ROOM being unset.
  for (const char* binder : kEntityModuleBinders) expected.push_back(binder);
  expected.insert(expected.end(), {"ResetTerrainTables", "GoToRoom 4"});
  EXPECT_EQ(Steps(), expected);
  EXPECT_EQ(ObjDatCount(), static_cast<int32_t>(datakit::SampleObjDat().size()));
  EXPECT_EQ(PlaneSquadronTable::Count(), static_cast<int32_t>(datakit::SamplePlaneSquadrons().size()));
  EXPECT_EQ(bound[0], &SimWorld::Get());
  EXPECT_EQ(bound[kEntityModuleCount - 1], &SimWorld::Get());
  EXPECT_EQ(RoomTable::Get().current, kRoomMainMenu);
  // The table already names the new room while the switch itself is still pending.
  EXPECT_EQ(RoomTable::Get().switchPending, 1);
  room.Leave();

  // A second entry (after the main menu, say) keeps the display and the bindings as they are.
  Steps();
  room.Enter();
  // Screen calls are asked for here because "screen init" is among the lines that must be absent;
  // filtered out, that check could never fail.
  const Log again = Steps(true);
  for (const char* once : {"RegisterShellGuiTypes", "InitDisplay", "screen init", "BindCommandHandler"})
    EXPECT_EQ(std::find(again.begin(), again.end(), once), again.end()) << once;
  room.Leave();
}

TEST_F(StartQuitRoomsTest, VorelRoomChoosesWhereTheStartGoesAndAnUnknownOneGivesTheMainMenu) {
  WriteObjDat();
  class Placeholder : public RMRoomBase {};
  Placeholder placeholder;
  RoomTable& table = RoomTable::Get();
  // The room table outlives this test and the placeholder does not, so both slots are kept here
  // and put back at the end.
  RMRoomBase* const saved[2] = {table.rooms[6], table.rooms[7]};
  table.rooms[6] = &placeholder;
  // An empty slot makes 7 a number within the table that still has no room behind it.
  table.rooms[7] = nullptr;
  struct Case {
    const char* value;
    int32_t room;
    bool complains;
  };
  // The room is entered once and ticked for each case: every Tick runs the start sequence again
  // and reads the variable afresh.
  RMStart& room = StartRoom();
  room.Enter();
  // The whole value must be a number, so "6x" is refused although it begins with a known room. An
  // empty value counts as no choice and brings no complaint.
  for (const Case& c : {Case{"6", 6, false}, Case{"7", kRoomMainMenu, true}, Case{"0", kRoomMainMenu, true},
                        Case{"51", kRoomMainMenu, true}, Case{"6x", kRoomMainMenu, true}, Case{"99", kRoomMainMenu, true},
                        Case{"", kRoomMainMenu, false}}) {
    setenv("VOREL_ROOM", c.value, 1);
    ::testing::internal::CaptureStderr();
    room.Tick();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(table.current, c.room) << c.value;
    EXPECT_EQ(err.find("VOREL_ROOM") != std::string::npos, c.complains) << c.value << ": " << err;
  }
  // The environment belongs to the whole process, so a value left behind would steer the start in
  // later tests.
  unsetenv("VOREL_ROOM");
  room.Leave();
  table.rooms[6] = saved[0];
  table.rooms[7] = saved[1];
}

TEST_F(StartQuitRoomsTest, TheDisplayComesFromPreferencesWithZeroSizesAs640x480) {
  struct Case {
    // Width, height and window kind for the shell, then the same for flight. Each zero is replaced
    // on its own: 800 by 0 becomes 800x480, and 0 by 600 becomes 640x600.
    int32_t prefs[6];  // 49-54
    const char* shell;
    const char* flight;
  } cases[] = {
      {{0, 0, 1, 0, 0, 0}, "640x480 kind 1", "640x480 kind 0"},
      {{800, 600, 0, 1024, 768, 1}, "800x600 kind 0", "1024x768 kind 1"},
      {{800, 0, 1, 0, 600, 1}, "800x480 kind 1", "640x600 kind 1"},
  };
  for (const Case& c : cases) {
    // The display is brought up only on the first entry, so each case starts from a fresh program
    // state and a screen that does not exist yet. The step log and main menu are then connected
    // again.
    ResetProgramStateForTest();
    SetStartupStepLog(&g_log);
    RoomTable::Get().rooms[kRoomMainMenu] = &g_mainMenu;
    screen.exists = false;
    for (int i = 0; i < 6; ++i) SetPref(pref::kShellWidth + i, c.prefs[i]);
    Steps();
    StartRoom().Enter();
    const Log steps = Steps(true);
    // Both modes' values are in place before the shell mode is set.
    const auto mode = std::find(steps.begin(), steps.end(), std::string("screen mode 0 ") + c.shell);
    // The searches below stop at this position and return it when they find nothing, so "not equal
    // to mode" means the values were logged before the mode was set.
    EXPECT_NE(mode, steps.end()) << c.shell;
    EXPECT_NE(std::find(steps.begin(), mode, std::string("screen values 0 ") + c.shell), mode) << c.shell;
    EXPECT_NE(std::find(steps.begin(), mode, std::string("screen values 1 ") + c.flight), mode) << c.flight;
    StartRoom().Leave();
  }
}

TEST_F(StartQuitRoomsTest, TheQuitRoomSavesTheDisplayPreferencesBeforeItForcesAPlainWindow) {
  // Stands for the player's settings: the quit room must store these, not the window it forces
  // later.
  screen.values[0] = DisplayValues{800, 600, kDisplayFullScreen};
  screen.values[1] = DisplayValues{1024, 768, kDisplayWindowed};
  RMQuit& room = QuitRoom();
  room.Enter();
  const std::vector<int32_t> stored{800, 600, 0, 1024, 768, 1};
  EXPECT_EQ(SavedDisplayPrefs(), stored);
  Steps();
  room.Tick();
  // Only the shell mode is forced to a plain window; the flight values are left alone.
  EXPECT_EQ(Steps(true), (Log{"screen values 0 640x480 kind 1", "screen mode 0 640x480 kind 1"}));
  // The next run starts with the player's settings.
  EXPECT_EQ(SavedDisplayPrefs(), stored);
  EXPECT_EQ(GetPref(pref::kShellWidth), 800);
  platform::Message m;
  ASSERT_TRUE(platform::PollMessage(&m));
  EXPECT_EQ(m.kind, platform::MessageKind::Quit);
  // An ordinary quit ends with 0, where the start without its volumes ends with 1.
  EXPECT_EQ(m.wparam, 0u);
  room.Leave();
}

TEST_F(StartQuitRoomsTest, TheShutdownRunsInOrderAndSavesOnlyACampaign) {
  // The loop below counts with this same static, so the game mode hook reports the mode of the
  // current pass.
  static int32_t mode = 0;
  StartupServices& s = GetStartupServices();
  s.gameMode = [] { return mode; };
  s.saveCurrentGame = [](const char* name, const char* description) {
    ++g_saved.calls;
    g_saved.nullName = name == nullptr && description == nullptr;
  };
  for (mode = 0; mode <= 2; ++mode) {
    g_saved = {};
    RMQuit& room = QuitRoom();
    room.Enter();
    WriteObjDat();
    // The tables are filled after Enter and before Leave, so the zero counts checked afterwards
    // show that the shutdown emptied them.
    ASSERT_TRUE(LoadObjDat());
    ASSERT_TRUE(LoadPlaneSquadronTable());
    Steps();
    room.Leave();
    Log expected{"RMMenuRoomBase::Leave", "DestroyFlightMenus", "Fire::FreePool", "FreeTerrainScene", "ReleaseWorldView",
                 "StopShellMusic", "ShutdownShellSound", "ShutdownSound", "FreeObjDat", "FreePlaneSquadronTable",
                 "FreePlaneArtTables", "FreeAeroLaneBlocks", "SetSavePending"};
    // The save comes before the game is closed, and only in mode 2; modes 0 and 1 go straight from
    // SetSavePending to CloseCurrentGame.
    if (mode == 2) expected.push_back("SaveCurrentGame");
    expected.insert(expected.end(), {"CloseCurrentGame", "FreeMissionAircraftQuery", "Brigade::FreeQuery",
                                     "CloseAllVolumes", "LoadSimPalette 0", "ReleaseCommandHandlers", "ReleaseDisplay",
                                     "FreeUnusedTexturePages", "FlushResourceCache", "FreeSquadronDirectory"});
    for (const char* pool : kDisplayPoolFreers) expected.push_back(pool);
    EXPECT_EQ(Steps(), expected) << "game mode " << mode;
    EXPECT_EQ(ObjDatCount(), 0);
    EXPECT_EQ(PlaneSquadronTable::Count(), 0);
    // A campaign is saved under its current name: no name and no description are given.
    EXPECT_EQ(g_saved.calls, mode == 2 ? 1 : 0) << "game mode " << mode;
    EXPECT_EQ(g_saved.nullName, mode == 2);
  }
}

class MultiplayerProgram : public ProgramVariant {
 public:
  bool IsMultiplayer() const override { return true; }
};

TEST_F(StartQuitRoomsTest, TheMultiplayerQuitRoomUsesItsOwnFontAndTexts) {
  MultiplayerProgram multiplayer;
  // The ordinary program runs first, with no variant set, then the multiplayer one.
  for (bool mp : {false, true}) {
    SetProgramVariant(mp ? &multiplayer : nullptr);
    // With this topic on, file names are traced to stderr, so the captured text shows which art
    // and fonts Enter asked for.
    platform::SetTraceTopics("files");
    ::testing::internal::CaptureStderr();
    QuitRoom().Enter();
    const std::string files = ::testing::internal::GetCapturedStderr();
    platform::SetTraceTopics("");
    for (const char* name : {"title.bmp", "rmMain.pba", "00000001.spl"}) EXPECT_NE(files.find(name), std::string::npos) << name;
    // Comparing with mp checks both directions: each variant must ask for its own files and must
    // not ask for the other's.
    EXPECT_EQ(files.find("chat.pft") != std::string::npos, mp) << files;
    EXPECT_EQ(files.find("xxx.dat") != std::string::npos, mp) << files;
    EXPECT_EQ(files.find("rmmain.pft") != std::string::npos, !mp) << files;
    QuitRoom().Leave();
  }
}

}  // namespace
