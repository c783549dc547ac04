/*
 * Draws the bitmap controls of the preference pages and turns pointer messages into their state. A
 * handler ignores messages aimed at another control, changes its value, selection or check mark on
 * a press, and passes messages it does not treat itself to GUIBitmap; Draw shows the new state at
 * the next paint. Control rectangles are relative to the origin passed in, which drawing adds and
 * the pointer calculations subtract. Labels change the colour of a font that other controls may
 * share, so FontColour puts it back.
 */
#include "shellbase/setting_controls.h"

#include <algorithm>
#include <cstring>

#include "services/cursor.h"
#include "services/shell_music.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_font.h"
#include "gui/gui_draw.h"

namespace {

constexpr int32_t kClickEffect = 0;

int32_t Width(const GFXBitmap* b) { return b != nullptr ? b->width : 0; }
int32_t Height(const GFXBitmap* b) { return b != nullptr ? b->height : 0; }

// Sets a font colour for the life of a scope and puts the old one back.
class FontColour {
 public:
  FontColour(GFXFont* f, int32_t colour) : font(f), old(GuiTextColor(f)) { GuiSetTextColor(font, colour); }
  ~FontColour() { GuiSetTextColor(font, old); }
  FontColour(const FontColour&) = delete;
  FontColour& operator=(const FontColour&) = delete;

 private:
  GFXFont* font;
  int32_t old;
};

}  // namespace

// Slider.

GUISliderControl::GUISliderControl(const GUIDescription& d) : GUIBitmap(d), range(d.rect.right - d.rect.left + 1) {}

void GUISliderControl::Draw(GFXSurface* s, const ScreenRect* origin) {
  const ScreenRect r = OffsetRect(rect, origin);
  GuiDrawBitmap(s, bitmap, r.left, r.top);
  const GFXBitmap* shown = dragging != 0 && pressedKnob != nullptr ? pressedKnob : knob;
  if (shown == nullptr) return;
  // Puts the knob's hot spot on the value point: left 120, track origin 8, hot spot 5 and value 50
  // draw the knob at 173, so its hot pixel lands on 178.
  const int32_t x = r.left + trackOrigin.x - knobHotSpot.x + (horizontal != 0 ? value : 0);
  const int32_t y = r.top + trackOrigin.y - knobHotSpot.y + (horizontal != 0 ? 0 : value);
  GuiDrawBitmap(s, shown, x, y);
}

GuiArg GUISliderControl::HandleMessage(void* target, GuiMessage message, GuiArg a1, GuiArg a2) {
  if (target != this) return 0;
  switch (message) {
    // Press and held share one path, so a drag keeps following the pointer even past the ends of
    // the track, where the value is clamped.
    case GuiMessage::kPrimaryPress:
    case GuiMessage::kPrimaryHeld: {
      if (!(flags & kGuiEnabled)) return 0;
      dragging = 1;
      // The flag is set just below, so the held messages that follow stay silent while it remains
      // set.
      if (!(flags & kGuiPressed)) PlayShellEffect(kClickEffect, 1.0f);
      flags |= kGuiPressed | kGuiMoveArmed;
      // Call runs before value is recomputed, so whatever it invokes still finds the value left by
      // the previous message.
      const GuiArg result = Call(message, a1, a2);
      const IntPoint p = *ArgPoint(a1);
      lastPoint = p;
      const ScreenRect* o = ArgRect(a2);
      // The reverse of Draw: pointer 178, control left 100, origin left 20 and track origin 8 give
      // 50.
      const int32_t d = horizontal != 0 ? p.x - rect.left - (o ? o->left : 0) - trackOrigin.x
                                        : p.y - rect.top - (o ? o->top : 0) - trackOrigin.y;
      value = d < 0 ? 0 : d > range ? range : d;
      return result;
    }
    case GuiMessage::kPrimaryRelease:
      dragging = 0;
      return GUIBitmap::HandleMessage(target, message, a1, a2);
    case GuiMessage::kHitTest:
      return HitTestWithCursor(GuiMessage::kHitTest, a1, a2, kCursorActive, &cursorChanged);
    default:
      return GUIBitmap::HandleMessage(target, message, a1, a2);
  }
}

// Radio options.

void GUIRadioControl::SetImages(GFXBitmap* unselected, GFXBitmap* selectedOne) {
  bitmap = unselected;
  selectedImage = selectedOne;
}

