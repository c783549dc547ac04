/*
 * Turns outline font faces into the game's one-bit bitmap fonts and writes them to disk, either a
 * whole table of them in the build or a single one from the command line. Both paths meet in
 * RasteriseFont, which opens the face with FreeType, renders the characters through RenderGlyph
 * and then places them with MakeGlyphBitmap. Placing waits until the rendering is done, because a
 * fixed-pitch cell needs the widest advance. A face's own threshold must be in the options before
 * RasteriseFont runs; WriteGameFonts and FontCommand each see to that.
 */
#include "datakit/font_maker.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "datakit/datakit.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_font.h"

namespace datakit {

// The thresholds keep thin serifs and typewriter strokes whole at small sizes.
const FontFace kBodyFace{"body text", "/usr/share/fonts/truetype/fonts-century-catalogue/Century-Catalogue.ttf",
                         "fonts-century-catalogue", "SIL Open Font License 1.0", 80};
const FontFace kFixedFace{"fixed pitch", "/usr/share/fonts/truetype/gnutypewriter/GNUTypewriter.ttf",
                          "fonts-gnutypewriter", "SIL Open Font License 1.1", 100};
// A higher threshold sets fewer edge pixels: a coverage of 90 becomes ink in the body face (80)
// but not in this one (110).
const FontFace kPosterFace{"titles", "/usr/share/fonts/opentype/yanone-kaffeesatz/YanoneKaffeesatz-Bold.otf",
                           "fonts-yanone-kaffeesatz", "SIL Open Font License 1.1", 110};
const FontFace kLabelFace{"labels", "/usr/share/fonts/opentype/yanone-kaffeesatz/YanoneKaffeesatz-Regular.otf",
                          "fonts-yanone-kaffeesatz", "SIL Open Font License 1.1", 100};

namespace {

// Windows Latin-1 (code page 1252) to Unicode; 0 where the code page has no character.
uint32_t CodePoint(int code) {
  // Indexed by code - 0x80, so code 0x80 gives 0x20AC, the euro sign. Codes outside 0x80-0x9F
  // equal their Unicode values and need no table. A 0 makes RenderGlyph skip the code.
  static const uint16_t k80[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                   0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  if (code >= 0x80 && code < 0xA0) return k80[code - 0x80];
  return static_cast<uint32_t>(code);
}

// Owns the FreeType handles, so the early returns of RasteriseFont need no cleanup of their own.
// The face must go before the library, since FT_Done_FreeType also destroys the faces still open
// in it.
struct Library {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  ~Library() {
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
  }
};

// One rendered character in whole pixels, copied out of FreeType because the next load overwrites
// the face's glyph slot. top counts upward from the baseline.
struct Glyph {
  int code = 0;
  int advance = 0;
  int left = 0, top = 0;  // ink origin relative to the pen and the baseline
  int width = 0, rows = 0;
  std::vector<uint8_t> ink;  // width x rows, 1 where set
};

// Returns false when the code page or the face lacks the character, or when FreeType fails; the
// caller then leaves the code out. o.threshold must be a real coverage by now: with the -1 that
// GameFonts uses, the test below would set every pixel of the glyph's box.
bool RenderGlyph(FT_Face face, int code, const FontOptions& o, Glyph* out) {
  const uint32_t cp = CodePoint(code);
  // Glyph index 0 is the face's missing-character picture, which would otherwise be stored for
  // each absent code.
  if (cp == 0 || FT_Get_Char_Index(face, cp) == 0) return false;
  if (FT_Load_Char(face, cp, FT_LOAD_NO_HINTING | FT_LOAD_TARGET_NORMAL)) return false;
  FT_GlyphSlot slot = face->glyph;
  int extra = 0;
  if (o.bold && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    // In 1/64 pixel: a sixteenth of the em, but at least one whole pixel. Size 13 gives 52, raised
    // to 64; size 24 gives 96, or 1.5 pixels, of which 1 is added to the advance.
    const FT_Pos strength = std::max<FT_Pos>(64, o.pixelSize * 64 / 16);
    FT_Outline_Embolden(&slot->outline, strength);
    extra = static_cast<int>(strength >> 6);
  }
  // Thickening works on the outline, so it has to come before this call turns the outline into
  // grey coverage.
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL)) return false;
  const FT_Bitmap& bm = slot->bitmap;
  out->code = code;
  // Advances are in 1/64 pixel too; adding 32 rounds to the nearest pixel, so 480 (7.5) becomes 8.
  out->advance = static_cast<int>((slot->advance.x + 32) >> 6) + extra;
  out->left = slot->bitmap_left;
  out->top = slot->bitmap_top;
  out->width = static_cast<int>(bm.width);
  out->rows = static_cast<int>(bm.rows);
  out->ink.assign(static_cast<size_t>(out->width) * out->rows, 0);
  for (int y = 0; y < out->rows; ++y) {
    // Rows lie pitch bytes apart, which need not equal the width.
    const uint8_t* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
    for (int x = 0; x < out->width; ++x) out->ink[static_cast<size_t>(y) * out->width + x] = row[x] >= o.threshold;
  }
  return true;
}

// A glyph bitmap of the cell width: the ink placed at its bearing, moved left or right when it
// would cross the cell's edge, cut only when it is wider than the cell.
GFXBitmap* MakeGlyphBitmap(const Glyph& g, int cellWidth, int shift, uint8_t colour, int32_t* offset) {
  // A blank has no rows of ink, yet its bitmap still gets one, left empty.
  const int rows = std::max(g.rows, 1);
  GFXBitmap* b = GFXBitmap::Create(std::max(cellWidth, 1), rows, 8);
  if (!b) return nullptr;
  std::memset(b->pixels, 0, static_cast<size_t>(b->dataSize));
  b->flags |= GFXBitmap::kTransparent;
  int x0 = g.left + shift;
  // The right edge is handled first and the left edge last, so ink wider than the cell starts at 0
  // and loses its right side. Ink 5 wide at 6 in a cell of 10 would end at 11, so it moves to 5.
  if (x0 + g.width > b->width) x0 = b->width - g.width;
  if (x0 < 0) x0 = 0;
  for (int y = 0; y < g.rows; ++y)
    for (int x = 0; x < g.width; ++x)
      if (g.ink[static_cast<size_t>(y) * g.width + x] && x0 + x < b->width) b->Row(y)[x0 + x] = colour;
  *offset = g.rows > 0 ? g.rows - g.top : 0;
  return b;
}

}  // namespace

