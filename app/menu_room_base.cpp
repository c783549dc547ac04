/*
 * Runs the shared life of a menu room: Enter resets the art pointers, Tick paints and presents one
 * frame, and Leave frees the art and restores the screen palette. The first-frame flag is one
 * global for all menu rooms, so entering a room clears it again.
 */
#include "app/menu_room_base.h"

#include "app/command_bindings.h"
#include "app/display.h"
#include "app/room_table.h"
#include "gfx/draw_table.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"
#include "gfx/gfx_surface.h"
#include "gui/gui_manager.h"

namespace {
int32_t g_firstFrame = 0;
}

int32_t& MenuRoomFirstFrame() { return g_firstFrame; }

RMMenuRoomBase::RMMenuRoomBase() {
  // The art pointers start null from their initializers.
  RoomTable::Get().currentRoom = nullptr;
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

// The pointers are dropped, not freed, so art must be loaded after this call and released by Leave
// before the next one.
void RMMenuRoomBase::Enter() {
  ClearArt();
  g_firstFrame = 0;
}

void RMMenuRoomBase::Leave() {
  delete guiManager;  // the room dialog goes with it
  delete palette;
  delete secondPalette;
  delete background;
  delete spriteArchive;
  // The font and string table are only forgotten here, not deleted.
  ClearArt();
  eventCallback = nullptr;
  ResetScreenPalette();
}

void RMMenuRoomBase::Tick() {
  DispatchInputEvents();
  // The flag stays 0 until a palette exists, so one that arrives late is still set up.
  if (g_firstFrame == 0 && palette != nullptr) {
    g_firstFrame = 1;
    SetPendingPalette(palette);
    palette->currentLevel = 0;
    palette->currentRemapTable = palette->translucencyTables;
    if (GFXSurface* back = Display().backSurface) {
      LockSurface(back);
      back->GetDrawTable()->clear(back, 0);
      UnlockBackSurface();
      PresentFrame();
    }
  }
  // The surface may have been replaced by a display reset; fetched again each frame.
  if (GFXSurface* back = Display().backSurface) {
    LockSurface(back);
    if (guiManager != nullptr) {
      ScreenRect none{0, 0, 0, 0};
      GUIManager::SendMessage(guiManager, kGuiPaint, back, &none);
    }
  }
  UpdateOpenBook();
  UnlockBackSurface();
  PresentFrame();
  // Counting from 0 in twos, the fade takes 18 steps, the last at 34.
  if (fadeActive && fadeStep < 35) {
    StepPaletteFade();
    fadeStep += 2;
  }
}
