// The preference pages' bitmap controls: a slider, a column of radio options, a check box with a
// label and a captioned group frame. Their pictures are borrowed from the owner's art.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "gui/gui_basic_controls.h"

class GFXBitmap;

#define SETTING_CONTROL_FACTORY(Class) \
  static GUIControl* Create(const GUIDescription& d) { return new Class(d); }

// A knob on a track (the control's bitmap). The value is the knob's offset along the track from
// the track origin, 0 to range; it follows the pointer through the held messages of a drag.
class GUISliderControl : public GUIBitmap {
 public:
  static constexpr uint32_t kType = 0x10000000;
  GUISliderControl() = default;
  // The range is the description's width, counting both edges.
  explicit GUISliderControl(const GUIDescription& d);
  SETTING_CONTROL_FACTORY(GUISliderControl)
  void Draw(GFXSurface* surface, const ScreenRect* origin) override;
  GuiArg HandleMessage(void* target, GuiMessage message, GuiArg a1, GuiArg a2) override;

  int32_t value = 0;
  IntPoint knobHotSpot;  // the knob pixel that sits on the value point
  IntPoint trackOrigin;  // where value 0 lies, from the control's top-left corner
  int32_t range = 100;
  int32_t horizontal = 1;
  GFXBitmap* knob = nullptr;         // borrowed
  GFXBitmap* pressedKnob = nullptr;  // borrowed
  int32_t dragging = 0;

 private:
  int32_t cursorChanged = 0;
};

// Options in rows of one line height, each an image (selected or not) and a label of at most
// 43 characters; the control's bitmap is the unselected image.
class GUIRadioControl : public GUIBitmap {
 public:
  static constexpr uint32_t kType = 0x20000000;
  static constexpr int32_t kLabelSize = 44;
  using GUIBitmap::GUIBitmap;
  SETTING_CONTROL_FACTORY(GUIRadioControl)
  void Draw(GFXSurface* surface, const ScreenRect* origin) override;
  GuiArg HandleMessage(void* target, GuiMessage message, GuiArg a1, GuiArg a2) override;

  void SetImages(GFXBitmap* unselected, GFXBitmap* selected);
  // n empty labels; the control is sized for n labels of 44 characters.
  void SetOptionCount(int32_t n);
  // Ignored for an option the control does not have; the control is sized to its widest label.
  void SetOptionText(int32_t n, const char* label);
  // 0 takes the font's line height.
  void SetLineHeight(int32_t h);
  const char* OptionText(int32_t n) const;
  uint32_t OptionCount() const { return static_cast<uint32_t>(labels.size()); }

  int32_t lineHeight = 0;
  int32_t selected = 0;
  int32_t hotOption = -1;  // the option under the pointer
  int32_t labelColor = 0;
  int32_t hotLabelColor = 0;
  GFXBitmap* selectedImage = nullptr;  // borrowed

 private:
  // The option under a pointer point, always one the control has; -1 when it has none.
  int32_t OptionAt(GuiArg point, GuiArg origin) const;
  int32_t ImageColumn() const;
  // The row height drawn and hit: the line height, or the font's while that is 0.
  int32_t RowHeight() const;
  int32_t Rows() const { return static_cast<int32_t>(labels.size()); }
  void SizeToLabels();

  std::vector<std::array<char, kLabelSize>> labels;
  int32_t cursorChanged = 0;
};

// A box image (the control's bitmap while unchecked) and its label, the control's text. It sizes
// itself to both on every paint.
class GUICheckBoxControl : public GUIBitmap {
 public:
  static constexpr uint32_t kType = 0x40000000;
  using GUIBitmap::GUIBitmap;
  SETTING_CONTROL_FACTORY(GUICheckBoxControl)
  void Draw(GFXSurface* surface, const ScreenRect* origin) override;
  GuiArg HandleMessage(void* target, GuiMessage message, GuiArg a1, GuiArg a2) override;
  void SetImages(GFXBitmap* unchecked, GFXBitmap* checkedImage);

  int32_t checked = 0;
  int32_t labelColor = 0;
  int32_t hotLabelColor = 0;
  GFXBitmap* checkedBitmap = nullptr;  // borrowed

 private:
  int32_t cursorChanged = 0;
};

// A frame in colour 0 round a group of controls, its caption (the control's text) set into the
// top edge in the text colour.
class GUIGroupControl : public GUIText {
 public:
  static constexpr uint32_t kType = 0x80000000;
  using GUIText::GUIText;
  SETTING_CONTROL_FACTORY(GUIGroupControl)
  void Draw(GFXSurface* surface, const ScreenRect* origin) override;
};

#undef SETTING_CONTROL_FACTORY
