// The shell's message box over the headless display: its layout, its plates and its loop.
#include "shellbase/shell_message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "services/input_devices.h"
#include "frame/display.h"
#include "datakit/font_maker.h"
#include "datakit/game_palette.h"
#include "datakit/message_art.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_font.h"
#include "gfx/gfx_palette.h"
#include "gfx/gfx_surface.h"
#include "platform/message.h"
#include "platform/platform.h"
#include "platform/window.h"

namespace {

bool WholeWindow(MouseSurface* out) {
  *out = MouseSurface{640, 480, 0, 0};
  return true;
}

class ShellMessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(platform::Init(&error)) << error;
    ASSERT_TRUE(platform::CreateMainWindow(640, 480, &error)) << error;
    ResetDisplayForTest();
    InitDisplay();
    SetMouseSurfaceProbe(WholeWindow);
    palette.reset(datakit::MakeGamePalette());
    ASSERT_NE(palette, nullptr);
  }
  void TearDown() override {
    SetMouseSurfaceProbe(nullptr);
    ReleaseDisplay();
    ResetDisplayForTest();
    platform::Shutdown(nullptr);
  }
  // A box of the first style with the datakit's art, opened at a position.
  void OpenBox(ShellMessage& box, int32_t x = -1, int32_t y = -1) {
    box.spriteArchive = datakit::MakeMessageBoxSprites(*palette, 1);
    ASSERT_NE(box.spriteArchive, nullptr);
    ASSERT_TRUE(box.Open(1, x, y));
  }
  static void ClickAt(int32_t x, int32_t y) {
    platform::Message m;
    m.kind = platform::MessageKind::LeftDown;
    m.wparam = platform::kButtonLeft;
    m.lparam = platform::MakePointBits(x, y);
    platform::PostMessage(m);
  }
  // The centre of plate slot s.
  static void ClickSlot(const ShellMessage& box, int s) {
    ClickAt(box.plateX[s] + box.plateWidth / 2, box.plateY[s] + box.plateHeight / 2);
  }
  std::unique_ptr<GFXPalette> palette;
};

TEST_F(ShellMessageTest, PlatesAreLaidOutUnderTheBoxAndCentredWhenAsked) {
  ShellMessage box;
  OpenBox(box);
  const int32_t W = box.spriteArchive->bitmaps[0]->width, H = box.spriteArchive->bitmaps[0]->height;
  EXPECT_EQ(box.boxX, 320 - W / 2);
  EXPECT_EQ(box.boxY, 240 - H / 2);
  EXPECT_EQ(box.plateY[0], box.boxY + H - box.plateHeight - 15);
  EXPECT_EQ(box.plateX[1], box.boxX - box.plateWidth / 2 + W / 4);
  EXPECT_EQ(box.plateX[2], box.plateX[1] + W / 2);
  EXPECT_EQ(box.plateX[3], box.plateX[4] - box.plateWidth - 4);
  EXPECT_EQ(box.PlateCount(), 2);  // the default pair
  ShellMessage placed;
  OpenBox(placed, -1, 100);
  EXPECT_EQ(placed.boxX, 320 - W / 2);
  EXPECT_EQ(placed.boxY, 100);
  EXPECT_FALSE(placed.Open(5));  // no such style
}

TEST_F(ShellMessageTest, ALeftPlateClickAnswersOneAndAnEdgeClickIsIgnored) {
  ShellMessage box;
  OpenBox(box);
  box.SetButtons("Yes", "No", nullptr);
  ClickSlot(box, 1);
  EXPECT_EQ(box.Run("Leave the mission?"), 1);
  // On the left plate's very edge, between the plates, then the right plate.
  ClickAt(box.plateX[1], box.plateY[1] + box.plateHeight / 2);
  ClickAt(box.plateX[1] + box.plateWidth / 2, box.plateY[1]);
  ClickAt((box.plateX[1] + box.plateWidth + box.plateX[2]) / 2, box.plateY[1] + 5);
  ClickSlot(box, 2);
  EXPECT_EQ(box.Run("Leave the mission?"), 0);
  // One plate answers 1; three answer 2, 1 and 0 from the left.
  box.SetButtons("Continue", nullptr, nullptr);
  ClickSlot(box, 0);
  EXPECT_EQ(box.Run("Done."), 1);
  box.SetButtons("Fly", "Plan", "Back");
  for (int s = 3; s < 6; ++s) {
    ClickSlot(box, s);
    EXPECT_EQ(box.Run("Which?"), 5 - s);
  }
}

