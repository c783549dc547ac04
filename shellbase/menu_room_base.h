// The base of the simple menu rooms: their art, widgets and palette fade.
#pragma once
#include <cstdint>

#include "services/room_base.h"
#include "gui/gui_types.h"

class GUIManager;
class GUIDialog;
class GFXFont;
class GFXPalette;
class GFXBitmap;
class GFXBitmapArray;
class StringTable;
class GUIControl;
class GUIFlic;
class GUIMenuButton;
class GUIBitmapButton;
class GUIMultiColorText;
class GUISliderControl;
class GUIRadioControl;
class GUICheckBoxControl;

// What every room adder starts from: the room style, a type, a place and a parent.
GUIDescription RoomAdderDescription(int32_t id, uint32_t type, ScreenRect rect, GUIDialog* parent);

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
  // The same with the room dialog's id, the room callback and the room's string table.
  bool LoadRoomArt(int32_t dialogId, GUICallback callback, const char* bitmap, const char* sprites,
                   const char* paletteName, const char* fontName, const char* stringsName);

  // Widget adders: style 0xa0001, the room dialog as parent unless one is given.
  GUIFlic* AddFlic(int32_t id, const char* name, IntPoint at);
  GUIMenuButton* AddMenuButton(int32_t id, GFXBitmap* face, GFXBitmap* pressedFace, IntPoint at,
                               GUIDialog* parent = nullptr);
  GUIBitmapButton* AddBitmapButton(int32_t id, GFXBitmap* image, IntPoint at);
  // The archive's art picture (key 0) as a picture button.
  GUIBitmapButton* AddArtButton(int32_t id, IntPoint at);
  // Menu entry n: archive keys 2n+1 and 2n+2 at (0, 78 + 44 x row); row -1 is n.
  GUIMenuButton* AddColumnMenuButton(int32_t id, int32_t entry, int32_t row = -1);
  // Setting controls (a null font is the room font, a null parent the room dialog); null when the
  // control types are not registered.
  GUISliderControl* AddSlider(int32_t id, ScreenRect rect, int32_t range, int32_t horizontal, IntPoint knobHotSpot,
                              IntPoint trackOrigin, GFXBitmap* knob, GFXBitmap* pressedKnob, GFXBitmap* track,
                              GUIDialog* parent = nullptr, GFXFont* font = nullptr);
  GUIRadioControl* AddRadioControl(int32_t id, IntPoint at, GFXBitmap* unselected, GFXBitmap* selected,
                                   int32_t optionCount, int32_t labelColor, int32_t hotLabelColor,
                                   GFXFont* font = nullptr, GUIDialog* parent = nullptr);
  GUICheckBoxControl* AddCheckBoxControl(int32_t id, IntPoint at, const char* label, GFXBitmap* unchecked,
                                         GFXBitmap* checked, int32_t labelColor, int32_t hotLabelColor,
                                         GFXFont* font = nullptr, GUIDialog* parent = nullptr);
  // A caption with its two shadow colours (-1: none) in the rectangle; a null font is the room
  // font. Null when the type is not registered.
  GUIMultiColorText* AddMultiColorText(int32_t id, const char* text, ScreenRect rect, int32_t format,
                                       int32_t textColor, int32_t leftShadowColor, int32_t downShadowColor,
                                       GFXFont* font = nullptr);
  // Sets enabled and hot, clears ignored-by-hit-test (or the reverse) for ids first..last of the
  // room dialog; the last control found, or null.
  GUIControl* SetControlsEnabled(int32_t first, int32_t last, int32_t enable);
  // The archive picture of a key (the index without an id map), or null.
  GFXBitmap* ArchiveImage(int32_t key) const;

  // Fades: kind 1 out (only while idle), kind 2 in (only once faded out). A target palette for
  // a fade-in is copied into the room palette; the caller keeps it.
  void StartPaletteFade(int32_t kind, const GFXPalette* target);
  // One step of the fade of entries 1-254; the room's Tick calls it each frame.
  void StepPaletteFade();

  GUIManager* guiManager = nullptr;
  GFXFont* font = nullptr;
  GFXPalette* palette = nullptr;
  GFXPalette* fadePalette = nullptr;
  const GFXPalette* fadeTarget = nullptr;  // borrowed until the fade-in copies it
  GFXBitmap* background = nullptr;
  GFXBitmapArray* spriteArchive = nullptr;
  StringTable* stringTable = nullptr;
  GUIDialog* roomDialog = nullptr;
  GUIFlic* animation = nullptr;
  // The callback of the room dialog and its widgets.
  GUICallback roomCallback = nullptr;
  int32_t roomDialogId = 0;
  // 0 none, 1 fading out, 3 faded out, 2 fading in.
  uint8_t fadeKind = 0;
  uint32_t fadeStep = 0;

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

// Fade kinds.
constexpr uint8_t kFadeNone = 0, kFadeOut = 1, kFadeIn = 2, kFadedOut = 3;
