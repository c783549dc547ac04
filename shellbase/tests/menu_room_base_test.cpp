#include "shellbase/shell_gui_types.h"
#include "shellbase/menu_room_base.h"

#include "gui/gui_basic_controls.h"
#include "gui/tests/gui_harness.h"
#include "platform/trace.h"

namespace {

using namespace gui_harness;

class TracedRoom : public RMMenuRoomBase {};

class MenuRoomDialogTest : public GuiTest {
 protected:
  void TearDown() override {
    platform::SetTraceTopics("");
    room.Leave();
    GuiTest::TearDown();
  }
  TracedRoom room;
};

TEST_F(MenuRoomDialogTest, TheRoomCallbackHearsItsWidgetsAndTheTraceNamesThem) {
  room.Enter();
  room.roomDialogId = 3;
  room.roomCallback = LoggingCallback;
  room.guiManager = new GUIManager;
  room.roomDialog = CreateRoomDialog(room.guiManager, &room);
  ASSERT_EQ(room.guiManager->focusDialog, room.roomDialog);
  room.roomDialog->rect = {0, 0, 640, 480};
  room.guiManager->CreateControl(Describe(10, {100, 100, 200, 130}, GUIButton::kType, room.roomDialog));
  auto* box = static_cast<GUIEditBox*>(
      room.guiManager->CreateControl(Describe(11, {100, 200, 300, 220}, GUIEditBox::kType, room.roomDialog)));
  platform::SetTraceTopics("gui");
  ::testing::internal::CaptureStderr();
  Click(*room.guiManager, 150, 110);
  const std::string trace = ::testing::internal::GetCapturedStderr();
  // The edit box losing the focus reports too (1101 with its id), then the button's click.
  EXPECT_EQ(CountOf(GuiMessage::kClick), 2);
  const size_t lost = trace.find("gui 3 1101 11 0\n"), clicked = trace.find("gui 3 1101 10 0\n");
  ASSERT_NE(lost, std::string::npos) << trace;
  ASSERT_NE(clicked, std::string::npos) << trace;
  EXPECT_LT(lost, clicked);
  EXPECT_NE(trace.find("gui 3 1007 10 0\n"), std::string::npos) << trace;
  EXPECT_EQ(trace.find(" 1112 "), std::string::npos) << trace;  // hit tests are left out
  // Keys reach the focused control; the edit box tells its special keys with its id.
  ::testing::internal::CaptureStderr();
  room.roomDialog->SetFocusControl(box);
  Key(*room.guiManager, '\r', 13);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("gui 3 2301 11 13\n"), std::string::npos);
}

}  // namespace

#include <memory>
#include <vector>

#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"
#include "gfx/screen.h"
#include "gui/gui_dialog.h"
#include "shellbase/shell_buttons.h"

namespace {

using namespace gui_harness;

// A screen that remembers each palette handed to it, as red of entries 1, 100 and 254.
class PaletteScreen : public ScreenServices {
 public:
  void SetPalette(GFXPalette* p) override {
    shown.push_back({p->entries[1].red, p->entries[100].red, p->entries[254].red, p->entries[0].red});
    last = p;
  }
  std::vector<std::vector<int>> shown;
  GFXPalette* last = nullptr;
};

class MenuRoomFadeTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    SetScreenServices(&screen);
    room.Enter();
    room.palette = new GFXPalette;
    for (int i = 0; i < 256; ++i) room.palette->entries[i] = {5, 200, 40, 0};
    room.palette->entries[100].red = 33;
  }
  void TearDown() override {
    room.Leave();
    SetScreenServices(nullptr);
    GuiTest::TearDown();
  }
  // Runs the fade as the room's Tick does, one step a frame; the frames it took.
  int RunFade() {
    int frames = 0;
    while (room.fadeKind != kFadeNone && room.fadeKind != kFadedOut && room.fadeStep < 35) {
      room.StepPaletteFade();
      room.fadeStep += 2;
      ++frames;
    }
    return frames;
  }
  PaletteScreen screen;
  TracedRoom room;
};

