/*
 * Draws the shell's picture and caption controls and turns mouse messages into handler calls. The
 * controls keep their press state in flags: message methods set and clear bits, and a later Draw
 * picks the face, offset or caption from them. Labelled bitmap buttons borrow the font's colour
 * for one draw and then put it back. The ghost button's Draw also writes state, setting the
 * enabled bit from the motion of a linked dialog. Box hot spots stand outside this message path
 * and answer direct calls from their owner.
 */
#include "shellbase/shell_buttons.h"

#include <cstring>
#include <optional>

#include "services/cursor.h"
#include "services/shell_music.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_font.h"
#include "gfx/gfx_palette.h"
#include "gfx/gfx_surface.h"
#include "shellbase/bitmap_dialog.h"
#include "gui/gui_dialog.h"
#include "gui/gui_draw.h"

namespace {
constexpr int32_t kCursorHotSpot = kCursorActive;
constexpr int32_t kClickEffect = 0;
}  // namespace

void GUIFixBitmap::Draw(GFXSurface* s, const ScreenRect*) { GuiDrawBitmap(s, bitmap, rect.left, rect.top); }

// rect is used as it stands, so a parent's origin does not move the board.
void HeadBoard::Draw(GFXSurface* s, const ScreenRect*) {
  if (shown != 0) GuiDrawBitmap(s, bitmap, rect.left, rect.top);
}

// Returns the font's old colour for RestoreLabelFont. The value -1 doubles as the "no label" mark
// that the Draw methods test before drawing text. The text format set here is not put back
// afterwards.
int32_t GUIBitmapButton::PrepareLabelFont() {
  if (text == nullptr || font == nullptr) return -1;
  GuiSetTextFormat(font, textFormat);
  const int32_t old = GuiTextColor(font);
  GuiSetTextColor(font, buttonTextColor);
  return old;
}

void GUIBitmapButton::RestoreLabelFont(int32_t colour) {
  if (colour >= 0) GuiSetTextColor(font, colour);
}

void GUIBitmapButton::Draw(GFXSurface* s, const ScreenRect* origin) {
  const int32_t old = PrepareLabelFont();
  ScreenRect r = OffsetRect(rect, origin);
  // Face and label share the shifted rectangle and so move together: a corner at (40, 60) is drawn
  // at (43, 63). HitTest keeps using the unshifted one.
  if (IsHeldDown(flags)) r = ScreenRect{r.left + 3, r.top + 3, r.right + 3, r.bottom + 3};
  GuiDrawBitmap(s, face, r.left, r.top);
  if (old >= 0) GuiDrawTextInRect(s, font, r, text.get());
  RestoreLabelFont(old);
}

// The rectangle test comes first and also makes dx and dy non-negative. The face's own size is
// tested next, because the rectangle may be larger than the picture and a read beyond it would
// leave the pixel rows.
int32_t GUIBitmapButton::HitTest(const ScreenRect* origin, const IntPoint* point) {
  if (face == nullptr || point == nullptr || face->pixels == nullptr) return 0;
  const ScreenRect r = OffsetRect(rect, origin);
  if (point->x < r.left || point->x > r.right || point->y < r.top || point->y > r.bottom) return 0;
  const int32_t dx = point->x - r.left, dy = point->y - r.top;
  if (dx >= face->width || dy >= face->height) return 0;
  // Multiplying before dividing gives the byte offset: dx 10 is byte 10 at 8 bits per pixel and
  // byte 20 at 16.
  const uint8_t* p = face->Row(dy) + static_cast<intptr_t>(dx) * face->bitsPerPixel / 8;
  if (face->bitsPerPixel == 16) return (p[0] | p[1]) != 0;
  return *p != 0;
}

