/*
 * Owns the top-level dialogs and the loose controls, and routes input, paint and broadcast
 * messages to them. Input events enter through GuiInputHandler, which turns them into messages for
 * the current manager; SendMessage then picks the receivers. Pointer moves decide which dialog and
 * control are hot, presses go to the hot item and move the focus there, and releases and keys
 * follow the focus. Both lists run from front to back: input searches start at the head, painting
 * starts at the tail. The current manager, the input hook and the half-received pointer position
 * are shared by the whole process.
 */
#include "gui/gui_manager.h"

#include "services/command_bindings.h"
#include "services/state_reset.h"
#include "gfx/gfx_surface.h"
#include "gfx/screen.h"
#include "platform/trace.h"
#include "gui/gui_factory.h"

GuiArg GuiNullCallback(void*, GuiMessage, GuiArg, GuiArg) { return 0; }

namespace {

// The manager constructed last. Destroying it leaves this null; an earlier manager does not become
// current again.
GUIManager* g_current = nullptr;
GuiInputHook g_hook = nullptr;
IntPoint g_pending;  // pointer coordinates waiting for their partner; 0 = not yet received
const ScreenRect kZeroOrigin{0, 0, 0, 0};

constexpr uint32_t kGuiCommands[] = {
    kGuiCommandPointerX,       kGuiCommandPointerY,        kGuiCommandPrimaryUp,    kGuiCommandSecondaryUp,
    kGuiCommandPrimaryDown,    kGuiCommandSecondaryDown,   kGuiCommandPrimaryDouble, kGuiCommandSecondaryDouble,
    kGuiCommandPrimaryHeld,    kGuiCommandSecondaryHeld,   kGuiCommandKey,
};

}  // namespace

// Falls back to 640 by 480 while there is no back surface.
void GuiScreenSize(int32_t* w, int32_t* h) {
  *w = 640;
  *h = 480;
  if (GFXSurface* back = Screen().BackSurface()) {
    *w = back->width;
    *h = back->height;
  }
}

GUIManager* GUIManager::Current() { return g_current; }

// Compares addresses without following `object`, so it can be given one that is being destroyed.
// Only the current manager's pointers are cleared.
void GuiForgetObject(const void* object) {
  GUIManager* m = g_current;
  if (m == nullptr || object == nullptr) return;
  if (m->focusDialog == object) m->focusDialog = nullptr;
  if (m->frontDialog == object) m->frontDialog = nullptr;
  if (m->hotDialog == object) m->hotDialog = nullptr;
  if (m->hotControl == object) m->hotControl = nullptr;
  if (m->activeControl == object) m->activeControl = nullptr;
}

void GUIManager::Construct() {
  g_current = this;
  for (uint32_t command : kGuiCommands) BindCommandHandler(command, GuiInputHandler, 1);
  ActivateRemapList(kGuiRemapList);
}

GUIManager::GUIManager() { Construct(); }

GUIManager::GUIManager(GUICallback callback) {
  Construct();
  if (callback != nullptr) defaultCallback = callback;
  // Sent after the callback is stored, so the caller's callback receives it. The constructor
  // without arguments sends no kInit.
  SendMessage(this, GuiMessage::kInit, 0, 0);
}

GUIManager::~GUIManager() {
  // Sent first, while the dialogs and controls still exist to receive it. g_current is cleared
  // last, so GuiForgetObject still reaches this manager during DeleteAll.
  SendMessage(this, GuiMessage::kClose, 0, 0);
  DeactivateRemapList(kGuiRemapList);
  DeleteAll();
  if (g_current == this) g_current = nullptr;
}

void GUIManager::DeleteAll() {
  while (dialogs != nullptr) {
    GUIDialog* d = dialogs;
    // Unlinking before the delete moves the list head on, so the loop does not touch a freed
    // object.
    d->Unlink(dialogs);
    delete d;
  }
  while (controls != nullptr) {
    GUIControl* c = controls;
    c->Unlink(controls);
    delete c;
  }
  focusDialog = frontDialog = hotDialog = nullptr;
  activeControl = hotControl = nullptr;
}

