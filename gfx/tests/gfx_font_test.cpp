/*
 * Checks how GFXFont measures, draws, wraps, recolours, saves and loads text. Fonts come from
 * MakeFont or MonoBlockFont with block glyphs of known width, height and offset, so the expected
 * numbers can be worked out by hand. Drawing goes to small surfaces whose pixels are read back
 * with Dump or whose touched area is read from lastDrawn. The file tests turn a font into bytes
 * with Save and back with LoadBytes; the refusal test patches fields at offsets located by Find,
 * so it relies on the chunk layout. Scales are 16.16 fixed point, with 65536 as one.
 */
#include "gfx/gfx_font.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gfx/chunk_file.h"
#include "gfx/gfx_palette.h"
#include "gfx/tests/font_fixture.h"
#include "gfx/tests/surface_fixture.h"

namespace {

using font_fixture::GlyphSpec;
using font_fixture::MakeFont;
using namespace surface_fixture;

std::vector<uint8_t> Save(const GFXFont& f) {
  BufferWStream s;
  EXPECT_TRUE(GFXFont::Write(&f, s));
  return s.bytes;
}

std::unique_ptr<GFXFont> LoadBytes(std::vector<uint8_t> bytes) {
  const int32_t size = static_cast<int32_t>(bytes.size());
  bytes.reserve(1);
  MemRWStream s(size, bytes.data());
  return std::unique_ptr<GFXFont>(GFXFont::Load(s));
}

TEST(FontWidth, SumsAdvancesAndSpacingAtTheHorizontalScale) {
  struct Case {
    const char* text;
    bool fixed;
    int32_t scale;
    int32_t expected;
  } cases[] = {
      {"ab", false, 65536, 16},      // 7 + 1 + 8
      {"ab", true, 65536, 19},       // 9 + 1 + 9
      {"a", false, 65536, 7},        // no spacing after the last character
      {"", false, 65536, 0},         // empty text
      {"ab", false, 2 * 65536, 32},  // scaled
      {"ab", false, 98304, 24},      // 1.5
      {"az", false, 65536, 13},      // z has no glyph: the placeholder is 5 wide
      {"az", true, 65536, 19},       // fixed pitch advances by the fixed width for it too
  };
  for (const Case& c : cases) {
    // A new font for each case keeps the flag and scale of one from reaching the next. With a 7
    // wide, b 8 wide and spacing 1, the scale applies to the whole sum, spacing included: (7 + 1 +
    // 8) x 1.5 = 24.
    auto f = MakeFont({{'a', 7, 5}, {'b', 8, 6}}, 10, 8);
    f->spacing = 1;
    f->fixedWidth = 9;
    if (c.fixed) f->flags |= GFXFont::kFixedPitch;
    f->scaleX = c.scale;
    EXPECT_EQ(GFXFont::GetStringWidth(f.get(), c.text), c.expected) << c.text << " fixed " << c.fixed;
  }
}

TEST(FontWidth, SixteenBitFontsReadTwoBytesACharacter) {
  auto f = MakeFont({{'a', 7, 5}, {0x141, 8, 6}}, 10, 8);
  f->flags |= GFXFont::kWideChars;
  // Each character is two bytes, low byte first, and the text ends at a zero pair. The single zero
  // after 'a' is only its high byte and must not end the text.
  const uint8_t text[] = {0x41, 0x01, 'a', 0, 0x41, 0x01, 0, 0};  // U+0141, a, U+0141
  EXPECT_EQ(GFXFont::GetStringWidth(f.get(), reinterpret_cast<const char*>(text)), 8 + 7 + 8);
  EXPECT_EQ(GFXFont::GetStringHeight(f.get(), reinterpret_cast<const char*>(text)), 6);
}

TEST(FontHeight, IsTheTallestGlyphAtTheVerticalScale) {
  auto f = MakeFont({{'a', 7, 5}, {'b', 8, 6}}, 10, 8);
  EXPECT_EQ(GFXFont::GetStringHeight(f.get(), "aab"), 6);
  EXPECT_EQ(GFXFont::GetStringHeight(f.get(), "aa"), 5);
  EXPECT_EQ(GFXFont::GetStringHeight(f.get(), ""), 0);
  f->scaleY = 3 * 65536;
  EXPECT_EQ(GFXFont::GetStringHeight(f.get(), "ab"), 18);
  EXPECT_EQ(GFXFont::GetStringHeight(f.get(), "z"), 30);  // the placeholder has the font's height
}

TEST(FontGlyph, MissingCharactersGetTheSharedPlaceholderBox) {
  auto f = MakeFont({{'a', 7, 5}}, 6, 6);
  const GFXBitmap* g;
  const uint8_t* rec;
  GFXFont::GetGlyph(f.get(), 'q', &g, &rec);
  EXPECT_EQ(g->width, 5);
  EXPECT_EQ(g->height, 6);
  EXPECT_EQ(GFXFont::GlyphOffset(f.get(), rec), 0);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(g->Row(y)[x], GFXFont::kPlaceholderColour);
  // The null last argument shows that the record may be left out. The same pointer for 'r' as for
  // 'q' shows that the box is shared between missing characters, not built for each.
  const GFXBitmap* again;
  GFXFont::GetGlyph(f.get(), 'r', &again, nullptr);
  EXPECT_EQ(again, g);  // kept while the size stays
  f->fixedWidth = 14;
  GFXFont::GetGlyph(f.get(), 'q', &g, nullptr);
  EXPECT_EQ(g->width, 7);  // half a fixed width above 11
  // Without an id map the code is the index; codes at or beyond the count have no glyph.
  auto dense = MakeFont({{0, 3, 3}, {1, 4, 3}}, 3, 3, false);
  GFXFont::GetGlyph(dense.get(), 1, &g, nullptr);
  EXPECT_EQ(g->width, 4);
  GFXFont::GetGlyph(dense.get(), 2, &g, nullptr);
  EXPECT_EQ(g->width, 5);
}

TEST(FontDraw, MissingGlyphDrawsABoxAndAdvancesByItsWidthOrTheFixedWidth) {
  for (bool fixed : {false, true}) {
    auto f = MakeFont({{'a', 3, 4, 0, 9}}, 4, 4);
    f->fixedWidth = 8;
    if (fixed) f->flags |= GFXFont::kFixedPitch;
    SurfacePtr s = MakeSurface(24, 6);
    ClearSurface(s.get(), 0);
    const IntPoint p{1, 1};
    // The box is 5 wide in both runs. At fixed pitch the glyphs start at 1, 9 and 17 and the last
    // drawn column is 19; otherwise they start at 1, 4 and 9 and end at 11. The ? in the dump
    // marks pixels of the placeholder's colour, not the character.
    EXPECT_EQ(GFXFont::DrawString(s.get(), f.get(), &p, "a?a"), fixed ? 19 : 11);
    const std::string row = Dump(s.get(), 0, 1, 24, 1);
    EXPECT_EQ(row, fixed ? "099900000?????0009990000\n" : "0999?????999000000000000\n");
    EXPECT_EQ(s->lastDrawn.left, 1);
    EXPECT_EQ(s->lastDrawn.top, 1);
    EXPECT_EQ(s->lastDrawn.bottom, 4);
  }
}

TEST(FontDraw, GlyphsRestOnTheBaselineShiftedByTheirOffset) {
  // 'g' hangs 2 rows below the baseline, '^' floats 3 rows above it.
  auto f = MakeFont({{'^', 2, 1, -3, 5}, {'g', 2, 4, 2, 6}, {'x', 2, 3, 0, 7}}, 6, 4);
  SurfacePtr s = MakeSurface(8, 8);
  ClearSurface(s.get(), 0);
  const IntPoint p{1, 1};
  // A glyph's top row is y + baseline - height + offset: 1 + 4 - 3 + 0 = 2 for x, 1 + 4 - 1 - 3 =
  // 1 for ^ and 1 + 4 - 4 + 2 = 3 for g. lastDrawn covers all three glyphs with inclusive edges,
  // hence top 1 and bottom 6.
  GFXFont::DrawString(s.get(), f.get(), &p, "x^g");
  EXPECT_EQ(Dump(s.get(), 0, 0, 8, 8),
            "00000000\n"
            "00055000\n"
            "07700000\n"
            "07700660\n"
            "07700660\n"
            "00000660\n"
            "00000660\n"
            "00000000\n");
  EXPECT_EQ(s->lastDrawn.left, 1);
  EXPECT_EQ(s->lastDrawn.top, 1);
  EXPECT_EQ(s->lastDrawn.right, 6);
  EXPECT_EQ(s->lastDrawn.bottom, 6);
}

TEST(FontDraw, ScaledTextIsStretched) {
  auto f = MakeFont({{'x', 2, 2, 0, 7}}, 2, 2);
  f->scaleX = 2 * 65536;
  f->scaleY = 3 * 65536 / 2;
  f->spacing = 1;
  SurfacePtr s = MakeSurface(12, 5);
  ClearSurface(s.get(), 0);
  const IntPoint p{0, 0};
  GFXFont::DrawString(s.get(), f.get(), &p, "xx");
  // Glyph 4x3 at y = (2 - 2) x 1.5; advance 1 + 2 x 2.
  EXPECT_EQ(Dump(s.get(), 0, 0, 12, 4),
            "777707777000\n"
            "777707777000\n"
            "777707777000\n"
            "000000000000\n");
}

// `alignment` holds a horizontal value in its low three bits and a vertical one in the next three;
// 7 and 0x38 fill one group each, to show what values without a placement of their own fall back
// to.
struct Placement {
  int32_t alignment;
  int32_t x, y;  // top-left of the drawn text
};

TEST(FontDrawInRect, PlacesTheTextByTheAlignment) {
  // Text "ab": 3 + 3 = 6 wide, 4 high, baseline 4; the rectangle is (2, 1)-(13, 10).
  const Placement cases[] = {
      {0, 2, 1},
      {GFXFont::kAlignRight, 8, 1},  // ends exactly at the right edge
      {GFXFont::kAlignCentre, 4, 1},  // 2 + (13 - 6 - 2) / 2
      {GFXFont::kAlignBottom, 2, 7},  // bottom - baseline + 1
      {GFXFont::kAlignMiddle, 2, 3},  // 1 + (10 - 4 - 1) / 2
      {GFXFont::kAlignRight | GFXFont::kAlignBottom, 8, 7},
      {7, 2, 1},     // other horizontal values are left
      {0x38, 2, 1},  // other vertical values are top
  };
  for (const Placement& c : cases) {
    auto f = MakeFont({{'a', 3, 4, 0, 9}, {'b', 3, 4, 0, 9}}, 4, 4);
    f->alignment = c.alignment;
    SurfacePtr s = MakeSurface(16, 12);
    ClearSurface(s.get(), 0);
    const ScreenRect r{2, 1, 13, 10};
    GFXFont::DrawStringInRect(s.get(), f.get(), &r, "ab");
    EXPECT_EQ(s->lastDrawn.left, c.x) << c.alignment;
    EXPECT_EQ(s->lastDrawn.top, c.y) << c.alignment;
    EXPECT_EQ(s->lastDrawn.right, c.x + 5) << c.alignment;
    EXPECT_EQ(s->lastDrawn.bottom, c.y + 3) << c.alignment;
  }
}

TEST(FontDrawInRect, FillScalesTheTextToTheRectangleAndRestoresTheScale) {
  auto f = MakeFont({{'a', 3, 4, 0, 9}, {'b', 3, 4, 0, 9}}, 4, 4);
  f->alignment = GFXFont::kAlignFill;
  SurfacePtr s = MakeSurface(16, 12);
  ClearSurface(s.get(), 0);
  // Inclusive edges make this 12 by 8 against a text of 6 by 4, so both scales become 2 while
  // drawing and go back to 65536 afterwards.
  const ScreenRect r{0, 0, 11, 7};  // twice the text's size
  GFXFont::DrawStringInRect(s.get(), f.get(), &r, "ab");
  EXPECT_EQ(s->lastDrawn.left, 0);
  EXPECT_EQ(s->lastDrawn.right, 11);
  EXPECT_EQ(s->lastDrawn.bottom, 7);
  EXPECT_EQ(f->scaleX, 65536);
  EXPECT_EQ(f->scaleY, 65536);
  // An empty text and a font of no height leave the scale alone instead of dividing by zero.
  GFXFont::DrawStringInRect(s.get(), f.get(), &r, "");
  f->height = 0;
  f->alignment |= GFXFont::kAlignBottom;
  GFXFont::DrawStringInRect(s.get(), f.get(), &r, "ab");
  EXPECT_EQ(s->lastDrawn.bottom - s->lastDrawn.top, 3);  // drawn at scale 1 vertically
}

TEST(FontColours, RecolouringFollowsTheFlagAndTheCurrentColours) {
  auto f = MakeFont({{'a', 3, 1, 0, 9}}, 1, 1);
  uint8_t* px = f->bitmaps[0]->Row(0);
  px[1] = px[2] = 0;  // background pixels
  // Recolouring replaces pixels equal to the font's current text colour, and MakeFont does not set
  // that field, so it has to be matched to the glyph's 9 here.
  f->textColor = 9;
  auto pixels = [&] { return std::to_string(px[0]) + "," + std::to_string(px[1]) + "," + std::to_string(px[2]); };

  GFXFont::SetTextColor(f.get(), 12);  // flag 4 clear: nothing
  EXPECT_EQ(pixels(), "9,0,0");
  EXPECT_EQ(f->textColor, 9);
  f->flags |= GFXFont::kRecolour;
  GFXFont::SetTextColor(f.get(), 9);  // the current colour: nothing
  EXPECT_EQ(pixels(), "9,0,0");
  GFXFont::SetTextColor(f.get(), 12);
  EXPECT_EQ(pixels(), "12,0,0");
  EXPECT_EQ(f->textColor, 12);
  GFXFont::SetBackColor(f.get(), 3);
  EXPECT_EQ(pixels(), "12,3,3");
  EXPECT_EQ(f->backColor, 3);

  // The identity remap leaves the glyphs but makes the background 0, so a following background
  // change replaces the pixels of colour 0 and not those of the old background 3.
  px[2] = 0;
  uint8_t identity[256];
  for (int i = 0; i < 256; ++i) identity[i] = static_cast<uint8_t>(i);
  GFXFont::RemapColors(f.get(), identity);
  EXPECT_EQ(pixels(), "12,3,0");
  EXPECT_EQ(f->backColor, 0);
  GFXFont::SetBackColor(f.get(), 4);
  EXPECT_EQ(pixels(), "12,3,4");

  uint8_t shift[256];
  for (int i = 0; i < 256; ++i) shift[i] = static_cast<uint8_t>(i + 1);
  f->flags &= ~GFXFont::kRecolour;  // the remap does not consult the flag
  GFXFont::RemapColors(f.get(), shift);
  EXPECT_EQ(pixels(), "13,4,5");
  EXPECT_EQ(f->textColor, 12);  // nor changes the text colour
  GFXFont::ResetBackColor(f.get(), 0);
  // The value 5 is set by hand so that a reset is visible: argument 0 leaves it, while argument 1
  // sets the field to 0 without touching a pixel.
  f->backColor = 5;
  GFXFont::ResetBackColor(f.get(), 0);
  EXPECT_EQ(f->backColor, 5);
  GFXFont::ResetBackColor(f.get(), 1);
  EXPECT_EQ(f->backColor, 0);
  EXPECT_EQ(pixels(), "13,4,5");
}

TEST(FontWrap, BreaksAtBlanksLineBreaksAndInsideLongWords) {
  auto f = font_fixture::MonoBlockFont(5, 4);
  struct Case {
    const char* text;
    int32_t boxWidth;
    int32_t next;  // offset of the next line's start
  } cases[] = {
      {"ab\r\ncd", 100, 4},      // the line break ends the line although all fits
      {"abcdef", 12, 3},         // one word: the character crossing the edge stays on the line
      {"ab cdef", 22, 3},        // after the last blank that was reached
      {"ab cd ef", 27, 6},       // after the later of two blanks
      {"abc", 100, 3},           // all fits: the end of the text
      {"", 10, 0},               // empty
      {"abc", 0, 1},             // a box narrower than one glyph still takes one
      {"abc", -10, 1},           // even a box of no width
      {"\r\nab", -10, 2},        // a line break first
      {"ab\rcd", 100, 5},        // a lone carriage return is no break
  };
  for (const Case& c : cases) {
    // The box starts at 10 to show that the width counts from its left edge. Its right edge is
    // inclusive, so a width of 0 puts right at 9, and -10 puts it at -1.
    const ScreenRect box{10, 0, 10 + c.boxWidth - 1, 0};
    // The result points into the text passed in, so subtracting gives the offset. With glyphs 5
    // wide, "abcdef" in 12 has c covering 10 to 14; c crosses the edge but stays on the line, and
    // the next line starts at 3.
    EXPECT_EQ(FindWrapPosition(&box, f.get(), c.text) - c.text, c.next) << c.text << " in " << c.boxWidth;
  }
  // The glyph widths count at the horizontal scale, without the spacing.
  f->scaleX = 2 * 65536;
  f->spacing = 7;
  // At scale 2 a glyph is 10 wide, so a and b fill the 20 columns exactly and c is the one that
  // crosses, giving 3. If the spacing counted, b would already cross and the result would be 2.
  const ScreenRect box{0, 0, 19, 0};
  const char* text = "abcdef";
  EXPECT_EQ(FindWrapPosition(&box, f.get(), text) - text, 3);
}

TEST(FontFile, WritesAndReadsBackEveryField) {
  // The metrics get values that differ from one another, so two of them swapped in the file would
  // show. The negative offset and spacing check that the sign survives.
  auto f = MakeFont({{'A', 3, 4, 1, 9}, {'B', 2, 5, -2, 8}}, 7, 5);
  f->flags = 1 | GFXFont::kRecolour;
  f->alignment = GFXFont::kAlignCentre | GFXFont::kAlignBottom;
  f->reserved = 0x12345678;
  f->fixedWidth = 6;
  f->textColor = 40;
  f->backColor = 2;
  f->scaleX = 70000;
  f->scaleY = 60000;
  f->spacing = -1;
  auto* pal = new GFXPalette;
  for (int i = 0; i < 256; ++i) pal->entries[i] = GFXPaletteEntry{uint8_t(i), uint8_t(255 - i), 7, 0};
  f->palette = pal;
  const std::vector<uint8_t> bytes = Save(*f);
  ASSERT_GE(bytes.size(), 64u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "PFNT");
  EXPECT_EQ(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | bytes[7] << 24, int(bytes.size() - 8));
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "head");
  EXPECT_EQ(bytes[12], 48);
  EXPECT_EQ(bytes[16], 2);  // palette and glyphs follow