// The font holds codes 1-31, then those codes from 32 up that the face can draw. An index
// therefore stops matching its code once a character is absent, and idMap gives the code for an
// index. error is written without a check, so it must not be null.
std::unique_ptr<GFXFont> RasteriseFont(const std::string& facePath, const FontOptions& o, std::string* error) {
  if (o.pixelSize < 4 || o.pixelSize > 200) {
    *error = "font size " + std::to_string(o.pixelSize) + " is outside 4-200 pixels";
    return nullptr;
  }
  Library ft;
  if (FT_Init_FreeType(&ft.lib)) {
    *error = "FreeType cannot start";
    return nullptr;
  }
  if (FT_New_Face(ft.lib, facePath.c_str(), 0, &ft.face)) {
    *error = "cannot read the font face " + facePath;
    return nullptr;
  }
  if (FT_Set_Pixel_Sizes(ft.face, 0, static_cast<FT_UInt>(o.pixelSize))) {
    *error = "the face " + facePath + " has no size " + std::to_string(o.pixelSize);
    return nullptr;
  }
  std::vector<Glyph> glyphs;
  Glyph blank;
  bool haveBlank = false;
  for (int code = 32; code < 256; ++code) {
    Glyph g;
    if (!RenderGlyph(ft.face, code, o, &g)) continue;
    if (code == ' ') {
      blank = g;
      haveBlank = true;
    }
    glyphs.push_back(std::move(g));
  }
  // Codes 1-31 are copies of the blank, so a face without one cannot make a font.
  if (!haveBlank) {
    *error = "the face " + facePath + " has no blank";
    return nullptr;
  }
  // Control characters are drawn as blanks; they measure as blanks too.
  std::vector<Glyph> all;
  for (int code = 1; code < 32; ++code) {
    Glyph g = blank;
    g.code = code;
    all.push_back(g);
  }
  // Control codes go first, which keeps idMap ascending: index 0 is code 1 and index 31 is the
  // blank.
  all.insert(all.end(), glyphs.begin(), glyphs.end());

  int maxAdvance = 1;
  for (const Glyph& g : all) maxAdvance = std::max(maxAdvance, g.advance);
  const FT_Size_Metrics& m = ft.face->size->metrics;
  // Both are rounded up to whole pixels, so an ascender of 589/64 (9.2) gives 10. FreeType's
  // descender is negative below the baseline, hence the minus sign: -160/64 gives 3.
  const int ascent = static_cast<int>((m.ascender + 63) >> 6);
  const int descent = static_cast<int>((-m.descender + 63) >> 6);

  auto font = std::make_unique<GFXFont>();
  font->flags = 1 | (o.fixed ? GFXFont::kFixedPitch : 0) | (o.recolour ? GFXFont::kRecolour : 0);
  font->height = ascent + descent;
  font->baseline = ascent;
  font->fixedWidth = o.fixed ? maxAdvance : 0;
  font->textColor = o.textColour;
  font->backColor = 0;
  const int32_t n = static_cast<int32_t>(all.size());
  font->count = n;
  // The trailing () zeroes the slots, so leaving the loop early leaves nulls in the rest and not
  // stray pointers.
  font->bitmaps = new GFXBitmap*[static_cast<size_t>(n)]();
  font->idMap = new int32_t[static_cast<size_t>(n)];
  font->userRecordSize = 4;
  font->userRecords = new uint8_t[static_cast<size_t>(n) * 4];
  for (int32_t i = 0; i < n; ++i) {
    const Glyph& g = all[static_cast<size_t>(i)];
    // A proportional glyph whose ink overhangs its advance is widened to hold it.
    const int cell = o.fixed ? maxAdvance : std::max({g.advance, std::max(g.left, 0) + g.width, 1});
    // Centres a narrow glyph in the fixed cell: an advance of 6 in a cell of 10 shifts it by 2.
    const int shift = o.fixed ? (maxAdvance - g.advance) / 2 : 0;
    int32_t offset = 0;
    font->bitmaps[i] = MakeGlyphBitmap(g, cell, shift, static_cast<uint8_t>(o.textColour), &offset);
    if (!font->bitmaps[i]) {
      *error = "out of memory for glyph " + std::to_string(g.code);
      return nullptr;
    }
    font->idMap[i] = g.code;
    // Stored low byte first. The offset is rows - top, how far the ink's bottom lies below the
    // baseline: 12 rows with top 9 give 3, while a high mark of 3 rows with top 9 gives -6, stored
    // as FA FF FF FF.
    for (int k = 0; k < 4; ++k) font->userRecords[i * 4 + k] = static_cast<uint8_t>(static_cast<uint32_t>(offset) >> (8 * k));
  }
  return font;
}