void GUIRadioControl::SetLineHeight(int32_t h) { lineHeight = h != 0 ? h : GuiLineHeight(font); }

void GUIRadioControl::SetOptionCount(int32_t n) {
  labels.assign(n > 0 ? static_cast<size_t>(n) : 0, std::array<char, kLabelSize>{});
  if (lineHeight == 0) lineHeight = GuiLineHeight(font);
  const int32_t charWidth = font != nullptr ? static_cast<int32_t>(font->ScaledFixedWidth()) : 0;
  // Leaves room for full labels until the texts arrive: 8-pixel characters and a 16-pixel image
  // give 44 x 8 + 18 = 370.
  const int32_t w = kLabelSize * charWidth + (bitmap != nullptr ? bitmap->width + 2 : 0);
  SetSize({w, lineHeight * Rows()});
}

void GUIRadioControl::SetOptionText(int32_t n, const char* label) {
  if (n < 0 || n >= Rows()) return;
  std::array<char, kLabelSize>& to = labels[static_cast<size_t>(n)];
  to.fill(0);
  // Copies at most 43 characters into a zeroed buffer, so the last byte stays a terminator and
  // longer labels are cut.
  if (label != nullptr) std::strncpy(to.data(), label, kLabelSize - 1);
  SizeToLabels();
}

const char* GUIRadioControl::OptionText(int32_t n) const {
  if (n < 0 || n >= Rows()) return nullptr;
  return labels[static_cast<size_t>(n)].data();
}

int32_t GUIRadioControl::ImageColumn() const {
  if (bitmap != nullptr) return bitmap->width + 2;
  if (selectedImage != nullptr) return selectedImage->width + 2;
  return 0;
}

int32_t GUIRadioControl::RowHeight() const { return lineHeight != 0 ? lineHeight : GuiLineHeight(font); }

void GUIRadioControl::SizeToLabels() {
  int32_t widest = 0;
  for (const auto& l : labels) widest = std::max(widest, GuiStringWidth(font, l.data()));
  SetSize({widest + ImageColumn(), lineHeight * Rows()});
}

int32_t GUIRadioControl::OptionAt(GuiArg point, GuiArg origin) const {
  // A control without options or rows has nothing to pick; the row below the last (the bottom
  // edge counts as inside) and any beyond it belong to the last option.
  if (labels.empty()) return -1;
  const int32_t h = RowHeight();
  if (h <= 0) return 0;
  const ScreenRect* o = ArgRect(origin);
  // With 16-pixel rows, an origin top of 100 and a control top of 40, y 175 gives 35 / 16, which
  // is row 2.
  const int32_t row = (ArgPoint(point)->y - (o ? o->top : 0) - rect.top) / h;
  return std::clamp(row, 0, Rows() - 1);
}

void GUIRadioControl::Draw(GFXSurface* s, const ScreenRect* origin) {
  if (labels.empty() || font == nullptr) return;
  const ScreenRect r = OffsetRect(rect, origin);
  const int32_t h = RowHeight();
  const int32_t column = ImageColumn();
  // Sets the colour the font already has; it is here for its destructor, which undoes the changes
  // made in the loop.
  FontColour restore(font, GuiTextColor(font));
  for (int32_t n = 0; n < Rows(); ++n) {
    const char* label = labels[static_cast<size_t>(n)].data();
    const int32_t top = r.top + n * h, left = r.left + column;
    GuiSetTextColor(font, n == hotOption && (flags & kGuiEnabled) ? hotLabelColor : labelColor);
    GuiDrawTextInRect(s, font, ScreenRect{left, top, left + GuiStringWidth(font, label), top + h}, label);
    GuiDrawBitmap(s, n == selected ? selectedImage : bitmap, r.left, top);
  }
}

GuiArg GUIRadioControl::HandleMessage(void* target, GuiMessage message, GuiArg a1, GuiArg a2) {
  if (target != this) return 0;
  switch (message) {
    case GuiMessage::kPrimaryPress:
      if (!(flags & kGuiEnabled)) return 0;
      // The choice is made before GUIBitmap handles the press, so anything that call sets off sees
      // the new option; -1 keeps the old one.
      if (const int32_t option = OptionAt(a1, a2); option >= 0) selected = option;
      if (!(flags & kGuiPressed)) PlayShellEffect(kClickEffect, 1.0f);
      return GUIBitmap::HandleMessage(target, message, a1, a2);
    case GuiMessage::kHitTest: {
      const GuiArg hit = HitTestWithCursor(GuiMessage::kHitTest, a1, a2, kCursorActive, &cursorChanged);
      hotOption = hit != 0 ? OptionAt(a1, a2) : -1;
      return hit;
    }
    default:
      return GUIBitmap::HandleMessage(target, message, a1, a2);
  }
}

