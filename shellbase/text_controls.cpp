/*
 * Draws captions with offset colour copies, pictures shrunk to their rectangle, and a word-wrapped
 * edit field with its own caret. The two caption classes share one drawing routine and differ only
 * in whether the text wraps. In the edit field a press or a key moves the cursor, keys also change
 * the buffer, and drawing reads buffer and caret without changing them. The cursor is a character
 * index and the caret its pixel position, so code that moves one must bring the other along.
 */
#include "shellbase/text_controls.h"

#include <algorithm>
#include <cstring>

#include "services/command_bindings.h"
#include "services/cursor.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_font.h"
#include "gfx/text_layout.h"
#include "gui/gui_draw.h"
#include "platform/clock.h"

// Captions with coloured copies.

void GUIMultiColorText::DrawPasses(GFXSurface* s, const ScreenRect* origin, bool wrapped) {
  if (text == nullptr || font == nullptr) return;
  GuiSetTextFormat(font, textFormat);
  const ScreenRect r = OffsetRect(rect, origin);
  auto pass = [&](const ScreenRect& at, int32_t colour) {
    GuiSetTextColor(font, colour);
    if (wrapped)
      DrawTextInRect(s, &at, font, text.get());
    else
      GuiDrawTextInRect(s, font, at, text.get());
  };
  const int32_t d = shadowOffset;
  // With an offset of 2 and text at (10, 20), the down copy lands at (10, 22) and the left copy at
  // (8, 20). Both come before the text because later passes paint over earlier ones.
  if (downShadowColor != -1) pass(ScreenRect{r.left, r.top + d, r.right, r.bottom + d}, downShadowColor);
  if (leftShadowColor != -1) pass(ScreenRect{r.left - d, r.top, r.right - d, r.bottom}, leftShadowColor);
  // The font keeps the last colour set.
  pass(r, textColor);
}

void GUIMultiColorText::Draw(GFXSurface* s, const ScreenRect* origin) { DrawPasses(s, origin, false); }

void GUIMultiColorBlockText::Draw(GFXSurface* s, const ScreenRect* origin) { DrawPasses(s, origin, true); }

// Shrunk bitmap.

void GUIFixedSizeBitmap::Draw(GFXSurface* s, const ScreenRect* origin) {
  if (bitmap == nullptr) return;
  // Right and bottom are inclusive, hence the + 1: 0 to 99 is 100 pixels.
  const int64_t w = int64_t{rect.right} - rect.left + 1, h = int64_t{rect.bottom} - rect.top + 1;
  const int64_t bw = bitmap->width, bh = bitmap->height;
  // Only the first dimension that does not fit sets the scale. The products are taken exactly,
  // so a side that sets the scale comes out at the control's size.
  int64_t dw = bw, dh = bh;
  // A 200x150 bitmap in a 100x100 control gets dw = 100 and dh = 150 * 100 / 200 = 75, then sits
  // (100 - 75) / 2 = 12 pixels down. Height is looked at only when the width fits, and a bitmap
  // that fits both ways keeps its size.
  if (w < bw && bw > 0) {
    dw = w;
    dh = bh * w / bw;
  } else if (h < bh && bh > 0) {
    dh = h;
    dw = bw * h / bh;
  }
  const ScreenRect r = OffsetRect(rect, origin);
  const int32_t x = r.left + static_cast<int32_t>((w - dw) / 2);
  const int32_t y = r.top + static_cast<int32_t>((h - dh) / 2);
  GuiStretchBitmap(s, bitmap, x, y, static_cast<int32_t>(dw), static_cast<int32_t>(dh));
}

// Block edit box.

bool IsFileNameCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-';
}

// The box starts with a single blank, which GetFileName trims away, so an untouched box yields no
// name.
GUIBlockEditBox::GUIBlockEditBox() { SetText(" "); }

GUIBlockEditBox::GUIBlockEditBox(const GUIDescription& d) : GUIControl(d) { SetText(" "); }

int32_t GUIBlockEditBox::Length() const {
  return buffer ? static_cast<int32_t>(strnlen(buffer.get(), static_cast<size_t>(maxLength))) : 0;
}

void GUIBlockEditBox::SetMaxLength(int32_t n) {
  n = std::clamp(n, 0, kMaxCharacters);
  auto fresh = std::make_unique<char[]>(static_cast<size_t>(n) + 1);
  // The old buffer holds maxLength + 1 bytes, so the scan stops at the smaller limit: growing from
  // 10 to 50 reads at most 10 bytes, shrinking from 50 to 10 keeps the first 10.
  const size_t keep = buffer ? strnlen(buffer.get(), static_cast<size_t>(std::min(n, maxLength))) : 0;
  if (keep > 0) std::memcpy(fresh.get(), buffer.get(), keep);
  fresh[keep] = '\0';
  buffer = std::move(fresh);
  maxLength = n;
  cursor = 0;
  caret = {};
}

