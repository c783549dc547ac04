#include "shellbase/shell_gui_types.h"
#include "shellbase/shell_buttons.h"

#include <cstring>
#include <memory>

#include "services/cursor.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"
#include "gfx/tests/font_fixture.h"
#include "shellbase/bitmap_dialog.h"
#include "gui/gui_dialog.h"
#include "gui/gui_manager.h"
#include "gui/tests/gui_harness.h"
#include "shellbase/tests/text_harness.h"

namespace {

using namespace gui_harness;

// A 20x10 face of colour 5 with a see-through 4x4 notch at its top-left corner.
std::unique_ptr<GFXBitmap> NotchedFace(uint8_t colour = 5) {
  std::unique_ptr<GFXBitmap> b(GFXBitmap::Create(20, 10, 8));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) b->Row(y)[x] = (x < 4 && y < 4) ? 0 : colour;
  return b;
}

class ShellButtonTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    RegisterShellGuiTypes();
    manager = std::make_unique<GUIManager>();
    GUIDescription d = Describe(1, {0, 0, 640, 480}, 0x1);  // a plain dialog
    d.callback = LoggingCallback;
    dialog = manager->CreateDialog(d);
    ASSERT_NE(dialog, nullptr);
    manager->SetFocusDialog(dialog, nullptr);
  }
  void TearDown() override {
    manager.reset();
    GuiTest::TearDown();
  }
  template <class T>
  T* Make(int32_t id, ScreenRect r) {
    return static_cast<T*>(manager->CreateControl(Describe(id, r, T::kType, dialog)));
  }
  std::unique_ptr<GUIManager> manager;
  GUIDialog* dialog = nullptr;
};

TEST_F(ShellButtonTest, BitmapButtonsHitOnlyWhereTheirFaceHasColour) {
  auto face = NotchedFace();
  GUIBitmapButton tester;  // a pixel-mask tester, as screens use one
  tester.face = face.get();
  tester.rect = {100, 50, 120, 60};
  const ScreenRect origin{};
  const struct {
    int32_t x, y, hit;
  } cases[] = {{110, 55, 1}, {101, 51, 0} /* in the notch */, {104, 50, 1}, {100, 54, 1},
               {119, 59, 1}, {120, 55, 0} /* past the face */,  {99, 55, 0},  {110, 61, 0}};
  for (const auto& c : cases) {
    const IntPoint p{c.x, c.y};
    EXPECT_EQ(tester.HitTest(&origin, &p), c.hit) << c.x << "," << c.y;
  }
  // The parent's origin moves the mask with the button.
  const ScreenRect moved{10, 20, 0, 0};
  const IntPoint p{120, 75};
  EXPECT_EQ(tester.HitTest(&moved, &p), 1);
  tester.face = nullptr;
  const IntPoint inside{110, 55};
  EXPECT_EQ(tester.HitTest(&origin, &inside), 0);  // no face, never hit
}

TEST_F(ShellButtonTest, MenuButtonClicksOnceAndSwitchesTheCursorOncePerEntry) {
  auto face = NotchedFace(), pressed = NotchedFace(6);
  auto* b = Make<GUIMenuButton>(7, {100, 50, 120, 60});
  ASSERT_NE(b, nullptr);
  b->face = face.get();
  b->pressedFace = pressed.get();
  Move(*manager, 101, 51);  // the notch
  EXPECT_EQ(b->flags & kGuiHot, 0u);
  EXPECT_EQ(GetCursorShape(), kCursorNormal);
  Move(*manager, 110, 55);
  EXPECT_NE(b->flags & kGuiHot, 0u);
  EXPECT_EQ(GetCursorShape(), kCursorActive);
  EXPECT_EQ(b->cursorChanged, 1);
  SetCursorShape(kCursorNormal);  // someone else put the arrow back: no second switch while inside
  Move(*manager, 111, 55);
  EXPECT_EQ(GetCursorShape(), kCursorNormal);
  Click(*manager, 110, 55);
  EXPECT_EQ(CountOf(GuiMessage::kClick), 1);
  // Leaving gives the arrow back, unless the busy cursor is up.
  Move(*manager, 300, 300);
  EXPECT_EQ(b->cursorChanged, 0);
  Move(*manager, 110, 55);
  SetCursorShape(kCursorBusy);
  Move(*manager, 300, 300);
  EXPECT_EQ(GetCursorShape(), kCursorBusy);
  // Disabled (as SetControlsEnabled leaves it) it does nothing.
  b->flags &= ~kGuiEnabled;
  Log().clear();
  Click(*manager, 110, 55);
  EXPECT_EQ(CountOf(GuiMessage::kClick), 0);
  EXPECT_EQ(CountOf(GuiMessage::kPrimaryPress), 0);
}

