/*
 * Gives a widget its life cycle, its place in a sibling list and its answers to input.
 * HandleMessage ignores messages meant for other targets; for its own it updates the state bits in
 * flags and tells the callback. A hit test has to come first, since it sets the hot flag that
 * primary presses and releases require. A press then arms a drag and stores lastPoint, pointer
 * moves go through DragStep, and the release turns the press into a click.
 */
#include "gui/gui_control.h"

#include <cstring>

#include "services/cursor.h"
#include "services/stream_io.h"
#include "gui/gui_draw.h"
#include "gui/gui_manager.h"

// Null stays null. The n + 1 takes in the terminator, so "abc" fills four bytes.
std::unique_ptr<char[]> CopyText(const char* text) {
  if (text == nullptr) return nullptr;
  const size_t n = std::strlen(text);
  auto copy = std::make_unique<char[]>(n + 1);
  std::memcpy(copy.get(), text, n + 1);
  return copy;
}

GUIControl* ListTail(GUIControl* head) {
  if (head == nullptr) return nullptr;
  while (head->next != nullptr) head = head->next;
  return head;
}

GUIControl::GUIControl() { flags |= kGuiEnabled; }

// The style bits also go to the sprite, with the enabled bit added. The label is copied, so the
// description's string need not outlive this call.
GUIControl::GUIControl(const GUIDescription& d)
    : GFXSprite(d.rect, nullptr, d.style | kGuiEnabled),
      id(d.id),
      style(d.style),
      type(d.type),
      font(d.font),
      callback(d.callback),
      text(CopyText(d.text)) {}

// The control does not take itself off its list, so the owner must call Unlink before deleting it,
// as GUIDialog does.
GUIControl::~GUIControl() { GuiForgetObject(this); }

// The copy is made before the old buffer is freed, so passing the control's own Text() works. Null
// removes the label.
void GUIControl::SetText(const char* newText) { text = CopyText(newText); }

// The head must belong to the list that holds this control. For a control in no list nothing
// changes.
void GUIControl::Unlink(GUIControl*& head) {
  if (previous != nullptr) previous->next = next;
  if (next != nullptr) next->previous = previous;
  if (head == this) head = next;
  next = previous = nullptr;
}

void GUIControl::LinkAtHead(GUIControl*& head) {
  if (head == this) return;
  Unlink(head);
  next = head;
  if (head != nullptr) head->previous = this;
  head = this;
}

void GUIControl::LinkAtTail(GUIControl*& head) {
  // Unlinking first matters when this control is already the tail: ListTail would return it, and
  // linking it after itself would close the list into a loop.
  Unlink(head);
  GUIControl* tail = ListTail(head);
  if (tail == nullptr) {
    head = this;
  } else {
    tail->next = this;
    previous = tail;
  }
}

void GUIControl::Draw(GFXSurface* s, const ScreenRect* origin) {
  const ScreenRect r = OffsetRect(rect, origin);
  GuiFill(s, r, 7);
  GuiFrame(s, r, 0);
  GuiBevel(s, r, 255, 248);
  if (text && font != nullptr) {
    // The format is stored in the font, which other controls may share, so it is set again before
    // each draw.
    GuiSetTextFormat(font, textFormat);
    GuiDrawTextInRect(s, font, r, text.get());
  }
}

int32_t GUIControl::WriteExtra(StreamIO& stream) { return stream.GetStatus() == StreamStatus::Ok ? 1 : 0; }

// With lastPoint (10, 10), a pointer at (13, 8) sends a control at (100, 50) to (103, 48), its
// size unchanged. Moving wins when both drags are armed and allowed. The points sent are locals,
// so a handler must not keep their addresses.
bool GUIControl::DragStep(const IntPoint& p, GuiArg* result) {
  const IntPoint d{p.x - lastPoint.x, p.y - lastPoint.y};
  IntPoint at, size;
  GuiMessage message{};
  if ((flags & kGuiMoveArmed) && (flags & kGuiMovable)) {
    at = {rect.left + d.x, rect.top + d.y};
    size = GetSize();
    message = GuiMessage::kMove;
  } else if ((flags & kGuiResizeArmed) && (flags & kGuiResizable)) {
    at = GetPosition();
    const IntPoint s = GetSize();
    size = {s.x + d.x, s.y + d.y};
    message = GuiMessage::kResize;
  } else {
    return false;
  }
  *result = HandleMessage(this, message, AsArg(&at), AsArg(&size));
  lastPoint = p;
  return true;
}

GuiArg GUIControl::DefaultHitTest(GuiArg a1, GuiArg a2) {
  if ((flags & kGuiNoHitTest) || !(flags & kGuiVisible)) return 0;
  int32_t r = HitTest(ArgRect(a2), ArgPoint(a1));
  Call(GuiMessage::kHitTest, id, AsArg(&r));
  if (r != 0) {
    flags |= kGuiHot;
    return AsArg(this);
  }
  // Without the hot flag a release is ignored, so letting go off the control gives no click.
  flags &= ~(kGuiHot | kGuiPressed);
  return 0;
}

