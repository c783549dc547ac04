#include "shellbase/setting_controls.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "services/cursor.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_font.h"
#include "gfx/tests/font_fixture.h"
#include "gui/gui_manager.h"
#include "shellbase/menu_room_base.h"
#include "shellbase/shell_gui_types.h"
#include "gui/tests/gui_harness.h"

namespace {

using namespace gui_harness;

std::unique_ptr<GFXBitmap> Solid(int32_t w, int32_t h, uint8_t colour) {
  std::unique_ptr<GFXBitmap> b(GFXBitmap::Create(w, h, 8));
  for (int32_t y = 0; y < h; ++y) std::memset(b->Row(y), colour, static_cast<size_t>(w));
  return b;
}

// Controls in a dialog whose corner is at (40, 30), so every position is moved by that origin.
class SettingControlTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    RegisterShellGuiTypes();
    manager = std::make_unique<GUIManager>();
    GUIDescription d = Describe(1, {40, 30, 640, 480}, 0x1);
    d.callback = LoggingCallback;
    dialog = manager->CreateDialog(d);
    font = font_fixture::MonoBlockFont(6, 10, 9);
    font->flags |= GFXFont::kRecolour;
    font->textColor = 9;
    font->fixedWidth = 6;
    dialog->font = font.get();
  }
  void TearDown() override {
    manager.reset();
    GuiTest::TearDown();
  }
  template <class T>
  T* Make(int32_t id, ScreenRect r, const char* text = nullptr) {
    auto* made = dynamic_cast<T*>(manager->CreateControl(Describe(id, r, T::kType, dialog, kGuiVisible, text)));
    EXPECT_NE(made, nullptr);
    return made;
  }
  void Paint(GFXSurface* s) {
    const ScreenRect origin{};
    manager->SendMessage(manager.get(), GuiMessage::kPaint, AsArg(s), AsArg(&origin));
  }
  std::vector<DrawCall> BitmapCalls() const {
    std::vector<DrawCall> out;
    for (const DrawCall& c : Calls())
      if (c.entry == 7) out.push_back(c);
    return out;
  }
  std::unique_ptr<GUIManager> manager;
  GUIDialog* dialog = nullptr;
  std::unique_ptr<GFXFont> font;
};

class SliderTest : public SettingControlTest {
 protected:
  void SetUp() override {
    SettingControlTest::SetUp();
    track = Solid(200, 20, 30);
    knob = Solid(8, 8, 31);
    pressed = Solid(10, 10, 32);
    slider = Make<GUISliderControl>(10, {20, 40, 220, 60});
    slider->bitmap = track.get();
    slider->knob = knob.get();
    slider->pressedKnob = pressed.get();
    slider->trackOrigin = {10, 5};
    slider->knobHotSpot = {4, 4};
  }
  std::unique_ptr<GFXBitmap> track, knob, pressed;
  GUISliderControl* slider = nullptr;
};

TEST_F(SliderTest, ThePressedPointGivesTheValueClampedToTheTrack) {
  EXPECT_EQ(slider->range, 201);  // the description's width, both edges counted
  slider->range = 100;
  // Value 0 lies at screen x 40 + 20 + 10 = 70.
  const struct {
    int32_t x, value;
  } cases[] = {{65, 0}, {70, 0}, {71, 1}, {120, 50}, {170, 100}, {171, 100}, {255, 100}};
  for (const auto& c : cases) {
    Click(*manager, c.x, 80);
    EXPECT_EQ(slider->value, c.value) << "x " << c.x;
    EXPECT_EQ(slider->dragging, 0) << "x " << c.x;
  }
  // A press is reported before the value moves; the completed click after it.
  EXPECT_EQ(CountOf(GuiMessage::kPrimaryPress), 7);
  EXPECT_EQ(CountOf(GuiMessage::kClick), 7);
  // A disabled slider keeps its value.
  slider->flags &= ~kGuiEnabled;
  Click(*manager, 120, 80);
  EXPECT_EQ(slider->value, 100);
}

