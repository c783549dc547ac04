/*
 * Checks the cursor calls against the active back end: which images are refused, what counts as
 * shown after an unknown id or a destroyed cursor, and which changes reach the trace. The trace
 * test runs one sequence twice, on the driver already active and on a small one swapped into
 * ActiveDrivers that writes no trace, so the expected lines must come from outside the driver.
 */
#include "platform/cursor.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "platform/drivers.h"
#include "platform/trace.h"

namespace {

// The byte count is passed apart from the size, so that a test can make the two disagree.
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
  // From here to the accepted image the byte counts agree with the size, -4 times -4 times 4 being
  // 64, so the sizes themselves must be refused.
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

namespace {

// A back end that keeps cursors as SDL's does, with no trace of its own.
class SilentCursorDriver : public platform::CursorDriver {
 public:
  platform::CursorId Create(const platform::CursorImage& image) override {
    names_.push_back(image.name);
    // Ids are positions counted from 1, which leaves 0 for no cursor; names are not removed, so an
    // id is not reused.
    return static_cast<platform::CursorId>(names_.size());
  }
  void Destroy(platform::CursorId) override {}
  void Show(platform::CursorId id) override { shown_ = id > 0 && id <= static_cast<int>(names_.size()) ? id : 0; }
  platform::CursorId Shown() override { return shown_; }
  std::string ShownName() override { return shown_ ? names_[shown_ - 1] : std::string(); }
  void Release() override { shown_ = 0; }

 private:
  std::vector<std::string> names_;
  platform::CursorId shown_ = 0;
};

TEST(PlatformCursor, EveryBackEndTracesTheChangesOnly) {
  for (bool headless : {true, false}) {
    SCOPED_TRACE(headless ? "headless" : "a back end without a trace of its own");
    std::unique_ptr<platform::CursorDriver> saved;
    // saved stays null in the headless round and so also tells whether a driver must be put back.
    if (!headless) saved = std::exchange(platform::ActiveDrivers().cursor, std::make_unique<SilentCursorDriver>());
    platform::SetTraceTopics("cursor");
    const platform::CursorId arrow = platform::CreateCursor(Image(2, 2, 16));
    testing::internal::CaptureStderr();
    platform::ShowCursor(arrow);
    platform::ShowCursor(arrow);  // no change, no line
    platform::ShowCursor(0);
    platform::ShowCursor(0);
    platform::ShowCursor(arrow);
    const std::string lines = testing::internal::GetCapturedStderr();
    // Hidden after the capture has ended, so this change is not among the compared lines.
    platform::ShowCursor(0);
    platform::SetTraceTopics("");
    platform::DestroyCursor(arrow);
    if (saved) platform::ActiveDrivers().cursor = std::move(saved);
    EXPECT_EQ(lines, "cursor show test\ncursor hide\ncursor show test\n");
  }
}

}  // namespace
