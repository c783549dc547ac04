// The menu rooms' adder of the coloured captions.
#include "gui/gui_manager.h"
#include "gui/menu_room_base.h"
#include "gui/text_controls.h"

// Builds a coloured caption inside the room dialog through the manager's type table, then sets its
// format, colours and text. Returns null without a manager or a matching control.
GUIMultiColorText* RMMenuRoomBase::AddMultiColorText(int32_t id, const char* newText, ScreenRect rect, int32_t format,
                                                     int32_t textColor, int32_t leftShadowColor,
                                                     int32_t downShadowColor, GFXFont* withFont) {
  if (guiManager == nullptr) return nullptr;
  GUIDescription d;
  d.id = id;
  d.rect = rect;
  d.style = kGuiRoomStyle;
  d.type = GUIMultiColorText::kType;
  d.font = withFont != nullptr ? withFont : font;
  d.parent = roomDialog;
  // A type without its own row falls back to row 0, so the cast checks the class before caption
  // fields are written.
  auto* t = dynamic_cast<GUIMultiColorText*>(guiManager->CreateControl(d));
  if (t == nullptr) return nullptr;
  t->textFormat = format;
  t->textColor = textColor;
  t->leftShadowColor = leftShadowColor;
  t->downShadowColor = downShadowColor;
  t->SetText(newText);
  return t;
}