  auto g = LoadBytes(bytes);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->flags, f->flags);
  EXPECT_EQ(g->alignment, f->alignment);
  EXPECT_EQ(g->reserved, 0x12345678);
  EXPECT_EQ(g->height, 7);
  EXPECT_EQ(g->fixedWidth, 6);
  EXPECT_EQ(g->textColor, 40);
  EXPECT_EQ(g->backColor, 2);
  EXPECT_EQ(g->baseline, 5);
  EXPECT_EQ(g->scaleX, 70000);
  EXPECT_EQ(g->scaleY, 60000);
  EXPECT_EQ(g->spacing, -1);
  ASSERT_TRUE(g->palette);
  EXPECT_EQ(g->palette->entries[10].green, 245);
  ASSERT_EQ(g->count, 2);
  EXPECT_EQ(g->idMap[1], 'B');
  const GFXBitmap* glyph;
  const uint8_t* rec;
  GFXFont::GetGlyph(g.get(), 'B', &glyph, &rec);
  EXPECT_EQ(glyph->width, 2);
  EXPECT_EQ(GFXFont::GlyphOffset(g.get(), rec), -2);
  EXPECT_EQ(Save(*g), bytes);

  // The pointer is cleared before the delete, so neither the next Save nor the font's destruction
  // meets a freed palette. Without a palette the head counts one chunk, the glyphs.
  f->palette = nullptr;
  delete pal;
  const std::vector<uint8_t> plain = Save(*f);
  EXPECT_EQ(plain[16], 1);
  auto h = LoadBytes(plain);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->palette, nullptr);

  const std::string path = ::testing::TempDir() + "/font_roundtrip.pft";
  ASSERT_TRUE(GFXFont::SaveFile(f.get(), path.c_str()));
  std::unique_ptr<GFXFont> fromFile(GFXFont::LoadFile(path.c_str()));
  ASSERT_TRUE(fromFile);
  EXPECT_EQ(fromFile->count, 2);
  EXPECT_EQ(GFXFont::LoadFile((path + ".missing").c_str()), nullptr);
}

