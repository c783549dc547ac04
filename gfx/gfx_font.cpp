/*
 * Reads, writes, measures and draws bitmap fonts. Reading collects a whole form in memory, then
 * ReadChunks fills the font and range-checks the metrics and glyphs, which the later arithmetic
 * depends on. Text goes through ForEachChar and GetGlyph, which supplies a placeholder box for a
 * missing character, so callers get a usable glyph for whatever code they pass. DrawString and
 * DrawStringInRect share DrawAt; the second first works out a scale and a starting point.
 * Recolouring rewrites glyph pixels in place and relies on the 8-bit check made at load.
 */
#include "gfx/gfx_font.h"

#include <algorithm>
#include <climits>
#include <new>
#include <string>
#include <vector>

#include "services/file_stream.h"
#include "services/little_endian.h"
#include "services/record_layout.h"
#include "gfx/chunk_file.h"
#include "gfx/draw_table.h"
#include "gfx/gfx_palette.h"
#include "gfx/gfx_surface.h"

namespace {

// Metrics a file may give: far beyond any screen font, small enough that no sum of them over a
// line of text can overflow.
constexpr int32_t kMaxMetric = 4096;
// With baseline and glyph height held to 4096, this keeps a glyph's lift at or above -4096 - 16384
// - 4096 = -24576, which still fits 32 bits after scaling by 64.
constexpr int32_t kMaxOffset = 16384;
constexpr int32_t kMaxScale = 64 * GFXFont::kUnitScale;
// The pen is kept in 64 bits; a position within this limit can be narrowed to 32 bits without
// loss.
constexpr int64_t kPenLimit = int64_t{1} << 30;
// A font file held whole: its glyphs and palette, within what a stream can address.
constexpr size_t kMaxFontForm = 0x7FFFFFF0u;

bool Refuse(std::string* why, const std::string& reason) {
  *why = reason;
  return false;
}

// The 11 header fields in file order; read and write both walk this list.
template <class Font, class Visit>
void VisitHeader(Font* f, Visit visit) {
  // Moving a line here changes the file layout. The eleven 4-byte fields make up kHeaderSize, 44,
  // so a new field must change that too.
  visit(f->flags);
  visit(f->alignment);
  visit(f->reserved);
  visit(f->height);
  visit(f->fixedWidth);
  visit(f->textColor);
  visit(f->backColor);
  visit(f->baseline);
  visit(f->scaleX);
  visit(f->scaleY);
  visit(f->spacing);
}

// "" when every metric is in range, else why the first is not.
std::string HeaderOutOfRange(const GFXFont* f) {
  // Bounds are inclusive: height 4096 passes and 4097 is refused. Flags, alignment, reserved and
  // the colours are not range-checked here.
  const struct {
    const char* name;
    int32_t value, lo, hi;
  } metrics[] = {{"height", f->height, 0, kMaxMetric},          {"fixed width", f->fixedWidth, 0, kMaxMetric},
                 {"baseline", f->baseline, -kMaxMetric, kMaxMetric}, {"spacing", f->spacing, -kMaxMetric, kMaxMetric},
                 {"x scale", f->scaleX, 0, kMaxScale},            {"y scale", f->scaleY, 0, kMaxScale}};
  for (const auto& m : metrics)
    if (m.value < m.lo || m.value > m.hi)
      return std::string("head: ") + m.name + " " + std::to_string(m.value) + " is not " + std::to_string(m.lo) +
             " to " + std::to_string(m.hi);
  return "";
}

// value x scale in 16.16, truncated toward zero (drawing and placing).
int32_t Scaled(int64_t value, int32_t scale) { return static_cast<int32_t>(value * scale / GFXFont::kUnitScale); }
// value x scale in 16.16, shifted right (measuring and wrapping).
int64_t Measured(int64_t value, int32_t scale) { return (value * scale) >> 16; }

// Saturates instead of wrapping, since widths are summed in 64 bits and a long text can exceed 32.
int32_t ClampToInt(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Calls f(character) for each character of the text: bytes, or 16-bit little-endian units.
template <class F>
void ForEachChar(const GFXFont* font, const char* text, F f) {
  // Read as unsigned so that characters 128 to 255 keep those codes where char is signed.
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  if (font->Wide()) {
    // Stops only when both bytes are zero, so the text needs a two-byte terminator; a unit with
    // one zero byte, such as 41 00, goes on.
    for (; p[0] | p[1]; p += 2) f(static_cast<int32_t>(LoadLe16(p)));
  } else {
    for (; *p; ++p) f(static_cast<int32_t>(*p));
  }
}

// Adds natural advances and spacing, drops the spacing after the last character, then scales once.
// Widths 5 and 7 with spacing 1 give 6 + 8 - 1 = 13, and at scale 98304 (1.5) 19.
int64_t StringWidthAt(const GFXFont* font, const char* text, int32_t scaleX) {
  int64_t sum = 0;
  bool any = false;
  ForEachChar(font, text, [&](int32_t c) {
    const GFXBitmap* g;
    GFXFont::GetGlyph(font, c, &g, nullptr);
    sum += (font->Fixed() ? font->fixedWidth : g->width) + font->spacing;
    any = true;
  });
  // Without this an empty text would measure as minus the spacing.
  if (!any) return 0;
  return Measured(sum - font->spacing, scaleX);
}

void Unite(ScreenRect* u, const ScreenRect& r) {
  u->left = std::min(u->left, r.left);
  u->top = std::min(u->top, r.top);
  u->right = std::max(u->right, r.right);
  u->bottom = std::max(u->bottom, r.bottom);
}

// Takes the scale as arguments because a fill alignment draws at a scale other than the font's
// own. After each glyph it collects the rectangle found in s->lastDrawn.
int32_t DrawAt(GFXSurface* s, const GFXFont* f, IntPoint at, const char* text, int32_t scaleX, int32_t scaleY) {
  const DrawTable* table = s->GetDrawTable();
  const bool unscaled = scaleX == GFXFont::kUnitScale && scaleY == GFXFont::kUnitScale;
  // Starts inside out, so a first glyph covering 10,20 to 17,31 gives exactly that rectangle. If
  // no glyph is drawn, right stays -1 and is returned.
  ScreenRect touched{9999, 9999, -1, -1};
  int64_t pen = at.x;
  ForEachChar(f, text, [&](int32_t c) {
    // Leaves only the lambda: this character is skipped and the pen stays put, so the rest of the
    // text is skipped as well.
    if (pen > kPenLimit || pen < -kPenLimit) return;
    const GFXBitmap* g;
    const uint8_t* record;
    GFXFont::GetGlyph(f, c, &g, &record);
    // Distance from the text's top to the glyph's top. Baseline 12, offset 2 and height 9 give 5,
    // so the glyph fills rows 5 to 13.
    const int32_t lift = f->baseline + GFXFont::GlyphOffset(f, record) - g->height;
    const int32_t advance = f->Fixed() ? f->fixedWidth : g->width;
    const IntPoint p{static_cast<int32_t>(pen), at.y + (unscaled ? lift : Scaled(lift, scaleY))};
    // A glyph without pixels draws nothing but still moves the pen below.
    if (g->pixels && g->height > 0) {
      if (unscaled) {
        table->bitmap(s, g, &p, kFlipNone);
      } else {
        const IntPoint size{Scaled(g->width, scaleX), Scaled(g->height, scaleY)};
        table->stretchBitmap(s, g, &p, &size, kFlipNone);
      }
      Unite(&touched, s->lastDrawn);
    }
    // When scaled, the advance is truncated per character and spacing is added in destination
    // pixels: advance 7, spacing 1 and scale 98304 move the pen 1 + 10 = 11.
    pen += unscaled ? advance + f->spacing : f->spacing + Scaled(advance, scaleX);
  });
  s->lastDrawn = touched;
  return touched.right;
}

}  // namespace

GFXFont::~GFXFont() { delete palette; }

// The caller owns the result. A font that fails to read is deleted here, so a half-filled one is
// not handed out.
GFXFont* GFXFont::Load(StreamIO& stream) {
  GFXFont* f = new (std::nothrow) GFXFont;
  if (!f) return nullptr;
  if (!Read(f, stream)) {
    delete f;
    return nullptr;
  }
  return f;
}

GFXFont* GFXFont::LoadFile(const char* fileName) {
  FileRStream s;
  if (!fileName || !s.Open(fileName)) return nullptr;
  return Load(s);
}

bool GFXFont::Read(GFXFont* f, StreamIO& s, std::string* why) {
  std::string local;
  if (why == nullptr) why = &local;
  why->clear();
  if (!f) return Refuse(why, "no font");
  // Read whole, then walked: the font chunk, or (in line) its head and the chunks it counts.
  std::vector<uint8_t> form;
  if (!chunkio::ReadFormWhole(s, kMaxFontForm, &form, why)) {
    f->Free();
    delete f->palette;
    f->palette = nullptr;
    return false;
  }
  return ReadChunks(f, form.data(), form.size(), why);
}

// Accepts a PFNT container or a bare head as the first chunk. Palette and glyph chunks are taken
// only after the head, in either order, and reading stops once the number of chunks the head gives
// has passed.
bool GFXFont::ReadChunks(GFXFont* f, const uint8_t* bytes, size_t size, std::string* why) {
  std::string local;
  if (why == nullptr) why = &local;
  why->clear();
  if (!f) return Refuse(why, "no font");
  // Clears what an earlier read left. The palette pointer must become null, or the PPAL branch
  // would take the old one for a second palette.
  f->Free();
  delete f->palette;
  f->palette = nullptr;
  f->placeholder_.reset();
  auto fail = [&](const std::string& reason) {
    f->Free();
    delete f->palette;
    f->palette = nullptr;
    return Refuse(why, reason);
  };
  ChunkWalker w(bytes, size);
  bool headSeen = false, glyphsSeen = false, first = true;
  uint32_t remaining = 0;
  Chunk c;
  for (;;) {
    // Next fails both at the end of the data and on a bad chunk; ok() tells the two apart.
    if (!w.Next(&c)) return fail(w.ok() ? "font: ends before the chunks its head counts" : w.error());
    // Noted before the branches run, so the head does not count itself. A count of 2 goes to 1
    // after the palette and 0 after the glyphs.
    const bool afterHead = headSeen;
    RecordReader in(c.data, c.size);
    if (c.tag == ChunkTag("PFNT") && first) {
      w.Into(c);  // the container: its chunks are read as this level's
    } else if (c.tag == ChunkTag("head") && !headSeen) {
      if (c.size != 4 + kHeaderSize) return fail("head: size " + std::to_string(c.size) + " is not 48");
      uint32_t chunks = 0;
      in.Field(chunks, "head: chunk count");
      VisitHeader(f, [&](int32_t& v) { in.Field(v, "head"); });
      if (const std::string out = HeaderOutOfRange(f); !out.empty()) return fail(out);
      // Whether text is read as 8- or 16-bit characters is the caller's to know: a file that
      // asked for 16-bit would make every 8-bit string be read past its end.
      if (f->flags & kWideChars) return fail("head: flags ask for 16-bit characters");
      remaining = chunks & 0xFFFFFF;
      headSeen = true;
      // Without this break the next chunk would wrap remaining from 0 to 0xFFFFFFFF. The read is
      // then refused for having no glyphs.
      if (remaining == 0) break;
    } else if (c.tag == ChunkTag("PPAL") && headSeen) {
      if (f->palette) return fail("PPAL: a second palette");
      // Stored in the font before it is filled, so fail() frees it if its chunks are refused.
      f->palette = new (std::nothrow) GFXPalette;
      std::string paletteWhy;
      if (!f->palette) return fail("PPAL: out of memory");
      if (!GFXPalette::ReadChunks(f->palette, c.data, c.size, &paletteWhy)) return fail("PPAL: " + paletteWhy);
    } else if (c.tag == ChunkTag("PBMA") && headSeen) {
      std::string glyphWhy;
      if (glyphsSeen) return fail("PBMA: a second set of glyphs");
      if (!GFXBitmapArray::ReadChunks(f, c.data, c.size, 0, &glyphWhy)) return fail("PBMA: " + glyphWhy);
      glyphsSeen = true;
    } else if (first) {
      // An unknown chunk is skipped by its size, but a file must start as a font.
      return fail(ChunkTagName(c.tag) + ": is not a font's");
    }
    first = false;
    // Skipped unknown chunks use up the count too.
    if (afterHead && --remaining == 0) break;
  }
  if (!glyphsSeen) return fail("font: no \"PBMA\" glyphs");
  for (int32_t i = 0; i < f->count; ++i) {
    const GFXBitmap* g = f->bitmaps[i];
    const std::string glyph = "glyph " + std::to_string(i);
    if (g->bitsPerPixel != 8) return fail(glyph + ": is not 8-bit");
    if (g->width > kMaxMetric || g->height > kMaxMetric)
      return fail(glyph + ": " + std::to_string(g->width) + " x " + std::to_string(g->height) + " is over " +
                  std::to_string(kMaxMetric));
    // Equal neighbours are refused as well: ids 65, 66, 66 fail at index 2.
    if (i > 0 && f->idMap && f->idMap[i] <= f->idMap[i - 1]) return fail("rmap: ids do not ascend at " + std::to_string(i));
    // The offset is the first four bytes of a record; shorter records carry none, and GlyphOffset
    // returns 0 for them.
    if (f->userRecords && f->userRecordSize >= 4) {
      const int32_t offset = LoadLeI32(f->userRecords + static_cast<size_t>(i) * f->userRecordSize);
      if (offset < -kMaxOffset || offset > kMaxOffset)
        return fail(glyph + ": offset " + std::to_string(offset) + " is beyond +-" + std::to_string(kMaxOffset));
    }
  }
  return true;
}

// Builds the form in memory and writes it in one go, so nothing reaches the stream if the glyphs
// cannot be stored.
bool GFXFont::Write(const GFXFont* f, StreamIO& s) {
  if (!f) return false;
  std::vector<uint8_t> out;
  ChunkBuilder chunks(out);
  RecordWriter w(out);
  const size_t form = chunks.Begin(ChunkTag("PFNT"));
  const size_t head = chunks.Begin(ChunkTag("head"));
  // Must equal the number of chunks stored after the head, because ReadChunks stops after that
  // many.
  w.Field(uint32_t{f->palette ? 2u : 1u}, "chunk count");
  VisitHeader(f, [&](const int32_t& v) { w.Field(v, "head"); });
  chunks.End(head);
  if (f->palette) GFXPalette::Store(f->palette, 0, &out);
  if (!GFXBitmapArray::Store(f, 0, &out) || !chunks.End(form)) return false;
  s.Write(static_cast<int32_t>(out.size()), out.data());
  return s.GetStatus() == StreamStatus::Ok;
}

bool GFXFont::SaveFile(const GFXFont* f, const char* fileName) {
  BufferWStream s;
  if (!Write(f, s)) return false;
  return chunkio::WriteWholeFile(fileName, s.bytes);
}

// The font keeps ownership of both results. A placeholder stays valid until a later call needs one
// of another size.
void GFXFont::GetGlyph(const GFXFont* f, int32_t character, const GFXBitmap** glyph, const uint8_t** record) {
  const int32_t index = FindIndex(f, character);
  if (index >= 0 && index < f->count) {
    *glyph = f->bitmaps[index];
    if (record) *record = f->userRecords ? f->userRecords + static_cast<size_t>(index) * f->userRecordSize : nullptr;
    return;
  }
  // Half the fixed width, but at least 5: a width of 12 gives 6, and 11 or less gives 5.
  const int32_t w = f->fixedWidth > 11 ? f->fixedWidth / 2 : 5;
  if (!f->placeholder_ || f->placeholder_->width != w || f->placeholder_->height != f->height) {
    GFXBitmap* box = f->height > 0 ? GFXBitmap::Create(w, f->height, 8) : nullptr;
    if (box) {
      std::fill(box->pixels, box->pixels + box->dataSize, static_cast<uint8_t>(kPlaceholderColour));
    } else {
      // A font of no height draws nothing for a missing glyph but still advances by its width.
      box = new GFXBitmap;
      box->width = w;
      box->bitsPerPixel = 8;
    }
    f->placeholder_.reset(box);
  }
  *glyph = f->placeholder_.get();
  if (record) {
    // At least 4 bytes, so an offset can be read even when the font's records are shorter or
    // absent.
    f->zeroRecord_.assign(static_cast<size_t>(std::max(f->userRecordSize, 4)), 0);
    *record = f->zeroRecord_.data();
  }
}

int32_t GFXFont::GlyphOffset(const GFXFont* f, const uint8_t* record) {
  if (!record || f->userRecordSize < 4) return 0;
  return LoadLeI32(record);
}

int32_t GFXFont::GetStringWidth(const GFXFont* f, const char* text) {
  if (!f || !text) return 0;
  return ClampToInt(StringWidthAt(f, text, f->scaleX));
}

// Uses the tallest glyph bitmap in the text, not the font's height; glyph offsets play no part.
int32_t GFXFont::GetStringHeight(const GFXFont* f, const char* text) {
  if (!f || !text) return 0;
  int32_t tallest = 0;
  ForEachChar(f, text, [&](int32_t c) {
    const GFXBitmap* g;
    GetGlyph(f, c, &g, nullptr);
    tallest = std::max(tallest, g->height);
  });
  return ClampToInt(Measured(tallest, f->scaleY));
}

namespace {
// Every pixel of every glyph (rows of width bytes) passes through change.
template <class F>
void ForEachGlyphPixel(GFXFont* f, F change) {
  for (int32_t i = 0; i < f->count; ++i) {
    GFXBitmap* g = f->bitmaps[i];
    if (!g->pixels) continue;
    for (int32_t y = 0; y < g->height; ++y) {
      uint8_t* row = g->Row(y);
      for (int32_t x = 0; x < g->width; ++x) row[x] = change(row[x]);
    }
  }
}
}  // namespace

// Turns every pixel that is not the back colour into the text colour. Choose a colour unlike
// backColor, since the two are told apart by value alone.
void GFXFont::SetTextColor(GFXFont* f, int32_t colour) {
  if (!(f->flags & kRecolour) || colour == f->textColor) return;
  const auto back = static_cast<uint8_t>(f->backColor), text = static_cast<uint8_t>(colour);
  ForEachGlyphPixel(f, [&](uint8_t p) { return p == back ? p : text; });
  f->textColor = colour;
}

void GFXFont::SetBackColor(GFXFont* f, int32_t colour) {
  if (!(f->flags & kRecolour) || colour == f->backColor) return;
  const auto old = static_cast<uint8_t>(f->backColor), back = static_cast<uint8_t>(colour);
  ForEachGlyphPixel(f, [&](uint8_t p) { return p == old ? back : p; });
  f->backColor = colour;
}

// backColor becomes 0 without consulting the table, so later recolouring is right when the table
// sends the old background to 0. The table needs 256 entries.
void GFXFont::RemapColors(GFXFont* f, const uint8_t* table) {
  f->backColor = 0;
  for (int32_t i = 0; i < f->count; ++i) {
    GFXBitmap* g = f->bitmaps[i];
    if (!g->pixels) continue;
    for (int32_t b = 0; b < g->dataSize; ++b) g->pixels[b] = table[g->pixels[b]];
  }
}

void GFXFont::ResetBackColor(GFXFont* f, int32_t flag) {
  if (flag) f->backColor = 0;
}

int32_t GFXFont::DrawString(GFXSurface* s, const GFXFont* f, const IntPoint* point, const char* text) {
  if (!s || !f || !point || !text) return -1;
  return DrawAt(s, f, *point, text, f->scaleX, f->scaleY);
}

void GFXFont::DrawStringInRect(GFXSurface* s, const GFXFont* f, const ScreenRect* r, const char* text) {
  if (!s || !f || !r || !text) return;
  int32_t sx = f->scaleX, sy = f->scaleY;
  if (f->alignment & kAlignFill) {
    // An empty text or a font of no height keeps its scale on that axis.
    const int64_t width = StringWidthAt(f, text, sx);
    // The rectangle is inclusive: 10 to 109 is 100 wide, so a text 40 wide at unit scale gets
    // 163840, or 2.5.
    if (width > 0)
      sx = static_cast<int32_t>(std::clamp<int64_t>((int64_t{r->right} - r->left + 1) * kUnitScale / width, 0, kMaxScale));
    if (f->height > 0)
      sy = static_cast<int32_t>(
          std::clamp<int64_t>((int64_t{r->bottom} - r->top + 1) * kUnitScale / f->height, 0, kMaxScale));
  }
  // Measured again because filling may have changed sx, and alignment needs the final width.
  const int32_t width = ClampToInt(StringWidthAt(f, text, sx));
  IntPoint at{r->left, r->top};
  switch (f->alignment & 7) {
    // With right 109 and width 40 the text starts at 70 and ends on 109.
    case kAlignRight: at.x = r->right - width + 1; break;
    case kAlignCentre: at.x = r->left + (r->right - width - r->left) / 2; break;
    default: break;
  }
  const bool unscaled = sx == kUnitScale && sy == kUnitScale;
  const int32_t bottom = unscaled ? r->bottom - f->baseline : r->bottom + Scaled(1 - f->baseline, sy);
  switch (f->alignment & 0x38) {
    // With bottom 99 and baseline 12 the unscaled text starts at 88, which puts the last row above
    // the baseline on 99. The scaled value already contains the 1.
    case kAlignBottom: at.y = unscaled ? bottom + 1 : bottom; break;
    case kAlignMiddle: at.y = r->top + (bottom - r->top) / 2; break;
    default: break;
  }
  DrawAt(s, f, at, text, sx, sy);
}

const char* FindWrapPosition(const ScreenRect* box, const GFXFont* font, const char* text) {
  if (!box || !font || !text) return text;
  const int64_t boxWidth = int64_t{box->right} - box->left + 1;
  const char* p = text;
  const char* lastBlank = nullptr;
  int64_t width = 0;
  // The first character is always taken, even by a box too narrow for it.
  while (*p && (width <= boxWidth || p == text)) {
    // Noted before the width test, so a blank that itself overflows the box can still be the
    // break.
    if (*p == ' ') lastBlank = p;
    // Tested before measuring, so the pair ends the line and adds no width; a lone carriage return
    // is measured like another character.
    if (p[0] == '\r' && p[1] == '\n') return p + 2;
    const GFXBitmap* g;
    GFXFont::GetGlyph(font, static_cast<uint8_t>(*p), &g, nullptr);
    width += Measured(g->width, font->scaleX);
    ++p;
  }
  if (!*p) return p;
  // With 8-pixel glyphs and a box 30 wide, "ab cd" overflows at c (32) and the next line starts at
  // "cd".
  return lastBlank ? lastBlank + 1 : p;
}

void DrawTextEntry(GFXSurface* s, const GFXFont* font, const IntPoint* point, const char* text) {
  GFXFont::DrawString(s, font, point, text);
}

void DrawTextInRectEntry(GFXSurface* s, const GFXFont* font, const ScreenRect* rect, const char* text) {
  GFXFont::DrawStringInRect(s, font, rect, text);
}
