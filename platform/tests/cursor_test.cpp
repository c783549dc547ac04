#include "platform/cursor.h"

#include <gtest/gtest.h>

namespace {

platform::CursorImage Image(int w, int h, size_t bytes) {
  platform::CursorImage image;
  image.width = w;
  image.height = h;
  image.rgba.assign(bytes, 0x80);
  image.name = "test";
  return image;
}

TEST(PlatformCursor, RefusesImagesWhosePixelsDoNotMatchTheirSize) {
  EXPECT_EQ(platform::CreateCursor(Image(32, 32, 32 * 32 * 3)), 0);
  EXPECT_EQ(platform::CreateCursor(Image(0, 32, 0)), 0);
  EXPECT_EQ(platform::CreateCursor(Image(-4, -4, 64)), 0);
  EXPECT_EQ(platform::CreateCursor(Image(100000, 1, 400000)), 0);
  const platform::CursorId ok = platform::CreateCursor(Image(32, 32, 32 * 32 * 4));
  ASSERT_NE(ok, 0);
  platform::ShowCursor(ok);
  EXPECT_EQ(platform::ShownCursor(), ok);
  EXPECT_EQ(platform::ShownCursorName(), "test");
  platform::ShowCursor(ok + 1000);  // unknown: hidden
  EXPECT_EQ(platform::ShownCursor(), 0);
  platform::ShowCursor(ok);
  platform::DestroyCursor(ok);  // the shown cursor goes: the pointer is hidden
  EXPECT_EQ(platform::ShownCursor(), 0);
  EXPECT_EQ(platform::ShownCursorImage(), nullptr);
}

}  // namespace