void GUIBlockEditBox::SetText(const char* newText) {
  auto fresh = std::make_unique<char[]>(static_cast<size_t>(maxLength) + 1);  // zero-filled
  // The copy is complete before the old buffer is released, so newText may point into it. Longer
  // text is cut at maxLength, null gives an empty text, and the filter is not applied.
  if (newText != nullptr) std::memcpy(fresh.get(), newText, strnlen(newText, static_cast<size_t>(maxLength)));
  buffer = std::move(fresh);
  cursor = 0;
  caret = {};
}

bool GUIBlockEditBox::InFileNameSet(char c) const { return IsFileNameCharacter(c) || (allowDot != 0 && c == '.'); }

bool GUIBlockEditBox::Accepts(char c) const { return filter == 0 || InFileNameSet(c); }

// The p[1] test at the last character reads the terminator, so it stays in bounds. "a.b" and "a."
// pass; ".a" and "a..b" do not.
bool GUIBlockEditBox::DotsSafe(const char* t) const {
  if (t[0] == '.') return false;
  for (const char* p = t; *p; ++p)
    if (p[0] == '.' && p[1] == '.') return false;
  return true;
}

// Checks the file-name set and the dot rule even when the filter is off, since SetText can store
// other characters. " ace-1 " gives "ace-1", while "red baron" fails on its inner blank.
bool GUIBlockEditBox::GetFileName(std::string* out) const {
  if (out == nullptr || !buffer) return false;
  std::string name(buffer.get(), static_cast<size_t>(Length()));
  const size_t first = name.find_first_not_of(' ');
  if (first == std::string::npos) return false;
  name = name.substr(first, name.find_last_not_of(' ') - first + 1);
  if (!std::all_of(name.begin(), name.end(), [this](char c) { return InFileNameSet(c); }) || !DotsSafe(name.c_str()))
    return false;
  *out = name;
  return true;
}

ScreenRect GUIBlockEditBox::LocalRect() const { return ScreenRect{0, 0, rect.right - rect.left, rect.bottom - rect.top}; }

void GUIBlockEditBox::PlaceCaret() {
  const ScreenRect local = LocalRect();
  TextPointAtIndex(&local, font, buffer.get(), cursor, &caret);
}

void GUIBlockEditBox::OnKey(uint8_t character, int32_t key) {
  char* t = buffer.get();
  const int32_t end = Length();
  cursor = std::clamp(cursor, 0, end);
  const int32_t before = cursor;
  const int32_t line = GuiLineHeight(font);
  const ScreenRect local = LocalRect();
  // An edit is made on a copy; with file names that may hold a dot, one that would start the
  // name with a dot or put two together is refused.
  char edited[kMaxCharacters + 2];
  std::memcpy(edited, t, static_cast<size_t>(end));
  edited[end] = '\0';
  bool changed = false;
  switch (key) {
    case 8:  // backspace
      if (cursor > 0) {
        --cursor;
        std::memmove(edited + cursor, edited + cursor + 1, static_cast<size_t>(end - cursor - 1));
        edited[end - 1] = '\0';
        changed = true;
      }
      break;
    case 35: cursor = end; break;  // end
    case 36: cursor = 0; break;    // home
    case 37:                       // left
      if (cursor > 0) --cursor;
      break;
    case 38: {  // up
      IntPoint probe{caret.x, std::max(caret.y - line, 0)};
      const int32_t index = TextIndexAtPoint(&local, font, t, &probe);
      if (index >= 0) {
        cursor = index;
        caret = probe;
      }
      break;
    }
    case 39:  // right
      if (cursor < end) ++cursor;
      break;
    case 40: {  // down
      // Moves only when the text reaches below the caret's line. A point there that yields no
      // index sends the cursor to the end.
      if (caret.y + line + 1 <= GetTextHeight(&local, font, t)) {
        IntPoint probe{caret.x, caret.y + line + 1};
        const int32_t index = TextIndexAtPoint(&local, font, t, &probe);
        if (index >= 0) {
          cursor = index;
          caret = probe;
        } else {
          cursor = end;
        }
      }
      break;
    }
    case 46:  // delete
      if (cursor < end) {
        std::memmove(edited + cursor, edited + cursor + 1, static_cast<size_t>(end - cursor - 1));
        edited[end - 1] = '\0';
        changed = true;
      }
      break;
    default: {
      const char c = static_cast<char>(character);
      const bool full = caret.x > local.right && caret.y + line > local.bottom;
      // The 0x20 test drops control characters. Here end is at most 126, so the terminator at end
      // + 1 still fits in the copy.
      if (character >= 0x20 && Accepts(c) && end < maxLength && !full) {
        std::memmove(edited + cursor + 1, edited + cursor, static_cast<size_t>(end - cursor));
        edited[cursor] = c;
        edited[end + 1] = '\0';
        ++cursor;
        changed = true;
      }
      break;
    }
  }
  if (changed) {
    // Deleting the b of "a.b.c" would leave "a..c", so the edit is dropped and the cursor goes
    // back. Text that already broke the rule, as SetText may store, can still be edited.
    if (filter != 0 && allowDot != 0 && !DotsSafe(edited) && DotsSafe(t)) {
      cursor = before;
    } else {
      const size_t n = std::strlen(edited);
      std::memcpy(t, edited, n + 1);
      // What lay past the old end (a tail beyond the maximum length) stays cut off.
      std::memset(t + n, 0, static_cast<size_t>(maxLength) + 1 - n);
    }
  }
  // Runs after every key, even an ignored one, because the next up or down key starts from the
  // caret.
  PlaceCaret();
}

