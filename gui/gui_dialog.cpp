/*
 * Runs a tree of panels: each dialog owns a list of child dialogs and a list of controls, and
 * Dispatch routes messages through both. A hit test records the control under the pointer in
 * hotControl, and a later press goes to that control after moving it to the head of its list.
 * Being at the head is what gives a control or child dialog the keyboard. Pointer and paint
 * messages carry an origin, which each level replaces with its own rectangle before passing the
 * message down. A press that finds no hot control arms a drag of the dialog itself.
 */
#include "gui/gui_dialog.h"

#include "services/cursor.h"
#include "services/stream_io.h"
#include "gui/gui_control.h"
#include "gui/gui_draw.h"
#include "gui/gui_manager.h"

namespace {
const ScreenRect kZeroOrigin{0, 0, 0, 0};
}  // namespace

GUIDialog* ListTail(GUIDialog* head) {
  if (head == nullptr) return nullptr;
  while (head->next != nullptr) head = head->next;
  return head;
}

GUIDialog::GUIDialog() = default;

// No enabled bit is added to the style here, unlike in a control, and Dispatch does not test for
// one. The title is copied.
GUIDialog::GUIDialog(const GUIDescription& d)
    : GFXSprite(d.rect, nullptr, d.style),
      id(d.id),
      style(d.style),
      type(d.type),
      title(CopyText(d.text)),
      font(d.font),
      callback(d.callback) {}

GUIDialog::~GUIDialog() {
  GuiForgetObject(this);
  title.reset();
  while (childDialogs != nullptr) {
    GUIDialog* d = childDialogs;
    // Unlinking before the delete moves childDialogs on, which ends the loop, and leaves no
    // sibling pointing at freed memory. The child's destructor then frees its own subtree in the
    // same way.
    d->Unlink(childDialogs);
    delete d;
  }
  DeleteAllControls();
}

void GUIDialog::DeleteAllControls() {
  while (controls != nullptr) {
    GUIControl* c = controls;
    c->Unlink(controls);
    delete c;
  }
  // Presses are sent straight to hotControl, so it must not outlive the controls.
  hotControl = nullptr;
}

// A dialog with the on-screen flag ignores the origin it is given and uses a zero one, so its
// rectangle does not depend on its parent's.
ScreenRect GUIDialog::ChildOrigin(const ScreenRect* origin) const {
  return OffsetRect(rect, (flags & kGuiOnScreen) ? &kZeroOrigin : origin);
}

void GUIDialog::Draw(GFXSurface* s, const ScreenRect* origin) {
  const GuiColors& c = GuiSystemColors();
  const ScreenRect r = ChildOrigin(origin);
  GuiFill(s, r, c.face);
  GuiFrame(s, r, 0);
  GuiBevel(s, r, c.highlight, c.shadow);
  if (title && font != nullptr && (style & kGuiTitled)) {
    GuiDrawText(s, font, r.left + 10, r.top + 4, title.get());
    // The rule lies below the text line: with r.top 50 and a line height of 16 the title starts at
    // 54 and the rule is at 74.
    const int32_t y = r.top + 8 + GuiLineHeight(font);
    GuiLine(s, r.left + 2, y, r.right - 2, y, (flags & kGuiHot) ? c.hotRule : c.shadow);
  }
}

void GUIDialog::Paint(GFXSurface* surface, const ScreenRect* origin) {
  const ScreenRect* own = (flags & kGuiOnScreen) ? &kZeroOrigin : origin;
  UpdateAndDraw(surface, own);
  // Worked out after UpdateAndDraw, so the children follow the rectangle as it stands after that
  // call.
  const ScreenRect co = ChildOrigin(origin);
  for (GUIControl* c = ListTail(controls); c != nullptr;) {
    // The neighbour is read before the message goes out, so the walk can go on even if the handler
    // unlinks or deletes this control.
    GUIControl* before = c->previous;
    c->HandleMessage(c, GuiMessage::kPaint, AsArg(surface), AsArg(&co));
    c = before;
  }
  for (GUIDialog* d = ListTail(childDialogs); d != nullptr;) {
    GUIDialog* before = d->previous;
    d->Dispatch(d, GuiMessage::kPaint, AsArg(surface), AsArg(&co));
    d = before;
  }
}

int32_t GUIDialog::WriteExtra(StreamIO& stream) { return stream.GetStatus() == StreamStatus::Ok ? 1 : 0; }

// Searches this dialog's own controls, not those of child dialogs. When ids repeat, the one
// nearest the head is found.
GUIControl* GUIDialog::FindControl(int32_t controlId) const {
  for (GUIControl* c = controls; c != nullptr; c = c->next)
    if (c->id == controlId) return c;
  return nullptr;
}

