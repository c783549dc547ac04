// Clipping, rectangle tests, byte fills and 16.16 fixed-point arithmetic of the software renderer.
#pragma once
#include <cstdint>

#include "gfx/gfx_types.h"
#include "gfx/raster_polygon.h"

// How RoundToInt and FloatToFixed convert. The game starts rounding to nearest (ties to even)
// and truncates from the first polygon on, since the polygon set-up switches to truncation and
// nothing switches back. We keep that as an explicit latch instead of touching the FP environment.
enum class RasterRounding { kNearest, kTruncate };
namespace rasterclip_detail {
extern RasterRounding g_rounding;
}
inline RasterRounding GetRasterRounding() { return rasterclip_detail::g_rounding; }
// Called by the polygon set-up (inline: nearly every polygon latches); stays until reset.
inline void LatchRasterTruncation() { rasterclip_detail::g_rounding = RasterRounding::kTruncate; }
void ResetRasterRoundingForTest();

// Converts in the given mode; out-of-range values saturate to the int32 range (NaN gives 0).
int32_t ConvertToInt(double value, RasterRounding mode);

void RoundToInt(const float* value, int32_t* out);
void FloatToFixed(const float* value, int32_t* out);

bool PointInRect(const IntPoint* point, const ScreenRect* rect);
bool RectInRect(const ScreenRect* a, const ScreenRect* b);
// a := a ∩ b; false when the result has right <= left or bottom <= top (a one-column or
// one-row overlap counts as empty here; callers rely on that).
bool IntersectRect(ScreenRect* a, const ScreenRect* b);
void UnionRect(const ScreenRect* a, const ScreenRect* b, ScreenRect* out);

// Screen positions beyond which a polygon's fill can reach no pixel of an inclusive rectangle:
// a pixel outside it on every side, in positions with `shift` (0..15) fraction bits. Wide, so that no
// shift of a 32-bit rectangle overflows.
struct PolygonRejectBounds {
  int64_t left = 0, top = 0, right = 0, bottom = 0;
};
inline PolygonRejectBounds PolygonRejectBoundsOf(const ScreenRect& rect, int32_t shift) {
  const int64_t scale = int64_t{1} << shift;
  return {(int64_t{rect.left} - 1) * scale, (int64_t{rect.top} - 1) * scale, (int64_t{rect.right} + 2) * scale,
          (int64_t{rect.bottom} + 2) * scale};
}
// Bounds that hold whether the positions are read with `shift` fraction bits or without, for a
// caller that submits before the polygon entry decides by the polygon's flags.
inline PolygonRejectBounds PolygonRejectBoundsEitherWay(const ScreenRect& rect, int32_t shift) {
  const PolygonRejectBounds a = PolygonRejectBoundsOf(rect, shift), b = PolygonRejectBoundsOf(rect, 0);
  return {a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top, a.right > b.right ? a.right : b.right,
          a.bottom > b.bottom ? a.bottom : b.bottom};
}
// Whether all n (> 0) positions lie beyond one side of the bounds, so that the polygon draws
// nothing there. A polygon across an edge, or with corners round the rectangle, is kept.
inline bool PolygonBeyondBounds(const PolygonRejectBounds& b, const RasterVertex* const* v, int32_t n) {
  if (n <= 0) return false;
  bool left = true, right = true, above = true, below = true;
  for (int32_t i = 0; i < n; ++i) {
    left &= v[i]->x < b.left;
    right &= v[i]->x > b.right;
    above &= v[i]->y < b.top;
    below &= v[i]->y > b.bottom;
  }
  return left || right || above || below;
}

bool ClipLine(IntPoint* p1, IntPoint* p2, const ScreenRect* rect);
bool ClipBlitRect(ScreenRect* source, ScreenRect* dest, const ScreenRect* clip);
bool ClipBlitRectToBitmap(ScreenRect* source, const ScreenRect* bitmapBounds, ScreenRect* dest,
                          const ScreenRect* clip);
bool ClipStretchRect(ScreenRect* source, ScreenRect* dest, const ScreenRect* clip, int32_t* cutX, int32_t* cutY,
                     int32_t flipBits);
bool ClipStretchRectToBitmap(ScreenRect* dest, const ScreenRect* clip, ScreenRect* source,
                             const ScreenRect* bitmapBounds, int32_t* cutX, int32_t* cutY);

// rows rows of n bytes of colour, the destination advancing by n + gap after each row.
void FillBytes(uint8_t* dest, int32_t rows, int32_t n, int32_t gap, int32_t colour);

// 16.16 fixed point. A zero divisor gives the largest value of the dividend's sign (0 for 0).
int32_t FixedDiv(int32_t a, int32_t b);
int32_t FixedDivRound(int32_t a, int32_t b);
int32_t FixedMul(int32_t a, int32_t b);
int32_t FixedMulRound(int32_t a, int32_t b);