TEST_F(MenuRoomFadeTest, FadeOutAndInTakeSeventeenFramesEachWithTheStepValues) {
  room.StartPaletteFade(kFadeIn, nullptr);  // idle: a fade-in is refused
  EXPECT_EQ(room.fadeKind, kFadeNone);
  room.StartPaletteFade(kFadeOut, nullptr);
  ASSERT_EQ(room.fadeKind, kFadeOut);
  EXPECT_EQ(RunFade(), 17);
  EXPECT_EQ(room.fadeKind, kFadedOut);
  ASSERT_EQ(screen.shown.size(), 16u);
  // Entry 1 (red 5): copied, then 5-2, then 0; entry 100 (red 33) goes down 0,2,4,... at a time.
  EXPECT_EQ(screen.shown[0][0], 5);
  EXPECT_EQ(screen.shown[1][0], 3);
  EXPECT_EQ(screen.shown[2][0], 0);
  EXPECT_EQ(screen.shown[0][1], 33);
  EXPECT_EQ(screen.shown[2][1], 33 - 2 - 4);
  EXPECT_EQ(screen.shown[4][1], 33 - 2 - 4 - 6 - 8);
  EXPECT_EQ(screen.shown[5][1], 3);
  EXPECT_EQ(screen.shown[6][1], 0);
  EXPECT_EQ(screen.shown[15][2], 0);
  EXPECT_EQ(screen.shown[15][3], 0);  // entry 0 is never faded
  // A fade-out while faded out is refused; the fade-in is taken now.
  room.StartPaletteFade(kFadeOut, nullptr);
  EXPECT_EQ(room.fadeKind, kFadedOut);
  screen.shown.clear();
  room.StartPaletteFade(kFadeIn, nullptr);
  ASSERT_EQ(room.fadeKind, kFadeIn);
  room.StartPaletteFade(kFadeOut, nullptr);  // refused during a fade-in
  EXPECT_EQ(room.fadeKind, kFadeIn);
  EXPECT_EQ(RunFade(), 17);
  EXPECT_EQ(room.fadeKind, kFadeNone);
  ASSERT_EQ(screen.shown.size(), 17u);
  EXPECT_EQ(screen.shown[0][1], 0);            // black first
  EXPECT_EQ(screen.shown[1][1], 2);            // + 2
  EXPECT_EQ(screen.shown[2][0], 5);            // capped at the room's 5
  EXPECT_EQ(screen.shown[4][1], 2 + 4 + 6 + 8);
  EXPECT_EQ(screen.last, room.palette);        // the room palette is shown at the end
}

TEST_F(MenuRoomFadeTest, AFadeInTargetIsCopiedAndStaysTheCallers) {
  auto target = std::make_unique<GFXPalette>();
  for (int i = 0; i < 256; ++i) target->entries[i] = {250, 10, 10, 0};
  GFXPalette* own = room.palette;
  room.StartPaletteFade(kFadeOut, nullptr);
  RunFade();
  room.StartPaletteFade(kFadeIn, target.get());
  RunFade();
  // The room keeps its own palette object with the target's colours; Leave frees only that,
  // and the caller's palette is still whole after it (ASan would see a double free).
  EXPECT_EQ(room.palette, own);
  EXPECT_EQ(room.palette->entries[100].red, 250);
  EXPECT_EQ(room.fadeTarget, nullptr);
  room.Leave();
  EXPECT_EQ(target->entries[100].red, 250);
}

