// Bitmap fonts ("PFNT" chunk files, ".pft"): a bitmap array of glyphs keyed by character code,
// with metrics, colours and a 16.16 scale; drawn through entries 12 and 13 of the drawing tables.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_types.h"

class GFXSurface;
class GFXPalette;
class StreamIO;

class GFXFont : public GFXBitmapArray {
 public:
  // Font flags.
  static constexpr int32_t kFixedPitch = 0x2;
  static constexpr int32_t kRecolour = 0x4;  // glyph colours may be changed
  static constexpr int32_t kWideChars = 0x200;
  // Alignment: bits 0-2 horizontal, bits 3-5 vertical, bit 6 scale to fill.
  static constexpr int32_t kAlignRight = 2;
  static constexpr int32_t kAlignCentre = 4;
  static constexpr int32_t kAlignMiddle = 8;
  static constexpr int32_t kAlignBottom = 32;
  static constexpr int32_t kAlignFill = 0x40;
  static constexpr int32_t kUnitScale = 65536;
  static constexpr int32_t kPlaceholderColour = 253;
  static constexpr uint32_t kHeaderSize = 44;

  GFXFont() = default;
  ~GFXFont();

  // The header, in file order.
  int32_t flags = 1;
  int32_t alignment = 0;
  int32_t reserved = 0;
  int32_t height = 0;
  int32_t fixedWidth = 0;
  int32_t textColor = 255;
  int32_t backColor = 0;
  int32_t baseline = 0;
  int32_t scaleX = kUnitScale;
  int32_t scaleY = kUnitScale;
  int32_t spacing = 0;

  // The palette read with the font (null when the file has none); the font frees it.
  GFXPalette* palette = nullptr;

  bool Wide() const { return (flags & kWideChars) != 0; }
  bool Fixed() const { return (flags & kFixedPitch) != 0; }
  bool Unscaled() const { return scaleX == kUnitScale && scaleY == kUnitScale; }
  // One character's advance in a fixed-pitch font, after the horizontal scale.
  int64_t ScaledFixedWidth() const { return (int64_t{fixedWidth} * scaleX) >> 16; }

  // A file with kWideChars is refused: only the program knows how wide its strings are.
  static GFXFont* Load(StreamIO& stream);
  static GFXFont* LoadFile(const char* fileName);
  // False with *why (when given) naming the chunk or field that was refused.
  static bool Read(GFXFont* font, StreamIO& stream, std::string* why = nullptr);
  // The same from a font chunk held whole.
  static bool ReadChunks(GFXFont* font, const uint8_t* bytes, size_t size, std::string* why = nullptr);
  static bool Write(const GFXFont* font, StreamIO& stream);
  static bool SaveFile(const GFXFont* font, const char* fileName);

  // The glyph of a character, or the placeholder box when the font has none; `record` (may be
  // null) receives the glyph's record (all zeros for the placeholder, userRecordSize bytes).
  static void GetGlyph(const GFXFont* font, int32_t character, const GFXBitmap** glyph, const uint8_t** record);
  // The glyph's vertical offset: its lower edge lies at pen y + baseline + offset.
  static int32_t GlyphOffset(const GFXFont* font, const uint8_t* record);

  // Text is zero-terminated, of 16-bit characters when the font has kWideChars.
  static int32_t GetStringWidth(const GFXFont* font, const char* text);
  static int32_t GetStringHeight(const GFXFont* font, const char* text);

  static void SetTextColor(GFXFont* font, int32_t colour);
  static void SetBackColor(GFXFont* font, int32_t colour);
  static void RemapColors(GFXFont* font, const uint8_t* table256);
  static void ResetBackColor(GFXFont* font, int32_t flag);

  // Entry 12: draws at the point (the top of the text) and returns the rightmost x drawn (-1
  // when nothing was). The surface's last drawn rectangle becomes the union of the glyphs'.
  static int32_t DrawString(GFXSurface* surface, const GFXFont* font, const IntPoint* point, const char* text);
  // Entry 13: places the text in the inclusive rectangle by the font's alignment, then draws it.
  static void DrawStringInRect(GFXSurface* surface, const GFXFont* font, const ScreenRect* rect, const char* text);

 private:
  // Made on demand by GetGlyph; remade only when its size changes.
  mutable std::unique_ptr<GFXBitmap> placeholder_;
  mutable std::vector<uint8_t> zeroRecord_;
};

// Word wrap: where the line after the one starting at `text` starts, for a box of the rectangle's
// width (8-bit text). A carriage return and line feed end a line; a line always takes at least
// one character, so a walk over a text always ends.
const char* FindWrapPosition(const ScreenRect* box, const GFXFont* font, const char* text);

// The drawing-table entries.
void DrawTextEntry(GFXSurface* surface, const GFXFont* font, const IntPoint* point, const char* text);
void DrawTextInRectEntry(GFXSurface* surface, const GFXFont* font, const ScreenRect* rect, const char* text);
