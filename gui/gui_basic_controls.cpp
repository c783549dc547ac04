/*
 * Draws the basic controls and turns pointer, key and focus messages into state changes. Draw
 * methods shift `rect` by the parent's origin and paint through the Gui helpers; HandleMessage
 * methods update the flag word and report through Call. The flags carry state from one message to
 * the next: a press arms them, and the release that ends it reads and clears them. The same bit
 * can differ in meaning by control: kGuiChecked is the tick of a check box but a held thumb in a
 * scroll bar. The FLIC control also advances its player while drawing.
 */
#include "gui/gui_basic_controls.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "services/command_bindings.h"
#include "services/cursor.h"
#include "services/resource_stream.h"
#include "gfx/gfx_bitmap.h"
#include "gui/gui_draw.h"
#include "platform/clock.h"

namespace {

ScreenRect Inset(const ScreenRect& r, int32_t n) { return {r.left + n, r.top + n, r.right - n, r.bottom - n}; }

void DrawLabel(GUIControl* c, GFXSurface* s, const ScreenRect& r) {
  if (c->Text() == nullptr || c->font == nullptr) return;
  // The format is set on the font, not kept with the label, so it has to be set before each draw.
  GuiSetTextFormat(c->font, c->textFormat);
  GuiDrawTextInRect(s, c->font, r, c->Text());
}


}  // namespace

// Buttons.

void GUIButton::Draw(GFXSurface* s, const ScreenRect* origin) {
  const GuiColors& c = GuiSystemColors();
  const ScreenRect r = OffsetRect(rect, origin);
  // kGuiButton80 is in the mask so that the exact comparisons below fail when it is set: such a
  // button is drawn raised and without the focus frame, even while pressed.
  const uint32_t state = flags & (kGuiFocused | kGuiPressed | kGuiButton80);
  GuiFill(s, r, c.face);
  GuiFrame(s, r, 0);
  if (state == (kGuiFocused | kGuiPressed)) {
    // Swapping the two bevel colours makes the button look sunken.
    GuiBevel(s, r, c.shadow, c.highlight);
    GuiFrame(s, Inset(r, 4), 0);
    DrawLabel(this, s, Inset(r, 5));
    return;
  }
  GuiBevel(s, r, c.highlight, c.shadow);
  if (state == kGuiFocused) GuiFrame(s, Inset(r, 4), 0);
  DrawLabel(this, s, r);
}

void GUICheckBox::Draw(GFXSurface* s, const ScreenRect* origin) {
  const ScreenRect r = OffsetRect(rect, origin);
  // The box spans 12 pixels and is centred on the control's height: with r.top 100 and r.bottom
  // 120, top is 103 and bottom 115.
  const int32_t l = r.left, top = r.top + (r.bottom - r.top) / 2 - 7, right = l + 12, bottom = top + 12;
  GuiFill(s, {l, top, right, bottom}, (flags & (kGuiFocused | kGuiPressed)) == (kGuiFocused | kGuiPressed) ? 9 : 255);
  GuiLine(s, l, top, right, top, 8);  // outer top and left
  GuiLine(s, l, top, l, bottom, 8);
  GuiLine(s, l + 1, top + 1, right - 1, top + 1, 0);  // inner top and left
  GuiLine(s, l + 1, top + 1, l + 1, bottom - 1, 0);
  GuiLine(s, right - 1, top + 1, right - 1, bottom - 1, 9);  // inner right and bottom
  GuiLine(s, l + 1, bottom - 1, right - 1, bottom - 1, 9);
  GuiLine(s, right, top, right, bottom, 246);  // outer right and bottom
  GuiLine(s, l, bottom, right, bottom, 246);
  if (flags & kGuiChecked) {
    // Lower ends of seven upright strokes, each starting 2 pixels higher. They go down from 7 to 9
    // and then up to 5, which gives the tick its short left arm and long right one.
    static constexpr int32_t kTickEnds[7] = {7, 8, 9, 8, 7, 6, 5};
    for (int32_t i = 0; i < 7; ++i) GuiLine(s, l + 3 + i, top + kTickEnds[i] - 2, l + 3 + i, top + kTickEnds[i], 0);
  }
  DrawLabel(this, s, {l + 14, r.top, r.right, r.bottom});
}