TEST_F(ShellButtonTest, MenuButtonFacesFollowItsState) {
  auto face = NotchedFace(5), pressed = NotchedFace(6), disabled = NotchedFace(7);
  auto* b = Make<GUIMenuButton>(7, {10, 10, 30, 20});
  b->face = face.get();
  b->pressedFace = pressed.get();
  auto surface = MakeMemSurface(64, 32);
  const ScreenRect origin{};
  auto drawn = [&] {
    b->Draw(surface.get(), &origin);
    return PixelAt(surface.get(), 15, 15);
  };
  EXPECT_EQ(drawn(), 5);
  b->flags |= kGuiHeldDown;
  EXPECT_EQ(drawn(), 6);  // held down: the pressed face, not moved
  EXPECT_EQ(PixelAt(surface.get(), 10, 15), 6);
  b->flags &= ~(kGuiHeldDown | kGuiEnabled);
  EXPECT_EQ(drawn(), 5);  // disabled without a disabled face: the normal face
  b->disabledFace = disabled.get();
  EXPECT_EQ(drawn(), 7);
}

TEST_F(ShellButtonTest, HeldBitmapButtonDrawsThreePixelsDownRight) {
  auto face = NotchedFace();
  auto* b = Make<GUIBitmapButton>(8, {10, 10, 30, 20});
  b->face = face.get();
  face->flags |= GFXBitmap::kTransparent;
  auto surface = MakeMemSurface(64, 32);
  const ScreenRect origin{};
  b->flags |= kGuiHeldDown;
  b->Draw(surface.get(), &origin);
  EXPECT_EQ(PixelAt(surface.get(), 12, 14), 0);   // not drawn there any more
  EXPECT_EQ(PixelAt(surface.get(), 32, 22), 5);   // the bottom-right corner moved by 3
}

TEST_F(ShellButtonTest, CheckBoxTogglesOnAPressedReleaseEvenOffTheBox) {
  auto off = NotchedFace(5), on = NotchedFace(6);
  auto* box = Make<GUIMenuCheckBox>(9, {100, 50, 120, 60});
  box->face = off.get();
  box->pressedFace = on.get();
  Move(*manager, 110, 55);
  Press(*manager, 110, 55);
  Release(*manager, 110, 55);
  EXPECT_EQ(box->checked, 1);
  EXPECT_EQ(CountOf(GuiMessage::kClick), 1);
  // A release without a press changes nothing.
  box->HandleMessage(box, GuiMessage::kPrimaryRelease, 0, 0);
  EXPECT_EQ(box->checked, 1);
  // Pressed, then the pointer left: the release still toggles.
  Move(*manager, 110, 55);
  Press(*manager, 110, 55);
  const IntPoint away{400, 400};
  box->HandleMessage(box, GuiMessage::kPrimaryRelease, AsArg(&away), 0);
  EXPECT_EQ(box->checked, 0);
}

TEST_F(ShellButtonTest, FixedBitmapsIgnoreTheParentsOrigin) {
  auto face = NotchedFace();
  auto* fix = Make<GUIFixBitmap>(10, {5, 5, 25, 15});
  auto* head = Make<HeadBoard>(11, {30, 5, 50, 15});
  fix->bitmap = face.get();
  head->bitmap = face.get();
  auto surface = MakeMemSurface(64, 32);
  const ScreenRect origin{7, 9, 0, 0};
  fix->Draw(surface.get(), &origin);
  head->Draw(surface.get(), &origin);
  EXPECT_EQ(PixelAt(surface.get(), 10, 10), 5);
  EXPECT_EQ(PixelAt(surface.get(), 40, 10), 0);  // a head board not shown
  head->shown = 1;
  head->Draw(surface.get(), &origin);
  EXPECT_EQ(PixelAt(surface.get(), 40, 10), 5);
}

// A palette of mid greys with one near-black (17) and one near-white (200) entry.
std::unique_ptr<GFXPalette> GhostPalette() {
  uint32_t rgb[256];
  for (uint32_t& v : rgb) v = 0x808080;
  rgb[17] = 0x0c0c0c;
  rgb[200] = 0xf8f8f8;
  return std::unique_ptr<GFXPalette>(GFXPalette::CreateFromRGB(rgb));
}