void GUIDialog::DeleteControl(int32_t controlId) {
  GUIControl* c = FindControl(controlId);
  if (c == nullptr) return;
  // If the deleted control was hot, the new head becomes hot, or null when the list is now empty.
  // In other cases hotControl keeps its value. The test has to come before Unlink, which may
  // change the head.
  const bool moveHot = hotControl == c || hotControl == controls;
  c->Unlink(controls);
  if (moveHot) hotControl = controls;
  delete c;
}

// The caller becomes the owner of the dialog returned, as this destructor can no longer reach it.
// hotChild is repaired as hotControl is in DeleteControl.
GUIDialog* GUIDialog::DetachChildDialog(int32_t childId) {
  GUIDialog* d = childDialogs;
  while (d != nullptr && d->id != childId) d = d->next;
  if (d == nullptr) return nullptr;
  const bool moveHot = hotChild == d || hotChild == childDialogs;
  d->Unlink(childDialogs);
  if (moveHot) hotChild = childDialogs;
  return d;
}

// The control must be in this dialog's list or in none. The old head hears of the loss while it is
// still the head, then the new one is moved up and told. Focusing the third of three controls
// gives the order third, first, second.
void GUIDialog::SetFocusControl(GUIControl* control) {
  if (control == nullptr) return;
  if (control == controls) {
    control->HandleMessage(control, GuiMessage::kFocusChange, AsArg(control), 0);
    return;
  }
  if (GUIControl* old = controls) old->HandleMessage(old, GuiMessage::kFocusChange, AsArg(control), AsArg(old));
  control->LinkAtHead(controls);
  control->HandleMessage(control, GuiMessage::kFocusChange, AsArg(control), 0);
}

void GUIDialog::SetFocusControl(int32_t controlId) {
  // Controls have id 0 by default, so without this return the search could give one of them the
  // focus.
  if (controlId == 0) return;  // the null object
  if (GUIControl* c = FindControl(controlId)) {
    SetFocusControl(c);
    return;
  }
  // An id no child has only takes the focus away from the head.
  if (GUIControl* old = controls) old->HandleMessage(old, GuiMessage::kFocusChange, 0, AsArg(old));
}

// The old callback is passed down as an argument because the member is overwritten first. A child
// dialog with a different callback is skipped with its whole subtree, so handlers set on purpose
// survive.
void GUIDialog::SetCallbackFrom(GUICallback oldCallback, GUICallback newCallback) {
  callback = newCallback;
  for (GUIDialog* d = childDialogs; d != nullptr; d = d->next)
    if (d->callback == oldCallback) d->SetCallbackFrom(oldCallback, newCallback);
  for (GUIControl* c = controls; c != nullptr; c = c->next)
    if (c->callback == oldCallback) c->callback = newCallback;
}

void GUIDialog::SetCallback(GUICallback newCallback) { SetCallbackFrom(callback, newCallback); }

void GUIDialog::SetCallback(GUIControl* control, GUICallback newCallback) {
  if (control == nullptr)
    SetCallback(newCallback);
  else
    control->callback = newCallback;
}

void GUIDialog::SetCallback(int32_t controlId, GUICallback newCallback) {
  if (controlId == 0) {
    SetCallback(newCallback);
  } else if (GUIControl* c = FindControl(controlId)) {
    c->callback = newCallback;
  }
}

// Depth first, starting with this dialog, so a match inside an earlier child wins over a later
// sibling.
GUIDialog* GUIDialog::FindDialog(int32_t dialogId) {
  if (id == dialogId) return this;
  for (GUIDialog* d = childDialogs; d != nullptr; d = d->next)
    if (GUIDialog* found = d->FindDialog(dialogId)) return found;
  return nullptr;
}

void GUIDialog::SetTitle(const char* text) { title = CopyText(text); }

// The new first element has to be found before the links are cleared. In a list of three, removing
// the last returns the first, removing the first returns the second, and a lone dialog returns
// null.
GUIDialog* GUIDialog::Unlink() {
  GUIDialog* first = previous;
  while (first != nullptr && first->previous != nullptr) first = first->previous;
  if (first == nullptr) first = next;
  if (previous != nullptr) previous->next = next;
  if (next != nullptr) next->previous = previous;
  next = previous = nullptr;
  return first;
}

void GUIDialog::Unlink(GUIDialog*& head) {
  // The head must move on before Unlink() clears next.
  if (head == this) head = next;
  Unlink();
}

void GUIDialog::LinkAtHead(GUIDialog*& head) {
  if (head == this) return;
  Unlink(head);
  next = head;
  if (head != nullptr) head->previous = this;
  head = this;
}