GuiArg GUICheckBox::HandleMessage(void* target, GuiMessage message, GuiArg a1, GuiArg a2) {
  if (message != GuiMessage::kPrimaryRelease || target != this) return GUIControl::HandleMessage(target, message, a1, a2);
  flags &= ~kGuiMoveArmed;
  // The release is reported before the toggle, so its handler still sees the old tick, and can
  // prevent both toggle and click by clearing kGuiPressed. The click comes last and finds the new
  // state.
  Call(message, a1, a2);
  if (flags & kGuiPressed) {
    flags ^= kGuiChecked;
    flags &= ~kGuiPressed;
    Call(GuiMessage::kClick, id, 0);
  }
  return 0;
}

void GUIRadioButton::Draw(GFXSurface* s, const ScreenRect* origin) {
  const ScreenRect r = OffsetRect(rect, origin);
  const int32_t l = r.left, y0 = r.top + (r.bottom - r.top) / 2 - 6;
  GuiFill(s, {l + 2, y0 + 2, l + 9, y0 + 10},
          (flags & (kGuiFocused | kGuiPressed)) == (kGuiFocused | kGuiPressed) ? 9 : 255);
  // Segments of a ring 12 pixels across, as (x0, y0, x1, y1) from its top-left corner; the
  // first five form the upper-left half.
  struct Segment {
    int8_t x0, y0, x1, y1;
  };
  static constexpr Segment kOuter[10] = {{4, 0, 7, 0},   {2, 1, 3, 1}, {1, 2, 1, 3}, {0, 4, 0, 7},  {8, 1, 9, 1},
                                         {1, 8, 1, 9},   {2, 10, 3, 10}, {4, 11, 7, 11}, {8, 10, 9, 10}, {10, 2, 10, 9}};
  static constexpr Segment kInner[10] = {{4, 1, 7, 1}, {2, 2, 3, 2}, {2, 3, 2, 3}, {1, 4, 1, 7}, {8, 2, 8, 2},
                                         {2, 8, 2, 8}, {2, 9, 3, 9}, {4, 10, 7, 10}, {8, 9, 9, 9}, {9, 3, 9, 8}};
  for (int32_t i = 0; i < 10; ++i) {
    const bool upperLeft = i < 5;
    const Segment& o = kOuter[i];
    const Segment& n = kInner[i];
    GuiLine(s, l + o.x0, y0 + o.y0, l + o.x1, y0 + o.y1, upperLeft ? 8 : 246);
    GuiLine(s, l + n.x0, y0 + n.y0, l + n.x1, y0 + n.y1, upperLeft ? 0 : 9);
  }
  if (flags & kGuiChecked) {
    // Two crossing bars, one wide and one tall, make a dot without corners.
    GuiFill(s, {l + 4, y0 + 5, l + 7, y0 + 6}, 0);
    GuiFill(s, {l + 5, y0 + 4, l + 6, y0 + 7}, 0);
  }
  DrawLabel(this, s, {l + 14, r.top, r.right, r.bottom});
}

// Scroll bars.

GUIScrollBar::GUIScrollBar(const GUIDescription& d, bool isVertical) : GUIControl(d), vertical(isVertical) {
  if (d.extra != nullptr) {
    // `extra` must point to four int32_t values in this order; without it the fields keep their
    // defaults.
    const auto* v = static_cast<const int32_t*>(d.extra);
    minimum = v[0];
    maximum = v[1];
    position = v[2];
    thumbSize = v[3];
    // A thumb size of 0 asks for a tenth of the range, so 0 to 200 gives 20. The 64-bit difference
    // cannot overflow, even for limits at opposite ends of int32_t.
    if (thumbSize == 0 && minimum != maximum)
      thumbSize = static_cast<int32_t>(std::llabs(int64_t(maximum) - minimum) / 10);
  }
}

// Gives the thumb's first pixel by scaling the position to the free travel, which is the bar's
// length less the thumb. For values 0 to 200, a bar of 120 and a thumb of 20, position 50 gives
// 100 * 50 / 200 = 25 pixels from the start. An empty range puts the thumb at the start instead of
// dividing by zero.
int32_t GUIScrollBar::ThumbStart(const ScreenRect& r) const {
  const int64_t range = std::llabs(int64_t(maximum) - minimum);
  const int32_t from = vertical ? r.top : r.left;
  const int64_t length = std::llabs(vertical ? int64_t(r.bottom) - r.top : int64_t(r.right) - r.left);
  if (range == 0) return from;
  return from + static_cast<int32_t>((length - thumbSize) * position / range);
}

