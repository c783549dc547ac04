// The main menu room entered headless: where the title art sits by language, and what each
// button does to the game mode, the current game, the cursor and the room switch.
#include "shell/main_menu_room.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/cursor.h"
#include "services/resource_locator.h"
#include "services/room_table.h"
#include "services/state_reset.h"
#include "shellbase/shell_buttons.h"
#include "gui/tests/gui_harness.h"
#include "shellbase/tests/room_test_folder.h"
#include "platform/settings.h"
#include "shell/current_game.h"

namespace {

using namespace gui_harness;

class OtherRoom : public RMRoomBase {};
OtherRoom g_other;

// What the current game's start saw when it ran.
struct Start {
  int32_t mode, gameMode, shellGameMode, switchPending;
};
std::vector<Start>& Starts() {
  static std::vector<Start> starts;
  return starts;
}
void RecordStart(int32_t mode) {
  Starts().push_back({mode, GameMode(), ShellGameMode(), RoomTable::Get().switchPending});
}

class MainMenuRoomTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(folder_.Enter());
    Reset();
    // The menu's archive: the title art and the seven pairs of faces, in the work folder.
    ASSERT_NO_FATAL_FAILURE(folder_.WriteMenuSprites("rmMain.pba"));
    RoomTable& t = RoomTable::Get();
    t.rooms[kRoomMainMenu] = &MainMenuRoom();
    for (int32_t r : {kRoomQuit, kRoomSingleMissions, kRoomCampaign, kRoomAircraftPreview, kRoomPreferences,
                      kRoomBriefing, kRoomReferenceBook})
      t.rooms[r] = &g_other;
    Starts().clear();
    SetStartCurrentGameHook(RecordStart);
  }
  void TearDown() override {
    MainMenuRoom().Leave();
    SetStartCurrentGameHook(nullptr);
    folder_.Leave();
    Reset();
    GuiTest::TearDown();
  }
  static void Reset() {
    ResetProgramStateForTest();
    ResetResourceLocatorForTest();
  }
  // The installation's language as its settings give it (null: none given).
  static void SetLanguage(const char* language) {
    platform::Settings s;
    if (language != nullptr) s.Set(platform::Settings::kGameKey, "language", language);
    std::string error;
    ASSERT_TRUE(s.Save(platform::Settings::kFileName, &error)) << error;
    platform::Settings::ResetForTest();
    ResetResourceLocatorForTest();
  }
  // The menu as the room switch leaves it: entered, nothing pending.
  static RMMain& EnterMenu() {
    RoomTable& t = RoomTable::Get();
    t.current = kRoomMainMenu;
    t.previous = kRoomStart;
    t.switchPending = 0;
    MainMenuRoom().Enter();
    return MainMenuRoom();
  }
  RoomTestFolder folder_{"vorel_mainmenu"};
};

TEST_F(MainMenuRoomTest, TheTitleArtSitsWhereTheLanguageWantsIt) {
  const struct {
    const char* language;
    int32_t x;
  } cases[] = {{"7", 162}, {"12", 153}, {"9", 166}, {"1031", 162}, {nullptr, 166}};
  for (const auto& c : cases) {
    SetLanguage(c.language);
    RMMain& room = EnterMenu();
    ASSERT_NE(room.roomDialog, nullptr);
    auto* art = dynamic_cast<GUIBitmapButton*>(room.roomDialog->FindControl(kMainTitleArt));
    ASSERT_NE(art, nullptr) << (c.language ? c.language : "none");
    EXPECT_EQ(art->rect.left, c.x) << (c.language ? c.language : "none");
    EXPECT_EQ(art->rect.top, 0);
    EXPECT_NE(art->face, nullptr);
    room.Leave();
  }
}