class GhostButtonTest : public ShellButtonTest {
 protected:
  void SetUp() override {
    ShellButtonTest::SetUp();
    text_harness::TextCalls().clear();
    font = font_fixture::MonoBlockFont(6, 9, 1);
    font->flags |= 0x80;
    palette = GhostPalette();
    surface.palette = palette.get();
    GUIDescription d = Describe(20, {50, 50, 150, 70}, GUIGhostButton::kType, dialog, kGuiVisible, "Hangar");
    d.font = font.get();
    d.callback = LoggingCallback;
    ghost = static_cast<GUIGhostButton*>(manager->CreateControl(d));
  }
  std::vector<text_harness::TextCall> Drawn() {
    text_harness::TextCalls().clear();
    const ScreenRect origin{};
    ghost->Draw(&surface, &origin);
    return text_harness::TextCalls();
  }
  std::unique_ptr<GFXFont> font;
  std::unique_ptr<GFXPalette> palette;
  text_harness::TextRecordingSurface surface;
  GUIGhostButton* ghost = nullptr;
};

TEST_F(GhostButtonTest, CaptionShowsWhileHotOrLatchedOverItsShadow) {
  EXPECT_TRUE(Drawn().empty());  // neither hot nor latched
  EXPECT_EQ(ghost->HandleMessage(ghost, GUIGhostButton::kSetLatched, 1, 0), 0);
  auto calls = Drawn();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].colour, 17);  // the shadow, nearest to a near-black
  EXPECT_EQ(calls[0].r.left, 53);
  EXPECT_EQ(calls[0].r.top, 53);
  EXPECT_EQ(calls[1].colour, 200);
  EXPECT_EQ(calls[1].r.left, 50);
  EXPECT_EQ(calls[1].r.top, 50);
  EXPECT_EQ(font->textColor, 200);  // the caption colour stays on the font
  EXPECT_NE(font->flags & GFXFont::kRecolour, 0);
  EXPECT_EQ(font->flags & 0x80, 0);
  // Held down, the caption covers its shadow.
  ghost->flags |= kGuiHeldDown;
  calls = Drawn();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].r.left, 53);
  ghost->flags &= ~kGuiHeldDown;
  // Unlatched, the pointer over it shows it.
  ghost->HandleMessage(ghost, GUIGhostButton::kSetLatched, 0, 0);
  EXPECT_TRUE(Drawn().empty());
  Move(*manager, 60, 60);
  EXPECT_EQ(Drawn().size(), 2u);
}

TEST_F(GhostButtonTest, HidesAndCannotBeClickedWhileItsViewMoves) {
  GUIBmpScrollDlg view(Describe(30, {0, 0, 640, 480}, GUIBmpScrollDlg::kType));
  GUIBmpMoveDlg panel(Describe(31, {0, 0, 200, 100}, GUIBmpMoveDlg::kType));
  // Each view, moving on either axis, then standing still.
  const struct {
    GUIDialog* dialog;
    int32_t* axis;
  } cases[] = {{&view, &view.horizontalSpeed}, {&view, &view.verticalSpeed},
               {&panel, &panel.velocityX},     {&panel, &panel.velocityY}};
  for (const auto& c : cases) {
    const int32_t which = static_cast<int32_t>(&c - cases);
    ghost->linkedDialog = c.dialog;
    *c.axis = -2;
    Move(*manager, 60, 60);
    EXPECT_TRUE(Drawn().empty()) << which;
    EXPECT_EQ(ghost->flags & kGuiEnabled, 0u) << which;
    Log().clear();
    Click(*manager, 60, 60);
    EXPECT_EQ(CountOf(GuiMessage::kClick), 0) << which;
    *c.axis = 0;  // the view stops
    EXPECT_EQ(Drawn().size(), 2u) << which;
    EXPECT_NE(ghost->flags & kGuiEnabled, 0u) << which;
    Click(*manager, 60, 60);
    EXPECT_EQ(CountOf(GuiMessage::kClick), 1) << which;
  }
  // Other dialogs do not hide it, whatever their sprite velocity.
  GUIDialog plain(Describe(32, {0, 0, 640, 480}, 0x1));
  plain.type = 0x1;
  plain.velocity = {3, 3};
  ghost->linkedDialog = &plain;
  Move(*manager, 60, 60);
  EXPECT_EQ(Drawn().size(), 2u);
}

