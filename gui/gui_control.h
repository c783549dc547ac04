// The widget base: a sprite with an id, a label, a font and a callback, linked into its
// parent's list of controls.
#pragma once
#include <cstdint>
#include <memory>

#include "gui/gfx_sprite.h"
#include "gui/gui_types.h"

class GUIControl : public GFXSprite {
 public:
  GUIControl();
  explicit GUIControl(const GUIDescription& d);
  ~GUIControl() override;

  // The default face: a bevelled plate with the label centred.
  void Draw(GFXSurface* surface, const ScreenRect* origin) override;
  // Extra layout data of the subclass (none here); 1 when the stream is still sound.
  virtual int32_t WriteExtra(StreamIO& stream);
  virtual int32_t ExtraSize() { return 0; }
  // Acts only when the target is this control.
  virtual GuiArg HandleMessage(void* target, GuiMessage message, GuiArg a1, GuiArg a2);

  virtual void SetText(const char* text);
  const char* Text() const { return text.get(); }
  // callback(this, message, a1, a2), or 0 without a callback.
  GuiArg Call(GuiMessage message, GuiArg a1, GuiArg a2) { return callback ? callback(this, message, a1, a2) : 0; }

  // Sibling list operations on the list whose head is given.
  void Unlink(GUIControl*& head);
  void LinkAtHead(GUIControl*& head);
  void LinkAtTail(GUIControl*& head);

  int32_t id = 0;
  uint32_t style = 0;
  uint32_t type = 0;
  GFXFont* font = nullptr;
  int32_t textFormat = 12;
  GUICallback callback = nullptr;
  int32_t textColor = 255;
  int32_t backColor = 0;
  int32_t spare = 0;
  std::unique_ptr<char[]> text;
  GUIControl* next = nullptr;
  GUIControl* previous = nullptr;

 protected:
  // The drag-to-move and drag-to-resize step of a pointer move; true when it sent 1113 or 1114.
  bool DragStep(const IntPoint& point, GuiArg* result);
  // The hit test every control shares; the callback may change the answer.
  GuiArg DefaultHitTest(GuiArg a1, GuiArg a2);
  // The same test, the callback told `message`, that also shows `shape` while the enabled control
  // is under the pointer (once per entry, never over the busy cursor) and puts the normal one back
  // when the pointer leaves. *cursorChanged remembers whether this control set the shape.
  GuiArg HitTestWithCursor(GuiMessage message, GuiArg a1, GuiArg a2, int32_t shape, int32_t* cursorChanged);
};

// Heap copy of a text, or null.
std::unique_ptr<char[]> CopyText(const char* text);
// The last control of a list, or null.
GUIControl* ListTail(GUIControl* head);