// The table is built on the first call and lives as long as the program, so the reference stays
// valid.
const std::vector<GameFont>& GameFonts() {
  auto opt = [](int size, bool fixed = false, bool bold = false) {
    FontOptions o;
    o.threshold = -1;  // the face's
    o.pixelSize = size;
    o.fixed = fixed;
    o.bold = bold;
    return o;
  };
  static const std::vector<GameFont> fonts = {
      // The shell's menus and dialogs, the multiplayer chat.
      {"rmmain.pft", &kBodyFace, opt(15)},
      {"chat.pft", &kBodyFace, opt(13)},
      // Book, board and briefing texts.
      {"times9.pft", &kBodyFace, opt(10)},
      {"times10.pft", &kBodyFace, opt(11)},
      {"times11.pft", &kBodyFace, opt(12)},
      {"times12.pft", &kBodyFace, opt(13)},
      {"times12a.pft", &kBodyFace, opt(13, false, true)},
      {"times14.pft", &kBodyFace, opt(15)},
      {"info12.pft", &kBodyFace, opt(12)},
      {"planinfo.pft", &kBodyFace, opt(11)},
      {"planinf1.pft", &kBodyFace, opt(11)},
      {"tab.pft", &kBodyFace, opt(12)},
      {"small6.pft", &kBodyFace, opt(8)},
      {"simpref.pft", &kBodyFace, opt(12)},
      {"simpreft.pft", &kPosterFace, opt(16)},
      // Typewritten dossiers, lists and forms.
      {"cour8.pft", &kFixedFace, opt(10, true)},
      {"cour8b.pft", &kFixedFace, opt(10, true, true)},
      {"cour9.pft", &kFixedFace, opt(11, true)},
      {"cour10b.pft", &kFixedFace, opt(12, true, true)},
      {"cour11.pft", &kFixedFace, opt(13, true)},
      {"cour12.pft", &kFixedFace, opt(14, true)},
      {"cour12b.pft", &kFixedFace, opt(14, true, true)},
      {"cour13.pft", &kFixedFace, opt(15, true)},
      {"cour16.pft", &kFixedFace, opt(18, true)},
      // Chalked plan boards and poster titles.
      {"chalk10.pft", &kLabelFace, opt(13)},
      {"chalk14.pft", &kPosterFace, opt(17)},
      {"end10.pft", &kPosterFace, opt(13)},
      {"end14.pft", &kPosterFace, opt(18)},
      {"kauf14.pft", &kPosterFace, opt(18)},
      // Labels and the flight's messages.
      {"arial8.pft", &kLabelFace, opt(11)},
      {"arial9.pft", &kLabelFace, opt(12)},
      {"arial10.pft", &kLabelFace, [&] {
         FontOptions o = opt(13);
         o.recolour = true;  // the message line fades it through its ramps
         return o;
       }()},
      {"arial12.pft", &kLabelFace, opt(15)},
  };
  return fonts;
}

