/*
 * Checks how a cursor shape becomes the pointer picture that the platform shows. LoadCursors
 * fetches one picture per shape through the installed loader, SetCursorShape picks among the
 * loaded ones, and ShowMouseCursor hides the pointer or brings back the last cursor set. A fake
 * loader makes pictures whose colours and hot spot follow from the resource id, so each test can
 * tell from the platform's side which one arrived. The cursor state is global, so the fixture
 * resets it before and after each test.
 */
#include "services/cursor.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/cursor.h"
#include "platform/trace.h"

namespace {

// Counts every request, including those that fail for g_missing, since it goes up before that
// check.
int g_loads = 0;
int32_t g_missing = -1;  // a resource id the loader has no picture for

// 32x32, colour 0 round a square of colour (id & 0xff) from (8, 8) to (23, 23); the hot spot
// is at (id % 32, 1).
bool FakeLoader(int32_t id, CursorPixels* out) {
  ++g_loads;
  if (id == g_missing) return false;
  out->width = out->height = 32;
  // Keeps the hot spot inside the 32-pixel width: id 138 gives 10.
  out->hotX = id % 32;
  out->hotY = 1;
  out->pixels.assign(32 * 32, 0);
  for (int y = 8; y < 24; ++y)
    for (int x = 8; x < 24; ++x) out->pixels[y * 32 + x] = static_cast<uint8_t>(id);
  out->palette.assign(256 * 3, 0);
  // Red rises and green falls with the index while blue stays at 40, so a colour gives away its
  // index and any swapped channels. Index 138 becomes (138, 117, 40).
  for (int i = 0; i < 256; ++i) {
    out->palette[i * 3] = static_cast<uint8_t>(i);
    out->palette[i * 3 + 1] = static_cast<uint8_t>(255 - i);
    out->palette[i * 3 + 2] = 40;
  }
  return true;
}

class CursorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetCursorsForTest();
    g_loads = 0;
    g_missing = -1;
    SetCursorImageLoader(FakeLoader);
  }
  void TearDown() override {
    ResetCursorsForTest();
    platform::SetTraceTopics("");
  }
};

TEST_F(CursorTest, ShapesSelectTheirResourcesAndTheBusyCursorComesFirst) {
  EXPECT_EQ(GetCursorShape(), kCursorNormal);
  EXPECT_EQ(GetCursor(), 0);
  LoadCursors();
  EXPECT_EQ(g_loads, kCursorShapeCount);
  EXPECT_NE(GetCursor(), 0);
  // Loading shows the busy cursor, resource 136, at once, without a SetCursorShape call.
  EXPECT_EQ(platform::ShownCursorName(), "resource 136");
  EXPECT_EQ(GetCursorShape(), kCursorNormal);  // only the cursor changed, not the stored shape
  for (int32_t shape = 0; shape < kCursorShapeCount; ++shape) {
    SetCursorShape(shape);
    EXPECT_EQ(GetCursorShape(), shape);
    EXPECT_EQ(platform::ShownCursorName(), "resource " + std::to_string(kCursorResourceIds[shape]));
    EXPECT_EQ(GetCursor(), CursorOfShape(shape));
  }
  // Depends on the loop ending at the last shape, whose resource is 130. The out-of-range shapes
  // below must leave that one showing.
  EXPECT_EQ(platform::ShownCursorName(), "resource 130");
  SetCursorShape(10);  // stored, cursor unchanged
  EXPECT_EQ(GetCursorShape(), 10);
  EXPECT_EQ(platform::ShownCursorName(), "resource 130");
  SetCursorShape(-1);
  EXPECT_EQ(platform::ShownCursorName(), "resource 130");
  LoadCursors();  // loads only what is missing
  EXPECT_EQ(g_loads, kCursorShapeCount);
}

TEST_F(CursorTest, HidingAndShowingBringsBackTheLastCursorSet) {
  LoadCursors();
  SetCursorShape(kCursorActive);
  ShowMouseCursor(0);
  EXPECT_EQ(GetCursor(), 0);
  EXPECT_EQ(platform::ShownCursor(), 0);
  // This is 10, past the last shape: the number is stored, but the cursor to bring back remains
  // that of kCursorActive, resource 131.
  SetCursorShape(kCursorNormal + 4);  // shape 10 while hidden: nothing shows
  EXPECT_EQ(GetCursor(), 0);
  ShowMouseCursor(1);
  EXPECT_EQ(platform::ShownCursorName(), "resource 131");
  EXPECT_EQ(GetCursorShape(), 10);
}

TEST_F(CursorTest, ImagesReachThePlatformAsColoursWithSeeThroughZero) {
  LoadCursors();
  SetCursorShape(kCursorNormal);
  const platform::CursorImage* image = platform::ShownCursorImage();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 32);
  EXPECT_EQ(image->hotX, 138 % 32);
  EXPECT_EQ(image->hotY, 1);
  ASSERT_EQ(image->rgba.size(), 32u * 32 * 4);
  const uint8_t* corner = &image->rgba[0];
  EXPECT_EQ(corner[3], 0);
  // Pixel (10, 10) lies in the coloured square, while the corner has index 0 and so alpha 0. Four
  // bytes per pixel give the factor 4.
  const uint8_t* inside = &image->rgba[(10 * 32 + 10) * 4];
  EXPECT_EQ(inside[0], 138);
  EXPECT_EQ(inside[1], 255 - 138);
  EXPECT_EQ(inside[2], 40);
  EXPECT_EQ(inside[3], 255);
}

TEST_F(CursorTest, AShapeWithoutAPictureHidesThePointer) {
  // 131 is the resource of kCursorActive, so just that shape ends up without a cursor.
  g_missing = 131;
  LoadCursors();
  EXPECT_EQ(CursorOfShape(kCursorActive), 0);
  SetCursorShape(kCursorNormal);
  SetCursorShape(kCursorActive);
  EXPECT_EQ(GetCursor(), 0);
  // The failed shape didn't replace the remembered cursor, so the one from kCursorNormal comes
  // back.
  ShowMouseCursor(1);  // the last cursor that was set
  EXPECT_EQ(platform::ShownCursorName(), "resource 138");
  g_missing = -1;
  // A shape whose picture failed counts as not loaded, so a second call asks for it again.
  LoadCursors();
  EXPECT_NE(CursorOfShape(kCursorActive), 0);
}

TEST_F(CursorTest, WithoutALoaderNothingShows) {
  SetCursorImageLoader(nullptr);
  LoadCursors();
  SetCursorShape(kCursorNormal);
  EXPECT_EQ(GetCursor(), 0);
  ShowMouseCursor(1);
  EXPECT_EQ(GetCursor(), 0);
}

TEST_F(CursorTest, TheTraceNamesEachChange) {
  platform::SetTraceTopics("cursor");
  LoadCursors();
  // Capturing starts after LoadCursors, which shows a cursor itself and would add a line to the
  // expected text.
  testing::internal::CaptureStderr();
  SetCursorShape(kCursorNormal);
  SetCursorShape(kCursorNormal);  // no change, no line
  ShowMouseCursor(0);
  ShowMouseCursor(1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "cursor show resource 138\ncursor hide\ncursor show resource 138\n");
}

}  // namespace