void GUIScrollBar::Draw(GFXSurface* s, const ScreenRect* origin) {
  const ScreenRect r = OffsetRect(rect, origin);
  GuiFill(s, r, (flags & (kGuiFocused | kGuiPressed)) == (kGuiFocused | kGuiPressed) ? 8 : 255);
  GuiFrame(s, r, 0);
  const int32_t t = ThumbStart(r);
  // Across the bar the thumb is one pixel narrower on each side, which leaves the frame visible.
  const ScreenRect th = vertical ? ScreenRect{r.left + 1, t, r.right - 1, t + thumbSize}
                                 : ScreenRect{t, r.top + 1, t + thumbSize, r.bottom - 1};
  GuiFill(s, th, 9);
  GuiLine(s, th.left, th.top, th.right, th.top, 246);
  GuiLine(s, th.left, th.top, th.left, th.bottom, 246);
  GuiLine(s, th.right, th.top, th.right, th.bottom, 0);
  GuiLine(s, th.left, th.bottom, th.right, th.bottom, 0);
  GuiLine(s, th.right - 1, th.top + 1, th.right - 1, th.bottom - 1, 8);
  GuiLine(s, th.left + 1, th.bottom - 1, th.right - 1, th.bottom - 1, 8);
}

GuiArg GUIScrollBar::HandleMessage(void* target, GuiMessage message, GuiArg a1, GuiArg a2) {
  if (target != this) return 0;
  switch (message) {
    case GuiMessage::kPrimaryPress: {
      flags |= kGuiMoveArmed | kGuiPressed;
      // The press is reported before the thumb is located, so a handler that changes the position
      // or the range affects the test below.
      const GuiArg result = Call(message, a1, a2);
      const IntPoint p = *ArgPoint(a1);
      lastPoint = p;
      const ScreenRect r = OffsetRect(rect, ArgRect(a2));
      const int32_t t = ThumbStart(r);
      const bool onThumb = vertical ? p.y >= t && p.y <= t + thumbSize && p.x >= r.left && p.x <= r.right
                                    : p.x >= t && p.x <= t + thumbSize && p.y >= r.top && p.y <= r.bottom;
      // Here kGuiChecked means that the thumb is held. A press beside the thumb does not set it,
      // and later moves then leave the position alone.
      if (onThumb) flags |= kGuiChecked;
      return result;
    }
    case GuiMessage::kPointerMove: {
      if (flags & (kGuiMoveArmed | kGuiResizeArmed)) {
        GuiArg handled = 0;
        // DragStep has the first say; unless it returns true with `handled` at 1, the move goes on
        // to the thumb.
        if (DragStep(*ArgPoint(a1), &handled) && handled == 1) return 1;
      }
      if (!(flags & kGuiChecked)) return Call(message, a1, a2);
      const IntPoint p = *ArgPoint(a1);
      const ScreenRect* origin = ArgRect(a2);
      const int64_t range = std::llabs(int64_t(maximum) - minimum);
      const int64_t length = std::llabs(vertical ? int64_t(rect.bottom) - rect.top : int64_t(rect.right) - rect.left);
      // The reverse of ThumbStart, with the thumb's far end following the pointer, hence the thumb
      // size taken off. On a bar of 120 with a thumb of 20 and values 0 to 200, a pointer 70
      // pixels in gives along = 50 and value 50 * 200 / 100 = 100, which puts the thumb at 50 to
      // 70.
      const int64_t along = vertical ? int64_t(p.y) - (origin ? origin->top : 0) - rect.top - thumbSize
                                     : int64_t(p.x) - (origin ? origin->left : 0) - rect.left - thumbSize;
      // A thumb as long as the bar has nowhere to go.
      int64_t value = length - thumbSize != 0 ? along * range / (length - thumbSize) : minimum;
      // The pointer may be beyond either end of the bar. The limits may be given in either order,
      // while std::clamp needs the lower one first.
      value = std::clamp<int64_t>(value, std::min(minimum, maximum), std::max(minimum, maximum));
      position = static_cast<int32_t>(value);
      Call(vertical ? GuiMessage::kVScrollChanged : GuiMessage::kHScrollChanged, 1001, position);
      lastPoint = p;
      return 1;
    }
    case GuiMessage::kPrimaryRelease:
      // A vertical bar reports a click for a press anywhere on it, as long as kGuiPressed outlasts
      // the release handler. A horizontal one does so only if the thumb was held.
      if (vertical) {
        flags &= ~(kGuiMoveArmed | kGuiChecked);
        Call(message, a1, a2);
        if (flags & kGuiPressed) {
          flags &= ~kGuiPressed;
          Call(GuiMessage::kClick, id, 0);
        }
      } else {
        flags &= ~kGuiMoveArmed;
        Call(message, a1, a2);
        if (flags & kGuiChecked) {
          flags &= ~(kGuiChecked | kGuiPressed);
          Call(GuiMessage::kClick, id, 0);
        }
      }
      return 0;
    default:
      return GUIControl::HandleMessage(target, message, a1, a2);
  }
}

