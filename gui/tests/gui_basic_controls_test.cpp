/*
 * Drives the basic controls through a real GUIManager with simulated keys and pointer events, then
 * checks their state, the messages they send and what they draw. SetUp builds one dialog whose
 * callback logs messages; Make adds a control to it and empties the log, so a test counts what
 * came after its last Make. Drawing is checked either as recorded calls or as pixels in a memory
 * surface, and animations are encoded in memory.
 */
#include "gui/gui_basic_controls.h"

#include <string>

#include "gfx/flic_file.h"
#include "gfx/tests/font_fixture.h"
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

// A FLIC whose frame n is filled with colour colours[n].
std::vector<uint8_t> MakeFlic(int32_t w, int32_t h, const std::vector<uint8_t>& colours, int32_t delay) {
  std::vector<flic::Frame> frames(colours.size());
  for (size_t n = 0; n < colours.size(); ++n) frames[n].pixels.assign(static_cast<size_t>(w * h), colours[n]);
  // Only the first frame is given a palette, 768 bytes of zero. There must be at least one colour
  // in the list, since frame 0 is used without a check.
  frames[0].rgb.assign(768, 0);
  return EncodedFlic(w, h, delay, frames);
}

class BasicControlsTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    manager = std::make_unique<GUIManager>();
    GUIDescription d = Describe(1, {0, 0, 640, 480}, 0x1);
    d.callback = LoggingCallback;
    dialog = manager->CreateDialog(d);
    Log().clear();
  }
  // The cast is unchecked: it holds because the manager picks the class by T::kType, so that type
  // must be registered for T. The extra pointer goes into the description as it is, and its
  // meaning depends on the class; the scroll bars take four integers.
  template <typename T>
  T* Make(int32_t id, ScreenRect r, const void* extra = nullptr, const char* text = nullptr) {
    GUIDescription d = Describe(id, r, T::kType, dialog, kGuiVisible, text);
    d.extra = extra;
    auto* c = static_cast<T*>(manager->CreateControl(d));
    Log().clear();
    return c;
  }
  // Gives the second argument of each logged message of this kind, in the order they arrived, so a
  // test can compare a whole sequence at once.
  std::vector<GuiArg> Values(GuiMessage message) const {
    std::vector<GuiArg> v;
    for (const Logged& l : Log())
      if (l.message == message) v.push_back(l.a2);
    return v;
  }
  std::unique_ptr<GUIManager> manager;
  GUIDialog* dialog = nullptr;
};

TEST_F(BasicControlsTest, EditBoxTypingBackspaceAndShiftBackspace) {
  auto* box = Make<GUIEditBox>(5, {10, 10, 200, 30});
  for (char c : std::string("abc")) Key(*manager, c, c);
  EXPECT_STREQ(box->Text(), "abc");
  Key(*manager, '\b', 8);
  EXPECT_STREQ(box->Text(), "ab");
  Key(*manager, '\b', 8, true);  // with shift the key code is not the backspace: a character
  EXPECT_STREQ(box->Text(), "ab\b");
  // Three characters are left, so the last two backspaces meet an empty text and must leave it
  // empty.
  for (int i = 0; i < 5; ++i) Key(*manager, '\b', 8);
  EXPECT_STREQ(box->Text(), "");
  EXPECT_EQ(box->cursorX, 1);  // the empty text still places the caret
  // The special keys go to the callback whole; with shift they are characters.
  for (int32_t key : {9, 13, 27, 35, 36, 37, 39, 46}) Key(*manager, 0, key);
  EXPECT_EQ(Values(GuiMessage::kEditKey), (std::vector<GuiArg>{9, 13, 27, 35, 36, 37, 39, 46}));
}

