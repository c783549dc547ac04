#include "gfx/text_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/gfx_font.h"
#include "gfx/screen.h"
#include "gfx/tests/font_fixture.h"
#include "gfx/tests/surface_fixture.h"

namespace {

using font_fixture::GlyphSpec;
using font_fixture::MakeFont;
using namespace surface_fixture;

// Printable characters 4 wide, the blank 2 wide; 5 high with the baseline at 4. Carriage return
// and line feed have no glyph, so they measure as the 5-wide placeholder.
std::unique_ptr<GFXFont> LayoutFont() {
  std::vector<GlyphSpec> glyphs;
  for (int32_t c = 32; c < 127; ++c) glyphs.push_back({c, c == ' ' ? 2 : 4, 4, 0, static_cast<uint8_t>(c == ' ' ? 0 : 9)});
  return MakeFont(glyphs, 5, 4);
}

TEST(TextIndexAtPoint, FindsTheCharacterUnderThePoint) {
  auto f = LayoutFont();
  const ScreenRect r{10, 20, 109, 59};
  const char* text = "ab cd\r\nefgh";  // line 0: "ab cd\r\n" (0-6), line 1: "efgh" (7-10)
  struct Case {
    IntPoint at;
    int32_t index;
    IntPoint rewritten;
  } cases[] = {
      {{10, 20}, 0, {0, 0}},   {{13, 24}, 0, {0, 0}},  {{14, 22}, 1, {4, 0}},   {{18, 20}, 2, {8, 0}},
      {{21, 24}, 3, {10, 0}},  {{28, 21}, 5, {18, 0}}, {{10, 25}, 7, {0, 5}},   {{22, 29}, 10, {12, 5}},
      {{25, 25}, 10, {12, 5}}, {{26, 25}, -1, {}},     // beyond the last character of the last line
      {{10, 30}, -1, {}},      {{10, 59}, -1, {}},     // lines past the text are empty
      {{109, 20}, -1, {}},     // beyond the first line's end
      {{9, 20}, -1, {}},       {{10, 19}, -1, {}},     {{110, 20}, -1, {}},     {{10, 60}, -1, {}},
  };
  for (const Case& c : cases) {
    IntPoint p = c.at;
    EXPECT_EQ(TextIndexAtPoint(&r, f.get(), text, &p), c.index) << c.at.x << "," << c.at.y;
    if (c.index >= 0) {
      EXPECT_EQ(p.x, c.rewritten.x) << c.at.x << "," << c.at.y;
      EXPECT_EQ(p.y, c.rewritten.y) << c.at.x << "," << c.at.y;
    } else {
      EXPECT_EQ(p.x, c.at.x);
    }
  }
  IntPoint p{10, 20};
  EXPECT_EQ(TextIndexAtPoint(&r, nullptr, text, &p), -1);
  EXPECT_EQ(TextIndexAtPoint(&r, f.get(), nullptr, &p), -1);
  f->height = 0;  // no line has a band
  EXPECT_EQ(TextIndexAtPoint(&r, f.get(), text, &p), -1);
}

TEST(TextPointAtIndex, GivesTheCharacterPositionOnItsLine) {
  auto f = LayoutFont();
  const ScreenRect r{10, 20, 109, 59};
  const char* text = "ab cd\r\nefgh";
  struct Case {
    int32_t index;
    int32_t x, y;
  } cases[] = {
      {0, 0, 0}, {2, 8, 0}, {5, 18, 0},
      {7, 28, 0},   // the end of line 0 is at the index, so the position is there
      {9, 8, 5},  {11, 16, 5},  // the text's length: just after the last character
  };
  for (const Case& c : cases) {
    IntPoint p{-7, -7};
    EXPECT_EQ(TextPointAtIndex(&r, f.get(), text, c.index, &p), c.x) << c.index;
    EXPECT_EQ(p.x, c.x) << c.index;
    EXPECT_EQ(p.y, c.y) << c.index;
  }
  for (int32_t bad : {-1, 12}) {
    IntPoint p{-7, -7};
    EXPECT_EQ(TextPointAtIndex(&r, f.get(), text, bad, &p), 0);
    EXPECT_EQ(p.x, -7);
  }
  IntPoint p{-7, -7};
  EXPECT_EQ(TextPointAtIndex(&r, f.get(), "", 0, &p), 0);
  EXPECT_EQ(p.y, 0);
  EXPECT_EQ(TextPointAtIndex(&r, nullptr, text, 0, &p), 0);
}

TEST(TextLayout, WrapsMeasuresAndFitsLines) {
  auto f = LayoutFont();
  // 14 wide: "ab " / "cd " / "efgh".
  const ScreenRect r{0, 0, 13, 9};
  const char* text = "ab cd efgh";
  EXPECT_EQ(GetTextHeight(&r, f.get(), text), 15);
  EXPECT_EQ(GetTextHeight(&r, f.get(), ""), 5);  // an empty text is one line
  EXPECT_EQ(TextFitInRect(&r, f.get(), text) - text, 6);
  const ScreenRect tall{0, 0, 13, 10};
  EXPECT_EQ(TextFitInRect(&tall, f.get(), text) - text, 6);  // a line starting at the bottom does not fit
  const ScreenRect taller{0, 0, 13, 11};
  EXPECT_EQ(*TextFitInRect(&taller, f.get(), text), '\0');
  IntPoint p;
  EXPECT_EQ(TextPointAtIndex(&r, f.get(), text, 8, &p), 8);
  EXPECT_EQ(p.y, 10);
  EXPECT_EQ(TextWidth(f.get(), text), 4 * 8 + 2 * 2);
  f->spacing = 3;  // advances leave the spacing out
  f->scaleX = 2 * 65536;
  EXPECT_EQ(TextWidth(f.get(), "a b"), 8 + 4 + 8);
  f->scaleY = 2 * 65536;
  EXPECT_EQ(TextLineHeight(f.get()), 10);
}

TEST(DrawTextInRect, DrawsLinesUntilTheBottomWithControlsAsBlanks) {
  std::vector<GlyphSpec> glyphs{{'\t', 2, 4, 0, 11}, {' ', 2, 4, 0, 0}, {'a', 2, 4, 0, 10}, {'b', 2, 4, 0, 12}};
  auto f = MakeFont(glyphs, 5, 4);
  SurfacePtr s = MakeSurface(12, 16);
  ClearSurface(s.get(), 0);
  const ScreenRect r{1, 1, 6, 10};  // 6 wide: two lines of "a\tb" fit above the bottom
  const char* text = "a\tb aa\r\nbb";
  const char* rest = DrawTextInRect(s.get(), &r, f.get(), text);
  EXPECT_EQ(rest - text, 8);  // "bb" would start at y 11, below the bottom
  EXPECT_EQ(Dump(s.get(), 0, 0, 12, 12),
            "000000000000\n"
            "0aa00cc00000\n"
            "0aa00cc00000\n"
            "0aa00cc00000\n"
            "0aa00cc00000\n"
            "000000000000\n"
            "0aaaa0000000\n"
            "0aaaa0000000\n"
            "0aaaa0000000\n"
            "0aaaa0000000\n"
            "000000000000\n"
            "000000000000\n");
  // The rest draws on when the rectangle has room.
  const ScreenRect below{1, 11, 6, 15};
  EXPECT_EQ(*DrawTextInRect(s.get(), &below, f.get(), rest), '\0');
  EXPECT_EQ(Dump(s.get(), 0, 11, 6, 1), "0cccc0\n");
}

TEST(DrawTextInRect, ClampsALineOfMoreThan255Characters) {
  auto f = MakeFont({{'a', 1, 1, 0, 10}}, 1, 1);
  SurfacePtr s = MakeSurface(320, 2);
  ClearSurface(s.get(), 0);
  const std::string text(300, 'a');
  const ScreenRect r{0, 0, 999, 1};
  EXPECT_EQ(*DrawTextInRect(s.get(), &r, f.get(), text.c_str()), '\0');
  EXPECT_EQ(At(s.get(), 254, 0), 10);
  EXPECT_EQ(At(s.get(), 255, 0), 0);
  EXPECT_EQ(s->lastDrawn.right, 254);
}

TEST(DrawBitmap640, ScalesOnTheBackSurfaceOfAnotherSize) {
  SurfacePtr s = MakeSurface(640, 480);
  std::unique_ptr<GFXBitmap> big(GFXBitmap::Create(100, 50, 8));
  std::fill(big->pixels, big->pixels + big->dataSize, uint8_t{5});
  const IntPoint at{200, 100};
  struct Case {
    const GFXSurface* back;
    int32_t w, h;
    ScreenRect drawn;
  } cases[] = {
      {s.get(), 320, 240, {100, 50, 149, 74}},
      {s.get(), 640, 480, {200, 100, 299, 149}},
      {nullptr, 320, 240, {200, 100, 299, 149}},  // not the back surface
  };
  for (const Case& c : cases) {
    ClearSurface(s.get(), 0);
    SetScreenScale(ScreenScale{c.back, c.w, c.h, c.w / 640.0f, c.h / 480.0f});
    DrawBitmap640(s.get(), big.get(), &at);
    EXPECT_EQ(s->lastDrawn.left, c.drawn.left);
    EXPECT_EQ(s->lastDrawn.top, c.drawn.top);
    EXPECT_EQ(s->lastDrawn.right, c.drawn.right);
    EXPECT_EQ(s->lastDrawn.bottom, c.drawn.bottom);
    EXPECT_EQ(At(s.get(), c.drawn.right, c.drawn.bottom), 5);
    EXPECT_EQ(At(s.get(), c.drawn.right + 1, c.drawn.bottom), 0);
    EXPECT_EQ(At(s.get(), c.drawn.left, c.drawn.bottom + 1), 0);
  }
  SetScreenScale(ScreenScale{});
}

}  // namespace