// Entries 0 and 255 keep what the fade palette holds in every frame of a fade out and back in,
// whatever the room palette has there: a new fade palette's black, or colours put there before.
TEST_F(MenuRoomFadeTest, TheFixedEntriesStayAsTheFadePaletteHoldsThemThroughEveryFrame) {
  struct Fixed {
    GFXPaletteEntry first, last;
  };
  class FixedEntryScreen : public ScreenServices {
   public:
    void SetPalette(GFXPalette* p) override { shown.push_back({p, {p->entries[0], p->entries[255]}}); }
    std::vector<std::pair<GFXPalette*, Fixed>> shown;
  };
  room.palette->entries[0] = {7, 8, 9, 0};
  room.palette->entries[255] = {250, 240, 230, 0};
  const Fixed black{{0, 0, 0, 0}, {0, 0, 0, 0}}, preset{{1, 2, 3, 0}, {4, 5, 6, 0}};
  for (const bool presetFirst : {false, true}) {
    SCOPED_TRACE(presetFirst ? "colours put in the fade palette" : "a new fade palette");
    FixedEntryScreen fixed;
    SetScreenServices(&fixed);
    delete room.fadePalette;
    room.fadePalette = nullptr;
    if (presetFirst) {
      room.fadePalette = new GFXPalette;
      room.fadePalette->entries[0] = preset.first;
      room.fadePalette->entries[255] = preset.last;
    }
    const Fixed& want = presetFirst ? preset : black;
    room.StartPaletteFade(kFadeOut, nullptr);
    RunFade();
    ASSERT_EQ(room.fadeKind, kFadedOut);
    room.StartPaletteFade(kFadeIn, nullptr);
    RunFade();
    ASSERT_EQ(room.fadeKind, kFadeNone);
    // 16 frames out, 16 in, then the room palette itself.
    ASSERT_EQ(fixed.shown.size(), 33u);
    EXPECT_EQ(fixed.shown.back().first, room.palette);
    for (size_t i = 0; i + 1 < fixed.shown.size(); ++i) {
      const auto& [palette, entries] = fixed.shown[i];
      ASSERT_EQ(palette, room.fadePalette) << "frame " << i;
      for (const auto& [got, expected] : {std::pair{entries.first, want.first}, std::pair{entries.last, want.last}})
        EXPECT_TRUE(got.red == expected.red && got.green == expected.green && got.blue == expected.blue)
            << "frame " << i << ": " << int(got.red) << "," << int(got.green) << "," << int(got.blue);
    }
    SetScreenServices(&screen);
  }
}

class MenuRoomAdderTest : public GuiTest {
 protected:
  void TearDown() override {
    room.Leave();
    GuiTest::TearDown();
  }
  TracedRoom room;
};

TEST_F(MenuRoomAdderTest, ColumnButtonsTakeTheirFacesAndRowsAndCanBeGreyed) {
  room.Enter();
  room.roomDialogId = 1000;
  room.roomCallback = LoggingCallback;
  RegisterShellGuiTypes();
  room.guiManager = new GUIManager;
  room.roomDialog = CreateRoomDialog(room.guiManager, &room);
  room.roomDialog->rect = {0, 0, 640, 480};
  room.spriteArchive = new GFXBitmapArray;
  room.spriteArchive->count = 5;
  room.spriteArchive->bitmaps = new GFXBitmap*[5];
  for (int i = 0; i < 5; ++i) {
    room.spriteArchive->bitmaps[i] = GFXBitmap::Create(30 + i, 20, 8);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 30 + i; ++x) room.spriteArchive->bitmaps[i]->Row(y)[x] = 9;
  }
  GUIMenuButton* first = room.AddColumnMenuButton(1001, 0);
  GUIMenuButton* second = room.AddColumnMenuButton(1002, 1);
  GUIMenuButton* missing = room.AddColumnMenuButton(1003, 2, 5);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->face, room.spriteArchive->bitmaps[1]);
  EXPECT_EQ(first->pressedFace, room.spriteArchive->bitmaps[2]);
  EXPECT_EQ(second->rect.top, 78 + 44);
  EXPECT_EQ(second->rect.right, 33);  // sized to its face
  EXPECT_NE(second->face->flags & GFXBitmap::kTransparent, 0u);
  EXPECT_EQ(missing->face, nullptr);  // keys past the archive give no face
  EXPECT_EQ(missing->rect.top, 78 + 44 * 5);
  GUIBitmapButton* art = room.AddArtButton(1009, IntPoint{166, 0});
  EXPECT_EQ(art->face, room.spriteArchive->bitmaps[0]);
  EXPECT_EQ(art->flags & kGuiEnabled, 0u);  // a picture, not a button
  // Greyed buttons are neither clicked nor hit; enabled again they are.
  EXPECT_EQ(room.SetControlsEnabled(1001, 1008, 0), missing);
  Click(*room.guiManager, 10, 85);
  EXPECT_EQ(CountOf(GuiMessage::kClick), 0);
  EXPECT_NE(first->flags & kGuiNoHitTest, 0u);
  room.SetControlsEnabled(1001, 1001, 1);
  Click(*room.guiManager, 10, 85);
  EXPECT_EQ(CountOf(GuiMessage::kClick), 1);
}

}  // namespace