TEST_F(SliderTest, AVerticalSliderMovesItsKnobAlongYOnly) {
  slider->horizontal = 0;
  slider->rect = {20, 40, 40, 240};
  slider->range = 150;
  // Value 0 lies at screen y 30 + 40 + 5 = 75.
  Click(*manager, 200 - 140, 75 + 60);
  EXPECT_EQ(slider->value, 60);
  Click(*manager, 65, 265);
  EXPECT_EQ(slider->value, 150);
  RecordingSurface s;
  Paint(&s);
  const std::vector<DrawCall> b = BitmapCalls();
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0], (DrawCall{7, 0, {60, 70, 260, 90}}));  // the track at the control's corner
  // The knob's hot spot on the value point: x 60 + 10 - 4, y 70 + 5 - 4 + 150.
  EXPECT_EQ(b[1], (DrawCall{7, 0, {66, 221, 74, 229}}));
}

TEST_F(SliderTest, HoldingTheButtonDragsTheKnobAndReleasingShowsTheNormalKnob) {
  Move(*manager, 100, 80);
  Press(*manager, 100, 80);
  EXPECT_EQ(slider->value, 30);
  EXPECT_EQ(slider->dragging, 1);
  Send(*manager, GuiMessage::kPrimaryHeld, 150, 80);
  EXPECT_EQ(slider->value, 80);
  // A pointer move by itself does not carry the value.
  Move(*manager, 190, 80);
  EXPECT_EQ(slider->value, 80);
  Send(*manager, GuiMessage::kPrimaryHeld, 190, 80);
  EXPECT_EQ(slider->value, 120);
  RecordingSurface s;
  Paint(&s);
  // The pressed knob while dragging: x 60 + 10 - 4 + 120.
  ASSERT_EQ(BitmapCalls().size(), 2u);
  EXPECT_EQ(BitmapCalls()[1], (DrawCall{7, 0, {186, 71, 196, 81}}));
  Release(*manager, 190, 80);
  EXPECT_EQ(slider->dragging, 0);
  EXPECT_FALSE(slider->flags & kGuiPressed);
  EXPECT_EQ(CountOf(GuiMessage::kClick), 1);
  Calls().clear();
  Paint(&s);
  EXPECT_EQ(BitmapCalls()[1], (DrawCall{7, 0, {186, 71, 194, 79}}));
  // Without a pressed knob a drag shows the normal one.
  slider->pressedKnob = nullptr;
  slider->dragging = 1;
  Calls().clear();
  Paint(&s);
  EXPECT_EQ(BitmapCalls()[1], (DrawCall{7, 0, {186, 71, 194, 79}}));
}

TEST_F(SettingControlTest, TheSettingControlsShowTheHandOncePerEntryButNeverOverTheBusyCursor) {
  auto box = Solid(12, 12, 20);
  auto* slider = Make<GUISliderControl>(10, {20, 40, 220, 60});
  auto* radio = Make<GUIRadioControl>(11, {20, 100, 120, 160});
  auto* check = Make<GUICheckBoxControl>(12, {20, 200, 32, 212});
  check->SetImages(box.get(), box.get());
  const struct {
    GUIControl* control;
    int32_t x, y;
  } cases[] = {{slider, 100, 80}, {radio, 100, 150}, {check, 65, 235}};
  for (const auto& c : cases) {
    SetCursorShape(kCursorNormal);
    Move(*manager, c.x, c.y);
    EXPECT_EQ(GetCursorShape(), kCursorActive) << c.control->id;
    EXPECT_TRUE(c.control->flags & kGuiHot);
    Move(*manager, 600, 400);
    EXPECT_EQ(GetCursorShape(), kCursorNormal) << c.control->id;
    EXPECT_FALSE(c.control->flags & kGuiHot);
    SetCursorShape(kCursorBusy);
    Move(*manager, c.x, c.y);
    EXPECT_EQ(GetCursorShape(), kCursorBusy) << c.control->id;
    Move(*manager, 600, 400);
    EXPECT_EQ(GetCursorShape(), kCursorBusy) << c.control->id;
  }
  // A disabled control is hot but keeps the arrow.
  SetCursorShape(kCursorNormal);
  slider->flags &= ~kGuiEnabled;
  Move(*manager, 100, 80);
  EXPECT_TRUE(slider->flags & kGuiHot);
  EXPECT_EQ(GetCursorShape(), kCursorNormal);
}

