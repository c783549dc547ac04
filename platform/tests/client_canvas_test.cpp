#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/client_canvas.h"

namespace {

struct TestFrame {
  int32_t width, height, stride;
  std::vector<uint8_t> pixels;
  uint8_t palette[1024];
  TestFrame(int32_t w, int32_t h, int32_t s) : width(w), height(h), stride(s), pixels(size_t(s) * h, 0) {
    for (int i = 0; i < 256; ++i) {
      palette[4 * i + 0] = uint8_t(i);
      palette[4 * i + 1] = uint8_t(255 - i);
      palette[4 * i + 2] = uint8_t(i ^ 0x55);
      palette[4 * i + 3] = 4;
    }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) pixels[size_t(y) * s + x] = uint8_t(y * 16 + x + 1);
  }
  platform::IndexedFrame View() const { return {pixels.data(), stride, width, height, palette}; }
  uint32_t Colour(uint8_t index) const {
    return 0xff000000u | uint32_t(palette[4 * index]) << 16 | uint32_t(palette[4 * index + 1]) << 8 |
           palette[4 * index + 2];
  }
};

TEST(ClientCanvas, ConvertsThroughThePaletteAtTheOrigin) {
  TestFrame f(10, 6, 12);
  platform::ClientCanvas c;
  c.Resize(20, 10);
  ScreenRect r = c.Draw(f.View(), 3, 2, nullptr);
  EXPECT_EQ(r.left, 3);
  EXPECT_EQ(r.top, 2);
  EXPECT_EQ(r.right, 12);
  EXPECT_EQ(r.bottom, 7);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) {
      bool inside = x >= 3 && x < 13 && y >= 2 && y < 8;
      uint32_t want = inside ? f.Colour(f.pixels[size_t(y - 2) * 12 + (x - 3)]) : 0xff000000u;
      ASSERT_EQ(c.pixels()[y * 20 + x], want) << x << "," << y;
    }
}

TEST(ClientCanvas, ConvertsOnlyTheRectangleAskedForAndClipsToBothSides) {
  TestFrame f(10, 6, 10);
  struct Case {
    int32_t ox, oy;
    ScreenRect rect;
    ScreenRect want;  // canvas rectangle written
  } cases[] = {
      {0, 0, {2, 1, 4, 3}, {2, 1, 4, 3}},
      {0, 0, {0, 2, 9, 4}, {0, 2, 7, 4}},      // a row band, cut at the canvas edge
      {-3, -2, {0, 0, 9, 5}, {0, 0, 6, 3}},    // origin left of and above the canvas
      {5, 4, {0, 0, 9, 5}, {5, 4, 7, 5}},      // runs off the right and bottom
      {0, 0, {-5, -5, 50, 50}, {0, 0, 7, 5}},  // rectangle larger than the frame
      {20, 0, {0, 0, 9, 5}, {0, 0, -1, -1}},   // entirely outside
      {0, 0, {4, 0, 3, 5}, {0, 0, -1, -1}},    // empty rectangle
  };
  for (const Case& k : cases) {
    platform::ClientCanvas c;
    c.Resize(8, 6);
    ScreenRect r = c.Draw(f.View(), k.ox, k.oy, &k.rect);
    if (k.want.Empty()) {
      EXPECT_TRUE(r.Empty());
    } else {
      EXPECT_EQ(r.left, k.want.left);
      EXPECT_EQ(r.top, k.want.top);
      EXPECT_EQ(r.right, k.want.right);
      EXPECT_EQ(r.bottom, k.want.bottom);
    }
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) {
        bool inside = !k.want.Empty() && x >= k.want.left && x <= k.want.right && y >= k.want.top &&
                      y <= k.want.bottom;
        uint32_t want = inside ? f.Colour(f.pixels[size_t(y - k.oy) * 10 + (x - k.ox)]) : 0xff000000u;
        ASSERT_EQ(c.pixels()[y * 8 + x], want) << x << "," << y << " origin " << k.ox << "," << k.oy;
      }
  }
}

// Rows are converted many pixels a step after a few to align the stores: every start column
// and width around those steps, on the canvas and through a target, must give the table's colours
// and leave the rest alone.
TEST(ClientCanvas, WideRowsConvertAtEveryAlignmentAndWidth) {
  TestFrame f(90, 3, 96);
  for (size_t i = 0; i < f.pixels.size(); ++i) f.pixels[i] = uint8_t(i * 37 + 11);
  struct Target : platform::PictureTarget {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(100 * 3, 7u);
    uint32_t* Lock(const ScreenRect& r, int32_t* pitch) override {
      *pitch = 100;
      return pixels.data() + r.top * 100 + r.left;
    }
    void Unlock() override {}
  };
  for (int32_t left = 0; left < 6; ++left)
    for (int32_t right = left; right < 90; right += (right - left < 40 ? 1 : 11)) {
      const ScreenRect rect{left, 0, right, 2};
      platform::ClientCanvas c;
      c.Resize(100, 3);
      Target t;
      c.Draw(f.View(), 0, 0, &rect, &t);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 100; ++x) {
          const bool inside = x >= left && x <= right;
          const uint32_t colour = inside ? f.Colour(f.pixels[size_t(y) * 96 + x]) : 0;
          ASSERT_EQ(t.pixels[y * 100 + x], inside ? colour : 7u) << x << "," << y << " of " << left << "-" << right;
          ASSERT_EQ(c.pixels()[y * 100 + x], inside ? colour : 0xff000000u) << x << "," << y;
        }
    }
}