// Text.

void GUIText::Draw(GFXSurface* s, const ScreenRect* origin) {
  const ScreenRect r = OffsetRect(rect, origin);
  if (flags & kGuiFramed) GuiFrame(s, r, textColor);
  if (Text() == nullptr || font == nullptr) return;
  // The colours belong to the font, which other controls may share, so the old ones are put back
  // after drawing. The text format is not restored.
  const int32_t oldText = GuiTextColor(font), oldBack = GuiBackColor(font);
  GuiSetTextColor(font, textColor);
  GuiSetBackColor(font, backColor);
  GuiSetTextFormat(font, textFormat);
  GuiDrawTextInRect(s, font, r, Text());
  GuiSetTextColor(font, oldText);
  GuiSetBackColor(font, oldBack);
}

// Edit box.

GUIEditBox::GUIEditBox() { SetBuffer(nullptr, maxLength + 1, 0); }

GUIEditBox::GUIEditBox(const GUIDescription& d) : GUIControl(d) {
  // The description's text is kept to 127 characters; the buffer holds the default maximum.
  SetBuffer(d.text, maxLength + 1, kDefaultMaxLength - 1);
}

// Replaces the text with a zero-filled buffer holding at most `keep` characters of `from`; null
// gives an empty text. `capacity` must be at least one more than the characters kept, for the
// terminator. The old buffer is freed only after the copy, so `from` may point into the current
// text.
void GUIEditBox::SetBuffer(const char* from, int32_t capacity, int32_t keep) {
  auto buffer = std::make_unique<char[]>(static_cast<size_t>(capacity));
  const int32_t n = from != nullptr ? static_cast<int32_t>(strnlen(from, static_cast<size_t>(keep))) : 0;
  if (n > 0) std::memcpy(buffer.get(), from, static_cast<size_t>(n));
  buffer[n] = '\0';
  text = std::move(buffer);
}

int32_t GUIEditBox::TextLength() const {
  return text ? static_cast<int32_t>(strnlen(text.get(), static_cast<size_t>(maxLength))) : 0;
}

void GUIEditBox::SetMaxLength(int32_t n) {
  n = std::max(n, 0);
  // The old text has to outlive the new buffer's filling, as its first n characters are carried
  // over: a limit of 4 turns "abcdef" into "abcd". A negative limit counts as 0 and leaves room
  // for the terminator alone.
  const std::unique_ptr<char[]> old = std::move(text);
  maxLength = n;
  SetBuffer(old.get(), n + 1, n);
  cursorIndex = 0;
}

void GUIEditBox::SetText(const char* newText) {
  SetBuffer(newText, maxLength + 1, maxLength);
  cursorIndex = 0;
}