GuiArg GUIControl::HitTestWithCursor(GuiMessage message, GuiArg a1, GuiArg a2, int32_t shape, int32_t* cursorChanged) {
  if ((flags & kGuiNoHitTest) || !(flags & kGuiVisible)) return 0;
  int32_t hit = HitTest(ArgRect(a2), ArgPoint(a1));
  Call(message, id, AsArg(&hit));
  const int32_t shown = GetCursorShape();
  if (hit != 0) {
    flags |= kGuiHot;
    if ((flags & kGuiEnabled) && shown != kCursorBusy && shown != shape && *cursorChanged == 0) {
      SetCursorShape(shape);
      *cursorChanged = 1;
    }
    return AsArg(this);
  }
  // Under the busy cursor *cursorChanged keeps its value, so a later miss can still restore the
  // normal shape.
  if (shown != kCursorBusy && *cursorChanged != 0) {
    SetCursorShape(kCursorNormal);
    *cursorChanged = 0;
  }
  flags &= ~(kGuiHot | kGuiPressed);
  return 0;
}

GuiArg GUIControl::HandleMessage(void* target, GuiMessage message, GuiArg a1, GuiArg a2) {
  if (target != this) return 0;
  switch (message) {
    case GuiMessage::kClose:
      Call(GuiMessage::kControlClosing, id, 0);
      return 0;
    case GuiMessage::kPaint: {
      if (!(flags & kGuiVisible)) return 0;
      const GuiArg r = Call(message, a1, a2);
      // A non-zero answer from the callback replaces the default drawing.
      if (r == 0) UpdateAndDraw(reinterpret_cast<GFXSurface*>(a1), ArgRect(a2));
      return r;
    }
    case GuiMessage::kPointerMove:
      if (flags & (kGuiMoveArmed | kGuiResizeArmed)) {
        GuiArg handled = 0;
        // This class answers 0 to a move or resize, so the callback still hears of the pointer
        // move unless an override answered 1.
        if (DragStep(*ArgPoint(a1), &handled) && handled == 1) return 1;
      }
      return Call(message, a1, a2);
    case GuiMessage::kPrimaryHeld:
      if (!(flags & kGuiEnabled)) return 0;
      if (flags & kGuiHot) flags |= kGuiHeld;
      [[fallthrough]];
    case GuiMessage::kPrimaryPress: {
      if (!(flags & kGuiEnabled) || !(flags & kGuiHot)) return 0;
      flags |= kGuiMoveArmed | kGuiPressed;
      const GuiArg r = Call(message, a1, a2);
      lastPoint = *ArgPoint(a1);
      return r;
    }
    case GuiMessage::kPrimaryRelease:
      if ((flags & kGuiEnabled) && (flags & kGuiHot)) {
        flags &= ~kGuiMoveArmed;
        // The callback runs before the pressed and held bits are read, so it can clear them to
        // suppress the click.
        Call(message, a1, a2);
        if (flags & (kGuiPressed | kGuiHeld)) {
          flags &= ~(kGuiPressed | kGuiHeld);
          Call(GuiMessage::kClick, id, 0);
        }
      }
      return 0;
    case GuiMessage::kSecondaryPress:
    case GuiMessage::kSecondaryHeld: {
      flags |= message == GuiMessage::kSecondaryPress ? kGuiResizeArmed | kGuiFocused | kGuiPressed : kGuiHeld | kGuiFocused;
      const GuiArg r = Call(message, a1, a2);
      lastPoint = *ArgPoint(a1);
      return r;
    }
    case GuiMessage::kSecondaryRelease:
      flags &= ~(kGuiHeld | kGuiMoveArmed | kGuiResizeArmed | kGuiHot | kGuiPressed);
      return Call(message, a1, a2);
    case GuiMessage::kSetResizable:
      flags = a1 ? flags | kGuiResizable : flags & ~kGuiResizable;
      return 0;
    case GuiMessage::kSetMovable:
      flags = a1 ? flags | kGuiMovable : flags & ~kGuiMovable;
      return 0;
    case GuiMessage::kFocusChange:
      Call(message, a1, a2);
      if (a1 == AsArg(this))
        flags |= kGuiFocused;
      else if (a2 == AsArg(this))
        flags &= ~(kGuiFocused | kGuiPressed);
      return 0;
    case GuiMessage::kControlCreated:
      Call(GuiMessage::kControlCreated, id, a2);
      return 0;
    case GuiMessage::kSetText:
      Call(message, a1, a2);
      SetText(reinterpret_cast<const char*>(a2));
      return 0;
    case GuiMessage::kGetText:
      // A non-zero callback answer hides the text. The pointer returned still belongs to the
      // control and lasts until the text is replaced.
      return Call(message, a1, a2) == 0 ? AsArg(text.get()) : 0;
    case GuiMessage::kHitTest:
      return DefaultHitTest(a1, a2);
    case GuiMessage::kResize:
    case GuiMessage::kMove:
      Call(message, a1, a2);
      MoveTo(*ArgPoint(a1));
      SetSize(*ArgPoint(a2));
      return 0;
    case GuiMessage::kSetFlags: {
      const uint32_t mask = static_cast<uint32_t>(a1);
      // With flags 0x2001 and mask 0x2000, a zero a2 leaves 0x0001 and any other a2 leaves 0x2001.
      flags = (flags & ~mask) | (a2 ? mask : 0);
      return 0;
    }
    default:
      return 0;
  }
}