// Null empties the list without deleting its dialogs. SendMessage also passes a dialog that is
// already listed, to bring it to the front.
void GUIManager::AddDialog(GUIDialog* dialog) {
  if (dialog == nullptr) {
    dialogs = nullptr;
    return;
  }
  dialog->LinkAtHead(dialogs);
}

void GUIManager::AddControl(GUIControl* control) {
  if (control == nullptr) {
    controls = nullptr;
    return;
  }
  control->LinkAtHead(controls);
}

// The old dialog and its first control hear of the change before focusDialog is replaced, the new
// dialog after. The last argument tells the sides apart: the loser gets its own address, the
// winner 0. When the dialog stays the same, only its control gets the losing message. Without a
// given control, the first in the dialog's list takes the focus. Returns 0 when the focus was
// merely cleared.
int32_t GUIManager::SetFocusDialog(GUIDialog* dialog, GUIControl* control) {
  if (GUIDialog* old = focusDialog) {
    if (old != dialog) old->Dispatch(old, GuiMessage::kFocusChange, AsArg(dialog), AsArg(old));
    if (GUIControl* focused = old->controls)
      focused->HandleMessage(focused, GuiMessage::kFocusChange, AsArg(control), AsArg(focused));
  }
  focusDialog = dialog;
  if (dialog == nullptr) return 0;
  dialog->Dispatch(dialog, GuiMessage::kFocusChange, AsArg(dialog), 0);
  dialog->SetFocusControl(control != nullptr ? control : dialog->controls);
  return 1;
}

void GUIManager::SetHotItem(GUIDialog* dialog, GUIControl* control) {
  if (hotDialog != nullptr)
    hotDialog->flags &= ~kGuiHot;
  else if (hotControl != nullptr)
    hotControl->flags &= ~kGuiHot;
  hotDialog = dialog;
  hotControl = control;
  if (control != nullptr)
    control->flags |= kGuiHot;
  else if (dialog != nullptr)
    dialog->flags |= kGuiHot;
}

// As with the dialogs, the loser is told first and gets its own address as the last argument,
// while the winner gets 0.
void GUIManager::SetActiveControl(GUIControl* control) {
  if (GUIControl* old = activeControl) old->HandleMessage(old, GuiMessage::kActiveChange, AsArg(control), AsArg(old));
  activeControl = control;
  if (control != nullptr) control->HandleMessage(control, GuiMessage::kActiveChange, AsArg(control), 0);
}

// Asks the top-level dialogs from front to back, so the first match wins when an id occurs twice.
GUIDialog* GUIManager::FindDialog(int32_t id) {
  for (GUIDialog* d = dialogs; d != nullptr; d = d->next)
    if (GUIDialog* found = d->FindDialog(id)) return found;
  return nullptr;
}

GUIControl* GUIManager::FindControl(int32_t dialogId, int32_t controlId) {
  GUIDialog* d = FindDialog(dialogId);
  return d != nullptr ? d->FindControl(controlId) : nullptr;
}

void GUIManager::DeleteControl(int32_t dialogId, int32_t controlId) {
  GUIDialog* d = FindDialog(dialogId);
  if (d == nullptr) return;
  GUIControl* c = d->FindControl(controlId);
  if (c == nullptr) return;
  // The manager forgets what it is about to lose.
  if (hotControl == c) hotControl = nullptr;
  d->DeleteControl(controlId);
}

// Replaces the callback only where the old default is still in use; a dialog or control with a
// callback of its own keeps it. Null selects GuiNullCallback, so defaultCallback can be called
// without a check.
void GUIManager::SetDefaultCallback(GUICallback callback) {
  const GUICallback old = defaultCallback;
  defaultCallback = callback != nullptr ? callback : GuiNullCallback;
  for (GUIDialog* d = dialogs; d != nullptr; d = d->next)
    if (d->callback == old) d->SetCallback(defaultCallback);
  for (GUIControl* c = controls; c != nullptr; c = c->next)
    if (c->callback == old) c->callback = defaultCallback;
}