void GUIBlockEditBox::Draw(GFXSurface* s, const ScreenRect* origin) {
  const ScreenRect r = OffsetRect(rect, origin);
  if (buffer && font != nullptr) {
    GuiSetTextFormat(font, textFormat);
    GuiSetTextColor(font, textColor);
    DrawTextInRect(s, &r, font, buffer.get());
  }
  if (framed != 0) GuiFrame(s, r, textColor);
  if ((flags & kGuiFocused) && platform::TickCount() % 1000 > 500) {
    const int32_t x = r.left + caret.x, y = r.top + caret.y;
    GuiFill(s, ScreenRect{x, y, x + 2, y + GuiLineHeight(font)}, caretColor);
  }
}

GuiArg GUIBlockEditBox::HoverTest(GuiMessage message, GuiArg a1, GuiArg a2) {
  if (a1 == 0) return 0;
  return HitTestWithCursor(message, a1, a2, kCursorText, &cursorChanged);
}

GuiArg GUIBlockEditBox::HandleMessage(void* target, GuiMessage message, GuiArg a1, GuiArg a2) {
  if (target != this) return 0;
  switch (message) {
    case GuiMessage::kPrimaryPress: {
      if (!(flags & kGuiEnabled)) return 0;
      flags |= kGuiPressed | kGuiMoveArmed;
      // The callback runs first, even without a point. A non-zero result leaves cursor and caret
      // where they were, but with a point the hover test still runs.
      const GuiArg r = Call(message, a1, a2);
      if (a1 == 0) return 0;
      lastPoint = *ArgPoint(a1);
      if (r == 0 && buffer) {
        const ScreenRect screen = OffsetRect(rect, ArgRect(a2));
        IntPoint at = lastPoint;
        const int32_t index = TextIndexAtPoint(&screen, font, buffer.get(), &at);
        if (index >= 0) {
          cursor = index;
          caret = at;
        }
      }
      return HoverTest(message, a1, a2);
    }
    case GuiMessage::kKey:
      if (buffer && (flags & kGuiEnabled) && (flags & kGuiFocused) && (flags & kGuiVisible))
        OnKey(static_cast<uint8_t>(a1), static_cast<int32_t>(static_cast<uint32_t>(a2) & 0xffffu));
      return 0;
    case GuiMessage::kFocusChange:
      // a1 names the control gaining the focus, a2 the one losing it. The remap list switched on
      // here is switched off in the branch below, so the two calls have to stay paired.
      if (a1 == AsArg(this)) {
        Call(message, a1, a2);
        ActivateRemapList(kRemapTextEntry);
        flags |= kGuiFocused;
        return AsArg(this);
      }
      if (a2 == AsArg(this)) {
        Call(message, a1, a2);
        // A press elsewhere in the focus dialog can take the focus twice; the end of the edit
        // is reported once.
        if (flags & kGuiFocused) {
          DeactivateRemapList(kRemapTextEntry);
          flags &= ~(kGuiFocused | kGuiPressed);
          Call(GuiMessage::kClick, id, kEditDone);
        }
        return 0;
      }
      return GUIControl::HandleMessage(target, message, a1, a2);
    case GuiMessage::kHitTest:
      return HoverTest(message, a1, a2);
    default:
      return GUIControl::HandleMessage(target, message, a1, a2);
  }
}