class RadioTest : public SettingControlTest {
 protected:
  void SetUp() override {
    SettingControlTest::SetUp();
    off = Solid(12, 12, 20);
    on = Solid(12, 12, 21);
    radio = Make<GUIRadioControl>(10, {20, 100, 20, 100});
    radio->SetImages(off.get(), on.get());
    radio->SetLineHeight(20);
    radio->SetOptionCount(3);
    radio->SetOptionText(0, "Dawn");
    radio->SetOptionText(1, "Noon");
    radio->SetOptionText(2, "Dusk patrol");
    radio->labelColor = 4;
    radio->hotLabelColor = 12;
  }
  std::unique_ptr<GFXBitmap> off, on;
  GUIRadioControl* radio = nullptr;
};

TEST_F(RadioTest, AClickPicksTheRowUnderItAndNeverOneBeyondTheLast) {
  EXPECT_EQ(radio->rect.bottom - radio->rect.top, 60);
  // The control's top is at screen y 130.
  const struct {
    int32_t y, selected;
  } cases[] = {{130 + 45, 2}, {130, 0}, {130 + 19, 0}, {130 + 20, 1},
               {130 + 60, 2} /* the bottom edge is inside: it used to pick a fourth option */};
  for (const auto& c : cases) {
    Click(*manager, 70, c.y);
    EXPECT_EQ(radio->selected, c.selected) << "y " << c.y;
  }
  EXPECT_EQ(CountOf(GuiMessage::kClick), 5);
  // The press message goes straight to the control too (a room may send it): still clamped.
  const IntPoint far{70, 500};
  const ScreenRect origin{40, 30, 640, 480};
  radio->flags |= kGuiHot;
  radio->HandleMessage(radio, GuiMessage::kPrimaryPress, AsArg(&far), AsArg(&origin));
  EXPECT_EQ(radio->selected, 2);
  const IntPoint above{70, 10};
  radio->HandleMessage(radio, GuiMessage::kPrimaryPress, AsArg(&above), AsArg(&origin));
  EXPECT_EQ(radio->selected, 0);
  // Disabled, a click changes nothing.
  radio->selected = 1;
  radio->flags &= ~kGuiEnabled;
  Click(*manager, 70, 175);
  EXPECT_EQ(radio->selected, 1);
}

TEST_F(RadioTest, WithoutALineHeightOrOptionsAClickIsHarmless) {
  auto* bare = Make<GUIRadioControl>(11, {300, 100, 400, 160});
  bare->font = nullptr;
  bare->SetOptionCount(2);  // no font: no line height to take
  EXPECT_EQ(bare->lineHeight, 0);
  bare->rect = {300, 100, 400, 160};
  Click(*manager, 350, 150);
  EXPECT_EQ(bare->selected, 0);
  bare->SetOptionCount(0);
  bare->selected = 0;
  bare->rect = {300, 100, 400, 160};
  Click(*manager, 350, 150);
  EXPECT_EQ(bare->selected, 0);
  EXPECT_EQ(bare->hotOption, -1);
}

TEST_F(RadioTest, TheOptionUnderThePointerIsHotAndDrawnInTheHotColourOnlyWhileEnabled) {
  Move(*manager, 70, 130 + 25);
  EXPECT_EQ(radio->hotOption, 1);
  Move(*manager, 70, 130 + 60);
  EXPECT_EQ(radio->hotOption, 2);
  radio->selected = 2;
  Move(*manager, 70, 130 + 25);
  MemSurface s = MakeMemSurface();
  Paint(s.get());
  // Images in a 14-pixel column at x 60, labels right of it.
  const struct {
    int32_t x, y;
    uint8_t colour;
  } pixels[] = {{61, 131, 20}, {61, 151, 20}, {61, 171, 21},    // unselected, unselected, selected
                {76, 132, 4},  {76, 152, 12}, {76, 172, 4},     // the hot label in its colour
                {74 + 11 * 6 - 1, 172, 4}, {74 + 11 * 6 + 1, 172, 7} /* the dialog's face */};
  for (const auto& p : pixels) EXPECT_EQ(PixelAt(s.get(), p.x, p.y), p.colour) << p.x << "," << p.y;
  EXPECT_EQ(font->textColor, 9);  // the font's colour is put back
  radio->flags &= ~kGuiEnabled;
  Paint(s.get());
  EXPECT_EQ(PixelAt(s.get(), 76, 152), 4);
  Move(*manager, 600, 400);
  EXPECT_EQ(radio->hotOption, -1);
}

