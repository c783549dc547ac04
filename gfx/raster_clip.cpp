/*
 * Cuts lines and rectangle pairs to a limit, converts floats to integers and does the 16.16
 * arithmetic the line cuts need. Rectangles hold inclusive edges. The rectangle clippers work in
 * place: each edge moved on one rectangle moves the matching edge of its partner, one to one for
 * blits and scaled through MulDiv for stretches, and the edges stay moved even when the result is
 * false. ClipLine works on copies instead and leaves its points alone when it rejects. The one
 * piece of shared state is the rounding mode, which RoundToInt and FloatToFixed read at each call.
 */
#include "gfx/raster_clip.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace rasterclip_detail {
RasterRounding g_rounding = RasterRounding::kNearest;
}
using rasterclip_detail::g_rounding;

namespace {

int32_t Saturate64(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// Edges are inclusive, so 0..9 is 10 wide and right == left - 1 gives 0.
int32_t Width(const ScreenRect& r) { return r.right - r.left + 1; }
int32_t Height(const ScreenRect& r) { return r.bottom - r.top + 1; }
// Truncated toward zero, in 64 bits.
int32_t MulDiv(int32_t a, int32_t b, int32_t c) { return static_cast<int32_t>(int64_t(a) * b / c); }
}  // namespace

void ResetRasterRoundingForTest() { g_rounding = RasterRounding::kNearest; }

int32_t ConvertToInt(double value, RasterRounding mode) {
  // NaN fails both range tests below and would reach the cast, which is undefined for it.
  if (std::isnan(value)) return 0;
  // The modes differ on fractions: 2.75 gives 3 to nearest but 2 truncated, and -2.75 gives -3 or
  // -2.
  double r = mode == RasterRounding::kTruncate ? std::trunc(value) : std::nearbyint(value);
  // nearbyint rounds ties to even in the default environment, which we never change.
  if (r >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

void RoundToInt(const float* value, int32_t* out) { *out = ConvertToInt(*value, g_rounding); }

// The product is formed in double, so scaling loses no bits before the rounding; values from
// 32768.0 up saturate.
void FloatToFixed(const float* value, int32_t* out) {
  *out = ConvertToInt(static_cast<double>(*value) * 65536.0, g_rounding);
}

bool PointInRect(const IntPoint* p, const ScreenRect* r) {
  return p->x >= r->left && p->x <= r->right && p->y >= r->top && p->y <= r->bottom;
}

bool RectInRect(const ScreenRect* a, const ScreenRect* b) {
  IntPoint tl{a->left, a->top}, br{a->right, a->bottom};
  return PointInRect(&tl, b) && PointInRect(&br, b);
}

bool IntersectRect(ScreenRect* a, const ScreenRect* b) {
  if (b->left > a->left) a->left = b->left;
  if (b->top > a->top) a->top = b->top;
  if (b->right < a->right) a->right = b->right;
  if (b->bottom < a->bottom) a->bottom = b->bottom;
  return !(a->right <= a->left || a->bottom <= a->top);
}

void UnionRect(const ScreenRect* a, const ScreenRect* b, ScreenRect* out) {
  // Built in a local, so out may be the same rectangle as a or b.
  ScreenRect r;
  r.left = a->left < b->left ? a->left : b->left;
  r.top = a->top < b->top ? a->top : b->top;
  r.right = a->right > b->right ? a->right : b->right;
  r.bottom = a->bottom > b->bottom ? a->bottom : b->bottom;
  *out = r;
}

bool ClipLine(IntPoint* p1, IntPoint* p2, const ScreenRect* rect) {
  const int32_t L = rect->left, T = rect->top, R = rect->right, B = rect->bottom;
  int32_t x1 = p1->x, y1 = p1->y, x2 = p2->x, y2 = p2->y;
  // Both ends inside (the small outlines nearly always are): nothing to cut.
  if ((x1 >= L) & (x1 <= R) & (x2 >= L) & (x2 <= R) & (y1 >= T) & (y1 <= B) & (y2 >= T) & (y2 <= B)) return true;
  // Both ends beyond one side means no crossing. It also guarantees that a later cut in x has ends
  // on different columns, so dx is not zero there.
  if ((x1 > R && x2 > R) || (x1 < L && x2 < L) || (y1 > B && y2 > B) || (y1 < T && y2 < T)) return false;
  // Remembers whether the ends are exchanged, so that the caller's order can be restored at the
  // end.
  bool swapped = false;
  if (x1 > x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
    swapped = true;
  }
  int32_t dx = x2 - x1, dy = y2 - y1;
  if (x1 < L) {
    // The fraction of the line cut off, times its height. From (-10, 0) to (10, 20) with L = 0:
    // 10/20 is 32768, which times 20 gives 10, so the line now starts at (0, 10).
    y1 += FixedMul(FixedDiv(L - x1, dx), dy);
    x1 = L;
    dx = x2 - L;
    dy = y2 - y1;
  }
  if (x2 > R) {
    dy = FixedMul(FixedDiv(R - x1, dx), dy);
    dx = R - x1;
    y2 = y1 + dy;
    x2 = R;
  }
  // Tested again because the cuts in x moved the y values: a line passing outside a corner is only
  // found here.
  if ((y1 > B && y2 > B) || (y1 < T && y2 < T)) return false;
  // The cuts in y expect y1 to be the upper end. After this swap dx may be negative, which
  // FixedMul handles.
  if (y1 > y2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
    swapped = !swapped;
  }
  dy = y2 - y1;
  dx = x2 - x1;
  if (y1 < T) {
    int32_t o = FixedMul(FixedDiv(T - y1, dy), dx);
    x1 += o;
    // Both differences are taken again from the cut start, since the bottom cut below measures
    // from it.
    dx = x2 - x1;
    dy = y2 - T;
    y1 = T;
  }
  if (y2 > B) {
    x2 = x1 + FixedMul(FixedDiv(B - y1, dy), dx);
    y2 = B;
  }
  if (swapped) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  p1->x = x1;
  p1->y = y1;
  p2->x = x2;
  p2->y = y2;
  return true;
}

namespace {
// Moves each edge of `a` that lies outside `limit` onto it, and the same edge of `b` by as much.
void ClipPair(ScreenRect* a, ScreenRect* b, const ScreenRect* limit) {
  if (a->left < limit->left) {
    b->left += limit->left - a->left;
    a->left = limit->left;
  }
  if (a->top < limit->top) {
    b->top += limit->top - a->top;
    a->top = limit->top;
  }
  if (a->right > limit->right) {
    b->right -= a->right - limit->right;
    a->right = limit->right;
  }
  if (a->bottom > limit->bottom) {
    b->bottom -= a->bottom - limit->bottom;
    a->bottom = limit->bottom;
  }
}
// A single row or column is not empty here, unlike in IntersectRect.
bool Empty(const ScreenRect& r) { return r.right < r.left || r.bottom < r.top; }
}  // namespace

bool ClipBlitRect(ScreenRect* source, ScreenRect* dest, const ScreenRect* clip) {
  // Both rectangles shrink by the same amounts, so testing the source alone is enough for pairs of
  // equal size.
  ClipPair(dest, source, clip);
  return !Empty(*source);
}

bool ClipBlitRectToBitmap(ScreenRect* source, const ScreenRect* bitmapBounds, ScreenRect* dest,
                          const ScreenRect* clip) {
  // The bitmap cut comes first and shifts dest with it, so the second cut sees where the remaining
  // pixels really land.
  ClipPair(source, dest, bitmapBounds);
  ClipPair(dest, source, clip);
  return !Empty(*source);
}

bool ClipStretchRect(ScreenRect* S, ScreenRect* D, const ScreenRect* C, int32_t* cutX, int32_t* cutY,
                     int32_t flipBits) {
  // Sizes are taken before any cut, so every edge scales by the uncut ratio.
  const int32_t sw = Width(*S), sh = Height(*S), dw = Width(*D), dh = Height(*D);
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return false;  // empty; also no division by zero
  if (D->left < C->left) {
    *cutX = (flipBits & 1) ? 0 : C->left - D->left;
    S->left += MulDiv(*cutX, sw, dw);
    D->left = C->left;
  }
  if (D->top < C->top) {
    *cutY = (flipBits & 2) ? 0 : C->top - D->top;
    S->top += MulDiv(*cutY, sh, dh);
    D->top = C->top;
  }
  if (D->right > C->right) {
    *cutX = (flipBits & 1) ? C->right - D->right : 0;
    // The amount is negative here and pulls the edge inward. With S 0..49, D 0..99 and C ending at
    // 79, -20 * 50 / 100 moves S's right edge by -10 to 39.
    S->right += MulDiv(C->right - D->right, sw, dw);
    D->right = C->right;
  }
  if (D->bottom > C->bottom) {
    *cutY = (flipBits & 2) ? C->bottom - D->bottom : 0;
    S->bottom += MulDiv(C->bottom - D->bottom, sh, dh);
    D->bottom = C->bottom;
  }
  return !Empty(*S) && !Empty(*D);
}

namespace {
// Moves each edge of `a` outside `limit` onto it and the same edge of `b` by the amount scaled from
// a's size (aw, ah) to b's (bw, bh). A left or top cut also takes the source's edge, as it stood
// before the move, off the cut.
void ClipStretchPair(ScreenRect* a, const ScreenRect* limit, ScreenRect* b, int32_t aw, int32_t ah, int32_t bw,
                     int32_t bh, const ScreenRect* source, int32_t* cutX, int32_t* cutY) {
  // The cut is adjusted before either rectangle moves, because source is b in the first call and a
  // in the second. It accumulates, so the caller must give it a starting value.
  if (a->left < limit->left) {
    *cutX -= source->left;
    b->left += MulDiv(limit->left - a->left, bw, aw);
    a->left = limit->left;
  }
  if (a->top < limit->top) {
    *cutY -= source->top;
    b->top += MulDiv(limit->top - a->top, bh, ah);
    a->top = limit->top;
  }
  if (a->right > limit->right) {
    b->right += MulDiv(limit->right - a->right, bw, aw);
    a->right = limit->right;
  }
  if (a->bottom > limit->bottom) {
    b->bottom += MulDiv(limit->bottom - a->bottom, bh, ah);
    a->bottom = limit->bottom;
  }
}
}  // namespace

bool ClipStretchRectToBitmap(ScreenRect* D, const ScreenRect* C, ScreenRect* S, const ScreenRect* K, int32_t* cutX,
                             int32_t* cutY) {
  const int32_t sw = Width(*S), sh = Height(*S), dw = Width(*D), dh = Height(*D);
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return false;
  ClipStretchPair(D, C, S, dw, dh, sw, sh, S, cutX, cutY);
  ClipStretchPair(S, K, D, sw, sh, dw, dh, S, cutX, cutY);
  return !Empty(*D) && !Empty(*S);
}

void FillBytes(uint8_t* dest, int32_t rows, int32_t n, int32_t gap, int32_t colour) {
  // Byte head, word body and byte tail in the original; memset writes the same bytes faster.
  if (n <= 0) return;
  for (int32_t row = 0; row < rows; ++row) {
    std::memset(dest, static_cast<uint8_t>(colour), static_cast<size_t>(n));
    // Widened before adding, so n + gap cannot overflow; a negative gap can step upward through
    // the rows.
    dest += static_cast<intptr_t>(n) + gap;
  }
}

int32_t FixedDiv(int32_t a, int32_t b) {
  if (b == 0) return a > 0 ? std::numeric_limits<int32_t>::max() : a < 0 ? std::numeric_limits<int32_t>::min() : 0;
  // Truncates toward zero: 1 / 3 gives 21845. Quotients of 32768.0 or more saturate.
  return Saturate64(int64_t(a) * 65536 / b);
}

int32_t FixedDivRound(int32_t a, int32_t b) {
  if (b == 0) return FixedDiv(a, b);
  // Works on magnitudes so that halves round away from zero for both signs; 64 bits let INT32_MIN
  // be negated.
  const int64_t ua = a < 0 ? -int64_t(a) : a, ub = b < 0 ? -int64_t(b) : b;
  int64_t q = ua * 65536 / ub;
  const int64_t rem = ua * 65536 % ub;
  // Rounding the half up keeps odd divisors exact: for 2 / 3 the remainder 2 reaches (3 + 1) / 2,
  // so 43690 becomes 43691.
  if (rem >= (ub + 1) / 2) ++q;
  return Saturate64(((a < 0) != (b < 0)) ? -q : q);
}

// The shift rounds down, not toward zero as FixedDiv does: -1 times 1 gives -1. The result is not
// saturated.
int32_t FixedMul(int32_t a, int32_t b) { return static_cast<int32_t>((int64_t(a) * b) >> 16); }

// Adding half a unit before the shift sends ties upward: a product of 32768 gives 1, and -32768
// gives 0.
int32_t FixedMulRound(int32_t a, int32_t b) { return static_cast<int32_t>((int64_t(a) * b + 32768) >> 16); }
