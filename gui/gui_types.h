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

// Message codes.
enum class GuiMessage : int32_t {
  kActiveChange = 32,
  kSetPressed = 64,
  kInit = 1001,
  kLoadLayout = 1002,
  kSaveLayout = 1003,
  kClose = 1004,
  kPaint = 1005,
  kPointerMove = 1006,
  kPrimaryPress = 1007,
  kPrimaryRelease = 1008,
  kSecondaryPress = 1009,
  kSecondaryRelease = 1010,
  kPrimaryDouble = 1011,
  kSecondaryDouble = 1012,
  kSetResizable = 1013,
  kSetMovable = 1014,
  kKey = 1015,
  kPrimaryHeld = 1016,
  kSecondaryHeld = 1017,
  kClick = 1101,
  kFocusChange = 1102,
  kFocusNext = 1103,
  kFocusLast = 1104,
  kDialogCreated = 1106,
  kControlCreated = 1107,
  kDialogClosing = 1108,
  kControlClosing = 1109,
  kSetText = 1110,
  kGetText = 1111,
  kHitTest = 1112,
  kResize = 1113,
  kMove = 1114,
  kHScrollChanged = 1115,
  kVScrollChanged = 1116,
  kSetFlags = 1118,
  kEditKey = 2301,
};

// The event callback of controls, dialogs and the manager: (object, message, a1, a2).
using GUICallback = GuiArg (*)(void* object, GuiMessage message, GuiArg a1, GuiArg a2);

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
GuiArg GuiNullCallback(void* object, GuiMessage message, GuiArg a1, GuiArg a2);
