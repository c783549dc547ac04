// The toolkit's first control family, present in the control-type table from the start.
#pragma once
#include <cstdint>
#include <memory>

#include <vector>

#include "gfx/flic_player.h"
#include "gui/gui_control.h"

class GFXBitmap;

// Each class has the constructors of its base, a create function for the type table, and a load
// function for the layout file that ignores the stream.
#define GUI_CONTROL_FACTORY(Class)                                                      \
  static GUIControl* Create(const GUIDescription& d) { return new Class(d); }          \
  static GUIControl* Load(StreamIO&, const GUIDescription& d) { return new Class(d); }

class GUIButton : public GUIControl {
 public:
  static constexpr uint32_t kType = 0x1;
  using GUIControl::GUIControl;
  GUI_CONTROL_FACTORY(GUIButton)
  void Draw(GFXSurface* surface, const ScreenRect* origin) override;
};

// Check boxes and radio buttons toggle flag 0x2000 on a release that ends a press.
class GUICheckBox : public GUIControl {
 public:
  static constexpr uint32_t kType = 0x2;
  using GUIControl::GUIControl;
  GUI_CONTROL_FACTORY(GUICheckBox)
  void Draw(GFXSurface* surface, const ScreenRect* origin) override;
  GuiArg HandleMessage(void* target, GuiMessage message, GuiArg a1, GuiArg a2) override;
};

class GUIRadioButton : public GUICheckBox {
 public:
  static constexpr uint32_t kType = 0x4;
  using GUICheckBox::GUICheckBox;
  GUI_CONTROL_FACTORY(GUIRadioButton)
  void Draw(GFXSurface* surface, const ScreenRect* origin) override;
};

// Both scroll bars; `vertical` picks the axis and the release rule.
class GUIScrollBar : public GUIControl {
 public:
  GUIScrollBar(bool vertical) : vertical(vertical) {}
  GUIScrollBar(const GUIDescription& d, bool vertical);
  void Draw(GFXSurface* surface, const ScreenRect* origin) override;
  GuiArg HandleMessage(void* target, GuiMessage message, GuiArg a1, GuiArg a2) override;
  // Start of the thumb along the bar, in the coordinates of r.
  int32_t ThumbStart(const ScreenRect& r) const;

  int32_t minimum = 0;
  int32_t maximum = 0;
  int32_t position = 0;
  int32_t thumbSize = 0;
  bool vertical;
};

class GUIVScroll : public GUIScrollBar {
 public:
  static constexpr uint32_t kType = 0x8;
  GUIVScroll() : GUIScrollBar(true) {}
  explicit GUIVScroll(const GUIDescription& d) : GUIScrollBar(d, true) {}
  GUI_CONTROL_FACTORY(GUIVScroll)
};

class GUIHScroll : public GUIScrollBar {
 public:
  static constexpr uint32_t kType = 0x10;
  GUIHScroll() : GUIScrollBar(false) {}
  explicit GUIHScroll(const GUIDescription& d) : GUIScrollBar(d, false) {}
  GUI_CONTROL_FACTORY(GUIHScroll)
};

class GUIText : public GUIControl {
 public:
  static constexpr uint32_t kType = 0x20;
  using GUIControl::GUIControl;
  GUI_CONTROL_FACTORY(GUIText)
  void Draw(GFXSurface* surface, const ScreenRect* origin) override;
};

// A one-line text entry with a blinking caret. The text lives in a buffer of maximum length + 1.
class GUIEditBox : public GUIControl {
 public:
  static constexpr uint32_t kType = 0x80;
  static constexpr int32_t kDefaultMaxLength = 128;
  static constexpr int32_t kRemapTextEntry = 9;
  GUIEditBox();
  explicit GUIEditBox(const GUIDescription& d);
  GUI_CONTROL_FACTORY(GUIEditBox)
  void Draw(GFXSurface* surface, const ScreenRect* origin) override;
  GuiArg HandleMessage(void* target, GuiMessage message, GuiArg a1, GuiArg a2) override;
  void SetText(const char* text) override;
  void SetMaxLength(int32_t n);
  int32_t TextLength() const;

  int32_t cursorX = 0;
  int32_t cursorIndex = 0;
  int32_t maxLength = kDefaultMaxLength;
  int32_t commit = 0;
  uint8_t framed = 0;
  uint32_t blinkStart = 0;

 private:
  void SetBuffer(const char* from, int32_t capacity, int32_t keep);
};

class GUIBitmap : public GUIControl {
 public:
  static constexpr uint32_t kType = 0x100;
  using GUIControl::GUIControl;
  GUI_CONTROL_FACTORY(GUIBitmap)
  void Draw(GFXSurface* surface, const ScreenRect* origin) override;

  GFXBitmap* bitmap = nullptr;  // not owned
};

// An animation from a FLIC resource, drawn a frame per paint as the clock allows.
class GUIFlic : public GUIControl {
 public:
  static constexpr uint32_t kType = 0x200;
  GUIFlic();
  explicit GUIFlic(const GUIDescription& d);
  ~GUIFlic() override;
  GUI_CONTROL_FACTORY(GUIFlic)
  void Draw(GFXSurface* surface, const ScreenRect* origin) override;
  // Opens a resource by name: the first frame is decoded at once and the player left paused.
  bool Open(const char* name);
  // Opens FLIC bytes in the same way.
  bool OpenBytes(const std::vector<uint8_t>& bytes);
  void SetDisplaySize(int32_t width, int32_t height) {
    displayWidth = width;
    displayHeight = height;
  }

  FlicPlayer player;
  GFXBitmap* frame = nullptr;  // owned
  int32_t displayWidth = 0;
  int32_t displayHeight = 0;
  int32_t waitForRing = 0;

 private:
  // The frame number of the last paint; a smaller one means the animation looped to its ring.
  int32_t lastFrameNumber = 0;
};

#undef GUI_CONTROL_FACTORY
