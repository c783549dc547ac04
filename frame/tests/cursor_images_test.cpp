// The cursor loader reads the pictures datakit writes, through the resource locator.
#include "frame/cursor_images.h"

#include <gtest/gtest.h>

#include "services/cursor.h"
#include "services/resource_locator.h"
#include "frame/tests/installed_game.h"
#include "datakit/cursor_art.h"
#include "platform/cursor.h"
#include "platform/tests/temp_folder.h"

namespace {

// The loader is first tried by itself, with no archive, with a good id and with an unknown one,
// and then through LoadCursors, which needs the loader to be set beforehand.
TEST(CursorImages, TheBuiltPicturesBecomeTheTenCursors) {
  EXPECT_STREQ(kCursorArchiveName, datakit::kCursorArchiveFile);
  TempFolder folder("vorel_cursors");
  ResetResourceLocatorForTest();
  CursorPixels px;
  EXPECT_FALSE(LoadCursorImage(138, &px));  // nothing to read yet
  SetExtraSearchDir(folder.path().string().c_str());
  ASSERT_TRUE(datakit::WriteCursorArchive(folder.path() / kCursorArchiveName));
  ASSERT_TRUE(LoadCursorImage(138, &px));
  EXPECT_EQ(px.width, 32);
  EXPECT_EQ(px.height, 32);
  EXPECT_EQ(px.hotX, 1);
  EXPECT_EQ(px.hotY, 1);
  // One byte per pixel, 32 * 32 = 1024, and three bytes for each of 256 palette entries, 768 in
  // all.
  EXPECT_EQ(px.pixels.size(), 32u * 32);
  EXPECT_EQ(px.palette.size(), 256u * 3);
  EXPECT_EQ(px.pixels[0], 0);
  EXPECT_FALSE(LoadCursorImage(999, &px));

  ResetCursorsForTest();
  SetCursorImageLoader(LoadCursorImage);
  LoadCursors();
  for (int32_t shape = 0; shape < kCursorShapeCount; ++shape) EXPECT_NE(CursorOfShape(shape), 0) << shape;
  // Loading already shows a cursor, picture 136, before any shape is asked for.
  EXPECT_EQ(platform::ShownCursorName(), "resource 136");
  SetCursorShape(kCursorNormal);
  const platform::CursorImage* image = platform::ShownCursorImage();
  ASSERT_NE(image, nullptr);
  // The picture is now four bytes per pixel with alpha last, so index 3 is the alpha of pixel (0,
  // 0), whose colour index was 0.
  EXPECT_EQ(image->rgba[3], 0);                    // see-through corner
  // Pixel (1, 1) is the hot spot read above; its alpha is at (32 + 1) * 4 + 3 = 135.
  EXPECT_EQ(image->rgba[(1 * 32 + 1) * 4 + 3], 255);  // the arrow's tip
  ResetCursorsForTest();
  ResetResourceLocatorForTest();
}

class CursorRun : public InstalledGame {};

TEST_F(CursorRun, TheGameShowsTheBusyCursorWhileRoomsSwitchAndTheArrowAfter) {
  Install("vorel_cursor", {"vorel"});
  MarkIntroShown();
  // The trace goes to stderr, and the whole text is compared, so the order of cursor and room
  // lines counts as much as their content.
  ASSERT_EQ(RunProgram("vorel", "VOREL_PLATFORM=headless VOREL_FRAMES=" + AfterIntro(20) + " VOREL_TRACE=cursor,rooms", ""),
            0)
      << stderr_;
  // The display loads the cursors and shows the busy one; each switch shows it until the room is in.
  EXPECT_EQ(stderr_,
            "room 0 -> 51\nroom 51 -> 0\n"
            "cursor show resource 136\ncursor show resource 138\n"
            "cursor show resource 136\nroom 0 -> 4\ncursor show resource 138\n")
      << stderr_;
}

}  // namespace
