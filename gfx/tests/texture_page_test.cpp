#include "gfx/texture_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gfx/gfx_bitmap.h"

namespace {

// An 8-bit w x h bitmap whose pixel (x, y) is seed + x + y.
GFXBitmap* Texture(int32_t w, int32_t h, uint8_t seed = 1, int32_t bits = 8) {
  GFXBitmap* b = GFXBitmap::Create(w, h, bits);
  for (int32_t y = 0; y < h && bits == 8; ++y)
    for (int32_t x = 0; x < w; ++x) b->Row(y)[x] = static_cast<uint8_t>(seed + x + y);
  return b;
}

int g_loads = 0;
GFXBitmap* CountingLoader(const char* name) {
  ++g_loads;
  return std::strcmp(name, "missing.bmp") == 0 ? nullptr : Texture(16, 8, 9);
}
int g_frees = 0;
void CountingReleaser(GFXBitmap* b) {
  ++g_frees;
  delete b;
}

class TexturePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTexturePagesForTest();
    g_loads = g_frees = 0;
  }
  void TearDown() override { ResetTexturePagesForTest(); }
};

TEST_F(TexturePageTest, TheSameNameInAnyCaseSharesOneEntry) {
  TextureEntry* a = AcquireTexture("Linen.bmp", Texture(32, 32));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(AcquireTexture("LINEN.BMP", Texture(32, 32)), a);  // the second bitmap is not needed
  EXPECT_EQ(a->references, 2);
  ReleaseTexture(a);
  EXPECT_EQ(FindTextureEntry("linen.bmp"), a);
  ReleaseTexture(a);
  EXPECT_EQ(FindTextureEntry("linen.bmp"), nullptr);
  EXPECT_EQ(TextureNameCount(), 0);
  EXPECT_EQ(TexturePageList()->used, 0);
}

TEST_F(TexturePageTest, PlacementsGoBelowTheTopRowsThenFlushRight) {
  TextureEntry* a = AcquireTexture("a", Texture(100, 100, 3));
  TextureEntry* b = AcquireTexture("b", Texture(64, 32, 5));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(TexturePageCount(), 1);
  EXPECT_EQ(a->x, 0);
  EXPECT_EQ(a->y, 2);
  EXPECT_EQ(b->x, 192);
  EXPECT_EQ(b->y, 0);
  EXPECT_FLOAT_EQ(b->uOrigin, 0.75f);
  EXPECT_FLOAT_EQ(b->vOrigin, 0.0f);
  EXPECT_FLOAT_EQ(b->uExtent, 63.0f / 256);
  EXPECT_FLOAT_EQ(b->vExtent, 31.0f / 256);
  EXPECT_FLOAT_EQ(a->vOrigin, 2.0f / 256);
  // The pixels are in the page and the view looks at them through the page's stride.
  GFXBitmap* page = TexturePageList()->bitmap;
  EXPECT_EQ(page->Row(2)[0], 3);
  EXPECT_EQ(page->Row(101)[99], static_cast<uint8_t>(3 + 99 + 99));
  EXPECT_EQ(page->Row(31)[255], static_cast<uint8_t>(5 + 63 + 31));
  EXPECT_EQ(b->view->width, 64);
  EXPECT_EQ(b->view->stride, page->stride);
  EXPECT_EQ(b->view->Row(1)[1], static_cast<uint8_t>(5 + 2));
  EXPECT_EQ(TexturePageList()->used, 100 * 100 + 64 * 32);
}