void GUIEditBox::Draw(GFXSurface* s, const ScreenRect* origin) {
  if (Text() == nullptr || font == nullptr) return;
  ScreenRect r = OffsetRect(rect, origin);
  const int32_t oldText = GuiTextColor(font), oldBack = GuiBackColor(font);
  GuiSetTextColor(font, textColor);
  GuiSetBackColor(font, backColor);
  if (framed) GuiFrame(s, r, textColor);
  r = Inset(r, 1);
  int32_t x;
  if (textFormat & 0x8) {
    GuiSetTextFormat(font, textFormat);
    x = GuiDrawTextInRect(s, font, r, Text());
  } else {
    GuiSetTextFormat(font, 0);
    // The text's top goes half its height above the middle, so the line sits centred.
    x = GuiDrawText(s, font, r.left, (r.top + r.bottom) / 2 - GuiStringHeight(font, Text()) / 2, Text());
  }
  // The cursor goes one pixel after the x returned by the text call. When that is -1, the
  // alignment bits choose its place: the right edge, the middle or the left edge.
  if (x != -1) {
    cursorX = x + 1;
  } else if (textFormat & 0x2) {
    cursorX = r.right;
  } else if (textFormat & 0x4) {
    cursorX = (r.left + r.right) / 2;
  } else {
    cursorX = r.left;
  }
  if (flags & kGuiFocused) {
    const uint32_t now = platform::TickCount();
    const uint32_t since = now - blinkStart;
    // The cursor shows for 300 ticks and is hidden for the next 300; the first draw after that
    // starts a new period. Unsigned subtraction keeps this right when the tick count wraps.
    if (since < 300)
      GuiFrame(s, {cursorX, r.top, cursorX + 1, r.bottom}, textColor);
    else if (since >= 600)
      blinkStart = now;
  }
  GuiSetTextColor(font, oldText);
  GuiSetBackColor(font, oldBack);
}

GuiArg GUIEditBox::HandleMessage(void* target, GuiMessage message, GuiArg a1, GuiArg a2) {
  if (target != this) return 0;
  switch (message) {
    case GuiMessage::kPrimaryPress:
      return Call(message, a1, a2);
    case GuiMessage::kKey: {
      if (!(flags & kGuiEnabled)) return 0;
      // Editing happens only at the end of the text: n is both where the next character goes and
      // one past the character that key 8 removes.
      const int32_t n = std::min(maxLength, TextLength());
      const int32_t key = static_cast<int32_t>(a2);
      char* t = text.get();
      switch (key) {
        case 8:
          if (n > 0) t[n - 1] = '\0';
          break;
        case 9: case 13: case 27: case 35: case 36: case 37: case 39: case 46:
          // These keys leave the text as it is and are only reported, with their code.
          Call(GuiMessage::kEditKey, id, key);
          break;
        default: {
          const char ch[2] = {static_cast<char>(a1), '\0'};
          // A character must fit by count and by width. The buffer has maxLength + 1 bytes, so n <
          // maxLength leaves room for the terminator at n + 1; the width test keeps the text
          // inside the control, as Draw does not scroll. A character that fails either is dropped.
          if (n < maxLength &&
              GuiStringWidth(font, t) + GuiStringWidth(font, ch) <= rect.right - rect.left) {
            t[n] = ch[0];
            t[n + 1] = '\0';
          }
          break;
        }
      }
      cursorX = GuiStringWidth(font, t) + 1;
      return 0;
    }
    case GuiMessage::kFocusChange:
      Call(message, a1, a2);
      // a1 is the control gaining the focus and a2 the one losing it. The text-entry remap list is
      // active only while the box has the focus, so both branches must keep it in step with
      // kGuiFocused.
      if (a1 == AsArg(this)) {
        ActivateRemapList(kRemapTextEntry);
        // Cleared at each gain, so the click sent on losing the focus carries 1014 only if
        // `commit` was set in between.
        commit = 0;
        flags |= kGuiFocused;
      } else if (a2 == AsArg(this) && (flags & kGuiFocused)) {
        // A press on another control of the focus dialog takes the focus twice (once from the
        // dialog, once from the control list); the box reports losing it once.
        DeactivateRemapList(kRemapTextEntry);
        flags &= ~(kGuiFocused | kGuiPressed);
        Call(GuiMessage::kClick, id, commit ? 1014 : 0);
      }
      return 0;
    case GuiMessage::kHitTest: {
      if (!(flags & kGuiVisible)) return 0;
      int32_t r = HitTest(ArgRect(a2), ArgPoint(a1));
      // The result is passed by address, so a handler can overrule the hit test before it is used.
      Call(GuiMessage::kHitTest, id, AsArg(&r));
      const int32_t shape = GetCursorShape();
      if (r != 0) {
        flags |= kGuiHot;
        if ((flags & kGuiEnabled) && shape != kCursorBusy && shape != kCursorActive) {
          SetCursorShape(kCursorActive);
          // `spare` remembers that this box changed the cursor. Only then is the normal shape put
          // back when the pointer leaves, so a shape set by others is not undone; a busy cursor is
          // left alone both ways.
          spare = 1;
        }
        return AsArg(this);
      }
      flags &= ~(kGuiHot | kGuiPressed);
      if (shape != kCursorBusy && spare) {
        SetCursorShape(kCursorNormal);
        spare = 0;
      }
      return 0;
    }
    default:
      return GUIControl::HandleMessage(target, message, a1, a2);
  }
}