void GUIManager::SetCallback(GUIDialog* dialog, GUIControl* control, GUICallback callback) {
  if (dialog != nullptr) dialog->SetCallback(control, callback);
}

void GUIManager::SetCallback(int32_t dialogId, GUIControl* control, GUICallback callback) {
  SetCallback(FindDialog(dialogId), control, callback);
}

// Fills in what the description leaves out: the callback comes from the parent, else from the
// focused dialog when attaching to it, else from the default. The font is inherited from an
// explicit parent only. The new dialog joins its list before kDialogCreated is sent, and takes the
// focus after that.
GUIDialog* GUIManager::CreateDialog(const GUIDescription& description) {
  GUIDescription d = description;
  const bool toFocus = d.parent == nullptr && (d.style & kGuiAttachToFocus) && focusDialog != nullptr;
  if (d.callback == nullptr)
    d.callback = d.parent != nullptr ? d.parent->callback : toFocus ? focusDialog->callback : defaultCallback;
  if (d.font == nullptr && d.parent != nullptr) d.font = d.parent->font;
  const GuiDialogType& row = FindDialogType(d.type);
  GUIDialog* dialog = row.create != nullptr ? row.create(d) : new GUIDialog(d);
  if (dialog == nullptr) return nullptr;
  if (d.parent != nullptr)
    dialog->LinkAtHead(d.parent->childDialogs);
  else if (toFocus)
    dialog->LinkAtHead(focusDialog->childDialogs);
  else
    AddDialog(dialog);
  dialog->Dispatch(dialog, GuiMessage::kDialogCreated, dialog->id, 0);
  SetFocusDialog(dialog, nullptr);
  return dialog;
}

// A parent given in the description wins over kGuiAttachToFocus. With that style but no focused
// dialog, the control joins the manager's own list. Returns null when the type has no create
// function.
GUIControl* GUIManager::CreateControl(const GUIDescription& description) {
  GUIDescription d = description;
  GUIDialog* parent = d.parent;
  if (parent == nullptr && (d.style & kGuiAttachToFocus)) parent = focusDialog;
  if (d.callback == nullptr) d.callback = parent != nullptr ? parent->callback : defaultCallback;
  if (d.font == nullptr && parent != nullptr) d.font = parent->font;
  const GuiControlType& row = FindControlType(d.type);
  if (row.create == nullptr) return nullptr;
  GUIControl* control = row.create(d);
  if (control == nullptr) return nullptr;
  // Sent before the control joins a list, so a handler cannot yet find it by its id.
  control->HandleMessage(control, GuiMessage::kControlCreated, control->id, 0);
  if (parent != nullptr) {
    // This also adds the control to the parent; the layout reader joins its controls the same way.
    parent->SetFocusControl(control);
  } else {
    AddControl(control);
    SetActiveControl(control);
  }
  return control;
}

// Finds the item under the pointer, front to back, and makes it hot. Dialogs are tried only while
// one has the focus, and loose controls only when no dialog was hit and one of them is active.
// Either search is skipped while the focused dialog or the active control has kGuiResizeArmed set.
void GUIManager::HitTestPointer(const IntPoint& point, GuiArg origin) {
  frontDialog = nullptr;
  GUIDialog* dialog = nullptr;
  GUIControl* control = nullptr;
  if (focusDialog != nullptr && !(focusDialog->flags & kGuiResizeArmed)) {
    for (GUIDialog* d = dialogs; d != nullptr; d = d->next) {
      if (const GuiArg hit = d->Dispatch(d, GuiMessage::kHitTest, AsArg(&point), origin)) {
        // The answer to a hit test is the address of the dialog that was hit, which need not be
        // `d` itself. frontDialog keeps the top-level one, which a press uses to reorder the list.
        dialog = reinterpret_cast<GUIDialog*>(hit);
        control = dialog->hotControl;
        frontDialog = d;
        break;
      }
    }
  }
  if (dialog == nullptr && activeControl != nullptr && !(activeControl->flags & kGuiResizeArmed)) {
    for (GUIControl* c = controls; c != nullptr; c = c->next) {
      if (c->HandleMessage(c, GuiMessage::kHitTest, AsArg(&point), origin) != 0) {
        control = c;
        break;
      }
    }
  }
  SetHotItem(dialog, control);
}