// The header's metrics at the ends of their ranges, and the glyph offsets at theirs, read back.
TEST(FontFile, MetricsAtTheirLimitsRoundTrip) {
  struct Case {
    const char* what;
    int32_t height, fixedWidth, baseline, spacing, scale, offset;
    bool sparse;
  };
  const Case cases[] = {
      {"all zero", 0, 0, 0, 0, 0, 0, false},
      {"the largest", 4096, 4096, 4096, 4096, 64 * GFXFont::kUnitScale, 16384, true},
      {"the most negative", 1, 0, -4096, -4096, 1, -16384, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // In the dense case no id map is made and the codes 'A' and 'z' go unused; the glyphs are read
    // by position. c.offset goes to the first glyph alone, which is why the check below reads the
    // start of userRecords.
    auto f = MakeFont({{'A', 4096, 1, c.offset, 3}, {'z', 1, 4096, 0, 4}}, c.height, c.baseline, c.sparse);
    f->fixedWidth = c.fixedWidth;
    f->spacing = c.spacing;
    f->scaleX = f->scaleY = c.scale;
    const std::vector<uint8_t> bytes = Save(*f);
    auto g = LoadBytes(bytes);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->height, c.height);
    EXPECT_EQ(g->fixedWidth, c.fixedWidth);
    EXPECT_EQ(g->baseline, c.baseline);
    EXPECT_EQ(g->spacing, c.spacing);
    EXPECT_EQ(g->scaleX, c.scale);
    EXPECT_EQ(g->scaleY, c.scale);
    EXPECT_EQ(g->idMap != nullptr, c.sparse);
    ASSERT_EQ(g->count, 2);
    EXPECT_EQ(g->bitmaps[0]->width, 4096);
    EXPECT_EQ(g->bitmaps[1]->height, 4096);
    EXPECT_EQ(GFXFont::GlyphOffset(g.get(), g->userRecords), c.offset);
    EXPECT_EQ(Save(*g), bytes);
  }
}

