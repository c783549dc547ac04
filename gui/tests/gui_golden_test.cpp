// A 640x480 test dialog with one of each basic control, drawn into a memory surface and compared
// with the stored frame picture.
#include "gfx/flic_file.h"
#include "gfx/tests/font_fixture.h"
#include "gui/gui_basic_controls.h"
#include "gui/gui_list.h"
#include "gui/tests/gui_harness.h"

namespace {

// The writer's file; a refusal fails the test with its reason.
std::vector<uint8_t> EncodedFlic(int32_t w, int32_t h, int32_t delay, const std::vector<flic::Frame>& frames) {
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_TRUE(flic::Encode(w, h, delay, frames, &out, &error)) << error;
  return out;
}

using namespace gui_harness;

class GuiGoldenTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    manager = std::make_unique<GUIManager>();
    // Block glyphs: the labels show where the text goes without depending on a face.
    font = font_fixture::MonoBlockFont(6, 9, 1);
    font->textColor = 1;
    font->flags |= GFXFont::kRecolour;
    font->spacing = 1;
    GUIDescription dd = Describe(1, {0, 0, 639, 479}, 0x1, nullptr, kGuiVisible | kGuiTitled, "Aerodrome orders");
    dd.font = font.get();
    dialog = manager->CreateDialog(dd);
    manager->CreateControl(Describe(10, {20, 40, 140, 70}, GUIButton::kType, dialog, kGuiVisible, "Take off"));
    auto* check = static_cast<GUICheckBox*>(
        manager->CreateControl(Describe(11, {20, 90, 160, 110}, GUICheckBox::kType, dialog, kGuiVisible, "Escort")));
    check->flags |= kGuiChecked;
    auto* radio = static_cast<GUIRadioButton*>(
        manager->CreateControl(Describe(12, {20, 120, 160, 140}, GUIRadioButton::kType, dialog, kGuiVisible, "Dawn")));
    radio->flags |= kGuiChecked;
    static const int32_t vrange[4] = {0, 100, 30, 0};
    static const int32_t hrange[4] = {0, 50, 40, 8};
    GUIDescription v = Describe(13, {600, 40, 616, 440}, GUIVScroll::kType, dialog);
    v.extra = vrange;
    manager->CreateControl(v);
    GUIDescription h = Describe(14, {20, 450, 580, 466}, GUIHScroll::kType, dialog);
    h.extra = hrange;
    manager->CreateControl(h);
    auto* text = manager->CreateControl(
        Describe(15, {200, 40, 400, 70}, GUIText::kType, dialog, kGuiVisible | kGuiFramed, "Patrol the lines"));
    text->textColor = 4;
    auto* edit = static_cast<GUIEditBox*>(
        manager->CreateControl(Describe(16, {200, 90, 400, 110}, GUIEditBox::kType, dialog, kGuiVisible, "Hauptmann")));
    edit->framed = 1;
    picture.reset(GFXBitmap::Create(64, 48, 8));
    for (int32_t y = 0; y < 48; ++y)
      for (int32_t x = 0; x < 64; ++x) picture->Row(y)[x] = static_cast<uint8_t>(16 + (x / 8 + y / 8) % 2 * 100);
    static_cast<GUIBitmap*>(manager->CreateControl(Describe(17, {200, 140, 264, 188}, GUIBitmap::kType, dialog)))
        ->bitmap = picture.get();
    auto* flic = static_cast<GUIFlic*>(manager->CreateControl(Describe(18, {300, 140, 400, 240}, GUIFlic::kType, dialog)));
    flic->OpenBytes(Animation());
    static const char* const kItems[] = {"Jasta 11", "Jasta 2", "Escadrille 3", nullptr};
    GUIDescription l = Describe(19, {420, 40, 580, 200}, GUIList::kType, dialog);
    l.extra = kItems;
    manager->CreateControl(l);
  }
  // One frame of 16x8 in two bands of colour.
  static std::vector<uint8_t> Animation() {
    std::vector<flic::Frame> frames(1);
    frames[0].pixels.resize(16 * 8);
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 16; ++x) frames[0].pixels[y * 16 + x] = x < 8 ? 40 : 200;
    frames[0].rgb.assign(768, 0);
    return EncodedFlic(16, 8, 70, frames);
  }
  std::unique_ptr<GFXFont> font;
  std::unique_ptr<GUIManager> manager;
  GUIDialog* dialog = nullptr;
  std::unique_ptr<GFXBitmap> picture;
};

TEST_F(GuiGoldenTest, OneOfEachControl) {
  MemSurface s = MakeMemSurface();
  const ScreenRect origin{};
  manager->SendMessage(manager.get(), GuiMessage::kPaint, AsArg(s.get()), AsArg(&origin));
  // A few pixels that say what the frame is before the picture does.
  EXPECT_EQ(PixelAt(s.get(), 320, 300), 7);     // the dialog's face
  EXPECT_EQ(PixelAt(s.get(), 0, 0), 0);         // its frame
  EXPECT_EQ(PixelAt(s.get(), 5, 1), 255);       // its highlight
  EXPECT_EQ(PixelAt(s.get(), 20 + 3, 93 + 7), 0);  // the check box's tick
  EXPECT_EQ(PixelAt(s.get(), 200, 40), 4);      // the framed text
  EXPECT_EQ(PixelAt(s.get(), 208, 140), 116);   // the bitmap's second square
  EXPECT_EQ(PixelAt(s.get(), 309, 141), 200);   // the animation's first frame
  EXPECT_EQ(PixelAt(s.get(), 10, 8), 1);        // the title's first letter
  EXPECT_TRUE(MatchesGoldenFrame("one_of_each_control", s.get()));
}

TEST_F(GuiGoldenTest, AfterThePointerHasWorkedTheControls) {
  // Untick the check box, pick the list's second row, drag the horizontal thumb to the start and
  // hold the button down: focus, pressed faces and positions all change.
  Click(*manager, 25, 100);
  Click(*manager, 500, 52);
  Move(*manager, 465, 458);
  Press(*manager, 465, 458);
  Move(*manager, 30, 458);
  Release(*manager, 30, 458);
  Move(*manager, 80, 55);
  Press(*manager, 80, 55);
  MemSurface s = MakeMemSurface();
  const ScreenRect origin{};
  manager->SendMessage(manager.get(), GuiMessage::kPaint, AsArg(s.get()), AsArg(&origin));
  EXPECT_FALSE(dialog->FindControl(11)->flags & kGuiChecked);
  EXPECT_EQ(static_cast<GUIList*>(dialog->FindControl(19))->selectedIndex, 1);
  EXPECT_EQ(static_cast<GUIHScroll*>(dialog->FindControl(14))->position, 0);
  EXPECT_EQ(dialog->controls->id, 10);  // the pressed button is the focused head
  EXPECT_EQ(PixelAt(s.get(), 30, 41), 248);  // its sunken top edge
  EXPECT_TRUE(MatchesGoldenFrame("controls_after_input", s.get()));
}

}  // namespace