// With an unknown id the manager itself becomes the target. SendMessage looks at the target only
// for kFocusChange, so other messages follow their usual route whatever the id.
GuiArg GUIManager::SendMessageToDialog(int32_t dialogId, GuiMessage message, GuiArg a1, GuiArg a2) {
  GUIDialog* d = FindDialog(dialogId);
  return SendMessage(d != nullptr ? static_cast<void*>(d) : this, message, a1, a2);
}

GuiArg GUIManager::SendMessage(void* target, GuiMessage message, GuiArg a1, GuiArg a2) {
  // Pointer points are made relative to the last paint's origin (a copy; the sender's stays).
  IntPoint point;
  const auto adjusted = [&]() {
    point = *ArgPoint(a1);
    point.x -= paintOrigin.left;
    point.y -= paintOrigin.top;
    return AsArg(&point);
  };
  switch (message) {
    case GuiMessage::kInit:
      return defaultCallback(this, GuiMessage::kInit, 0, 0);
    case GuiMessage::kLoadLayout:
      LoadLayout(reinterpret_cast<const char*>(a1));
      return 0;
    case GuiMessage::kSaveLayout:
      SaveLayout(reinterpret_cast<const char*>(a1));
      return 0;
    case GuiMessage::kClose:
      // The manager's callback hears of the closing before the controls and dialogs do.
      defaultCallback(this, GuiMessage::kClose, 0, 0);
      for (GUIControl* c = ListTail(controls); c != nullptr; c = c->previous) c->HandleMessage(c, message, a1, a2);
      for (GUIDialog* d = ListTail(dialogs); d != nullptr; d = d->previous) d->Dispatch(d, message, a1, a2);
      return 0;
    case GuiMessage::kPaint:
      paintOrigin = a2 != 0 ? *ArgRect(a2) : kZeroOrigin;
      // From tail to head, controls before dialogs, so the front dialog is painted last and covers
      // the others.
      for (GUIControl* c = ListTail(controls); c != nullptr; c = c->previous) c->HandleMessage(c, message, a1, a2);
      for (GUIDialog* d = ListTail(dialogs); d != nullptr; d = d->previous) d->Dispatch(d, message, a1, a2);
      return 0;
    case GuiMessage::kPointerMove: {
      // adjusted() also fills `point`, so it must run before the hit test. With a paint origin of
      // 100, 50, a pointer at 130, 70 becomes 30, 20.
      const GuiArg p = adjusted();
      HitTestPointer(point, a2);
      // The first receiver that answers with a nonzero value ends the search.
      for (GUIDialog* d = dialogs; d != nullptr; d = d->next)
        if (const GuiArg r = d->Dispatch(d, message, p, a2)) return r;
      for (GUIControl* c = controls; c != nullptr; c = c->next)
        if (const GuiArg r = c->HandleMessage(c, message, p, a2)) return r;
      return 0;
    }
    case GuiMessage::kPrimaryPress:
    case GuiMessage::kSecondaryPress:
    case GuiMessage::kPrimaryDouble:
    case GuiMessage::kSecondaryDouble:
    case GuiMessage::kPrimaryHeld:
    case GuiMessage::kSecondaryHeld: {
      const GuiArg p = adjusted();
      if (GUIDialog* hot = hotDialog) {
        // A nonzero keepOrder leaves the stacking as it is; the focus still moves to the pressed
        // dialog.
        if (keepOrder == 0 && frontDialog != nullptr) {
          // The pressed dialog's whole chain of parents comes to the front.
          AddDialog(frontDialog);
          for (GUIDialog* d = frontDialog; d->hotChild != nullptr; d = d->hotChild)
            d->hotChild->LinkAtHead(d->childDialogs);
        }
        // The focus moves before the press is delivered, so the matching release, which follows
        // the focus, reaches the same dialog.
        SetFocusDialog(hot, hotControl);
        return hot->Dispatch(hot, message, p, a2);
      }
      if (GUIControl* c = hotControl) return c->HandleMessage(c, message, p, a2);
      return 0;
    }
    case GuiMessage::kPrimaryRelease:
    case GuiMessage::kSecondaryRelease: {
      const GuiArg p = adjusted();
      GuiArg r = 0;
      // Releases go to the focus and not to the hot item, so whatever took the press hears of the
      // release even when the pointer has left it.
      if (focusDialog != nullptr)
        r = focusDialog->Dispatch(focusDialog, message, p, a2);
      else if (activeControl != nullptr)
        r = activeControl->HandleMessage(activeControl, message, p, a2);
      // A control forgets it is under the pointer when the right button lets go of it; it is
      // found again at once, so a left press that follows without a move still reaches it.
      if (message == GuiMessage::kSecondaryRelease) HitTestPointer(point, a2);
      return r;
    }
    case GuiMessage::kSetResizable:
    case GuiMessage::kSetMovable:
      for (GUIDialog* d = dialogs; d != nullptr; d = d->next) d->Dispatch(d, message, a1, a2);
      for (GUIControl* c = controls; c != nullptr; c = c->next) c->HandleMessage(c, message, a1, a2);
      return 0;
    case GuiMessage::kKey:
    case GuiMessage::kFocusNext:
    case GuiMessage::kFocusLast:
      // Keys and focus steps reach a loose control only when no dialog has the focus.
      if (focusDialog != nullptr) return focusDialog->Dispatch(focusDialog, message, a1, a2);
      if (activeControl != nullptr) return activeControl->HandleMessage(activeControl, message, a1, a2);
      return 0;
    case GuiMessage::kFocusChange:
      if (target != this) SetFocusDialog(static_cast<GUIDialog*>(target), nullptr);
      return 0;
    default:
      return 0;
  }
}