TEST_F(RadioTest, LabelsAreCutTo43CharactersAndSizeTheControl) {
  const int32_t column = 12 + 2;
  EXPECT_EQ(radio->rect.right - radio->rect.left, GFXFont::GetStringWidth(font.get(), "Dusk patrol") + column);
  const std::string longLabel(60, 'x');
  radio->SetOptionText(1, longLabel.c_str());
  EXPECT_EQ(std::string(radio->OptionText(1)), std::string(43, 'x'));
  EXPECT_EQ(radio->rect.right - radio->rect.left, GFXFont::GetStringWidth(font.get(), radio->OptionText(1)) + column);
  // An option the control does not have is ignored.
  radio->SetOptionText(3, "Night");
  radio->SetOptionText(-1, "Night");
  EXPECT_EQ(radio->OptionText(3), nullptr);
  // A new count clears the labels and sizes for 44 characters of the fixed width.
  radio->SetOptionCount(4);
  EXPECT_EQ(std::string(radio->OptionText(1)), "");
  EXPECT_EQ(radio->rect.right - radio->rect.left, 44 * 6 + column);
  EXPECT_EQ(radio->rect.bottom - radio->rect.top, 80);
  // Without an unselected image the selected one sets the column; without images there is none.
  radio->SetImages(nullptr, on.get());
  radio->SetOptionText(0, "Dawn");
  EXPECT_EQ(radio->rect.right - radio->rect.left, 4 * 6 + column);
  radio->SetImages(nullptr, nullptr);
  radio->SetOptionText(0, "Dawn");
  EXPECT_EQ(radio->rect.right - radio->rect.left, 4 * 6);
  // Line height 0 takes the font's.
  radio->SetLineHeight(0);
  EXPECT_EQ(radio->lineHeight, 10);
}

class CheckBoxTest : public SettingControlTest {
 protected:
  void SetUp() override {
    SettingControlTest::SetUp();
    unticked = Solid(16, 14, 20);
    ticked = Solid(16, 14, 21);
    box = Make<GUICheckBoxControl>(10, {20, 200, 20, 200}, "Escort");
    box->SetImages(unticked.get(), ticked.get());
    box->labelColor = 4;
    box->hotLabelColor = 12;
    RecordingSurface s;
    Paint(&s);  // sizes it
  }
  std::unique_ptr<GFXBitmap> unticked, ticked;
  GUICheckBoxControl* box = nullptr;
};

TEST_F(CheckBoxTest, APressTogglesTheBoxAndTheReleaseReportsTheClick) {
  Click(*manager, 65, 235);
  EXPECT_EQ(box->checked, 1);
  EXPECT_EQ(CountOf(GuiMessage::kClick), 1);
  Click(*manager, 65, 235);
  EXPECT_EQ(box->checked, 0);
  box->flags &= ~kGuiEnabled;
  Click(*manager, 65, 235);
  EXPECT_EQ(box->checked, 0);
  box->flags |= kGuiEnabled;
  box->flags &= ~kGuiVisible;
  const IntPoint p{65, 235};
  const ScreenRect origin{40, 30, 640, 480};
  box->HandleMessage(box, GuiMessage::kPrimaryPress, AsArg(&p), AsArg(&origin));
  EXPECT_EQ(box->checked, 0);
}

