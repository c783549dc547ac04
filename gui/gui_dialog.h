// A container of child dialogs and controls. The head of each list is the front one: focused,
// and painted last.
#pragma once
#include <cstdint>
#include <memory>

#include "gui/gfx_sprite.h"
#include "gui/gui_types.h"

class GUIControl;

class GUIDialog : public GFXSprite {
 public:
  GUIDialog();
  explicit GUIDialog(const GUIDescription& d);
  // Frees the title, then every child dialog and control, heads first.
  ~GUIDialog() override;

  // The default face: a bevelled panel, with its title and rule under style 0x4.
  void Draw(GFXSurface* surface, const ScreenRect* origin) override;
  // The dialog itself, then its controls and child dialogs, each list tail to head.
  virtual void Paint(GFXSurface* surface, const ScreenRect* origin);
  virtual int32_t WriteExtra(StreamIO& stream);
  virtual int32_t ExtraSize() { return 0; }
  // Handles messages whatever the target.
  virtual GuiArg Dispatch(void* target, GuiMessage message, GuiArg a1, GuiArg a2);

  GUIControl* FindControl(int32_t id) const;
  void DeleteControl(int32_t id);
  // Unlinks the child dialog without deleting it; null when none has the id.
  GUIDialog* DetachChildDialog(int32_t id);
  void SetFocusControl(GUIControl* control);
  void SetFocusControl(int32_t id);
  // Replaces the callback, and hands it down to the children that had the old one.
  void SetCallback(GUICallback newCallback);
  void SetCallback(GUIControl* control, GUICallback newCallback);
  void SetCallback(int32_t controlId, GUICallback newCallback);
  GUIDialog* FindDialog(int32_t id);
  void SetTitle(const char* text);
  const char* Title() const { return title.get(); }
  // Removes the dialog from its list; returns the list's new first element.
  GUIDialog* Unlink();
  void Unlink(GUIDialog*& head);
  void LinkAtHead(GUIDialog*& head);
  void DeleteAllControls();
  void AddChildDialog(GUIDialog* child) { child->LinkAtHead(childDialogs); }

  GuiArg Call(void* object, GuiMessage message, GuiArg a1, GuiArg a2) {
    return callback ? callback(object, message, a1, a2) : 0;
  }
  // The origin the dialog's children get: its rectangle offset by its own origin.
  ScreenRect ChildOrigin(const ScreenRect* origin) const;

  int32_t id = 0;
  uint32_t style = 0;
  uint32_t type = 0;
  GUIDialog* childDialogs = nullptr;
  GUIControl* controls = nullptr;
  GUIDialog* hotChild = nullptr;
  GUIControl* hotControl = nullptr;
  std::unique_ptr<char[]> title;
  GFXFont* font = nullptr;
  GUICallback callback = nullptr;
  int32_t cursorChanged = 0;
  GUIDialog* previous = nullptr;
  GUIDialog* next = nullptr;

 protected:
  // The drag-to-move or drag-to-resize step of a pointer move while a drag is armed; true when
  // the move or resize it sent answered 1.
  bool DragStep(const IntPoint& point);
  // Message to every child dialog from the head, then to every control from the head, with
  // `origin` as their origin; with `untilHandled` the walk stops at the first non-zero result.
  GuiArg ToChildren(GuiMessage message, GuiArg a1, const ScreenRect* origin, bool untilHandled, bool orResults);

 private:
  GuiArg HitTestMessage(GuiArg a1, GuiArg a2);
  void SetCallbackFrom(GUICallback oldCallback, GUICallback newCallback);
};

GUIDialog* ListTail(GUIDialog* head);