TEST_F(MainMenuRoomTest, EachButtonSetsTheModeStartsTheGameAndShowsTheBusyCursorAsItShould) {
  RMMain& room = EnterMenu();
  const struct {
    int32_t id, room;
    bool busy;
    int32_t mode;  // -1: left as it was
  } cases[] = {{kMainQuickMission, kRoomBriefing, true, kGameModeQuick},
               {kMainSingleMission, kRoomSingleMissions, true, -1},
               {kMainCampaign, kRoomCampaign, true, kGameModeCampaign},
               {kMainAircraft, kRoomAircraftPreview, false, -1},
               {kMainReference, kRoomReferenceBook, false, -1},
               {kMainPreferences, kRoomPreferences, false, -1},
               {kMainQuit, kRoomQuit, false, -1}};
  // Each press follows a game of another mode: a campaign, or a single mission for 1003.
  for (const auto& c : cases) {
    const int32_t before = c.mode == kGameModeCampaign ? kGameModeSingle : kGameModeCampaign;
    GameMode() = ShellGameMode() = before;
    RoomTable::Get().current = kRoomMainMenu;
    RoomTable::Get().switchPending = 0;
    Starts().clear();
    SetCursorShape(kCursorNormal);
    // Only the low 16 bits of the id count.
    EXPECT_EQ(RMMain::OnEvent(room.roomDialog, GuiMessage::kClick, c.id | 0x30000, 0), 0);
    EXPECT_EQ(GetCursorShape(), c.busy ? kCursorBusy : kCursorNormal) << c.id;
    const int32_t now = c.mode < 0 ? before : c.mode;
    EXPECT_EQ(GameMode(), now) << c.id;
    EXPECT_EQ(ShellGameMode(), now) << c.id;
    if (c.mode < 0) {
      EXPECT_TRUE(Starts().empty()) << c.id;
    } else {
      // The game is prepared for the mode just set, before the switch is asked for.
      ASSERT_EQ(Starts().size(), 1u) << c.id;
      EXPECT_EQ(Starts()[0].mode, c.mode);
      EXPECT_EQ(Starts()[0].gameMode, c.mode);
      EXPECT_EQ(Starts()[0].shellGameMode, c.mode);
      EXPECT_EQ(Starts()[0].switchPending, 0);
    }
    EXPECT_EQ(RoomTable::Get().switchPending, 1) << c.id;
    EXPECT_EQ(RoomTable::Get().current, c.room) << c.id;
  }
}

TEST_F(MainMenuRoomTest, OnlyAClickOfAMenuButtonDoesAnything) {
  RMMain& room = EnterMenu();
  GameMode() = ShellGameMode() = kGameModeCampaign;
  SetCursorShape(kCursorNormal);
  const struct {
    GuiMessage message;
    GuiArg id;
  } cases[] = {{GuiMessage::kKey, kMainQuickMission},        {GuiMessage::kFocusChange, kMainCampaign},
               {GuiMessage::kFocusNext, kMainQuit},          {GuiMessage::kClick, kMainDialog},
               {GuiMessage::kClick, kMainFlic},              {GuiMessage::kClick, kMainTitleArt},
               {GuiMessage::kClick, 0x10000 | kMainDialog}};
  for (const auto& c : cases) EXPECT_EQ(RMMain::OnEvent(room.roomDialog, c.message, c.id, 0), 0) << c.message;
  EXPECT_EQ(RoomTable::Get().switchPending, 0);
  EXPECT_EQ(RoomTable::Get().current, kRoomMainMenu);
  EXPECT_EQ(GetCursorShape(), kCursorNormal);
  EXPECT_EQ(GameMode(), kGameModeCampaign);
  EXPECT_EQ(ShellGameMode(), kGameModeCampaign);
  EXPECT_TRUE(Starts().empty());
  // A click through the manager on the quick-mission button reaches the room's callback.
  auto* quick = dynamic_cast<GUIMenuButton*>(room.roomDialog->FindControl(kMainQuickMission));
  ASSERT_NE(quick, nullptr);
  EXPECT_EQ(quick->rect.left, 0);
  EXPECT_EQ(quick->rect.top, 78);
  Click(*room.guiManager, quick->rect.left + 10, (quick->rect.top + quick->rect.bottom) / 2);
  EXPECT_EQ(RoomTable::Get().current, kRoomBriefing);
  EXPECT_EQ(GameMode(), kGameModeQuick);
  EXPECT_EQ(Starts().size(), 1u);
}

}  // namespace