GuiArg GUIBitmapButton::HandleMessage(void* target, GuiMessage message, GuiArg a1, GuiArg a2) {
  if (target != this) return 0;
  switch (message) {
    case GuiMessage::kPrimaryPress: {
      if (!(flags & kGuiEnabled) || !(flags & kGuiHot)) return 0;
      // Tested before the bit is set below, so a repeated press message without a release makes no
      // second sound.
      if (!(flags & kGuiPressed)) PlayShellEffect(kClickEffect, 1.0f);
      flags |= kGuiPressed | kGuiMoveArmed;
      // lastPoint is updated after the call, so the handler can still read the previous point
      // during it.
      const GuiArg r = Call(message, a1, a2);
      lastPoint = *ArgPoint(a1);
      return r;
    }
    case GuiMessage::kSecondaryHeld:
      flags |= kGuiHeld | kGuiFocused;
      [[fallthrough]];
    case GuiMessage::kSecondaryPress: {
      const GuiArg r = Call(message, a1, a2);
      lastPoint = *ArgPoint(a1);
      return r;
    }
    case GuiMessage::kSecondaryRelease: {
      // The handler runs before the bits are cleared and can still read them. When the button is
      // not hot no handler is called, but the press state is dropped all the same.
      const GuiArg r = (flags & kGuiHot) ? Call(message, a1, a2) : 0;
      flags &= ~(kGuiPressed | kGuiHot | kGuiMoveArmed | kGuiHeld);
      return r;
    }
    case GuiMessage::kHitTest:
      return HitTestWithCursor(GuiMessage::kHitTest, a1, a2, kCursorHotSpot, &cursorChanged);
    default:
      return GUIControl::HandleMessage(target, message, a1, a2);
  }
}

void GUIMenuButton::Draw(GFXSurface* s, const ScreenRect* origin) {
  const int32_t old = PrepareLabelFont();
  const ScreenRect r = OffsetRect(rect, origin);
  const GFXBitmap* shown = face;
  // Disabled wins over held down. Without a disabled face the normal one stays.
  if (!(flags & kGuiEnabled)) {
    if (disabledFace != nullptr) shown = disabledFace;
  } else if (IsHeldDown(flags)) {
    shown = pressedFace;
  }
  GuiDrawBitmap(s, shown, r.left, r.top);
  if (old >= 0) {
    const int32_t line = GuiLineHeight(font);
    // Centres one line of text: with top 100, bottom 140 and a line height of 16 it runs from 112
    // to 127. Unlike the plain bitmap button, the label does not shift while held.
    const int32_t top = r.top + (r.bottom - r.top - line) / 2;
    GuiDrawTextInRect(s, font, ScreenRect{r.left, top, r.right, top + line - 1}, text.get());
  }
  RestoreLabelFont(old);
}

void GUIMenuCheckBox::Draw(GFXSurface* s, const ScreenRect* origin) {
  const ScreenRect r = OffsetRect(rect, origin);
  GuiDrawBitmap(s, checked != 0 ? pressedFace : face, r.left, r.top);
}

GuiArg GUIMenuCheckBox::HandleMessage(void* target, GuiMessage message, GuiArg a1, GuiArg a2) {
  if (target != this) return 0;
  if (message == GuiMessage::kPrimaryRelease && (flags & kGuiEnabled)) {
    flags &= ~kGuiMoveArmed;
    Call(message, a1, a2);
    // Read after the handler call above, so the flags count as that handler left them. The mark
    // flips before kClick goes out, which lets the click handler read the new state.
    if (flags & (kGuiPressed | kGuiHeld)) {
      checked = checked != 0 ? 0 : 1;
      flags &= ~(kGuiPressed | kGuiHeld);
      Call(GuiMessage::kClick, id, 0);
      return 1;
    }
  }
  return GUIControl::HandleMessage(target, message, a1, a2);
}

// Ghost button.

