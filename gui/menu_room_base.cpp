/*
 * Runs a menu room's life cycle: Enter drops stale pointers, LoadRoomArt fills them, Tick handles
 * input and draws a frame, and Leave frees the art. One first-frame flag is shared by the menu
 * rooms, so Enter clears it to let the next room's palette be shown.
 */
#include "gui/menu_room_base.h"

#include "app/core/command_bindings.h"
#include "app/core/room_table.h"
#include "gfx/draw_table.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_font.h"
#include "gfx/gfx_palette.h"
#include "gfx/gfx_surface.h"
#include "gfx/screen.h"
#include "gui/gui_manager.h"

namespace {
int32_t g_firstFrame = 0;
}

int32_t& MenuRoomFirstFrame() { return g_firstFrame; }

void UpdateOpenBook() {}

RMMenuRoomBase::RMMenuRoomBase() {
  // The art pointers start null from their initializers.
  g_firstFrame = 0;
}

void RMMenuRoomBase::ClearArt() {
  guiManager = nullptr;
  font = nullptr;
  palette = nullptr;
  secondPalette = nullptr;
  background = nullptr;
  spriteArchive = nullptr;
  stringTable = nullptr;
  roomDialog = nullptr;
  furtherPointer = nullptr;
}

void RMMenuRoomBase::Enter() {
  ClearArt();
  g_firstFrame = 0;
}

void RMMenuRoomBase::Leave() {
  // Goes first, while roomCallback and the art are still in place, because its destructor sends
  // the close message to the widgets.
  delete guiManager;  // the room dialog goes with it
  delete font;
  delete palette;
  delete secondPalette;
  delete background;
  delete spriteArchive;
  ClearArt();
  roomCallback = nullptr;
  Screen().ResetPalette();
}

void RMMenuRoomBase::Tick() {
  DispatchInputEvents();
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
      // A zero origin adds no offset, so top-level dialogs paint at their own rectangles.
      const ScreenRect none{0, 0, 0, 0};
      guiManager->SendMessage(guiManager, kGuiPaint, AsArg(back), AsArg(&none));
    }
  }
  UpdateOpenBook();
  Screen().UnlockBackSurface();
  Screen().Present();
  // Counting from 0, steps run at 0, 2 and so on up to 34: 18 frames, after which fadeStep rests
  // at 36.
  if (fadeActive && fadeStep < 35) {
    StepPaletteFade();
    fadeStep += 2;
  }
}