// Patches a little-endian int32 at an offset.
void Put32(std::vector<uint8_t>* b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) (*b)[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

size_t Find(const std::vector<uint8_t>& b, const char* tag, size_t from = 0) {
  // Scans raw bytes, not chunks, and takes the first match from `from` on. The tag "head" occurs
  // in the font, the array and each glyph, so callers start at the enclosing tag to reach the
  // right one. Writing the bound as i + 4 <= size keeps inputs shorter than a tag from
  // underflowing.
  for (size_t i = from; i + 4 <= b.size(); ++i)
    if (std::memcmp(&b[i], tag, 4) == 0) return i;
  ADD_FAILURE() << "no " << tag;
  return 0;
}

TEST(FontFile, RefusesFilesThatDoNotHold) {
  auto f = MakeFont({{'A', 3, 4, 1, 9}, {'B', 2, 5, -2, 8}}, 7, 5);
  const std::vector<uint8_t> good = Save(*f);
  // The untouched bytes have to load, or the refusals below would prove nothing about the patches.
  ASSERT_TRUE(LoadBytes(good));
  const size_t head = Find(good, "head");
  const size_t pbma = Find(good, "PBMA");
  const size_t arrayHead = Find(good, "head", pbma);
  const size_t user = Find(good, "user");
  const size_t firstGlyph = Find(good, "PBMP");
  const size_t glyphHead = Find(good, "head", firstGlyph);

  struct Bad {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Bad> bad;
  auto patched = [&](const char* what, size_t at, uint32_t v) {
    std::vector<uint8_t> b = good;
    Put32(&b, at, v);
    bad.push_back({what, b});
  };
  for (size_t n : {size_t{0}, size_t{8}, head + 20, pbma + 4, good.size() / 2, good.size() - 1})
    bad.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n))});
  patched("not a font", 0, 0x41544144);
  patched("head of another size", head + 4, 44);
  patched("no glyph array", head + 8, 0);
  // A chunk's body starts 8 bytes after its tag, and the head's body opens with the chunk count,
  // so the fields start at head + 12: flags at 0, height at 12, fixed width at 16, x scale at 32
  // and spacing at 40 from there.
  patched("16-bit characters", head + 8 + 4, 1 | GFXFont::kWideChars);
  patched("negative height", head + 8 + 4 + 12, uint32_t(-1));
  patched("huge fixed width", head + 8 + 4 + 16, 1u << 30);
  patched("huge spacing", head + 8 + 4 + 40, 1u << 30);
  patched("negative scale", head + 8 + 4 + 32, uint32_t(-65536));
  patched("more glyphs than the file holds", arrayHead + 12, 3);
  patched("a count beyond any array", arrayHead + 12, 0x7fffffff);
  patched("offset far outside the cell", user + 8, 1u << 28);
  // Glyph 0 is 3 by 4 with rows padded to 4, so its data has 16 bytes. A width of 5000 would need
  // 20000, and the 40 in the next patch needs 160.
  patched("glyph wider than the file", glyphHead + 12, 5000);
  patched("glyph pixels beyond its data", glyphHead + 12, 40);
  {
    std::vector<uint8_t> b = good;
    const size_t rmap = Find(b, "rmap");
    // The ids start at rmap + 8, so this overwrites the second one, B, and leaves A twice. Equal
    // neighbours count as not ascending.
    Put32(&b, rmap + 12, 'A');  // codes must ascend
    bad.push_back({"unsorted codes", b});
  }
  const std::map<std::string, std::string> kReasons = {
      {"not a font", "chunk \"DATA\": is not a font's"},
      {"head of another size", "head: size 44 is not 48"},
      {"no glyph array", "font: no \"PBMA\" glyphs"},
      {"16-bit characters", "head: flags ask for 16-bit characters"},
      {"negative height", "head: height -1 is not 0 to 4096"},
      {"huge spacing", "head: spacing 1073741824 is not -4096 to 4096"},
      {"negative scale", "head: x scale -65536 is not 0 to 4194304"},
      {"a count beyond any array", "PBMA: head: bitmap count 2147483647 is not 0 to 65536"},
      {"offset far outside the cell", "glyph 0: offset 268435456 is beyond +-16384"},
      {"glyph wider than the file", "PBMA: bitmap 0: data: size 16 is not 20000 to 40000 bytes"},
      {"unsorted codes", "rmap: ids do not ascend at 1"},
  };
  for (const Bad& b : bad) {
    EXPECT_EQ(LoadBytes(b.bytes), nullptr) << b.what;
    std::vector<uint8_t> bytes = b.bytes;
    bytes.reserve(1);
    MemRWStream s(static_cast<int32_t>(bytes.size()), bytes.data());
    GFXFont into;
    std::string why;
    EXPECT_FALSE(GFXFont::Read(&into, s, &why)) << b.what;
    // The refusal names the chunk or field.
    const auto named = kReasons.find(b.what);
    if (named != kReasons.end()) {
      EXPECT_EQ(why, named->second) << b.what;
    } else {
      EXPECT_FALSE(why.empty()) << b.what;
    }
  }

  // Unknown chunks after the head are skipped by their size.
  std::vector<uint8_t> extra(good.begin(), good.begin() + static_cast<long>(pbma));
  // A chunk of size 3 with no padding after it, so the reader has to step by exactly 8 + 3 bytes
  // to find PBMA.
  const char junk[] = {'j', 'u', 'n', 'k', 3, 0, 0, 0, 1, 2, 3};
  extra.insert(extra.end(), junk, junk + sizeof junk);
  extra.insert(extra.end(), good.begin() + static_cast<long>(pbma), good.end());
  // Both counts must take in the extra chunk: the head's chunk count goes from 1 to 2, and the
  // outer size grows by 11.
  Put32(&extra, head + 8, 2);
  Put32(&extra, 4, static_cast<uint32_t>(extra.size() - 8));  // the font chunk holds it
  auto withJunk = LoadBytes(extra);
  ASSERT_TRUE(withJunk);
  EXPECT_EQ(withJunk->count, 2);
}

}  // namespace