TEST_F(ShellMessageTest, AQuitEndsTheBoxAndIsLeftForTheMainLoop) {
  ShellMessage box;
  OpenBox(box);
  box.SetButtons("Yes", "No", nullptr);
  platform::Message key;
  key.kind = platform::MessageKind::KeyDown;
  key.wparam = 'Y';
  platform::PostMessage(key);  // keys are not the box's
  platform::PostQuit(3);
  EXPECT_EQ(box.Run("Save first?"), 0);
  platform::Message m;
  ASSERT_TRUE(platform::PollMessage(&m));
  EXPECT_EQ(m.kind, platform::MessageKind::KeyDown);
  ASSERT_TRUE(platform::PollMessage(&m));
  EXPECT_EQ(m.kind, platform::MessageKind::Quit);
  EXPECT_EQ(m.wparam, 3u);
  EXPECT_EQ(Display().backSurface->lockCount, 0);
  // With one plate that answer is the plate's own. A caller that held the back surface locked
  // has it locked again afterwards.
  box.SetButtons("Continue", nullptr, nullptr);
  platform::PostQuit(0);
  LockSurface(Display().backSurface);
  EXPECT_EQ(box.Run("Done."), 1);
  EXPECT_GT(Display().backSurface->lockCount, 0);
  UnlockBackSurface();
}

// The pixels of a plate on the back surface that differ from the plate's own face.
std::vector<uint8_t> LabelPixels(const GFXBitmap* face, int32_t x0, int32_t y0) {
  GFXSurface* back = Display().backSurface;
  LockSurface(back);
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < face->height; ++y)
    for (int32_t x = 0; x < face->width; ++x) {
      const uint8_t shown = back->pixels[static_cast<intptr_t>(y0 + y) * back->stride + x0 + x];
      if (shown != face->Row(y)[x]) out.push_back(shown);
    }
  UnlockBackSurface();
  return out;
}

TEST_F(ShellMessageTest, ThePressedPlatesLabelTakesTheFontsOwnColourNotTheStyles) {
  ShellMessage box;
  datakit::FontOptions o;
  o.pixelSize = 14;
  o.textColour = 250;  // the font's own colour
  std::string error;
  box.font = datakit::RasteriseFont(datakit::kBodyFace.path, o, &error).release();
  ASSERT_NE(box.font, nullptr) << error;
  OpenBox(box);
  box.textColor = 107;  // the style's (the art given before the open leaves it unset)
  box.SetButtons("Yes", "No", nullptr);
  ClickSlot(box, 2);
  EXPECT_EQ(box.Run("Leave the mission?"), 0);
  const std::vector<uint8_t> pressed = LabelPixels(box.spriteArchive->bitmaps[2], box.plateX[2], box.plateY[2]);
  const std::vector<uint8_t> resting = LabelPixels(box.spriteArchive->bitmaps[1], box.plateX[1], box.plateY[1]);
  ASSERT_FALSE(pressed.empty());
  ASSERT_FALSE(resting.empty());
  for (uint8_t c : pressed) EXPECT_EQ(c, 250);
  for (uint8_t c : resting) EXPECT_EQ(c, box.textColor);
  EXPECT_EQ(box.font->textColor, 250);  // and the colour is left as it was
}

TEST_F(ShellMessageTest, TextBreaksAtCarriageReturnsIntoThreeLinesAtMost) {
  ShellMessage box;
  OpenBox(box);
  std::strcpy(box.message, "one\r\ntwo\x01x\r\nthree\r\nfour");
  char lines[3][128];
  ASSERT_EQ(box.WrapLines(lines), 3);
  EXPECT_STREQ(lines[0], "one");
  EXPECT_STREQ(lines[1], "two x");  // a control character shows as a space
  EXPECT_STREQ(lines[2], "three");
}

}  // namespace