// The early stop applies to the control loop; each child dialog gets the message whatever the
// others answer. With both options set, child dialogs answering 1 and 0 and a control answering 4
// give 5; without orResults the same case gives 4, the dialogs' answers being dropped.
GuiArg GUIDialog::ToChildren(GuiMessage message, GuiArg a1, const ScreenRect* origin, bool untilHandled,
                             bool orResults) {
  GuiArg result = 0;
  for (GUIDialog* d = childDialogs; d != nullptr;) {
    GUIDialog* after = d->next;
    const GuiArg r = d->Dispatch(d, message, a1, AsArg(origin));
    if (orResults) result |= r;
    d = after;
  }
  for (GUIControl* c = controls; c != nullptr;) {
    GUIControl* after = c->next;
    const GuiArg r = c->HandleMessage(c, message, a1, AsArg(origin));
    if (untilHandled && r != 0) return orResults ? result | r : r;
    c = after;
  }
  return result;
}

// Tests in the reverse of paint order: child dialogs, then controls, then the dialog's own area,
// so what is drawn on top wins. A hit on a control still returns the dialog; the control itself is
// left in hotControl.
GuiArg GUIDialog::HitTestMessage(GuiArg a1, GuiArg a2) {
  if (!(flags & kGuiVisible)) return 0;
  const ScreenRect* origin = (flags & kGuiOnScreen) ? &kZeroOrigin : ArgRect(a2);
  const ScreenRect co = ChildOrigin(ArgRect(a2));
  hotChild = nullptr;
  for (GUIDialog* d = childDialogs; d != nullptr; d = d->next) {
    if (const GuiArg hit = d->Dispatch(d, GuiMessage::kHitTest, a1, AsArg(&co))) {
      hotChild = d;
      return hit;
    }
  }
  // The loop below stops at the first hit, so a previously hot control further back would not be
  // tested and would keep its flag.
  if (hotControl != nullptr) hotControl->flags &= ~kGuiHot;
  hotControl = nullptr;
  for (GUIControl* c = controls; c != nullptr; c = c->next) {
    if (c->HandleMessage(c, GuiMessage::kHitTest, a1, AsArg(&co)) != 0) {
      hotControl = c;
      return AsArg(this);
    }
  }
  // The dialog's own area is tested against the origin it was given, not the one its children get.
  // The callback may change r.
  int32_t r = HitTest(origin, ArgPoint(a1));
  Call(this, GuiMessage::kHitTest, id, AsArg(&r));
  const bool movable = (flags & kGuiMovable) != 0;
  if (r != 0) {
    if (GetCursorShape() != kCursorBusy && movable) {
      // Remembered so that a later miss puts the normal cursor back.
      cursorChanged = 1;
      SetCursorShape((flags & kGuiMoveArmed) ? 3 : 4);
    }
    flags |= kGuiHot;
    return AsArg(this);
  }
  if (GetCursorShape() != kCursorBusy && movable && cursorChanged) {
    SetCursorShape(kCursorNormal);
    cursorChanged = 0;
  }
  flags &= ~kGuiHot;
  return 0;
}

// With lastPoint (50, 50), a pointer at (58, 45) resizes a 200 by 100 dialog to 208 by 95. The
// step goes through the virtual Dispatch; this class answers 0 to it, so the result is true just
// when an override answers 1.
bool GUIDialog::DragStep(const IntPoint& p) {
  if (!(flags & (kGuiMoveArmed | kGuiResizeArmed))) return false;
  const IntPoint d{p.x - lastPoint.x, p.y - lastPoint.y};
  GuiArg handled = 0;
  if ((flags & kGuiMoveArmed) && (flags & kGuiMovable)) {
    const IntPoint at{rect.left + d.x, rect.top + d.y}, size = GetSize();
    handled = Dispatch(this, GuiMessage::kMove, AsArg(&at), AsArg(&size));
  } else if ((flags & kGuiResizeArmed) && (flags & kGuiResizable)) {
    const IntPoint at = GetPosition(), s = GetSize(), size{s.x + d.x, s.y + d.y};
    handled = Dispatch(this, GuiMessage::kResize, AsArg(&at), AsArg(&size));
  }
  lastPoint = p;
  return handled == 1;
}

