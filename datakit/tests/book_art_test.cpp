// The book art against what the book does with it: sizes that lay out a spread on the shell's
// screen with tabs past the page edge, buttons of one size, and text inks that read on the paper.
#include "datakit/book_art.h"

#include <gtest/gtest.h>

#include <memory>

#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"

namespace {

float Luminance(const GFXPalette& p, int index) {
  const GFXPaletteEntry& e = p.entries[index];
  return 0.299f * e.red + 0.587f * e.green + 0.114f * e.blue;
}

// The mean luminance of a bitmap's drawn pixels.
float MeanLuminance(const GFXPalette& p, const GFXBitmap& b) {
  double sum = 0;
  int n = 0;
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x)
      if (const uint8_t c = b.Row(y)[x]; c != 0) {
        sum += Luminance(p, c);
        ++n;
      }
  return n > 0 ? static_cast<float>(sum / n) : 0.0f;
}

int InkPixels(const GFXBitmap& b) {
  int n = 0;
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x) n += b.Row(y)[x] == 41 || b.Row(y)[x] == 63 || b.Row(y)[x] == 65;
  return n;
}

class BookArtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    palette.reset(datakit::MakeBlotterPalette());
    ASSERT_NE(palette, nullptr);
  }
  std::unique_ptr<GFXPalette> palette;
};

TEST_F(BookArtTest, EveryBookLaysOutOnTheScreenWithItsTabsPastThePageEdge) {
  int count = 0;
  const datakit::BookArtFile* files = datakit::BookArtFiles(&count);
  ASSERT_GT(count, 0);
  std::unique_ptr<GFXBitmapArray> buttons(datakit::MakeBookButtons(*palette));
  ASSERT_NE(buttons, nullptr);
  const GFXBitmap* button = buttons->Get(0);
  for (int i = 0; i < count; ++i) {
    std::unique_ptr<GFXBitmapArray> art(datakit::MakeBookPageArt(*palette, files[i].title, i));
    ASSERT_NE(art, nullptr) << files[i].file;
    ASSERT_EQ(art->count, 7) << files[i].file;
    const GFXBitmap *cover = art->Get(0), *left = art->Get(1), *leftPanel = art->Get(2), *rightPanel = art->Get(3),
                    *right = art->Get(4), *tab = art->Get(6);
    // The cover closes over a whole page; both pages and both panels match.
    EXPECT_EQ(cover->width, left->width);
    EXPECT_EQ(cover->height, left->height);
    EXPECT_EQ(right->width, left->width);
    EXPECT_EQ(rightPanel->width, leftPanel->width);
    EXPECT_LT(leftPanel->height, left->height);
    // Panel and tab together are wider than a page, so tabs stick out; by more than half a tab,
    // so the centred letter lies clear of the page.
    const int W = left->width, H = left->height, m = leftPanel->width + tab->width;
    EXPECT_GT(m - W, tab->width / 2) << files[i].file;
    // The spread and the buttons 20 pixels under it fit the 640x480 screen.
    EXPECT_LE(2 * m, 640);
    EXPECT_LE((440 - H) / 2 + H + 20 + button->height, 480);
    // The tab's rounded end is see-through; its middle is not.
    EXPECT_EQ(tab->Row(0)[tab->width - 1], 0);
    EXPECT_NE(tab->Row(tab->height / 2)[tab->width / 2], 0);
    // The text inks are left to the text: the art looks alike under any shell palette.
    for (int k = 0; k < art->count; ++k) EXPECT_EQ(InkPixels(*art->Get(k)), 0) << files[i].file << " " << k;
  }
  for (int k = 0; k < buttons->count; ++k) EXPECT_EQ(InkPixels(*buttons->Get(k)), 0) << k;
  std::unique_ptr<GFXBitmap> blotter(datakit::DrawBlotter(*palette));
  ASSERT_NE(blotter, nullptr);
  EXPECT_EQ(InkPixels(*blotter), 0);
  // Every button face is the size id 0 gives.
  ASSERT_EQ(buttons->count, 16);
  for (int i = 0; i < buttons->count; ++i) {
    EXPECT_EQ(buttons->Get(i)->width, button->width) << i;
    EXPECT_EQ(buttons->Get(i)->height, button->height) << i;
  }
}

TEST_F(BookArtTest, TheBooksTextColoursReadOnTheirGrounds) {
  std::unique_ptr<GFXBitmapArray> art(datakit::MakeBookPageArt(*palette, "A BOOK", 0));
  ASSERT_NE(art, nullptr);
  const float paper = MeanLuminance(*palette, *art->Get(2));
  // Print (41) and the pressed entry (128) are dark on the paper; hot entries (255) are light.
  EXPECT_GT(paper - Luminance(*palette, 41), 120.0f);
  EXPECT_GT(paper - Luminance(*palette, 128), 60.0f);
  // Shadows sit between print and paper, so a shadowed line still reads.
  for (int shadow : {63, 65}) {
    EXPECT_GT(Luminance(*palette, shadow), Luminance(*palette, 41) + 40) << shadow;
    EXPECT_LT(Luminance(*palette, shadow), paper - 20) << shadow;
  }
  // Tab letters (255 and the hot 23) stand out from the leather.
  const float leather = MeanLuminance(*palette, *art->Get(6));
  EXPECT_GT(Luminance(*palette, 255) - leather, 100.0f);
  EXPECT_GT(std::abs(Luminance(*palette, 23) - leather), 30.0f);
}

}  // namespace
