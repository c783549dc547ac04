#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/png_image.h"
#include "platform/tests/temp_folder.h"

TEST(PngImage, IndexedFrameRoundTripsThroughThePalette) {
  uint8_t pal[768] = {};
  pal[3 * 1 + 0] = 255;  // 1 red
  pal[3 * 2 + 2] = 200;  // 2 blue
  const uint8_t pixels[2 * 3] = {0, 1, 2, 2, 1, 0};
  // A folder of its own: test programs of other checkouts may run at the same time.
  TempFolder temp("vorel_png");
  ASSERT_FALSE(temp.path().empty());
  const std::string path = (temp.path() / "test.png").string();
  ASSERT_TRUE(platform::WriteIndexedPng(path, 3, 2, pixels, 3, pal));
  platform::RgbImage back;
  ASSERT_TRUE(platform::ReadPng(path, &back));
  ASSERT_EQ(back.width, 3);
  ASSERT_EQ(back.height, 2);
  EXPECT_EQ(back.rgb[3], 255);  // pixel (1,0) red
  EXPECT_EQ(back.rgb[8], 200);  // pixel (2,0) blue
  EXPECT_EQ(back.rgb[15], 0);   // pixel (2,1) black
  // The file's bytes in memory read to the same picture; bytes that are no PNG fail.
  std::ifstream f(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  platform::RgbImage fromBytes;
  ASSERT_TRUE(platform::ReadPng(bytes.data(), bytes.size(), &fromBytes));
  EXPECT_EQ(fromBytes.width, 3);
  EXPECT_EQ(fromBytes.height, 2);
  EXPECT_EQ(fromBytes.rgb, back.rgb);
  std::string err;
  EXPECT_FALSE(platform::ReadPng(bytes.data(), bytes.size() / 2, &fromBytes, &err));
  EXPECT_FALSE(err.empty());
  std::filesystem::remove(path);
  err.clear();
  EXPECT_FALSE(platform::ReadPng(path, &back, &err));
  EXPECT_FALSE(err.empty());
}