TEST(ClientCanvas, RebuildsTheColourTableOnlyWhenThePaletteChanges) {
  TestFrame f(4, 4, 4);
  platform::ClientCanvas c;
  c.Resize(4, 4);
  c.Draw(f.View(), 0, 0, nullptr);
  c.Draw(f.View(), 0, 0, nullptr);
  EXPECT_EQ(c.tableBuilds(), 1);
  f.palette[4 * 1 + 0] = 0x12;  // colour of pixel (0, 0)
  c.Draw(f.View(), 0, 0, nullptr);
  EXPECT_EQ(c.tableBuilds(), 2);
  EXPECT_EQ(c.pixels()[0], f.Colour(1));
  EXPECT_EQ((c.pixels()[0] >> 16) & 0xff, 0x12u);
}


// Narrow rows go pixel by pixel, wide ones 32 at a time: both must remember what they showed.
TEST(ClientCanvas, SkipsRowsThatAreShownAlreadyAndReturnsTheChangedBand) {
  for (const int32_t w : {6, 70}) {
    SCOPED_TRACE(w);
    TestFrame f(w, 8, w);
    platform::ClientCanvas c;
    c.Resize(w, 8);
    ScreenRect r = c.Draw(f.View(), 0, 0, nullptr);
    EXPECT_EQ(r.bottom, 7);
    EXPECT_TRUE(c.Draw(f.View(), 0, 0, nullptr).Empty());  // nothing changed
    f.pixels[2 * w + 1] = 200;
    f.pixels[5 * w + 4] = 201;
    r = c.Draw(f.View(), 0, 0, nullptr);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 2);
    EXPECT_EQ(r.right, w - 1);
    EXPECT_EQ(r.bottom, 5);
    EXPECT_EQ(c.pixels()[2 * w + 1], f.Colour(200));
    EXPECT_EQ(c.pixels()[5 * w + 4], f.Colour(201));
    EXPECT_TRUE(c.Draw(f.View(), 0, 0, nullptr).Empty());
    // New colours for a band only: the rows outside it must be converted by the next whole present.
    f.palette[4 * 1 + 1] = 0x33;  // colour of pixel (0, 0)
    ScreenRect band{0, 4, w - 1, 7};
    c.Draw(f.View(), 0, 0, &band);
    EXPECT_NE(c.pixels()[0], f.Colour(1));
    r = c.Draw(f.View(), 0, 0, nullptr);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(c.pixels()[0], f.Colour(1));
    // A moved origin puts other pixels on the same rows.
    EXPECT_FALSE(c.Draw(f.View(), 1, 0, nullptr).Empty());
    c.Clear();
    EXPECT_FALSE(c.Draw(f.View(), 0, 0, nullptr).Empty());
  }
}

// A target standing for a locked texture whose old contents are lost on lock.
struct FakeTexture : platform::PictureTarget {
  int32_t width, height;
  std::vector<uint32_t> pixels;
  ScreenRect locked = kEmptyRect;
  int locks = 0;
  FakeTexture(int32_t w, int32_t h) : width(w), height(h), pixels(size_t(w) * h, 0) {}
  uint32_t* Lock(const ScreenRect& r, int32_t* pitch) override {
    locked = r;
    ++locks;
    for (int y = r.top; y <= r.bottom; ++y)
      for (int x = r.left; x <= r.right; ++x) pixels[size_t(y) * width + x] = 0xdeadbeef;
    *pitch = width;
    return pixels.data() + size_t(r.top) * width + r.left;
  }
  void Unlock() override {}
};

TEST(ClientCanvas, ConvertsStraightIntoATargetAndKeepsThePictureForSnapshots) {
  TestFrame f(10, 6, 12);
  platform::ClientCanvas c;
  c.Resize(10, 6);
  FakeTexture t(10, 6);
  c.Draw(f.View(), 0, 0, nullptr, &t);
  f.pixels[3 * 12 + 2] = 77;
  ScreenRect r = c.Draw(f.View(), 0, 0, nullptr, &t);
  EXPECT_EQ(t.locks, 2);
  EXPECT_EQ(t.locked.top, 3);
  EXPECT_EQ(t.locked.bottom, 3);
  EXPECT_EQ(r.top, 3);
  EXPECT_TRUE(c.Draw(f.View(), 0, 0, nullptr, &t).Empty());
  EXPECT_EQ(t.locks, 2);  // an unchanged frame is not uploaded
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 10; ++x) {
      const uint32_t want = f.Colour(f.pixels[size_t(y) * 12 + x]);
      ASSERT_EQ(t.pixels[size_t(y) * 10 + x], want) << x << "," << y;
      ASSERT_EQ(c.pixels()[y * 10 + x], want) << x << "," << y;
    }
}