// A message with its own case below is handled here whatever the target; the others go down to the
// children, where a control compares the target with itself.
GuiArg GUIDialog::Dispatch(void* target, GuiMessage message, GuiArg a1, GuiArg a2) {
  // Only pointer and paint messages carry an origin in a2.
  ScreenRect co;
  switch (message) {
    case GuiMessage::kPointerMove:
    case GuiMessage::kPrimaryPress:
    case GuiMessage::kPrimaryHeld:
    case GuiMessage::kSecondaryPress:
    case GuiMessage::kSecondaryHeld:
    case GuiMessage::kPrimaryRelease:
    case GuiMessage::kSecondaryRelease:
    case GuiMessage::kPrimaryDouble:
    case GuiMessage::kSecondaryDouble:
      co = ChildOrigin(a2 != 0 ? ArgRect(a2) : nullptr);
      break;
    default:
      break;
  }
  switch (message) {
    case GuiMessage::kActiveChange:
      if (a1 == AsArg(this))
        flags |= kGuiFocused;
      else if (a2 == AsArg(this))
        flags &= ~kGuiFocused;
      Call(target, message, a1, a2);
      return 0;
    case GuiMessage::kSetPressed:
      flags = a1 ? flags | kGuiPressed : flags & ~kGuiPressed;
      return 0;
    case GuiMessage::kClose:
      Call(this, GuiMessage::kDialogClosing, id, 0);
      return 0;
    case GuiMessage::kPaint:
      if (flags & kGuiVisible) {
        Paint(reinterpret_cast<GFXSurface*>(a1), ArgRect(a2));
        // The callback comes after the whole subtree is painted, so it can draw over it but,
        // unlike a control's, cannot replace it. A hidden dialog paints none of its children.
        Call(target, message, a1, a2);
      }
      return 0;
    case GuiMessage::kPointerMove: {
      if (DragStep(*ArgPoint(a1))) return 1;
      // The children come first; the callback hears of the move when they all answered 0.
      GuiArg r = ToChildren(message, a1, &co, true, true);
      if (r == 0) r = Call(this, message, a1, a2);
      return r;
    }
    case GuiMessage::kPrimaryPress:
    case GuiMessage::kPrimaryHeld:
    case GuiMessage::kSecondaryPress:
    case GuiMessage::kSecondaryHeld: {
      // The hot control takes the focus before it sees the press, and the dialog's own drag is not
      // armed.
      if (GUIControl* hot = hotControl) {
        SetFocusControl(hot);
        return hot->HandleMessage(hot, message, a1, AsArg(&co));
      }
      const bool primary = message == GuiMessage::kPrimaryPress || message == GuiMessage::kPrimaryHeld;
      flags |= kGuiPressed | (primary ? kGuiMoveArmed : kGuiResizeArmed);
      const GuiArg r = Call(this, message, a1, a2);
      // Stored after the callback, as the start from which DragStep measures the next pointer
      // move.
      lastPoint = *ArgPoint(a1);
      return r;
    }
    case GuiMessage::kPrimaryRelease:
    case GuiMessage::kSecondaryRelease:
      flags &= ~(kGuiPressed | (message == GuiMessage::kPrimaryRelease ? kGuiMoveArmed : kGuiResizeArmed));
      if (flags & kGuiHot) Call(this, message, a1, a2);
      // The release is not limited to the hot control: it goes to the child dialogs and then to
      // the controls until one answers non-zero.
      return ToChildren(message, a1, &co, true, false);
    case GuiMessage::kSetResizable:
    case GuiMessage::kSetMovable: {
      const uint32_t bit = message == GuiMessage::kSetResizable ? kGuiResizable : kGuiMovable;
      flags = a1 ? flags | bit : flags & ~bit;
      ToChildren(message, a1, &co, false, false);
      return 0;
    }
    case GuiMessage::kKey:
      // Keys follow the heads: the front child dialog passes them on in turn, then the front
      // control gets them, then the callback.
      if (childDialogs != nullptr) childDialogs->Dispatch(childDialogs, message, a1, a2);
      if (controls != nullptr) controls->HandleMessage(controls, message, a1, a2);
      Call(target, message, a1, a2);
      return 0;
    case GuiMessage::kFocusNext:
    case GuiMessage::kFocusLast:
      if (childDialogs != nullptr)
        childDialogs->Dispatch(childDialogs, message, a1, a2);
      else if (controls != nullptr)
        SetFocusControl(message == GuiMessage::kFocusNext ? controls->next : ListTail(controls));
      return 0;
    case GuiMessage::kDialogCreated:
      Call(target, GuiMessage::kDialogCreated, id, a2);
      return 0;
    case GuiMessage::kSetText:
      // The callback runs first and still finds the old title in place.
      Call(target, message, a1, a2);
      SetTitle(reinterpret_cast<const char*>(a2));
      return 0;
    case GuiMessage::kGetText:
      return 0;
    case GuiMessage::kHitTest:
      return HitTestMessage(a1, a2);
    case GuiMessage::kResize:
    case GuiMessage::kMove:
      Call(target, message, a1, a2);
      MoveTo(*ArgPoint(a1));
      SetSize(*ArgPoint(a2));
      return 0;
    default:
      // A message aimed at one object travels down the tree to it.
      for (GUIDialog* d = childDialogs; d != nullptr;) {
        GUIDialog* after = d->next;
        d->Dispatch(target, message, a1, a2);
        d = after;
      }
      for (GUIControl* c = controls; c != nullptr;) {
        GUIControl* after = c->next;
        c->HandleMessage(target, message, a1, a2);
        c = after;
      }
      // The answers of the children are dropped, so a sender cannot learn from the result whether
      // the target was found.
      return 0;
  }
}
