// Shared pieces of the drawing entries: the see-through mask walk and the palette's tables.
#pragma once
#include <cstdint>

#include "gfx/color_span_list.h"
#include "gfx/gfx_surface.h"

class GFXPalette;

namespace drawpixels {

inline bool Masked(const GFXSurface* s) { return (s->flags & kSurfaceMasked) != 0; }
inline bool Clips(const GFXSurface* s) { return (s->flags & kSurfaceClip) != 0; }

// Calls fn(a, b) for every inclusive piece of columns [x0, x1] of row y that lies on a
// see-through run of the list. Rows outside the list, or no list at all, give nothing.
template <class Fn>
inline void ForEachSeeThrough(const ColorSpanList* list, int32_t y, int32_t x0, int32_t x1, Fn&& fn) {
  if (!list || x1 < x0) return;
  for (const SpanNode* n = list->RowRuns(y); n; n = n->next) {
    if (n->last < x0) continue;
    if (n->first > x1) break;
    const int32_t a = n->first > x0 ? n->first : x0;
    const int32_t b = n->last < x1 ? n->last : x1;
    fn(a, b);
  }
}

// Row pointers of the palette's current remap table, one per source colour. Colours that have
// no row at the current level keep the pixel under them.
struct RemapRows {
  const uint8_t* row[256];
  const uint8_t* flat;  // all 256 rows in one block (row c at flat + c * 256), or null
};
// False when the palette is absent or its current level is 0.
bool GetRemapRows(const GFXPalette* palette, RemapRows* out);
const uint8_t* IdentityRow();

// The colour's row of the palette's current remap table; null at level 0 or without a palette.
// A colour without a row at the level keeps the pixels under it.
const uint8_t* RemapRowOf(const GFXPalette* palette, int32_t colour);

// The palette's 16-bit table, or null.
const uint32_t* Table16(const GFXPalette* palette);

inline uint8_t* PixelAddress(const GFXSurface* s, int32_t x, int32_t y) {
  return s->pixels + static_cast<intptr_t>(y) * s->stride + static_cast<intptr_t>(x) * (s->bitsPerPixel / 8);
}

}  // namespace drawpixels