TEST_F(CheckBoxTest, ItSizesItselfToItsBoxAndLabel) {
  auto tall = Solid(16, 30, 20);
  const int32_t label = GFXFont::GetStringWidth(font.get(), "Escort");
  const struct {
    const char* text;
    GFXBitmap* unchecked;
    GFXBitmap* checked;
    int32_t w, h;
  } cases[] = {
      {"Escort", unticked.get(), ticked.get(), label + 16 + 4, 14},
      {"Escort", tall.get(), ticked.get(), label + 16 + 4, 30},
      {nullptr, unticked.get(), ticked.get(), 16, 14},  // no label: the image's size
      {"", unticked.get(), ticked.get(), 16, 14},
      {"Escort", nullptr, ticked.get(), label + 16 + 4, 14},  // the checked image stands in
      {"Escort", nullptr, nullptr, label, 10},                 // the label alone: one line
  };
  for (const auto& c : cases) {
    box->SetText(c.text);
    box->SetImages(c.unchecked, c.checked);
    RecordingSurface s;
    Paint(&s);
    EXPECT_EQ(box->rect.left, 20);
    EXPECT_EQ(box->rect.right - box->rect.left, c.w) << (c.text ? c.text : "null");
    EXPECT_EQ(box->rect.bottom - box->rect.top, c.h) << (c.text ? c.text : "null");
  }
}

TEST_F(CheckBoxTest, TheBoxShowsItsStateAndTheLabelItsHotColour) {
  MemSurface s = MakeMemSurface();
  Paint(s.get());
  EXPECT_EQ(PixelAt(s.get(), 61, 231), 20);
  EXPECT_EQ(PixelAt(s.get(), 60 + 20, 232), 4);  // the label 4 pixels right of the box
  EXPECT_EQ(PixelAt(s.get(), 60 + 18, 232), 7);  // the dialog's face
  box->checked = 1;
  Move(*manager, 65, 235);
  Paint(s.get());
  EXPECT_EQ(PixelAt(s.get(), 61, 231), 21);
  EXPECT_EQ(PixelAt(s.get(), 60 + 20, 232), 12);
  EXPECT_EQ(font->textColor, 9);
}

TEST_F(SettingControlTest, AGroupFrameLeavesAGapForItsCaption) {
  auto* group = Make<GUIGroupControl>(10, {20, 100, 300, 250}, "Sound");
  group->textColor = 5;
  RecordingSurface s;
  Paint(&s);
  // Screen rectangle 60,130 - 340,280; line height 10, so the frame is inset by 5.
  const int32_t l = 65, t = 135, r = 335, b = 275, caption = GFXFont::GetStringWidth(font.get(), "Sound");
  std::vector<DrawCall> lines;
  for (const DrawCall& c : Calls())
    if (c.entry == 2 && c.colour == 0) lines.push_back(c);  // not the dialog's bevel
  const std::vector<DrawCall> expected = {{2, 0, {l, t, l + 5, t}},
                                          {2, 0, {r, t, l + caption + 10, t}},
                                          {2, 0, {l, b, l, t}},
                                          {2, 0, {r, b, l, b}},
                                          {2, 0, {r, t, r, b}}};
  EXPECT_EQ(lines, expected);
  // The caption in the text colour, centred in its slot of the top edge.
  MemSurface m = MakeMemSurface();
  Paint(m.get());
  EXPECT_EQ(PixelAt(m.get(), 60 + 10 + 2, 132), 5);
  EXPECT_EQ(font->textColor, 9);
  // No caption, or no font: nothing at all.
  const ScreenRect origin{40, 30, 640, 480};
  for (const char* text : {"", static_cast<const char*>(nullptr)}) {
    group->SetText(text);
    Calls().clear();
    group->Draw(&s, &origin);
    EXPECT_TRUE(Calls().empty());
  }
  group->SetText("Sound");
  group->font = nullptr;
  Calls().clear();
  group->Draw(&s, &origin);
  EXPECT_TRUE(Calls().empty());
}

// A room that adds its setting controls through the menu-room adders.
class SettingsRoom : public RMMenuRoomBase {
 public:
  ~SettingsRoom() = default;
};