// Moving pictures written into the canvas (copied in, or straight into its pixels) after frames
// that went to a texture: the old indices are never painted over them, and the same frame drawn
// again afterwards is drawn, not skipped as shown.
TEST(ClientCanvas, RgbPicturesAfterFramesInATargetStayAndAreNotTakenAsShown) {
  TestFrame f(10, 6, 12);
  for (bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "written in place" : "copied in");
    platform::ClientCanvas c;
    c.Resize(10, 6);
    FakeTexture t(10, 6);
    c.Draw(f.View(), 0, 0, nullptr, &t);
    const uint32_t video = 0xff123456u;
    if (inPlace) {
      int32_t stride = 0;
      EXPECT_EQ(c.RgbArea(8, 0, 3, 2, &stride), nullptr) << "reaches past the right edge";
      EXPECT_EQ(c.RgbArea(-1, 0, 2, 2, &stride), nullptr);
      uint32_t* area = c.RgbArea(2, 1, 4, 3, &stride);
      ASSERT_NE(area, nullptr);
      EXPECT_EQ(stride, 10);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) area[y * stride + x] = video;
    } else {
      const std::vector<uint32_t> rgb(12, video);
      EXPECT_EQ(c.DrawRgb(rgb.data(), 4, 3, 4, 2, 1).top, 1);
    }
    // A small frame elsewhere goes to the texture; the canvas's pixels are rebuilt afterwards.
    const ScreenRect corner{0, 5, 1, 5};
    const uint8_t before = f.pixels[5 * 12];
    f.pixels[5 * 12] = 99;
    c.Draw(f.View(), 0, 0, &corner, &t);
    EXPECT_EQ(c.pixels()[2 * 10 + 3], video);
    EXPECT_EQ(c.pixels()[5 * 10], f.Colour(99));
    EXPECT_EQ(c.pixels()[0], f.Colour(f.pixels[0]));
    const ScreenRect again = c.Draw(f.View(), 0, 0, nullptr, &t);
    EXPECT_FALSE(again.Empty());
    EXPECT_LE(again.top, 1);
    EXPECT_GE(again.bottom, 3);
    EXPECT_EQ(c.pixels()[2 * 10 + 3], f.Colour(f.pixels[2 * 12 + 3]));
    f.pixels[5 * 12] = before;
  }
}

// The canvas's black is written only when first needed: whatever path reads it (its pixels, a
// partial frame, a frame through a target, a moving picture) finds black where nothing was drawn
// since the last resize or clear.
TEST(ClientCanvas, BlackIsThereWhereverNothingWasDrawnSinceAResizeOrClear) {
  TestFrame f(10, 6, 12);
  const ScreenRect part{2, 1, 4, 2};
  auto expectBlackOutside = [&](const platform::ClientCanvas& c, const ScreenRect& r, const char* what) {
    SCOPED_TRACE(what);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 10; ++x) {
        const bool inside = x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
        const uint32_t want = inside ? f.Colour(f.pixels[size_t(y) * 12 + x]) : 0xff000000u;
        ASSERT_EQ(c.pixels()[y * 10 + x], want) << x << "," << y;
      }
  };
  platform::ClientCanvas c;
  c.Resize(10, 6);
  expectBlackOutside(c, kEmptyRect, "new");
  c.Draw(f.View(), 0, 0, nullptr);
  c.Resize(10, 6);
  expectBlackOutside(c, kEmptyRect, "resized to the same size");
  c.Draw(f.View(), 0, 0, &part);
  expectBlackOutside(c, part, "a part drawn");
  c.Clear();
  FakeTexture t(10, 6);
  c.Draw(f.View(), 0, 0, &part, &t);
  expectBlackOutside(c, part, "a part through a target");
  c.Clear();
  int32_t stride = 0;
  uint32_t* area = c.RgbArea(0, 5, 1, 1, &stride);
  ASSERT_NE(area, nullptr);
  *area = f.Colour(f.pixels[5 * 12]);
  expectBlackOutside(c, ScreenRect{0, 5, 0, 5}, "a moving picture's pixel");
  c.Clear();
  c.Draw(f.View(), 0, 0, nullptr);
  expectBlackOutside(c, ScreenRect{0, 0, 9, 5}, "a whole frame on a blank canvas");
}

}  // namespace