TEST(BoxButtonTest, HitsOnlyStrictlyInsideWhileShown) {
  BoxButton box;
  EXPECT_EQ(box.framing, 1);
  box.SetRect(10, 10, 50, 30);
  box.origin = {100, 200};
  const struct {
    int32_t x, y, hit;
  } cases[] = {{111, 211, 1}, {149, 229, 1}, {110, 220, 0}, {150, 220, 0},
               {130, 210, 0}, {130, 230, 0}, {30, 20, 0} /* not moved */};
  for (const auto& c : cases) EXPECT_EQ(box.HitTest(c.x, c.y), 0) << "hidden " << c.x << "," << c.y;
  box.shown = 1;
  for (const auto& c : cases) EXPECT_EQ(box.HitTest(c.x, c.y), c.hit) << c.x << "," << c.y;
  // Anchored: the sprite's corner is the origin, and an invisible anchor disables the spot.
  GFXSprite anchor(ScreenRect{300, 100, 400, 200}, nullptr, kGuiVisible);
  box.anchor = &anchor;
  ScreenRect r;
  box.GetScreenRect(&r);
  EXPECT_EQ(r.left, 310);
  EXPECT_EQ(r.bottom, 130);
  EXPECT_EQ(box.HitTest(320, 120), 1);
  anchor.flags = 0;
  EXPECT_EQ(box.HitTest(320, 120), 0);
  box.shown = 0;
  box.GetScreenRect(&r);  // still written while hidden
  EXPECT_EQ(r.top, 110);
}

TEST(BoxButtonTest, DrawsItsLabelCentredOnTheBottomEdgeThenItsOutline) {
  auto font = font_fixture::MonoBlockFont(6, 9, 1);
  text_harness::TextRecordingSurface surface;
  gui_harness::Calls().clear();
  text_harness::TextCalls().clear();
  BoxButton box;
  box.SetRect(10, 10, 50, 30);
  box.origin = {100, 200};
  box.frameColor = 9;
  box.font = font.get();
  std::memcpy(box.label, "Albert", 7);
  box.Draw(&surface);
  EXPECT_TRUE(text_harness::TextCalls().empty());  // not shown
  box.shown = 1;
  box.Draw(&surface);
  ASSERT_EQ(text_harness::TextCalls().size(), 1u);
  const auto& label = text_harness::TextCalls()[0];
  EXPECT_EQ(label.entry, 12);
  EXPECT_EQ(label.r.left, 110 + (40 - 36) / 2);
  EXPECT_EQ(label.r.top, 230);
  ASSERT_EQ(gui_harness::Calls().size(), 1u);
  EXPECT_EQ(gui_harness::Calls()[0], (gui_harness::DrawCall{5, 9, {110, 210, 150, 230}}));
  // A label that fills its buffer to the last byte is read no further.
  std::memset(box.label, 'x', sizeof box.label);
  box.framing = 0;
  text_harness::TextCalls().clear();
  gui_harness::Calls().clear();
  box.Draw(&surface);
  ASSERT_EQ(text_harness::TextCalls().size(), 1u);
  EXPECT_EQ(text_harness::TextCalls()[0].text.size(), sizeof box.label);
  EXPECT_TRUE(gui_harness::Calls().empty());  // no outline without framing
  // An invisible anchor draws nothing.
  GFXSprite anchor(ScreenRect{0, 0, 10, 10}, nullptr, 0);
  box.anchor = &anchor;
  text_harness::TextCalls().clear();
  box.Draw(&surface);
  EXPECT_TRUE(text_harness::TextCalls().empty());
}

// A hangar door caption over its shadow beside two map hot spots, one with its name.
TEST_F(GhostButtonTest, GoldenCaptionAndHotSpots) {
  MemSurface s = MakeMemSurface(200, 100);
  for (int32_t y = 0; y < 100; ++y)
    for (int32_t x = 0; x < 200; ++x) s->pixels[y * s->stride + x] = static_cast<uint8_t>(120 + (x + y) / 20 % 3);
  s->palette = palette.get();
  font->flags |= GFXFont::kRecolour;
  ghost->rect = {10, 10, 110, 30};
  ghost->latched = 1;
  const ScreenRect origin{};
  ghost->Draw(s.get(), &origin);
  BoxButton spots[2];
  spots[0].SetRect(120, 20, 180, 50);
  spots[0].font = font.get();
  std::memcpy(spots[0].label, "Vaux", 5);
  spots[1].SetRect(20, 50, 60, 90);
  spots[1].framing = 0;
  for (BoxButton& b : spots) {
    b.shown = 1;
    b.frameColor = 17;
    b.Draw(s.get());
  }
  EXPECT_EQ(PixelAt(s.get(), 120, 20), 17);  // the outline's corner
  // "Hangar" centred at x 42, y 15; its shadow 3 lower right shows past the caption's corner.
  EXPECT_EQ(PixelAt(s.get(), 43, 16), 200);
  EXPECT_EQ(PixelAt(s.get(), 79, 25), 17);
  EXPECT_TRUE(MatchesGoldenFrame("ghost_caption_and_hot_spots", s.get(), nullptr, "shellbase"));
}

}  // namespace