// Stops at the first font that fails; files written before it stay in the folder.
bool WriteGameFonts(const std::filesystem::path& folder) {
  for (const GameFont& f : GameFonts()) {
    std::string error;
    FontOptions o = f.options;
    // Changes the copy, so the shared table keeps its -1.
    if (o.threshold < 0) o.threshold = f.face->threshold;
    std::unique_ptr<GFXFont> font = RasteriseFont(f.face->path, o, &error);
    const std::string path = (folder / f.file).string();
    if (!font) {
      Fail(std::string(f.file) + ": " + error + " (package " + f.face->package + ")");
      return false;
    }
    if (!GFXFont::SaveFile(font.get(), path.c_str())) {
      Fail("cannot write " + path);
      return false;
    }
  }
  return true;
}

namespace {

const FontFace* FaceByRole(const std::string& name) {
  if (name == "body") return &kBodyFace;
  if (name == "fixed") return &kFixedFace;
  if (name == "poster") return &kPosterFace;
  if (name == "label") return &kLabelFace;
  return nullptr;
}

int FontCommand(const std::vector<std::string>& args) {
  FontOptions o;
  bool thresholdGiven = false;
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--fixed") {
      o.fixed = true;
    } else if (a == "--bold") {
      o.bold = true;
    } else if (a == "--size" || a == "--colour" || a == "--threshold") {
      if (i + 1 >= args.size()) return Fail(a + " needs a value");
      char* end = nullptr;
      const long v = std::strtol(args[++i].c_str(), &end, 10);
      // strtol stops at the first character it cannot use, so "12x" leaves end at the x. An empty
      // argument leaves end at the terminator, as a good number does, and needs its own test.
      if (*end || args[i].empty()) return Fail(a + " needs a number, not \"" + args[i] + "\"");
      // Colour 0 is the background MakeGlyphBitmap clears to, so ink in it could not be told
      // apart.
      if (a == "--colour" && (v < 1 || v > 255)) return Fail("--colour must be a palette index 1-255");
      if (a == "--threshold" && (v < 1 || v > 255)) return Fail("--threshold must be a coverage 1-255");
      // The clamp below makes the long fit an int. A size cut to -1 or 1000 is still outside
      // 4-200, so RasteriseFont refuses it.
      thresholdGiven |= a == "--threshold";
      (a == "--size" ? o.pixelSize : a == "--colour" ? o.textColour : o.threshold) =
          static_cast<int>(std::clamp<long>(v, -1, 1000));
    } else {
      rest.push_back(a);
    }
  }
  if (rest.size() != 2) return Fail("usage: datakit font [--size N] [--fixed] [--bold] [--colour C] [--threshold T] OUT.pft SOURCE");
  const FontFace* face = FaceByRole(rest[1]);
  // A threshold from the command line wins over the role's; a plain file without one keeps the
  // default of FontOptions. Role names are matched first, so a file called body has to be given as
  // ./body.
  if (face && !thresholdGiven) o.threshold = face->threshold;
  std::string error;
  std::unique_ptr<GFXFont> font = RasteriseFont(face ? face->path : rest[1], o, &error);
  if (!font) return Fail(error);
  if (!GFXFont::SaveFile(font.get(), rest[0].c_str())) return Fail("cannot write " + rest[0]);
  return 0;
}

// Sizes, styles and thresholds come from the GameFonts table here, not from command options.
bool BuildFonts(const std::filesystem::path& out) { return WriteGameFonts(out / "data"); }

}  // namespace

DATAKIT_COMMAND("font", "font [--size N] [--fixed] [--bold] [--colour C] [--threshold T] OUT.pft SOURCE\n"
                "                            rasterise a font face (a file, or body, fixed, poster, label)",
                FontCommand);
DATAKIT_BUILD_STEP(320, "fonts", BuildFonts);

}  // namespace datakit
