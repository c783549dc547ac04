/*
 * Checks that texture bitmaps load at the size the preference and reduction mode call for, and
 * that cached bitmaps are shared and counted by holder. The fixture moves into a temporary folder,
 * resets the locator, cache and preference table, and writes three pictures there. The tests load
 * these by bare name, so the folder change and the path cache flush must come before a test body
 * runs.
 */
#include "gfx/texture_bitmap.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "services/pref_table.h"
#include "services/resource_cache.h"
#include "services/resource_locator.h"
#include "gfx/gfx_bitmap.h"
#include "platform/path_resolver.h"
#include "platform/tests/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Four quadrants of colours 10, 20, 30 and 40 (top left, top right, bottom left, bottom right).
void PutQuadrants(const char* name, int32_t size) {
  GFXBitmap* b = GFXBitmap::Create(size, size, 8);
  // With a size of 1 both halves start at 0, so the single pixel becomes 10 + 10 + 20 = 40.
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < size; ++x) b->Row(y)[x] = static_cast<uint8_t>(10 + 10 * (x >= size / 2) + 20 * (y >= size / 2));
  ASSERT_TRUE(GFXBitmap::SaveFile(b, name, 0));
  delete b;
}

class TextureBitmapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp.path().empty());
    old = fs::current_path();
    fs::current_path(temp.path());
    ResetResourceLocatorForTest();
    ResetResourceCacheForTest();
    PrefTable::ResetForTest();
    PutQuadrants("big.bmp", 256);
    PutQuadrants("small.bmp", 64);
    PutQuadrants("dot.bmp", 1);
    platform::FlushPathCache();
  }
  void TearDown() override {
    ResetResourceCacheForTest();
    PrefTable::ResetForTest();
    // The folder is left here because temp is destroyed only after TearDown.
    fs::current_path(old);
    ResetResourceLocatorForTest();
    platform::FlushPathCache();
  }
  TempFolder temp{"vorel_texbmp"};
  fs::path old;
};

TEST_F(TextureBitmapTest, ReductionFollowsTheModeWhenThePreferenceIsSet) {
  struct Case {
    int32_t pref, mode;
    const char* name;
    int32_t size;
  };
  // Mode 2 takes 256 down to 64 but 64 only to 32, which is also what mode 1 gives, and a single
  // pixel stays at 1. With the preference at 0, mode 2 leaves 256 alone.
  const Case cases[] = {
      {1, 2, "big.bmp", 64},   {1, 2, "small.bmp", 32}, {1, 1, "big.bmp", 128}, {1, 1, "small.bmp", 32},
      {1, 0, "big.bmp", 256},  {0, 2, "big.bmp", 256},  {1, 1, "dot.bmp", 1},
  };
  for (const Case& c : cases) {
    SetPref(55, c.pref);
    SetTextureReduction(c.mode);
    GFXBitmap* b = LoadTextureBitmap(c.name);
    ASSERT_NE(b, nullptr) << c.name;
    EXPECT_EQ(b->width, c.size) << c.name << " mode " << c.mode;
    EXPECT_EQ(b->height, c.size) << c.name << " mode " << c.mode;
    if (c.size > 1) {
      // The picture is scaled, not cropped.
      const int32_t q = c.size / 4;
      EXPECT_EQ(b->Row(q)[q], 10);
      EXPECT_EQ(b->Row(q)[c.size - q], 20);
      EXPECT_EQ(b->Row(c.size - q)[q], 30);
      EXPECT_EQ(b->Row(c.size - 1)[c.size - 1], 40);
    }
    FreeTextureBitmap(b);
  }
  EXPECT_EQ(LoadTextureBitmap("none.bmp"), nullptr);
  FreeTextureBitmap(nullptr);
}

TEST_F(TextureBitmapTest, BitmapsAreSharedThroughTheCache) {
  EXPECT_EQ(LoadCachedBitmap("big.bmp"), nullptr);  // no bitmap type until it is installed
  InstallBitmapResourceTypes();
  GFXBitmap* a = LoadCachedBitmap("big.bmp");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(LoadCachedBitmap("data\\BIG.BMP"), a);
  EXPECT_EQ(LoadCachedBitmapArray("small.bmp"), nullptr);  // not a bitmap array
  EXPECT_EQ(LoadCachedBitmapArray("big.bmp"), nullptr);    // cached, but as a bitmap
  ReleaseCachedResource("big.bmp");
  FlushResourceCache();
  // Two successful loads took two holds and one was given back, so the flush keeps the bitmap. The
  // refused array loads added no hold, or the count below would not reach 0.
  EXPECT_EQ(FindCachedResource("big.bmp", 0), a);  // still held once
  ReleaseCachedResource("big.bmp");
  FlushResourceCache();
  EXPECT_EQ(CachedResourceCount(), 0);
}

}  // namespace
