// The shell's bitmap controls: buttons drawn from pictures with a pixel-exact hit test, menu
// buttons with pressed and disabled faces, a check box of two faces, and plain picture holders.
#pragma once
#include <cstdint>

#include "gui/gui_control.h"

class GFXBitmap;
class GFXFont;
class GFXSurface;
class GUIDialog;

#define SHELL_CONTROL_FACTORY(Class) \
  static GUIControl* Create(const GUIDescription& d) { return new Class(d); }

// Draws its picture at its own corner; the parent's origin is not applied.
class GUIFixBitmap : public GUIControl {
 public:
  static constexpr uint32_t kType = 0x4000;
  using GUIControl::GUIControl;
  SHELL_CONTROL_FACTORY(GUIFixBitmap)
  void Draw(GFXSurface* surface, const ScreenRect* origin) override;
  GFXBitmap* bitmap = nullptr;  // borrowed
};

// A fixed picture shown only while its owner says so.
class HeadBoard : public GUIControl {
 public:
  static constexpr uint32_t kType = 0x8000;
  using GUIControl::GUIControl;
  SHELL_CONTROL_FACTORY(HeadBoard)
  void Draw(GFXSurface* surface, const ScreenRect* origin) override;
  GFXBitmap* bitmap = nullptr;  // borrowed
  int32_t shown = 0;
};

// A button whose face is also its hit mask: colour 0 of the face is not part of the button.
class GUIBitmapButton : public GUIControl {
 public:
  static constexpr uint32_t kType = 0x20000;
  using GUIControl::GUIControl;
  SHELL_CONTROL_FACTORY(GUIBitmapButton)
  void Draw(GFXSurface* surface, const ScreenRect* origin) override;
  int32_t HitTest(const ScreenRect* origin, const IntPoint* point) override;
  GuiArg HandleMessage(void* target, GuiMessage message, GuiArg a1, GuiArg a2) override;

  GFXBitmap* face = nullptr;  // borrowed
  int32_t buttonTextColor = 255;
  int32_t cursorChanged = 0;

 protected:
  // The font set up for the label; returns the colour to restore, or -1 when there is no label.
  int32_t PrepareLabelFont();
  void RestoreLabelFont(int32_t colour);
};

class GUIMenuButton : public GUIBitmapButton {
 public:
  static constexpr uint32_t kType = 0x80000;
  using GUIBitmapButton::GUIBitmapButton;
  SHELL_CONTROL_FACTORY(GUIMenuButton)
  void Draw(GFXSurface* surface, const ScreenRect* origin) override;
  GFXBitmap* pressedFace = nullptr;   // borrowed
  GFXBitmap* disabledFace = nullptr;  // borrowed
};

// Toggles on a completed press and shows the pressed face while checked.
class GUIMenuCheckBox : public GUIMenuButton {
 public:
  static constexpr uint32_t kType = 0x200000;
  using GUIMenuButton::GUIMenuButton;
  SHELL_CONTROL_FACTORY(GUIMenuCheckBox)
  void Draw(GFXSurface* surface, const ScreenRect* origin) override;
  GuiArg HandleMessage(void* target, GuiMessage message, GuiArg a1, GuiArg a2) override;
  int32_t checked = 0;
};

// A caption that shows under the pointer (or while latched) with a drop shadow. Over a view
// that scrolls or slides it hides, and cannot be clicked, while the view moves.
class GUIGhostButton : public GUIControl {
 public:
  static constexpr uint32_t kType = 0x400;
  static constexpr GuiMessage kSetLatched{2100};
  using GUIControl::GUIControl;
  SHELL_CONTROL_FACTORY(GUIGhostButton)
  void Draw(GFXSurface* surface, const ScreenRect* origin) override;
  GuiArg HandleMessage(void* target, GuiMessage message, GuiArg a1, GuiArg a2) override;

  int32_t latched = 0;
  GUIDialog* linkedDialog = nullptr;  // borrowed; set by the owning screen
};

#undef SHELL_CONTROL_FACTORY

// A light rectangular hot spot that is not a control: screens keep these by value, often in
// arrays, and draw and test them themselves.
struct BoxButton {
  void SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom) { rect = {left, top, right, bottom}; }
  // The rectangle moved by the anchor's top-left corner, or by the fixed origin without one.
  void GetScreenRect(ScreenRect* out) const;
  // 1 only while shown, with a visible anchor (if any), and strictly inside: edges miss.
  int32_t HitTest(int32_t x, int32_t y) const;
  // The label centred above the bottom edge, then the outline.
  void Draw(GFXSurface* surface) const;

  char label[128] = {};
  GFXFont* font = nullptr;  // borrowed; null draws no label
  ScreenRect rect{0, 0, 0, 0};
  IntPoint origin{};
  int32_t frameColor = 0;
  int32_t shown = 0;
  int32_t framing = 1;
  const GFXSprite* anchor = nullptr;  // borrowed
};


// Held down: focused and pressed.
constexpr uint32_t kGuiHeldDown = 0x60;
inline bool IsHeldDown(uint32_t flags) { return (flags & 0xe0) == kGuiHeldDown; }