// Returns 1 when the event was used and 0 when it was not. The hook sees the event first, and a
// nonzero answer from it keeps the event from the manager.
int32_t GuiInputHandler(InputEvent* e) {
  GUIManager* m = g_current;
  if (m == nullptr || e == nullptr) return 0;
  if (g_hook != nullptr && g_hook(e) != 0) return 1;
  const uint32_t command = e->code;
  if (command > kGuiCommandKey) return 0;
  int32_t w, h;
  GuiScreenSize(&w, &h);
  const ScreenRect origin{0, 0, 0, 0};
  const auto pointerMove = [&]() {
    // The two coordinates arrive as separate events, and a move is sent once both are nonzero. On
    // a 640 wide screen a value of 0.5 gives x 320; one below 1/640 truncates to 0 and counts as
    // not received.
    if (g_pending.x != 0 && g_pending.y != 0) {
      const IntPoint p = g_pending;
      // Cleared before the message goes out, so input handled during the call starts a new pair.
      g_pending = {};
      m->SendMessage(m, GuiMessage::kPointerMove, AsArg(&p), AsArg(&origin));
    }
  };
  // Mouse events carry the pointer as two fractions of the screen.
  const auto buttonPoint = [&]() {
    return IntPoint{static_cast<int32_t>(static_cast<float>(w) * e->PointerX()),
                    static_cast<int32_t>(static_cast<float>(h) * e->PointerY())};
  };
  GuiMessage message{};
  switch (command) {
    case kGuiCommandPointerX:
      g_pending.x = static_cast<int32_t>(static_cast<float>(w) * e->value);
      if (g_pending.x != 0) pointerMove();
      return 1;
    case kGuiCommandPointerY:
      g_pending.y = static_cast<int32_t>(static_cast<float>(h) * e->value);
      if (g_pending.y != 0) pointerMove();
      return 1;
    case kGuiCommandPrimaryUp: message = GuiMessage::kPrimaryRelease; break;
    case kGuiCommandSecondaryUp: message = GuiMessage::kSecondaryRelease; break;
    case kGuiCommandPrimaryDown: message = GuiMessage::kPrimaryPress; break;
    case kGuiCommandSecondaryDown: message = GuiMessage::kSecondaryPress; break;
    case kGuiCommandPrimaryDouble: message = GuiMessage::kPrimaryDouble; break;
    case kGuiCommandSecondaryDouble: message = GuiMessage::kSecondaryDouble; break;
    case kGuiCommandPrimaryHeld: message = GuiMessage::kPrimaryHeld; break;
    case kGuiCommandSecondaryHeld: message = GuiMessage::kSecondaryHeld; break;
    case kGuiCommandKey: {
      // The character is taken as a signed byte, so 0xE9 becomes -23. Shift travels in the top bit
      // of the key, which a receiver must mask off to get the key code.
      const GuiArg character = static_cast<int8_t>(static_cast<uint8_t>(e->character));
      uint32_t key = static_cast<uint32_t>(e->key);
      if (e->flags & kEventShift) key |= 0x80000000u;
      m->SendMessage(m, GuiMessage::kKey, character, static_cast<GuiArg>(static_cast<int32_t>(key)));
      return 1;
    }
    default:
      return 0;
  }
  // Only the button commands get here; the other cases have returned.
  const IntPoint p = buttonPoint();
  m->SendMessage(m, message, AsArg(&p), AsArg(&origin));
  return 1;
}

