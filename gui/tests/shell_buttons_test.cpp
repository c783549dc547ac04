#include "gui/shell_buttons.h"

#include <memory>

#include "app/core/cursor.h"
#include "gfx/gfx_bitmap.h"
#include "gui/gui_dialog.h"
#include "gui/gui_manager.h"
#include "gui/tests/gui_harness.h"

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
    RegisterShellControlTypes();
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
  EXPECT_EQ(CountOf(kGuiClick), 1);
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
  EXPECT_EQ(CountOf(kGuiClick), 0);
  EXPECT_EQ(CountOf(kGuiPrimaryPress), 0);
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
  EXPECT_EQ(CountOf(kGuiClick), 1);
  // A release without a press changes nothing.
  box->HandleMessage(box, kGuiPrimaryRelease, 0, 0);
  EXPECT_EQ(box->checked, 1);
  // Pressed, then the pointer left: the release still toggles.
  Move(*manager, 110, 55);
  Press(*manager, 110, 55);
  const IntPoint away{400, 400};
  box->HandleMessage(box, kGuiPrimaryRelease, AsArg(&away), 0);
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

}  // namespace
