/*
 * Draws wrapped text line by line and answers the matching questions of height, fit, hit and
 * position. The text functions that deal with lines step through the string with FindWrapPosition,
 * so they agree on where a line starts, and they add up line heights and character advances scaled
 * in 16.16 fixed point. Nothing is kept between calls. DrawBitmap640 stands apart and only picks
 * between a plain and a stretched draw.
 */
#include "gfx/text_layout.h"

#include <cstring>

#include "gfx/draw_table.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_font.h"
#include "gfx/gfx_surface.h"
#include "gfx/raster_clip.h"
#include "gfx/screen.h"

namespace {

// The scale is 16.16 fixed point and the fraction is dropped for each character: a glyph 7 wide at
// 0x18000 (1.5) advances 10, so two of them advance 20, not 21. The cast to uint8_t keeps
// characters above 127 from becoming negative glyph numbers.
int32_t Advance(const GFXFont* font, char c) {
  const GFXBitmap* g;
  GFXFont::GetGlyph(font, static_cast<uint8_t>(c), &g, nullptr);
  return static_cast<int32_t>((int64_t{g->width} * font->scaleX) >> 16);
}

}  // namespace

int32_t TextLineHeight(const GFXFont* font) {
  return static_cast<int32_t>((int64_t{font->height} * font->scaleY) >> 16);
}

const char* DrawTextInRect(GFXSurface* surface, const ScreenRect* rect, const GFXFont* font, const char* text) {
  if (!surface || !rect || !font || !text) return text;
  const int32_t lineHeight = TextLineHeight(font);
  IntPoint pen{rect->left, rect->top};
  // Two spare zero bytes, so that a font of 16-bit characters also finds its end.
  char line[kMaxDrawnLineLength + 3];
  const char* p = text;
  // Only a line's top is tested, so the last line may reach below the rectangle. With top 0,
  // bottom 25 and height 10, lines are drawn at 0, 10 and 20.
  while (*p && pen.y < rect->bottom) {
    const char* next = FindWrapPosition(rect, font, p);
    size_t n = static_cast<size_t>(next - p);
    // Only the drawn copy is cut; p still moves to next, so the rest of a long line is skipped and
    // not drawn on the following one.
    if (n > kMaxDrawnLineLength) n = kMaxDrawnLineLength;
    // Without the cast, characters above 127 would be negative where char is signed and would turn
    // into blanks.
    for (size_t i = 0; i < n; ++i) line[i] = static_cast<uint8_t>(p[i]) < 32 ? ' ' : p[i];
    std::memset(line + n, 0, sizeof line - n);
    surface->GetDrawTable()->text(surface, font, &pen, line);
    pen.y += lineHeight;
    p = next;
  }
  return p;
}

int32_t GetTextHeight(const ScreenRect* rect, const GFXFont* font, const char* text) {
  if (!rect || !font || !text) return 0;
  int64_t lines = 0;
  // The loop ends only if FindWrapPosition moves past p whenever text is left.
  for (const char* p = text; *p; p = FindWrapPosition(rect, font, p)) ++lines;
  if (lines == 0) lines = 1;
  const int64_t h = lines * TextLineHeight(font);
  return h > INT32_MAX ? INT32_MAX : static_cast<int32_t>(h);
}

// Steps exactly as DrawTextInRect does, without drawing, so both return the same place; a change
// to either loop condition belongs in both.
const char* TextFitInRect(const ScreenRect* rect, const GFXFont* font, const char* text) {
  if (!rect || !font || !text) return text;
  const int32_t lineHeight = TextLineHeight(font);
  int64_t y = rect->top;
  const char* p = text;
  while (*p && y < rect->bottom) {
    p = FindWrapPosition(rect, font, p);
    y += lineHeight;
  }
  return p;
}

int32_t TextIndexAtPoint(const ScreenRect* rect, const GFXFont* font, const char* text, IntPoint* point) {
  if (!rect || !font || !text || !point) return -1;
  if (point->x < rect->left || point->y < rect->top || point->x > rect->right || point->y > rect->bottom) return -1;
  const int32_t lineHeight = TextLineHeight(font);
  // Keeps the division below from dividing by zero.
  if (lineHeight <= 0) return -1;
  const int64_t px = int64_t{point->x} - rect->left, py = int64_t{point->y} - rect->top;
  const int64_t lineIndex = py / lineHeight;
  const char* start = text;
  for (int64_t k = 0; k < lineIndex; ++k) {
    if (!*start) return -1;  // past the end of the text the lines are empty
    start = FindWrapPosition(rect, font, start);
  }
  const char* end = FindWrapPosition(rect, font, start);
  int64_t left = 0;
  for (const char* c = start; c < end; ++c) {
    const int32_t advance = Advance(font, *c);
    // The right edge belongs to the next character, and one with no advance is never hit. A point
    // beyond the line's last character falls through to -1 with *point unchanged.
    if (left <= px && px < left + advance) {
      point->x = static_cast<int32_t>(left);
      point->y = static_cast<int32_t>(lineIndex * lineHeight);
      return static_cast<int32_t>(c - text);
    }
    left += advance;
  }
  return -1;
}

// A result of 0 does not mean failure, since a character at the start of a line also has x 0. On
// failure *point is left as it was.
int32_t TextPointAtIndex(const ScreenRect* rect, const GFXFont* font, const char* text, int32_t index,
                         IntPoint* point) {
  if (!rect || !font || !text || !point) return 0;
  const size_t length = std::strlen(text);
  if (index < 0 || static_cast<size_t>(index) > length) return 0;
  const int32_t lineHeight = TextLineHeight(font);
  const char* start = text;
  int64_t top = 0;
  while (*start) {
    const char* end = FindWrapPosition(rect, font, start);
    if (end - text >= index || !*end) break;
    start = end;
    top += lineHeight;
  }
  int64_t x = 0;
  for (const char* c = start; c < text + index; ++c) x += Advance(font, *c);
  point->x = static_cast<int32_t>(x);
  point->y = static_cast<int32_t>(top);
  return point->x;
}

// Line breaks are not treated specially: each character up to the terminator adds its advance, as
// if the text were one line.
int32_t TextWidth(const GFXFont* font, const char* text) {
  if (!font || !text) return 0;
  int64_t sum = 0;
  for (const char* c = text; *c; ++c) sum += Advance(font, *c);
  return sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
}

void DrawBitmap640(GFXSurface* surface, const GFXBitmap* bitmap, const IntPoint* position) {
  if (!surface || !bitmap || !position) return;
  const ScreenScale& d = GetScreenScale();
  const DrawTable* table = surface->GetDrawTable();
  // Other surfaces get the bitmap unscaled whatever the screen size.
  if (surface == d.backSurface && (d.width != 640 || d.height != 480)) {
    auto scale = [](int32_t v, float by) { return ConvertToInt(float(v) * by, RasterRounding::kTruncate); };
    // Position and size are each scaled and cut to whole pixels separately: at a scale of 1.25,
    // 101 becomes 126 and a width of 33 becomes 41.
    const IntPoint at{scale(position->x, d.scaleX), scale(position->y, d.scaleY)};
    const IntPoint size{scale(bitmap->width, d.scaleX), scale(bitmap->height, d.scaleY)};
    table->stretchBitmap(surface, bitmap, &at, &size, kFlipNone);
  } else {
    table->bitmap(surface, bitmap, position, kFlipNone);
  }
}
