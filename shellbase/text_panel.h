// The text panel of the shell screens: up to 80 lines over an optional background, each line
// with its own display row, alignment (centred, left or one of 14 tab columns) and highlight,
// with an optional one-pixel drop shadow.
#pragma once
#include <cstdint>
#include <memory>

#include "gui/gui_control.h"

class GFXBitmap;

class GUITextBitmap : public GUIControl {
 public:
  static constexpr uint32_t kType = 0x10000;
  static constexpr int32_t kLines = 80;
  static constexpr int32_t kLineBytes = 256;  // a stored line keeps 255 characters
  // Alignment codes; 2 to 15 are tab columns at (code - 1) sixteenths of the area width.
  static constexpr uint8_t kCentred = 0;
  static constexpr uint8_t kLeft = 1;
  static constexpr uint8_t kLastTabColumn = 15;
  // The panel's lines are drawn left aligned and vertically centred in their row.
  static constexpr int32_t kLineFormat = 9;

  struct LineFormat {
    int32_t row = 0;
    uint8_t alignment = kLeft;
    int32_t highlighted = 0;
  };

  GUITextBitmap();
  explicit GUITextBitmap(const GUIDescription& d);
  static GUIControl* Create(const GUIDescription& d) { return new GUITextBitmap(d); }

  // Draws at its own position: the parent's origin is not applied.
  void Draw(GFXSurface* surface, const ScreenRect* origin) override;

  // Line indexes outside 0..79 are ignored (they name no line). A longer text is cut to 255
  // characters; a null text empties the line.
  void SetLineText(int32_t line, const char* text);
  const char* LineText(int32_t line) const;
  void ClearLine(int32_t line);
  void ClearAllLines();
  void SetLineFormat(int32_t line, uint8_t alignment, int32_t row, int32_t highlighted);
  const LineFormat* GetLineFormat(int32_t line) const;
  void ResetLineFormats();
  void ClearHighlights();
  // Shadow on, in this colour; the font's current colour becomes the text colour.
  void SetShadowColour(int32_t colour);
  // -1 keeps the font's colour.
  void SetTextColour(int32_t colour) { textColour = colour; }
  // While the shadow is on, the font's current colour is stored instead.
  void SetHighlightColour(int32_t colour);
  // The size the layout uses (previous = 0): the explicit area, else the background's size,
  // else the control's; with previous non-zero the size of the previous rectangle.
  void GetAreaSize(IntPoint* out, int32_t previous) const;
  // Drops line 0, moves lines 1..last up a row (formats with them) and stores the text as
  // line last.
  void ScrollUpAndSet(const char* text, int32_t last);

  GFXBitmap* background = nullptr;  // borrowed
  int32_t lineHeight = 0;           // 0: the font's line height
  int32_t shadowOn = 0;
  int32_t shadowColour = 0;
  int32_t textColour = -1;
  int32_t highlightColour = 0;
  int32_t areaWidth = 0;
  int32_t areaHeight = 0;
  int32_t textOffsetX = 0;
  int32_t textOffsetY = 0;

 private:
  static bool ValidLine(int32_t line) { return line >= 0 && line < kLines; }
  std::unique_ptr<char[]> lines_[kLines];
  LineFormat formats_[kLines];
};
