/*
 * Runs the shared life of a menu room: Enter starts it without art, Tick paints the dialogs and
 * the open book and presents them, and Leave frees what was loaded. One first-frame flag serves
 * all the rooms. A fade is a small state machine in fadeKind and fadeStep, set by StartPaletteFade
 * and advanced by Tick after the frame is presented. A fade-in needs a finished fade-out before
 * it, because it brightens the same fadePalette that the fade-out darkened.
 */
#include "shellbase/menu_room_base.h"

#include "services/command_bindings.h"
#include "services/room_table.h"
#include "services/string_table.h"
#include "gfx/draw_table.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_font.h"
#include "gfx/gfx_palette.h"
#include "gfx/gfx_surface.h"
#include "gfx/screen.h"
#include "gui/gui_manager.h"
#include "shellbase/open_book.h"

namespace {
int32_t g_firstFrame = 0;
}

int32_t& MenuRoomFirstFrame() { return g_firstFrame; }

// A static room object runs this before main; g_firstFrame is constant-initialized, so it is ready
// whatever the order in which the rooms are built.
RMMenuRoomBase::RMMenuRoomBase() {
  // The art pointers start null from their initializers.
  g_firstFrame = 0;
}

void RMMenuRoomBase::ClearArt() {
  guiManager = nullptr;
  font = nullptr;
  palette = nullptr;
  fadePalette = nullptr;
  fadeTarget = nullptr;
  background = nullptr;
  spriteArchive = nullptr;
  stringTable = nullptr;
  roomDialog = nullptr;
  animation = nullptr;
  fadeKind = kFadeNone;
  fadeStep = 0;
}

void RMMenuRoomBase::Enter() {
  ClearArt();
  g_firstFrame = 0;
}

void RMMenuRoomBase::Leave() {
  // The manager goes first because its controls hold plain pointers to the font and pictures
  // deleted below.
  delete guiManager;  // the room dialog goes with it
  delete font;
  // Tick and the fade handed these palettes to the screen, so it is reset before they are deleted.
  Screen().ResetPalette();
  delete palette;
  delete fadePalette;
  delete background;
  delete spriteArchive;
  delete stringTable;
  // With the pointers null, a second Leave deletes nothing.
  ClearArt();
  roomCallback = nullptr;
  DiscardOpenBook();
}

// The frame dispatches the queued input before every room's Tick.
void RMMenuRoomBase::Tick() {
  if (g_firstFrame == 0 && palette != nullptr) {
    g_firstFrame = 1;
    Screen().SetPendingPalette(palette);
    palette->currentLevel = 0;
    palette->currentRemapTable = palette->translucencyTables;
    if (GFXSurface* back = Screen().BackSurface()) {
      LockSurface(back);
      back->GetDrawTable()->clear(back, 0);
      Screen().UnlockBackSurface();
      Screen().Present();
    }
  }
  // The surface may have been replaced by a display reset; fetched again each frame.
  if (GFXSurface* back = Screen().BackSurface()) {
    LockSurface(back);
    if (guiManager != nullptr) {
      const ScreenRect none{0, 0, 0, 0};
      guiManager->SendMessage(guiManager, GuiMessage::kPaint, AsArg(back), AsArg(&none));
    }
  }
  UpdateOpenBook();
  Screen().UnlockBackSurface();
  Screen().Present();
  // Steps run 0, 2, 4 and so on: step 32 ends the fade, and after a fade-out step 34 sets the dark
  // palette once more before 36 fails this test.
  if (fadeKind != kFadeNone && fadeStep < 35) {
    StepPaletteFade();
    fadeStep += 2;
  }
}

void RMMenuRoomBase::StartPaletteFade(int32_t kind, const GFXPalette* target) {
  if (!((kind == kFadeOut && fadeKind == kFadeNone) || (kind == kFadeIn && fadeKind == kFadedOut))) return;
  fadeStep = 0;
  fadeKind = static_cast<uint8_t>(kind);
  fadeTarget = target;
}

void RMMenuRoomBase::StepPaletteFade() {
  const int step = static_cast<int>(fadeStep);
  // Each step subtracts its own number from the previous result, 2 + 4 + ... + 30 = 240 in total:
  // a component of 200 reaches 0 at step 28, and 255 ends at 15.
  auto lower = [step](uint8_t c) { return static_cast<uint8_t>(c > step ? c - step : 0); };
  switch (fadeKind) {
    case kFadeOut:
      if (fadePalette == nullptr) fadePalette = new GFXPalette;
      if (step > 30) {
        fadeKind = kFadedOut;
        return;
      }
      for (int i = 1; i < 255; ++i) {
        GFXPaletteEntry& e = fadePalette->entries[i];
        if (step == 0) {
          if (palette != nullptr) e = palette->entries[i];
        } else {
          e.red = lower(e.red);
          e.green = lower(e.green);
          e.blue = lower(e.blue);
        }
      }
      Screen().SetPalette(fadePalette);
      return;
    case kFadeIn: {
      if (fadePalette == nullptr) return;
      if (fadeTarget != nullptr) {
        // Copied, not adopted: the room palette stays the room's own, so Leave frees only it.
        if (palette == nullptr) palette = new GFXPalette;
        GFXPalette::SetEntries(palette, fadeTarget->entries);
        fadeTarget = nullptr;
      }
      // The rise also adds at most 240, so the last step shows the room palette itself to close
      // the gap: a target of 255 stands at 240 until then.
      if (step > 30) {
        fadeKind = kFadeNone;
        if (palette != nullptr) Screen().SetPalette(palette);
        return;
      }
      for (int i = 1; i < 255; ++i) {
        GFXPaletteEntry& e = fadePalette->entries[i];
        if (step == 0 || palette == nullptr) {
          e.red = e.green = e.blue = 0;
        } else {
          const GFXPaletteEntry& to = palette->entries[i];
          auto raise = [step](uint8_t c, uint8_t limit) {
            const int v = c + step;
            return static_cast<uint8_t>(v < limit ? v : limit);
          };
          e.red = raise(e.red, to.red);
          e.green = raise(e.green, to.green);
          e.blue = raise(e.blue, to.blue);
        }
      }
      Screen().SetPalette(fadePalette);
      return;
    }
    case kFadedOut:
      if (fadePalette != nullptr) Screen().SetPalette(fadePalette);
      return;
    default:
      return;
  }
}