TEST_F(BasicControlsTest, EditBoxTakesOnlyWhatFitsItsWidth) {
  const std::unique_ptr<GFXFont> font = font_fixture::MonoBlockFont(6, 8);
  GUIDescription d = Describe(5, {10, 10, 40, 30}, GUIEditBox::kType, dialog);
  d.font = font.get();
  auto* box = static_cast<GUIEditBox*>(manager->CreateControl(d));
  for (char c : std::string("abcdefgh")) Key(*manager, c, c);
  EXPECT_STREQ(box->Text(), "abcde");  // 5 x 6 pixels fill the 30 of the box
  // The 30 pixels of text plus the 1 that an empty text also gives.
  EXPECT_EQ(box->cursorX, 31);
  box->textFormat = 0;  // left-aligned at the inner edge
  RecordingSurface s;
  box->Draw(&s, nullptr);
  EXPECT_EQ(box->cursorX, 11 + 30);  // just past the drawn text
}

TEST_F(BasicControlsTest, EditBoxKeepsToItsMaximumLength) {
  auto* box = Make<GUIEditBox>(5, {10, 10, 200, 30});
  box->SetMaxLength(5);
  for (char c : std::string("abcdef")) Key(*manager, c, c);
  EXPECT_STREQ(box->Text(), "abcde");
  // Lowering the limit cuts the text already in the box and sets the cursor index back to 0.
  box->SetMaxLength(3);
  EXPECT_STREQ(box->Text(), "abc");
  EXPECT_EQ(box->cursorIndex, 0);
  // At 255 (the largest a byte-sized cursor could count) a long burst stays in the buffer.
  box->SetMaxLength(255);
  for (int i = 0; i < 400; ++i) Key(*manager, 'x', 'X');
  EXPECT_EQ(box->TextLength(), 255);
  box->SetText(std::string(300, 'y').c_str());
  EXPECT_EQ(box->TextLength(), 255);
  // A description text longer than 127 characters is cut to 127.
  const std::string longText(200, 'z');
  auto* other = Make<GUIEditBox>(6, {10, 40, 200, 60}, nullptr, longText.c_str());
  EXPECT_EQ(other->TextLength(), 127);
  // The text holds 127 characters, so just one of these five keys is taken before the limit of
  // 128.
  for (int i = 0; i < 5; ++i) Key(*manager, 'q', 'Q');  // the buffer holds the default 128
  EXPECT_EQ(other->TextLength(), 128);
}

TEST_F(BasicControlsTest, EditBoxFocusSwitchesTheCaretAndReportsTheCommit) {
  auto* first = Make<GUIEditBox>(5, {10, 10, 200, 30});
  EXPECT_TRUE(first->flags & kGuiFocused);
  // Making the second box takes the focus away from the first.
  Make<GUIEditBox>(6, {10, 40, 200, 60});
  EXPECT_FALSE(first->flags & kGuiFocused);
  // Set by hand so the clearing can be seen: if gaining the focus left it at 1, the second report
  // would carry that 1 when this box loses the focus again.
  first->commit = 1;
  dialog->SetFocusControl(first);
  dialog->SetFocusControl(6);
  std::vector<GuiArg> commits;
  for (const Logged& l : Log())
    if (l.message == GuiMessage::kClick) commits.push_back(l.a2);
  EXPECT_EQ(commits, (std::vector<GuiArg>{0, 0}));  // gaining focus cleared the commit flag
}

TEST_F(BasicControlsTest, ScrollThumbDraggedPastTheEndReportsTheClampedValue) {
  // Lowest value 0, highest 100, start position 0; with a last entry of 0 the thumb comes out at
  // 10.
  const int32_t range[4] = {0, 100, 0, 0};
  auto* bar = Make<GUIHScroll>(7, {100, 100, 300, 120}, range);
  EXPECT_EQ(bar->thumbSize, 10);
  Move(*manager, 102, 110);
  Press(*manager, 102, 110);
  EXPECT_TRUE(bar->flags & kGuiChecked);  // thumb grabbed
  Move(*manager, 200, 110);
  Move(*manager, 500, 110);
  // This point lies left of the bar and well below it, so the drag has to go on after the pointer
  // leaves the rectangle, and the value stops at 0 instead of going negative.
  Move(*manager, 20, 300);
  EXPECT_EQ(Values(GuiMessage::kHScrollChanged), (std::vector<GuiArg>{47, 100, 0}));
  Release(*manager, 20, 300);
  EXPECT_EQ(CountOf(GuiMessage::kClick), 1);
  EXPECT_EQ(bar->position, 0);
}

