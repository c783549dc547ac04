// What the shapes drawn through scanline lists share: where they may write, how many spare
// records their mask clipping may take, and the last steps from a built list to pixels.
#pragma once
#include <cstdint>

#include "gfx/color_span_list.h"
#include "gfx/draw_pixels.h"
#include "gfx/scanline_list.h"

namespace scanline_draw {

// The clip rectangle within the surface when the surface clips, else the whole surface: a
// surface that does not clip still never has a pixel written outside it. False when empty.
inline bool DrawBounds(const GFXSurface* s, ScreenRect* out) {
  ScreenRect r{0, 0, s->width - 1, s->height - 1};
  if (drawpixels::Clips(s)) {
    if (s->clip.left > r.left) r.left = s->clip.left;
    if (s->clip.top > r.top) r.top = s->clip.top;
    if (s->clip.right < r.right) r.right = s->clip.right;
    if (s->clip.bottom < r.bottom) r.bottom = s->clip.bottom;
  }
  *out = r;
  return r.left <= r.right && r.top <= r.bottom && s->pixels != nullptr;
}

// Records a shape of `used` records needs, with room for every split its mask clipping can
// make: each split starts a piece on one more run, and a row's record meets each run once.
inline int32_t RecordsNeeded(const GFXSurface* s, int32_t used, int32_t recordsPerRow, bool mask) {
  int64_t n = used;
  if (mask && s->spanList) n += int64_t{recordsPerRow} * s->spanList->nodeCapacity;
  return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

// Clips a flat list to the see-through runs when `mask` (nothing is drawn when the surface has
// no span list), then fills it, or remaps it through remapRow when that is not null.
inline void FinishFlat(GFXSurface* s, ScanlineBuffer* b, bool mask, const uint8_t* remapRow) {
  if (mask) {
    if (!s->spanList) return;
    ClipScanlinesToSpanList(b, s->spanList);
    ApplyScanlineClipFlat(b);
  }
  if (remapRow) {
    b->remapRow = remapRow;
    RemapScanlines(s->pixels, s->stride, b);
  } else {
    FillScanlines(s->pixels, s->stride, b);
  }
}

}  // namespace scanline_draw
