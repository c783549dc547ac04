/*
 * Stores up to 80 text lines, each with a separate format, and draws them over a background. Text
 * and format are set independently: a format may come before its text, and clearing a line keeps
 * its format. Drawing goes through the lines by index, takes the vertical place from the format's
 * row and the columns from the area size. It changes the font's colour on the way and puts it back
 * at the end.
 */
#include "shellbase/text_panel.h"

#include <cstring>

#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_font.h"
#include "gui/gui_draw.h"

GUITextBitmap::GUITextBitmap() { ResetLineFormats(); }

GUITextBitmap::GUITextBitmap(const GUIDescription& d) : GUIControl(d) { ResetLineFormats(); }

void GUITextBitmap::SetLineText(int32_t line, const char* newText) {
  if (!ValidLine(line)) return;
  lines_[line].reset();
  if (newText == nullptr) return;
  auto buffer = std::make_unique<char[]>(kLineBytes);
  const size_t n = strnlen(newText, kLineBytes - 1);
  std::memcpy(buffer.get(), newText, n);
  buffer[n] = '\0';
  lines_[line] = std::move(buffer);
}

const char* GUITextBitmap::LineText(int32_t line) const { return ValidLine(line) ? lines_[line].get() : nullptr; }

void GUITextBitmap::ClearLine(int32_t line) {
  if (ValidLine(line)) lines_[line].reset();
}

void GUITextBitmap::ClearAllLines() {
  for (auto& l : lines_) l.reset();
}

void GUITextBitmap::SetLineFormat(int32_t line, uint8_t alignment, int32_t row, int32_t highlighted) {
  if (!ValidLine(line)) return;
  formats_[line] = LineFormat{row, alignment, highlighted};
}

const GUITextBitmap::LineFormat* GUITextBitmap::GetLineFormat(int32_t line) const {
  return ValidLine(line) ? &formats_[line] : nullptr;
}

void GUITextBitmap::ResetLineFormats() {
  for (int32_t n = 0; n < kLines; ++n) formats_[n] = LineFormat{n, kLeft, 0};
}

void GUITextBitmap::ClearHighlights() {
  for (auto& f : formats_) f.highlighted = 0;
}

void GUITextBitmap::SetShadowColour(int32_t colour) {
  shadowOn = 1;
  shadowColour = colour;
  textColour = GuiTextColor(font);
}

void GUITextBitmap::SetHighlightColour(int32_t colour) { highlightColour = shadowOn ? GuiTextColor(font) : colour; }

void GUITextBitmap::GetAreaSize(IntPoint* out, int32_t previous) const {
  if (out == nullptr) return;
  // Setting only areaHeight still selects the explicit area, with width 0, which puts the tab
  // columns at the panel's left edge.
  if (previous != 0) {
    *out = {previousRect.right - previousRect.left, previousRect.bottom - previousRect.top};
  } else if (areaWidth != 0 || areaHeight != 0) {
    *out = {areaWidth, areaHeight};
  } else if (background != nullptr) {
    *out = {background->width, background->height};
  } else {
    *out = GetSize();
  }
}

// Line last keeps its own format, so the new text appears on that line's row. With rows 0, 1, 2
// and last = 2, the formats come out as rows 0, 1, 2 again.
void GUITextBitmap::ScrollUpAndSet(const char* newText, int32_t last) {
  if (!ValidLine(last)) return;
  lines_[0].reset();
  for (int32_t k = 1; k <= last; ++k) {
    lines_[k - 1] = std::move(lines_[k]);
    formats_[k - 1] = LineFormat{formats_[k].row - 1, formats_[k].alignment, formats_[k].highlighted};
  }
  SetLineText(last, newText);
}

void GUITextBitmap::Draw(GFXSurface* s, const ScreenRect*) {
  if (font == nullptr) return;
  GuiSetTextFormat(font, kLineFormat);
  const int32_t startColour = GuiTextColor(font);
  const int32_t height = lineHeight != 0 ? lineHeight : GuiLineHeight(font);
  GuiDrawBitmap(s, background, rect.left, rect.top);
  IntPoint area;
  GetAreaSize(&area, 0);
  const int32_t w = area.x;
  bool marked = false;
  for (int32_t n = 0; n < kLines; ++n) {
    const char* line = lines_[n].get();
    if (line == nullptr) continue;
    const LineFormat& f = formats_[n];
    const int32_t top = rect.top + f.row * height + textOffsetY;
    // The sixteenth is rounded down first: width 300 gives 18, so code 15 starts at 14 * 18 = 252.
    // Tab columns skip textOffsetX; codes above 15 fall back to left.
    int32_t left;
    if (f.alignment == kCentred)
      left = rect.left + textOffsetX + w / 2 - GuiStringWidth(font, line) / 2;
    else if (f.alignment > kLeft && f.alignment <= kLastTabColumn)
      left = rect.left + (f.alignment - 1) * (w / 16);
    else
      left = rect.left + textOffsetX;
    // A line starting past the right edge gets a rectangle of zero width instead of a reversed
    // one.
    const ScreenRect r{left, top, rect.right > left ? rect.right : left, top + height};
    if (shadowOn != 0) {
      // The shadow path always draws in the text colour: highlights do not show.
      GuiSetTextColor(font, shadowColour);
      GuiDrawTextInRect(s, font, ScreenRect{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1}, line);
      // The font holds the shadow colour here, so a text colour of -1 has to fall back on the
      // saved one.
      GuiSetTextColor(font, textColour >= 0 ? textColour : startColour);
    } else if (f.highlighted != 0) {
      GuiSetTextColor(font, highlightColour);
      marked = true;
    } else if (textColour >= 0) {
      GuiSetTextColor(font, textColour);
    } else if (marked) {
      // Needed only after a highlighted line, whose colour would otherwise run on into this one.
      GuiSetTextColor(font, startColour);
      marked = false;
    }
    GuiDrawTextInRect(s, font, r, line);
  }
  GuiSetTextColor(font, startColour);
}
