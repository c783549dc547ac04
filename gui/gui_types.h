// What every widget of the toolkit shares: message codes, flag bits, the callback and the
// creation record.
#pragma once
#include <cstdint>

#include "gfx/gfx_types.h"

class GFXFont;
class GUIDialog;
class StreamIO;

// Message arguments and results are wide enough for a pointer: pointer messages carry the
// address of a point, an origin rectangle, a surface or a text.
using GuiArg = intptr_t;

// The event callback of controls, dialogs and the manager: (object, message, a1, a2).
using GUICallback = GuiArg (*)(void* object, int32_t message, GuiArg a1, GuiArg a2);

// Message codes.
enum GuiMessage : int32_t {
  kGuiActiveChange = 32,
  kGuiSetPressed = 64,
  kGuiInit = 1001,
  kGuiLoadLayout = 1002,
  kGuiSaveLayout = 1003,
  kGuiClose = 1004,
  kGuiPaint = 1005,
  kGuiPointerMove = 1006,
  kGuiPrimaryPress = 1007,
  kGuiPrimaryRelease = 1008,
  kGuiSecondaryPress = 1009,
  kGuiSecondaryRelease = 1010,
  kGuiPrimaryDouble = 1011,
  kGuiSecondaryDouble = 1012,
  kGuiSetResizable = 1013,
  kGuiSetMovable = 1014,
  kGuiKey = 1015,
  kGuiPrimaryHeld = 1016,
  kGuiSecondaryHeld = 1017,
  kGuiClick = 1101,
  kGuiFocusChange = 1102,
  kGuiFocusNext = 1103,
  kGuiFocusLast = 1104,
  kGuiDialogCreated = 1106,
  kGuiControlCreated = 1107,
  kGuiDialogClosing = 1108,
  kGuiControlClosing = 1109,
  kGuiSetText = 1110,
  kGuiGetText = 1111,
  kGuiHitTest = 1112,
  kGuiResize = 1113,
  kGuiMove = 1114,
  kGuiHScrollChanged = 1115,
  kGuiVScrollChanged = 1116,
  kGuiSetFlags = 1118,
  kGuiEditKey = 2301,
};

// Flag bits of sprites, controls and dialogs.
constexpr uint32_t kGuiVisible = 0x1;
constexpr uint32_t kGuiAttachToFocus = 0x2;
constexpr uint32_t kGuiTitled = 0x4;
constexpr uint32_t kGuiFramed = 0x8;
constexpr uint32_t kGuiEnabled = 0x10;
constexpr uint32_t kGuiFocused = 0x20;
constexpr uint32_t kGuiPressed = 0x40;
constexpr uint32_t kGuiButton80 = 0x80;
constexpr uint32_t kGuiMovable = 0x100;
constexpr uint32_t kGuiResizable = 0x200;
constexpr uint32_t kGuiHot = 0x400;
constexpr uint32_t kGuiResizeArmed = 0x800;
constexpr uint32_t kGuiMoveArmed = 0x1000;
constexpr uint32_t kGuiChecked = 0x2000;
constexpr uint32_t kGuiNoHitTest = 0x4000;
constexpr uint32_t kGuiOnScreen = 0x8000;
constexpr uint32_t kGuiHeld = 0x10000;  // sprites: velocity steps from the Update argument
constexpr uint32_t kGuiFrozen = 0x40000;

// The style word of the rooms' widget adders: visible plus two bits without behaviour.
constexpr uint32_t kGuiRoomStyle = 0xa0001;

// Ids below this can stand for the object in calls.
constexpr int32_t kGuiIdLimit = 0x10000;

// The creation record of every control and dialog; on disk it is 48 bytes with the five
// pointer words written as zero.
struct GUIDescription {
  int32_t id = 0;
  ScreenRect rect;  // relative to the parent; right = left + width
  uint32_t style = 0;
  uint32_t type = 0;
  const char* text = nullptr;
  GFXFont* font = nullptr;
  GUIDialog* parent = nullptr;
  GUICallback callback = nullptr;
  const void* extra = nullptr;  // scroll bars: four int32; lists: null-terminated strings
};

constexpr int32_t kGuiDescriptionBytes = 48;

// The stored form: the numbers in file order, pointers as zero.
void WriteDescription(const GUIDescription& d, uint8_t out[kGuiDescriptionBytes]);
// Reads the numbers; the pointer words are ignored and left null.
GUIDescription ReadDescription(const uint8_t in[kGuiDescriptionBytes]);

// A point or rectangle carried by a message argument.
inline const IntPoint* ArgPoint(GuiArg a) { return reinterpret_cast<const IntPoint*>(a); }
inline const ScreenRect* ArgRect(GuiArg a) { return reinterpret_cast<const ScreenRect*>(a); }
inline GuiArg AsArg(const void* p) { return reinterpret_cast<GuiArg>(p); }

inline ScreenRect OffsetRect(const ScreenRect& r, const ScreenRect* origin) {
  const int32_t x = origin ? origin->left : 0, y = origin ? origin->top : 0;
  return ScreenRect{r.left + x, r.top + y, r.right + x, r.bottom + y};
}

// The callback that answers 0 to everything.
GuiArg GuiNullCallback(void* object, int32_t message, GuiArg a1, GuiArg a2);