TEST_F(SettingControlTest, TheMenuRoomAddersFillTheControls) {
  SettingsRoom room;
  room.Enter();
  room.guiManager = manager.get();
  room.roomDialog = dialog;
  room.font = font.get();
  auto knob = Solid(8, 8, 31), track = Solid(200, 20, 30), off = Solid(12, 12, 20), on = Solid(12, 12, 21);
  GUISliderControl* s =
      room.AddSlider(20, {10, 10, 153, 30}, 143, 1, {4, 4}, {7, 17}, knob.get(), nullptr, track.get());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->range, 143);
  EXPECT_EQ(s->trackOrigin.y, 17);
  EXPECT_EQ(s->knobHotSpot.x, 4);
  EXPECT_EQ(s->bitmap, track.get());
  EXPECT_EQ(s->knob, knob.get());
  EXPECT_EQ(s->flags & kGuiRoomStyle, kGuiRoomStyle);
  ASSERT_NE(s->Text(), nullptr);
  EXPECT_STREQ(s->Text(), "");
  GUIRadioControl* r = room.AddRadioControl(21, {10, 50}, off.get(), on.get(), 3, 4, 12);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->OptionCount(), 3u);
  EXPECT_EQ(r->lineHeight, 10);
  EXPECT_EQ(r->selectedImage, on.get());
  EXPECT_EQ(r->hotLabelColor, 12);
  EXPECT_EQ(r->font, font.get());
  GUICheckBoxControl* c = room.AddCheckBoxControl(22, {10, 150}, "Blackout", off.get(), on.get(), 41, 45);
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->Text(), "Blackout");
  EXPECT_EQ(c->checkedBitmap, on.get());
  EXPECT_EQ(c->labelColor, 41);
  EXPECT_EQ(dialog->FindControl(22), c);
  // The room does not own what the test made.
  room.guiManager = nullptr;
  room.roomDialog = nullptr;
  room.font = nullptr;
}

// A sound page: a captioned group with a slider, a radio column and two check boxes.
TEST_F(SettingControlTest, GoldenSettingsPage) {
  auto track = Solid(150, 12, 70), knob = Solid(9, 16, 150), off = Solid(12, 12, 20), on = Solid(12, 12, 21);
  for (int32_t y = 4; y < 8; ++y)
    for (int32_t x = 3; x < 9; ++x) on->Row(y)[x] = 1;
  auto* group = Make<GUIGroupControl>(10, {20, 20, 400, 260}, "Sound");
  group->textColor = 15;
  auto* slider = Make<GUISliderControl>(11, {40, 50, 190, 62});
  slider->bitmap = track.get();
  slider->knob = knob.get();
  slider->knobHotSpot = {4, 2};
  slider->trackOrigin = {5, 0};
  slider->range = 140;
  slider->value = 93;
  auto* radio = Make<GUIRadioControl>(12, {40, 90, 40, 90});
  radio->SetImages(off.get(), on.get());
  radio->SetLineHeight(18);
  radio->SetOptionCount(3);
  radio->SetOptionText(0, "Quiet");
  radio->SetOptionText(1, "Normal");
  radio->SetOptionText(2, "Loud");
  radio->selected = 1;
  radio->labelColor = 4;
  radio->hotLabelColor = 12;
  for (int i = 0; i < 2; ++i) {
    auto* c = Make<GUICheckBoxControl>(13 + i, {40, 170 + 24 * i, 40, 170 + 24 * i}, i == 0 ? "Music" : "Engine");
    c->SetImages(off.get(), on.get());
    c->checked = i == 0;
    c->labelColor = 4;
    c->hotLabelColor = 12;
  }
  Move(*manager, 100, 30 + 90 + 40);  // over the third option
  MemSurface s = MakeMemSurface();
  Paint(s.get());
  Paint(s.get());  // the check boxes size themselves in the first paint
  EXPECT_EQ(PixelAt(s.get(), 80 + 5 + 93, 80 + 8), 150);  // the knob on the value
  EXPECT_EQ(PixelAt(s.get(), 80 + 4, 120 + 18 + 5), 1);   // the selected option's mark
  EXPECT_TRUE(MatchesGoldenFrame("settings_page", s.get(), nullptr, "shellbase"));
}

}  // namespace