void SetGUIInputHook(GuiInputHook hook) { g_hook = hook; }

// `object` must be null, the current manager or a live GFXSprite. The manager is ruled out before
// the cast, and the dynamic casts then need a valid sprite to tell controls from dialogs.
int32_t GuiObjectId(void* object) {
  if (object == nullptr || object == g_current) return 0;
  auto* sprite = static_cast<GFXSprite*>(object);
  if (auto* c = dynamic_cast<GUIControl*>(sprite)) return c->id;
  if (auto* d = dynamic_cast<GUIDialog*>(sprite)) return d->id;
  return 0;
}

// Leaves an existing manager and its objects alone; only the type tables, the hook and the pending
// pointer position go back to their starting state.
void ResetGuiForTest() {
  ResetGuiTypeTables();
  g_hook = nullptr;
  g_pending = {};
}

namespace {
// Exists for its initialiser, which registers the reset during static initialisation.
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(&ResetGuiForTest);
}  // namespace

void TraceGuiMessage(int32_t dialogId, void* object, GuiMessage message, GuiArg a1, GuiArg a2) {
  // Paint and hit test come every frame and every pointer move; they would bury the rest.
  if (message == GuiMessage::kPaint || message == GuiMessage::kHitTest || !platform::TraceEnabled("gui")) return;
  int32_t controlId = 0;
  GuiArg value = 0;
  switch (message) {
    // These messages carry the id in the first argument, so the object itself is not examined.
    case GuiMessage::kClick:
    case GuiMessage::kDialogCreated:
    case GuiMessage::kControlCreated:
    case GuiMessage::kDialogClosing:
    case GuiMessage::kControlClosing:
    case GuiMessage::kEditKey:
      controlId = static_cast<int32_t>(a1);
      value = a2;
      break;
    case GuiMessage::kInit:
    case GuiMessage::kClose:  // from the manager itself
      break;
    case GuiMessage::kSetPressed:
    case GuiMessage::kSetResizable:
    case GuiMessage::kSetMovable:
    case GuiMessage::kKey:
    case GuiMessage::kHScrollChanged:
    case GuiMessage::kVScrollChanged:
    case GuiMessage::kSetFlags:
      controlId = GuiObjectId(object);
      value = a2;
      break;
    // The remaining messages are traced with the object's id and a value of 0.
    default:
      controlId = GuiObjectId(object);
      break;
  }
  platform::Trace("gui %d %d %d %lld", dialogId, static_cast<int32_t>(message), controlId, static_cast<long long>(value));
}