namespace {

// Whether a linked dialog hides the button: a scroll view or a sliding panel does while it moves
// (false while it is still), other dialogs never (nullopt: the button's own state holds).
std::optional<bool> LinkedDialogMoving(const GUIDialog* d) {
  if (d == nullptr) return std::nullopt;
  // The type tag picks the class and the cast confirms it. A failed cast reports "still" rather
  // than "no link", so Draw then enables the button.
  if (d->type == GUIBmpScrollDlg::kType) {
    const auto* view = dynamic_cast<const GUIBmpScrollDlg*>(d);
    return view != nullptr && (view->horizontalSpeed != 0 || view->verticalSpeed != 0);
  }
  if (d->type == GUIBmpMoveDlg::kType) {
    const auto* panel = dynamic_cast<const GUIBmpMoveDlg*>(d);
    return panel != nullptr && (panel->velocityX != 0 || panel->velocityY != 0);
  }
  return std::nullopt;
}

// The palette entry nearest to a colour on the surface's palette; without a palette, the given
// static colour.
int32_t NearestOnSurface(const GFXSurface* s, uint8_t r, uint8_t g, uint8_t b, int32_t fallback) {
  if (s == nullptr || s->palette == nullptr) return fallback;
  // Red goes in the lowest byte: r 1, g 2, b 3 packs to 0x030201.
  return s->palette->FindNearestColor(uint32_t{r} | uint32_t{g} << 8 | uint32_t{b} << 16);
}

constexpr int32_t kFontFlag80 = 0x80;

}  // namespace

void GUIGhostButton::Draw(GFXSurface* s, const ScreenRect* origin) {
  // With a linked view this overwrites the enabled bit on each draw, whatever the owner had set.
  // Clicks therefore follow the view's motion as of the last draw.
  if (const std::optional<bool> moving = LinkedDialogMoving(linkedDialog)) {
    if (*moving) {
      flags &= ~kGuiEnabled;
      return;
    }
    flags |= kGuiEnabled;
  }
  if (!(flags & kGuiEnabled) || (!(flags & kGuiHot) && latched == 0)) return;
  if (font == nullptr || text == nullptr) return;
  font->flags = (font->flags | GFXFont::kRecolour) & ~kFontFlag80;
  GuiSetTextFormat(font, textFormat);
  const ScreenRect r = OffsetRect(rect, origin);
  const ScreenRect down{r.left + 3, r.top + 3, r.right + 3, r.bottom + 3};
  // The dark shadow goes first so that the light caption lies over it. While held down, the
  // caption is drawn at the shadow's place and covers it.
  GuiSetTextColor(font, NearestOnSurface(s, 10, 10, 10, 0));
  GuiDrawTextInRect(s, font, down, text.get());
  // The caption colour stays set on the font afterwards.
  GuiSetTextColor(font, NearestOnSurface(s, 250, 250, 250, 255));
  GuiDrawTextInRect(s, font, IsHeldDown(flags) ? down : r, text.get());
}

GuiArg GUIGhostButton::HandleMessage(void* target, GuiMessage message, GuiArg a1, GuiArg a2) {
  if (target != this) return 0;
  if (message == kSetLatched) {
    latched = static_cast<int32_t>(a1);
    return 0;
  }
  return GUIControl::HandleMessage(target, message, a1, a2);
}

// Box hot spot.

void BoxButton::GetScreenRect(ScreenRect* out) const {
  if (out == nullptr) return;
  const IntPoint at = anchor != nullptr ? anchor->GetPosition() : origin;
  *out = ScreenRect{rect.left + at.x, rect.top + at.y, rect.right + at.x, rect.bottom + at.y};
}

int32_t BoxButton::HitTest(int32_t x, int32_t y) const {
  if (shown == 0 || (anchor != nullptr && !(anchor->flags & kGuiVisible))) return 0;
  ScreenRect r;
  GetScreenRect(&r);
  return r.left < x && x < r.right && r.top < y && y < r.bottom ? 1 : 0;
}

void BoxButton::Draw(GFXSurface* s) const {
  if (s == nullptr || shown == 0 || (anchor != nullptr && !(anchor->flags & kGuiVisible))) return;
  ScreenRect r;
  GetScreenRect(&r);
  if (font != nullptr) {
    // The owner fills the label; it is read only up to its own end.
    char shownLabel[sizeof label + 1];
    // A label that fills its whole array has no terminator, so the copy is one byte longer and
    // ends itself.
    std::memcpy(shownLabel, label, sizeof label);
    shownLabel[sizeof label] = '\0';
    const int32_t width = GuiStringWidth(font, shownLabel);
    GuiDrawText(s, font, r.left + (r.right - r.left - width) / 2, r.bottom, shownLabel);
  }
  if (framing != 0) GuiFrame(s, r, frameColor);
}