TEST_F(BasicControlsTest, VerticalBarsClickAfterAnyPressHorizontalOnlyAfterAThumbGrab) {
  // Position 50 of 0 to 100 puts the thumb near the middle of a bar that runs from 100 to 300.
  // That is why 290 meets the track in both bars, and 195 meets the thumb of the vertical one.
  const int32_t range[4] = {0, 100, 50, 20};
  Make<GUIHScroll>(7, {100, 100, 300, 120}, range);
  Move(*manager, 290, 110);  // the track, right of the thumb
  Press(*manager, 290, 110);
  Release(*manager, 290, 110);
  EXPECT_EQ(CountOf(GuiMessage::kClick), 0);
  auto* v = Make<GUIVScroll>(8, {400, 100, 420, 300}, range);
  Move(*manager, 410, 290);
  Press(*manager, 410, 290);
  EXPECT_FALSE(v->flags & kGuiChecked);
  Release(*manager, 410, 290);
  EXPECT_EQ(CountOf(GuiMessage::kClick), 1);
  // The vertical thumb drags along y.
  Move(*manager, 410, 195);
  Press(*manager, 410, 195);
  // 400 is past the bar's end at 300, so the value is held at the highest, 100.
  Move(*manager, 410, 400);
  EXPECT_EQ(Values(GuiMessage::kVScrollChanged), (std::vector<GuiArg>{100}));
}

TEST_F(BasicControlsTest, CheckBoxesToggleOnAClickAndNotAfterThePointerLeft) {
  auto* box = Make<GUICheckBox>(9, {10, 10, 100, 30});
  auto* radio = Make<GUIRadioButton>(10, {10, 40, 100, 60});
  Click(*manager, 20, 20);
  EXPECT_TRUE(box->flags & kGuiChecked);
  Click(*manager, 20, 20);
  EXPECT_FALSE(box->flags & kGuiChecked);
  Move(*manager, 20, 20);
  Press(*manager, 20, 20);
  Move(*manager, 300, 300);  // the miss clears the pressed bit
  Release(*manager, 300, 300);
  EXPECT_FALSE(box->flags & kGuiChecked);
  Click(*manager, 20, 50);
  Click(*manager, 20, 50);
  Click(*manager, 20, 50);
  EXPECT_TRUE(radio->flags & kGuiChecked);
  // Two clicks on the check box and three on the radio button; the press released elsewhere adds
  // none.
  EXPECT_EQ(CountOf(GuiMessage::kClick), 5);
}

TEST_F(BasicControlsTest, FlicShowsItsFirstFrameAndReportsTheEndOnce) {
  auto* flic = Make<GUIFlic>(11, {20, 20, 120, 120});
  ASSERT_TRUE(flic->OpenBytes(MakeFlic(8, 4, {30, 31, 32, 33}, 0)));
  ASSERT_NE(flic->frame, nullptr);
  EXPECT_EQ(flic->frame->width, 8);
  // Row 3, column 7 is the last pixel of the 8x4 frame, so a decode that stopped early would show
  // here. The stride is used because a row may be longer than the width.
  EXPECT_EQ(flic->frame->pixels[3 * flic->frame->stride + 7], 30);  // decoded at once
  EXPECT_EQ(flic->rect.right, 120);                                 // the rectangle is kept
  MemSurface s = MakeMemSurface();
  const ScreenRect origin{};
  // Paused: painting shows frame 1 and does not advance.
  manager->SendMessage(manager.get(), GuiMessage::kPaint, AsArg(s.get()), AsArg(&origin));
  // The same last pixel on the surface: the control's corner (20, 20) plus (7, 3).
  EXPECT_EQ(PixelAt(s.get(), 27, 23), 30);
  flic->player.Resume(0);
  // Ten paints are more than the four frames need. The animation stays on its last one, colour 33,
  // and the end is reported as a single kKey message, not once for each further paint.
  for (int i = 0; i < 10; ++i) manager->SendMessage(manager.get(), GuiMessage::kPaint, AsArg(s.get()), AsArg(&origin));
  EXPECT_EQ(PixelAt(s.get(), 27, 23), 33);
  EXPECT_EQ(CountOf(GuiMessage::kKey), 1);
  // Bytes that are no animation are refused, and a refusal must not be reported as another end.
  EXPECT_FALSE(flic->OpenBytes(std::vector<uint8_t>(20, 0)));
  EXPECT_EQ(CountOf(GuiMessage::kKey), 1);
  EXPECT_FALSE(flic->Open("no such animation.flc"));
}

