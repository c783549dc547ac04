// The menu rooms' adders of the setting controls and the coloured captions.
#include "gui/gui_manager.h"
#include "shellbase/menu_room_base.h"
#include "shellbase/setting_controls.h"
#include "shellbase/text_controls.h"

namespace {

// Style 0xa0001; made by the manager, checked to be the class asked for.
template <typename Control>
Control* AddSetting(RMMenuRoomBase& room, int32_t id, ScreenRect rect, const char* text, GFXFont* font,
                    GUIDialog* parent) {
  // Font and parent fall back to the room's own, so LoadRoomArt has to run before an adder that
  // relies on either; without a manager nothing can be created and the adder returns null.
  if (room.guiManager == nullptr) return nullptr;
  GUIDescription d = RoomAdderDescription(id, Control::kType, rect, parent != nullptr ? parent : room.roomDialog);
  d.text = text;
  d.font = font != nullptr ? font : room.font;
  // A control of another class fails the cast and comes back as null, the same answer as no
  // control at all, so one test in each adder covers both.
  return dynamic_cast<Control*>(room.guiManager->CreateControl(d));
}

}  // namespace

GUISliderControl* RMMenuRoomBase::AddSlider(int32_t id, ScreenRect rect, int32_t range, int32_t horizontal,
                                            IntPoint knobHotSpot, IntPoint trackOrigin, GFXBitmap* knob,
                                            GFXBitmap* pressedKnob, GFXBitmap* track, GUIDialog* parent,
                                            GFXFont* withFont) {
  auto* s = AddSetting<GUISliderControl>(*this, id, rect, "", withFont, parent);
  if (s == nullptr) return nullptr;
  // Replaces the range the constructor took from the rectangle's width, where 10 to 109 gives 100.
  // A caller with a stored setting puts it into value afterwards and keeps it within 0 to range,
  // because Draw does not clamp it.
  s->range = range;
  s->horizontal = horizontal;
  s->knobHotSpot = knobHotSpot;
  s->trackOrigin = trackOrigin;
  s->knob = knob;
  s->pressedKnob = pressedKnob;
  s->bitmap = track;
  return s;
}

GUIRadioControl* RMMenuRoomBase::AddRadioControl(int32_t id, IntPoint at, GFXBitmap* unselected, GFXBitmap* selected,
                                                 int32_t optionCount, int32_t labelColor, int32_t hotLabelColor,
                                                 GFXFont* withFont, GUIDialog* parent) {
  // The rectangle starts as a point; SetOptionCount gives it a size.
  auto* r = AddSetting<GUIRadioControl>(*this, id, ScreenRect{at.x, at.y, at.x, at.y}, "", withFont, parent);
  if (r == nullptr) return nullptr;
  r->SetOptionCount(optionCount);
  // Has to come before any SetOptionText, whose resizing adds the image column to the widest
  // label.
  r->SetImages(unselected, selected);
  r->labelColor = labelColor;
  r->hotLabelColor = hotLabelColor;
  return r;
}

GUICheckBoxControl* RMMenuRoomBase::AddCheckBoxControl(int32_t id, IntPoint at, const char* label,
                                                       GFXBitmap* unchecked, GFXBitmap* checked, int32_t labelColor,
                                                       int32_t hotLabelColor, GFXFont* withFont, GUIDialog* parent) {
  // Only the position matters here, since the control sizes itself to its box and label when
  // painted.
  auto* c = AddSetting<GUICheckBoxControl>(*this, id, ScreenRect{at.x, at.y, at.x, at.y}, label, withFont, parent);
  if (c == nullptr) return nullptr;
  c->SetImages(unchecked, checked);
  c->labelColor = labelColor;
  c->hotLabelColor = hotLabelColor;
  return c;
}

GUIMultiColorText* RMMenuRoomBase::AddMultiColorText(int32_t id, const char* newText, ScreenRect rect, int32_t format,
                                                     int32_t textColor, int32_t leftShadowColor,
                                                     int32_t downShadowColor, GFXFont* withFont) {
  auto* t = AddSetting<GUIMultiColorText>(*this, id, rect, nullptr, withFont, nullptr);
  if (t == nullptr) return nullptr;
  t->textFormat = format;
  t->textColor = textColor;
  t->leftShadowColor = leftShadowColor;
  t->downShadowColor = downShadowColor;
  // The text goes in last, once the format and colours it is drawn with are set.
  t->SetText(newText);
  return t;
}