// Bitmap.

void GUIBitmap::Draw(GFXSurface* s, const ScreenRect* origin) {
  if (bitmap == nullptr) return;
  const ScreenRect r = OffsetRect(rect, origin);
  // Only the rectangle's top-left corner matters here; the bitmap is not fitted to its size.
  GuiDrawBitmap(s, bitmap, r.left, r.top);
}

// FLIC.

GUIFlic::GUIFlic() = default;
GUIFlic::GUIFlic(const GUIDescription& d) : GUIControl(d) {}
GUIFlic::~GUIFlic() { delete frame; }

bool GUIFlic::Open(const char* name) {
  // Closed first, so after any failure no animation is open. The previous frame bitmap stays until
  // OpenBytes has a new one.
  player.Close();
  if (name == nullptr) return false;
  ResourceStream in;
  if (!in.Open(name)) return false;
  const int32_t size = in.GetSize();
  std::vector<uint8_t> bytes;
  if (size <= 0 || !ReadClaimedBytes(in, size, &bytes)) return false;
  in.Close();
  return OpenBytes(bytes);
}

bool GUIFlic::OpenBytes(const std::vector<uint8_t>& bytes) {
  player.Close();
  if (!player.OpenCopy(bytes.data(), bytes.size())) return false;
  GFXBitmap* b = player.Width() > 0 && player.Height() > 0 ? GFXBitmap::Create(player.Width(), player.Height(), 8)
                                                             : nullptr;
  if (b == nullptr) {
    player.Close();
    return false;
  }
  // The old frame goes only once its replacement exists, and the player gets the new pixels before
  // its first step.
  delete frame;
  frame = b;
  player.SetDestination(frame->pixels, frame->stride, frame->width, frame->height);
  player.Start(static_cast<int32_t>(platform::TickCount()));
  player.Advance(0);
  // Set after the first step, so opening ends with the player paused. The frame number stored next
  // is what Draw compares with to notice a loop.
  player.flags |= kFlicPaused;
  lastFrameNumber = player.frameNumber;
  return true;
}

void GUIFlic::Draw(GFXSurface* s, const ScreenRect* origin) {
  player.Advance(static_cast<int32_t>(platform::TickCount()));
  // The owner bit marks a finish already told; open and stop clear it.
  const int32_t f = player.flags;
  if ((f & kFlicFinished) && !(f & kFlicOwner) && (f & kFlicOpen)) {
    // Marked before the call, so a handler that causes another draw does not get the finish twice.
    player.flags |= kFlicOwner;
    Call(GuiMessage::kKey, id, player.loop);
  }
  // The number falls only when the player has gone back, for example from 10 to 2 between two
  // draws.
  const bool looped = player.frameNumber < lastFrameNumber;
  lastFrameNumber = player.frameNumber;
  if (waitForRing) {
    // Until the loop comes round nothing is painted, though the player has already been advanced
    // above.
    if (!looped) return;
    waitForRing = 0;
  }
  if (frame == nullptr) return;
  const ScreenRect r = OffsetRect(rect, origin);
  // Both sizes at 0 mean the frame's own size.
  if (displayWidth != 0 || displayHeight != 0)
    GuiStretchBitmap(s, frame, r.left, r.top, displayWidth, displayHeight);
  else
    GuiDrawBitmap(s, frame, r.left, r.top);
}