TEST_F(TexturePageTest, APlacementKeepsOneRemainderOfEachRowItCrosses) {
  // The run left of a texture is kept only when it is longer than the run right of it.
  struct Case {
    const char* name;
    int32_t start, length, x, w;
    TexturePage::RowRun after;
  } cases[] = {
      {"at the run's start", 40, 100, 40, 30, {70, 70}},
      {"the right remainder longer", 40, 100, 50, 20, {70, 70}},
      {"the left remainder longer", 40, 100, 100, 20, {40, 60}},
      {"both alike: the right one stays", 40, 100, 70, 40, {110, 30}},
      {"flush right", 40, 100, 110, 30, {40, 70}},
      {"the whole run", 40, 100, 40, 100, {140, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TexturePage> page(TexturePage::Create());
    ASSERT_NE(page, nullptr);
    page->rows[10] = {c.start, c.length};
    std::unique_ptr<GFXBitmap> texture(Texture(c.w, 1));
    ASSERT_NE(page->Place(*texture, {c.x, 10}), nullptr);
    EXPECT_EQ(page->rows[10].start, c.after.start);
    EXPECT_EQ(page->rows[10].length, c.after.length);
    EXPECT_EQ(page->rows[9].length, 256);  // rows it does not cross stay whole
    EXPECT_EQ(page->used, c.w);
  }
}

TEST_F(TexturePageTest, TheRowRunsAfterThreePlacements) {
  // 100 x 100 at (0, 2); 64 x 32 flush right at (192, 0); then 28 x 40 flush against the first
  // row's run end at (164, 0), which leaves rows 32-39 with two remainders of 64 (100-163 and
  // 192-255): the right one stays.
  TextureEntry* a = AcquireTexture("a", Texture(100, 100));
  TextureEntry* b = AcquireTexture("b", Texture(64, 32));
  TextureEntry* c = AcquireTexture("c", Texture(28, 40));
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(c->x, 164);
  EXPECT_EQ(c->y, 0);
  struct Band {
    int32_t first, last, start, length;
  } bands[] = {{0, 1, 0, 164}, {2, 31, 100, 64}, {32, 39, 192, 64}, {40, 101, 100, 156}, {102, 255, 0, 256}};
  const TexturePage* page = TexturePageList();
  ASSERT_EQ(TexturePageCount(), 1);
  for (const Band& band : bands)
    for (int32_t y = band.first; y <= band.last; ++y) {
      EXPECT_EQ(page->rows[y].start, band.start) << "row " << y;
      EXPECT_EQ(page->rows[y].length, band.length) << "row " << y;
    }
}

TEST_F(TexturePageTest, AFullHeightTextureFillsANewPageFromTheTop) {
  AcquireTexture("band", Texture(250, 10));  // leaves no column free from top to bottom
  TextureEntry* tall = AcquireTexture("tall", Texture(20, 256));
  ASSERT_NE(tall, nullptr);
  EXPECT_EQ(TexturePageCount(), 2);
  EXPECT_EQ(tall->y, 0);
  EXPECT_EQ(tall->x, 0);
  EXPECT_EQ(TexturePageList()->entries, tall);  // the new page is the list head
}

TEST_F(TexturePageTest, SpaceComesBackOnlyWhenThePageEmpties) {
  TextureEntry* a = AcquireTexture("a", Texture(100, 100));
  TextureEntry* b = AcquireTexture("b", Texture(64, 32));
  TexturePage* page = TexturePageList();
  const TexturePage::RowRun before = page->rows[50];
  ReleaseTexture(a);
  EXPECT_EQ(page->rows[50].start, before.start);
  EXPECT_EQ(page->rows[50].length, before.length);
  EXPECT_EQ(page->used, 64 * 32);
  TextureEntry* c = AcquireTexture("c", Texture(100, 100));
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(c->x == 0 && c->y == 2);  // a's place stays lost while b holds the page
  ReleaseTexture(b);
  ReleaseTexture(c);
  EXPECT_EQ(page->used, 0);
  for (const TexturePage::RowRun& r : page->rows) {
    EXPECT_EQ(r.start, 0);
    EXPECT_EQ(r.length, 256);
  }
  EXPECT_EQ(TexturePageCount(), 1);
  FreeUnusedTexturePages();
  EXPECT_EQ(TexturePageCount(), 0);
  EXPECT_EQ(TexturePageList(), nullptr);
}

TEST_F(TexturePageTest, NameBlocksHoldFortyNamesOrThreeHundredTwentyBytes) {
  std::vector<TextureEntry*> entries;
  for (int i = 0; i < 41; ++i) {
    // Taken in an order that is not the sorted one.
    const std::string name = "t" + std::to_string((i * 17) % 41) + ".bmp";
    entries.push_back(AcquireTexture(name.c_str(), Texture(4, 4)));
    ASSERT_NE(entries.back(), nullptr);
    EXPECT_EQ(TextureNameBlockCount(), i < 40 ? 1 : 2);
  }
  // Releasing names in the middle keeps the rest findable by binary search.
  for (int i = 0; i < 41; i += 3) ReleaseTexture(entries[static_cast<size_t>(i)]);
  for (int i = 0; i < 41; ++i) {
    const std::string name = "T" + std::to_string((i * 17) % 41) + ".BMP";
    EXPECT_EQ(FindTextureEntry(name.c_str()), i % 3 ? entries[static_cast<size_t>(i)] : nullptr) << name;
  }
  ResetTexturePagesForTest();

  const std::string longName(99, 'n');
  for (int i = 0; i < 4; ++i) ASSERT_NE(AcquireTexture((longName + char('a' + i)).c_str(), Texture(4, 4)), nullptr);
  EXPECT_EQ(TextureNameBlockCount(), 2);  // three 101-byte names fill 303 of 320 bytes
}

TEST_F(TexturePageTest, WhatCannotBePlacedIsRefusedAndItsBitmapFreed) {
  SetTextureSourceHooks(CountingLoader, CountingReleaser);
  TextureEntry* kept = AcquireTexture("kept", Texture(16, 16, 40));
  ASSERT_NE(kept, nullptr);
  const TexturePage* page = TexturePageList();
  const std::vector<TexturePage::RowRun> runs(page->rows, page->rows + kTexturePageSize);
  const int32_t used = page->used;
  g_frees = 0;
  EXPECT_EQ(AcquireTexture("wide", Texture(257, 10)), nullptr);
  EXPECT_EQ(AcquireTexture("high", Texture(10, 300)), nullptr);
  EXPECT_EQ(AcquireTexture("deep", Texture(10, 10, 1, 16)), nullptr);
  EXPECT_EQ(AcquireTexture(std::string(320, 'x').c_str(), Texture(4, 4)), nullptr);
  EXPECT_EQ(AcquireTexture("", Texture(4, 4)), nullptr);
  EXPECT_EQ(AcquireTexture("missing.bmp", nullptr), nullptr);
  EXPECT_EQ(g_frees, 5);
  // The refusals left the page and the texture before them as they were.
  EXPECT_EQ(TextureNameCount(), 1);
  EXPECT_EQ(TexturePageCount(), 1);
  ASSERT_EQ(TexturePageList(), page);
  EXPECT_EQ(page->used, used);
  EXPECT_EQ(page->entries, kept);
  EXPECT_EQ(kept->references, 1);
  for (int32_t y = 0; y < kTexturePageSize; ++y) {
    EXPECT_EQ(page->rows[y].start, runs[y].start) << y;
    EXPECT_EQ(page->rows[y].length, runs[y].length) << y;
  }
  EXPECT_EQ(FindTextureEntry("kept"), kept);
  EXPECT_EQ(kept->view->Row(3)[2], 40 + 2 + 3);
  EXPECT_NE(AcquireTexture(std::string(319, 'x').c_str(), Texture(4, 4)), nullptr);
}

TEST_F(TexturePageTest, SourcesComeThroughTheInstalledHooks) {
  SetTextureSourceHooks(CountingLoader, CountingReleaser);
  TextureEntry* e = AcquireTexture("wood.bmp", nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->width, 16);
  EXPECT_EQ(g_loads, 1);
  EXPECT_EQ(g_frees, 1);  // the page holds the texture now
  AcquireTexture("wood.bmp", nullptr);
  EXPECT_EQ(g_loads, 1);

  // A looked-up texture is placed but nobody holds it.
  TextureEntry* shadow = LookupTexture("sp010001.bmp", Texture(8, 8));
  ASSERT_NE(shadow, nullptr);
  EXPECT_EQ(shadow->references, 0);
  EXPECT_EQ(LookupTexture("sp010002.bmp", nullptr), nullptr);
  ReleaseTexture(shadow);  // nothing to give back: it stays
  EXPECT_EQ(FindTextureEntry("sp010001.bmp"), shadow);
  DestroyAllTexturePages();
  EXPECT_EQ(FindTextureEntry("wood.bmp"), nullptr);
  EXPECT_EQ(TexturePageCount(), 0);
}

}  // namespace
