// The base of the simple menu rooms: their art, widgets and palette fade.
#pragma once
#include <cstdint>

#include "app/core/room_base.h"
#include "gui/gui_types.h"

class GUIManager;
class GUIDialog;
class GFXFont;
class GFXPalette;
class GFXBitmap;
class GFXBitmapArray;
class StringTable;

class RMMenuRoomBase : public RMRoomBase {
 public:
  RMMenuRoomBase();
  // Clears the art pointers; the previous Leave freed what they held. Derived rooms call it first.
  void Enter() override;
  // Dispatches input, shows the palette after a black first frame, paints the dialogs, presents.
  void Tick() override;
  // Frees the art; safe on a room that was never entered.
  void Leave() override;

  // Loads the room's art by name (null names are skipped) and makes its full-screen dialog.
  // False when the background or the palette named cannot be loaded.
  bool LoadRoomArt(const char* bitmap, const char* sprites, const char* paletteName, const char* fontName);
  // One step of the palette fade (entries 1-254); the fade is not built yet.
  void StepPaletteFade() {}

  GUIManager* guiManager = nullptr;
  GFXFont* font = nullptr;
  GFXPalette* palette = nullptr;
  GFXPalette* secondPalette = nullptr;
  GFXBitmap* background = nullptr;
  GFXBitmapArray* spriteArchive = nullptr;
  StringTable* stringTable = nullptr;
  GUIDialog* roomDialog = nullptr;
  void* furtherPointer = nullptr;
  // The callback of the room dialog and its widgets.
  GUICallback roomCallback = nullptr;
  int32_t roomDialogId = 0;
  uint8_t fadeActive = 0;
  int32_t fadeStep = 0;

 protected:
  ~RMMenuRoomBase() = default;

 private:
  void ClearArt();
};

// The room's full-screen dialog showing its background, made the manager's focus dialog. Its
// callback traces each message (VOREL_TRACE=gui) and hands it to the room's callback.
GUIDialog* CreateRoomDialog(GUIManager* manager, RMMenuRoomBase* room);

// Set by the first Tick of a menu room that shows its palette; cleared on construction, on
// Enter and when the art loader loads a palette.
int32_t& MenuRoomFirstFrame();

// Per-frame update of the page-turning book; there is no book yet, so nothing is open.
void UpdateOpenBook();