TEST_F(BasicControlsTest, AFlicWaitingForItsRingDrawsOnlyOnceItHasLooped) {
  auto* flic = Make<GUIFlic>(11, {20, 20, 120, 120});
  ASSERT_TRUE(flic->OpenBytes(MakeFlic(8, 4, {30, 31, 32, 33}, 0)));
  flic->player.loop = 1;
  flic->waitForRing = 1;
  flic->player.Resume(0);
  RecordingSurface s;
  std::vector<int32_t> drawnAt;
  for (int paint = 0; paint < 8; ++paint) {
    // Emptied before each paint, so any entry afterwards means that this very paint drew
    // something.
    Calls().clear();
    flic->Draw(&s, nullptr);
    if (!Calls().empty()) drawnAt.push_back(paint);
  }
  // Frames 2, 3, 4 and the ring frame, then back at frame 2: drawn from then on.
  EXPECT_EQ(drawnAt, (std::vector<int32_t>{4, 5, 6, 7}));
  EXPECT_EQ(flic->waitForRing, 0);
  EXPECT_EQ(CountOf(GuiMessage::kKey), 0);  // a looping animation never finishes
}

TEST_F(BasicControlsTest, FlicDrawnAtADisplaySizeIsStretched) {
  auto* flic = Make<GUIFlic>(11, {20, 20, 120, 120});
  ASSERT_TRUE(flic->OpenBytes(MakeFlic(8, 4, {30}, 0)));
  flic->SetDisplaySize(16, 8);
  RecordingSurface s;
  flic->Draw(&s, nullptr);
  ASSERT_EQ(Calls().size(), 1u);
  // The 16x8 display size counts from the control's corner: 20 + 16 = 36 and 20 + 8 = 28. The
  // control's own right and bottom edge of 120 plays no part.
  EXPECT_EQ(Calls()[0], (DrawCall{9, 0, {20, 20, 36, 28}}));
}

TEST_F(BasicControlsTest, ButtonFacesFollowFocusAndPress) {
  auto* b = Make<GUIButton>(12, {10, 10, 50, 30});
  // Sets the focus and press bits directly, with no events, draws the button and returns the
  // rectangles of the entry 5 calls. Calls still holds the whole of the last drawing afterwards,
  // and the final check below reads it, so no other call may come between.
  const auto frames = [&](uint32_t state) {
    b->flags = (b->flags & ~(kGuiFocused | kGuiPressed)) | state;
    Calls().clear();
    RecordingSurface surface;
    b->Draw(&surface, nullptr);
    std::vector<ScreenRect> out;
    for (const DrawCall& c : Calls())
      if (c.entry == 5) out.push_back(c.r);
    return out;
  };
  EXPECT_EQ(frames(0).size(), 1u);
  const auto focused = frames(kGuiFocused);
  ASSERT_EQ(focused.size(), 2u);
  EXPECT_EQ(focused[1].left, 14);  // the focus mark at inset 4
  EXPECT_EQ(frames(kGuiFocused | kGuiPressed).size(), 2u);
  EXPECT_EQ(Calls()[2], (DrawCall{2, 248, {11, 11, 49, 11}}));  // sunken: the top edge in shadow
}

}  // namespace
