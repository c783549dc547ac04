/*
 * Holds the two drawing tables, the whole-surface clear they share and the palette lookups behind
 * remapped and 16-bit drawing. A caller picks a table and calls an entry by position; the clear
 * then fills the surface directly, without looking at clip or mask. The lookups read the palette's
 * current state on each call and tell "no remapping" apart from "this colour has no row".
 */
#include "gfx/draw_table.h"

#include <cstring>

#include "gfx/draw_pixels.h"
#include "gfx/gfx_font.h"
#include "gfx/draw_polygon.h"
#include "gfx/gfx_palette.h"
#include "gfx/raster_clip.h"

using namespace drawpixels;

namespace drawpixels {

const uint8_t* IdentityRow() {
  static const struct Identity {
    uint8_t v[256];
    Identity() {
      for (int i = 0; i < 256; ++i) v[i] = static_cast<uint8_t>(i);
    }
  } identity;
  return identity.v;
}

bool GetRemapRows(const GFXPalette* palette, RemapRows* out) {
  if (!palette || palette->currentLevel == 0) return false;
  for (int c = 0; c < 256; ++c) {
    const uint8_t* r = palette->RemapRow(c);
    out->row[c] = r ? r : IdentityRow();
  }
  // The block test compares only the first and last row: row 255 must start 255 * 256 = 65280
  // bytes after row 0. The rows between are taken to follow suit, so a palette must keep its rows
  // in colour order.
  out->flat = (palette->RemapRow(0) && out->row[255] == out->row[0] + 255 * 256) ? out->row[0] : nullptr;
  return true;
}

const uint32_t* Table16(const GFXPalette* palette) { return palette ? palette->table16 : nullptr; }

const uint8_t* RemapRowOf(const GFXPalette* palette, int32_t colour) {
  if (!palette || palette->currentLevel == 0) return nullptr;
  const uint8_t* r = palette->RemapRow(colour & 0xff);
  // Null would mean that remapping is off, so a colour without a row gets the identity row, which
  // leaves the pixels under it as they are.
  return r ? r : IdentityRow();
}

}  // namespace drawpixels

namespace {

// One horizontal run of a colour: plain, remapped, or 16-bit.
struct RunWriter {
  GFXSurface* s;
  int32_t colour;
  const uint8_t* remap = nullptr;  // remap row of the colour, or null
  bool wide = false;
  uint16_t pixel16 = 0;

  // Both ends are inclusive and nothing is clipped here; b < a writes nothing in the 16-bit loop.
  void Write(int32_t y, int32_t a, int32_t b) const {
    if (wide) {
      uint8_t* p = PixelAddress(s, a, y);
      for (int32_t x = a; x <= b; ++x, p += 2) std::memcpy(p, &pixel16, 2);
      return;
    }
    uint8_t* p = s->pixels + static_cast<intptr_t>(y) * s->stride + a;
    const int32_t n = b - a + 1;
    if (remap) {
      for (int32_t i = 0; i < n; ++i) p[i] = remap[p[i]];
    } else {
      FillBytes(p, 1, n, 0, colour);
    }
  }
  // 16-bit surfaces take the colour's pixel from the palette's table; false when it has none.
  bool UseTable16() {
    const uint32_t* t16 = Table16(s->palette);
    if (!t16) return false;
    wide = true;
    pixel16 = static_cast<uint16_t>(t16[colour & 0xff]);
    return true;
  }
  void Span(int32_t y, int32_t a, int32_t b, bool masked) const {
    if (!masked) {
      Write(y, a, b);
      return;
    }
    ForEachSeeThrough(s->spanList, y, a, b, [&](int32_t x0, int32_t x1) { Write(y, x0, x1); });
  }
};

void Nothing4(GFXSurface*, int32_t, int32_t, int32_t, int32_t) {}
void Nothing(GFXSurface*) {}

}  // namespace

void ClearSurface(GFXSurface* s, int32_t colour) {
  if (s->bitsPerPixel == 16) {
    RunWriter w{s, colour};
    // Without a 16-bit table the surface keeps its old contents.
    if (!w.UseTable16()) return;
    for (int32_t y = 0; y < s->height; ++y) w.Write(y, 0, s->width - 1);
    return;
  }
  if (s->width <= 0 || s->height <= 0) return;
  // When the stride is just the width rounded up to four (637 gives 640), one fill covers all
  // rows, padding included. With any other stride the bytes between rows are skipped and stay
  // untouched.
  const int32_t rounded = (s->width + 3) & ~3;
  if (s->stride == rounded)
    FillBytes(s->pixels, 1, s->height * s->stride, 0, colour);
  else
    FillBytes(s->pixels, s->height, s->width, s->stride - s->width, colour);
}

// FillRect lives with the span machinery it runs on (draw_polygon.cpp).

DrawTable DirectDrawTable = {
    ClearSurface, DrawPoint, DrawLine, DrawEllipse, FillEllipse, DrawRectFrame, FillRect, DrawBitmap, DrawBitmapRect,
    StretchBitmap, Nothing4, DrawPolygon, DrawTextEntry, DrawTextInRectEntry, {Nothing, Nothing, Nothing, Nothing, Nothing, Nothing},
    Nothing, Nothing,
};

// Filled by position, so the order must follow DrawTable's fields; swapping two entries of the
// same signature would still compile.
DrawTable MaskedDrawTable = {
    ClearSurface, DrawPointMasked, DrawLineMasked, DrawEllipseMasked, FillEllipseMasked, DrawRectFrameMasked, FillRect,
    DrawBitmapMasked, DrawBitmapRect, StretchBitmapMasked, Nothing4, DrawPolygon, DrawTextEntry, DrawTextInRectEntry,
    {Nothing, Nothing, Nothing, Nothing, Nothing, Nothing}, Nothing, Nothing,
};