// Check box.

void GUICheckBoxControl::SetImages(GFXBitmap* unchecked, GFXBitmap* checkedImage) {
  bitmap = unchecked;
  checkedBitmap = checkedImage;
}

void GUICheckBoxControl::Draw(GFXSurface* s, const ScreenRect* origin) {
  // The size comes from the unchecked picture when there is one, whichever is shown, so toggling
  // does not resize the control.
  const GFXBitmap* box = bitmap != nullptr ? bitmap : checkedBitmap;
  const char* label = Text();
  const bool hasLabel = label != nullptr && label[0] != 0 && font != nullptr;
  const int32_t labelWidth = hasLabel ? GuiStringWidth(font, label) : 0;
  const int32_t line = GuiLineHeight(font);
  // A 16-pixel box and an 80-pixel label give a gap of 20 and a width of 100; the box alone is 16
  // wide, the label alone 80.
  const int32_t gap = box != nullptr ? Width(box) + 4 : 0;
  const int32_t w = box == nullptr ? labelWidth : hasLabel ? labelWidth + gap : Width(box);
  const int32_t h = box != nullptr ? std::max(Height(box), line) : line;
  // Done before r is taken, because the label's right edge comes from the new size.
  SetSize({w, h});
  const ScreenRect r = OffsetRect(rect, origin);
  GuiDrawBitmap(s, checked != 0 ? checkedBitmap : bitmap, r.left, r.top);
  if (!hasLabel) return;
  // The label's part of the control, right of the box.
  FontColour restore(font, (flags & kGuiHot) ? hotLabelColor : labelColor);
  GuiSetTextFormat(font, textFormat);
  GuiDrawTextInRect(s, font, ScreenRect{r.left + gap, r.top, r.right, r.bottom}, label);
}

GuiArg GUICheckBoxControl::HandleMessage(void* target, GuiMessage message, GuiArg a1, GuiArg a2) {
  if (target != this) return 0;
  switch (message) {
    case GuiMessage::kPrimaryPress:
      if (!(flags & kGuiEnabled) || !(flags & kGuiVisible)) return 0;
      // Any nonzero value counts as checked and becomes 0. The flip precedes the base call, so
      // code run from there reads the new state.
      checked = checked != 0 ? 0 : 1;
      if (!(flags & kGuiPressed)) PlayShellEffect(kClickEffect, 1.0f);
      return GUIBitmap::HandleMessage(target, message, a1, a2);
    case GuiMessage::kHitTest:
      return HitTestWithCursor(GuiMessage::kHitTest, a1, a2, kCursorActive, &cursorChanged);
    default:
      return GUIBitmap::HandleMessage(target, message, a1, a2);
  }
}

// Group frame.

void GUIGroupControl::Draw(GFXSurface* s, const ScreenRect* origin) {
  const char* caption = Text();
  if (caption == nullptr || caption[0] == 0 || font == nullptr) return;
  const ScreenRect r0 = OffsetRect(rect, origin);
  // The frame sits half a line inside the rectangle, so its top edge runs through the middle of
  // the caption's row.
  const int32_t h = GuiLineHeight(font), half = h / 2;
  const int32_t l = r0.left + half, t = r0.top + half, r = r0.right - half, b = r0.bottom - half;
  const int32_t captionWidth = GuiStringWidth(font, caption);
  // The top edge leaves a gap for the caption.
  GuiLine(s, l, t, l + 5, t, 0);
  // With left 50, line height 12 and caption width 60, l is 56: the stub covers 56 to 61, the rest
  // of the edge runs from r back to 126, and the caption rectangle spans 62 to 126.
  GuiLine(s, r, t, l + captionWidth + 10, t, 0);
  GuiLine(s, l, b, l, t, 0);
  GuiLine(s, r, b, l, b, 0);
  GuiLine(s, r, t, r, b, 0);
  FontColour restore(font, textColor);
  GuiSetTextFormat(font, GFXFont::kAlignCentre | GFXFont::kAlignMiddle);
  GuiDrawTextInRect(s, font, ScreenRect{r0.left + h, r0.top, r0.left + h + captionWidth + 4, r0.top + h}, caption);
}
