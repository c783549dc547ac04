/*
 * Checks the font rasteriser and the cursor pictures by what the game's own loading and measuring
 * calls make of them. The first tests rasterise a face from its path and a FontOptions, then
 * inspect the result through GetGlyph, GetStringWidth and the raw bitmaps. A later one goes
 * through RunCommand and WriteGameFonts instead, and loads the files they leave in a temporary
 * folder. The cursor test works on an archive built in memory and finds each picture by its
 * resource id.
 */
#include "datakit/font_maker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "services/cursor.h"
#include "datakit/cursor_art.h"
#include "datakit/datakit.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_font.h"
#include "gfx/gfx_palette.h"
#include "gfx/text_layout.h"
#include "platform/tests/temp_folder.h"

namespace {

int32_t Width(const GFXFont* f, int code) {
  const GFXBitmap* g;
  GFXFont::GetGlyph(f, code, &g, nullptr);
  return g->width;
}

TEST(FontMaker, RasterisesAProportionalFaceIntoTheGameFormat) {
  datakit::FontOptions o;
  o.pixelSize = 14;
  o.threshold = datakit::kBodyFace.threshold;
  std::string error;
  std::unique_ptr<GFXFont> f = datakit::RasteriseFont(datakit::kBodyFace.path, o, &error);
  ASSERT_TRUE(f) << error;
  EXPECT_EQ(f->flags & GFXFont::kFixedPitch, 0);
  EXPECT_GT(f->baseline, 0);
  EXPECT_LT(f->baseline, f->height);
  EXPECT_GE(f->height, 14);
  EXPECT_EQ(f->textColor, 255);
  // In a fixed-pitch font these two would be equal, so this shows that each glyph keeps its own
  // width.
  EXPECT_LT(Width(f.get(), 'i'), Width(f.get(), 'm'));
  // Control characters measure as the blank; a code the face lacks gets the placeholder.
  EXPECT_EQ(Width(f.get(), '\t'), Width(f.get(), ' '));
  EXPECT_EQ(Width(f.get(), 0x81), 5);
  EXPECT_GT(Width(f.get(), 0xe8), 0);  // è of the accented place names
  // A descender hangs below the baseline; glyph pixels are the text colour or see-through.
  const GFXBitmap* g;
  const uint8_t* rec;
  GFXFont::GetGlyph(f.get(), 'g', &g, &rec);
  EXPECT_GT(GFXFont::GlyphOffset(f.get(), rec), 0);
  EXPECT_EQ(g->Attribute(), GFXBitmap::kTransparent);
  // The whole set is compared, so both values must occur and a single in-between shade from
  // smoothing would fail. 255 is the default text colour, as the options leave it unset here.
  std::set<int> colours;
  for (int y = 0; y < g->height; ++y)
    for (int x = 0; x < g->width; ++x) colours.insert(g->Row(y)[x]);
  EXPECT_EQ(colours, (std::set<int>{0, 255}));
  // What the tool writes, the game reads back the same.
  TempFolder temp("vorel_font");
  const std::string path = (temp.path() / "t.pft").string();
  ASSERT_TRUE(GFXFont::SaveFile(f.get(), path.c_str()));
  std::unique_ptr<GFXFont> back(GFXFont::LoadFile(path.c_str()));
  ASSERT_TRUE(back);
  // The width of a string comes out right only if its glyphs are still found by code and have kept
  // their widths.
  EXPECT_EQ(GFXFont::GetStringWidth(back.get(), "Vorel II"), GFXFont::GetStringWidth(f.get(), "Vorel II"));
}

TEST(FontMaker, FixedPitchGivesEveryGlyphTheFixedWidthAndBoldThickens) {
  datakit::FontOptions o;
  o.pixelSize = 12;
  o.fixed = true;
  std::string error;
  std::unique_ptr<GFXFont> f = datakit::RasteriseFont(datakit::kFixedFace.path, o, &error);
  ASSERT_TRUE(f) << error;
  EXPECT_NE(f->flags & GFXFont::kFixedPitch, 0);
  ASSERT_GT(f->fixedWidth, 0);
  // Walks the stored bitmaps directly, so glyphs that no test asks for by code are covered too.
  for (int32_t i = 0; i < f->count; ++i) EXPECT_EQ(f->bitmaps[i]->width, f->fixedWidth) << f->idMap[i];
  EXPECT_EQ(GFXFont::GetStringWidth(f.get(), "abc"), 3 * f->fixedWidth);
  // The same options are used again, so boldness is the only difference between the two fonts.
  o.bold = true;
  std::unique_ptr<GFXFont> bold = datakit::RasteriseFont(datakit::kFixedFace.path, o, &error);
  ASSERT_TRUE(bold) << error;
  // Counts the pixels of the H that are not 0, the see-through value.
  auto ink = [](const GFXFont* font) {
    int n = 0;
    const GFXBitmap* g;
    GFXFont::GetGlyph(font, 'H', &g, nullptr);
    for (int y = 0; y < g->height; ++y)
      for (int x = 0; x < g->width; ++x) n += g->Row(y)[x] != 0;
    return n;
  };
  EXPECT_GT(ink(bold.get()), ink(f.get()));
}

TEST(FontMaker, RefusesMissingFacesAndSillySizes) {
  std::string error;
  datakit::FontOptions o;
  EXPECT_FALSE(datakit::RasteriseFont("/nonexistent/face.ttf", o, &error));
  EXPECT_NE(error.find("/nonexistent/face.ttf"), std::string::npos);
  // The face is one that the other tests rasterise, which leaves the size of 0 as the reason for
  // the refusal.
  o.pixelSize = 0;
  EXPECT_FALSE(datakit::RasteriseFont(datakit::kBodyFace.path, o, &error));
}

TEST(FontMaker, TheCommandAndTheBuildWriteFontsTheGameLoads) {
  TempFolder temp("vorel_fonts");
  const std::string out = (temp.path() / "poster.pft").string();
  // Colour 40 differs from the default 255, so the check below proves that the option reached the
  // font.
  EXPECT_EQ(datakit::RunCommand({"font", "--size", "20", "--colour", "40", out, "poster"}), 0);
  std::unique_ptr<GFXFont> poster(GFXFont::LoadFile(out.c_str()));
  ASSERT_TRUE(poster);
  EXPECT_EQ(poster->textColor, 40);
  // First the face name is left out, then the size is not a number; both must give a failure code.
  EXPECT_NE(datakit::RunCommand({"font", out}), 0);
  EXPECT_NE(datakit::RunCommand({"font", "--size", "x", out, "body"}), 0);

  ASSERT_TRUE(datakit::WriteGameFonts(temp.path()));
  std::set<std::string> names;
  for (const datakit::GameFont& gf : datakit::GameFonts()) {
    names.insert(gf.file);
    std::unique_ptr<GFXFont> f(GFXFont::LoadFile((temp.path() / gf.file).string().c_str()));
    ASSERT_TRUE(f) << gf.file;
    EXPECT_EQ((f->flags & GFXFont::kFixedPitch) != 0, gf.options.fixed) << gf.file;
    EXPECT_GT(TextLineHeight(f.get()), 5) << gf.file;
  }
  // This list is kept apart from GameFonts(): a font dropped or renamed there would still pass the
  // loop above, but fails here.
  for (const char* needed : {"rmmain.pft", "chat.pft", "times12.pft", "cour8.pft", "cour16.pft", "arial10.pft",
                             "chalk10.pft", "small6.pft", "planinfo.pft", "info12.pft", "tab.pft"})
    EXPECT_TRUE(names.count(needed)) << needed;
}

TEST(CursorArt, TenPicturesKeyedByTheCursorResources) {
  std::unique_ptr<GFXBitmapArray> a(datakit::MakeCursorArchive());
  ASSERT_TRUE(a);
  ASSERT_EQ(a->count, kCursorShapeCount);
  ASSERT_TRUE(a->idMap);
  ASSERT_EQ(a->userRecordSize, 8);
  for (int32_t shape = 0; shape < kCursorShapeCount; ++shape) {
    // The position comes from the id, not from the shape number, so the archive may be in any
    // order. The same index then picks both the picture and its user record.
    const int32_t index = GFXBitmapArray::FindIndex(a.get(), kCursorResourceIds[shape]);
    ASSERT_GE(index, 0) << shape;
    const GFXBitmap* b = a->bitmaps[index];
    EXPECT_EQ(b->width, 32);
    EXPECT_EQ(b->height, 32);
    ASSERT_TRUE(b->palette);
    int clear = 0, drawn = 0;
    // The conditional picks which counter to raise, so the two always add up to 32 x 32 = 1024.
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) (b->Row(y)[x] ? drawn : clear) += 1;
    EXPECT_GT(clear, 100) << shape;
    EXPECT_GT(drawn, 30) << shape;
    const uint8_t* r = a->userRecords + index * 8;
    // The hot spot is read low byte first, x from bytes 0-1 and y from bytes 4-5: bytes 3, 0 give
    // 3. Neither can be negative, so the upper bound is enough.
    const int hotX = r[0] | r[1] << 8, hotY = r[4] | r[5] << 8;
    EXPECT_LT(hotX, 32);
    EXPECT_LT(hotY, 32);
    EXPECT_NE(b->Row(hotY)[hotX], 0) << "the hot spot of shape " << shape << " lies on the picture";
  }
}

}  // namespace
