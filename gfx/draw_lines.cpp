// Points, lines and rectangle outlines of both drawing tables, drawn through scanline lists (lines
// with nothing to clip against or remap go straight to the pixels).
#include "gfx/draw_lines.h"

#include <cstdlib>
#include <cstring>

#include "gfx/draw_table.h"
#include "gfx/gfx_palette.h"
#include "gfx/raster_clip.h"
#include "gfx/scanline_draw.h"
#include "gfx/screen.h"

using namespace drawpixels;
using namespace scanline_draw;

namespace {

// The line's runs from its upper end down, one a row: put(i, x, length) for row i with the run's
// left end; returns the row count.
template <class Put>
inline int64_t WalkLineRuns(IntPoint a, IntPoint b, Put&& put) {
  if (a.y > b.y) {
    const IntPoint t = a;
    a = b;
    b = t;
  }
  const int32_t x1 = a.x, y1 = a.y, x2 = b.x;
  const int64_t R = int64_t{b.y} - y1 + 1;
  // The small outlines' many level and upright lines, without the divisions: one run over both
  // ends; or one column (the runs' kind turns long only at the last row when R * (R - 1) < 2^32).
  if (R == 1) {
    put(0, x1 < x2 ? x1 : x2, std::llabs(int64_t{x2} - x1) + 1);
    return 1;
  }
  if (x1 == x2 && R <= 32768) {
    for (int64_t i = 0; i < R; ++i) put(i, x1, 1);
    return R;
  }
  const int32_t dir = x2 >= x1 ? 1 : -1;
  const int64_t S = int64_t{x2} - x1 + dir;
  const int64_t q = S / R, r = S - q * R;
  int64_t lenShort, advShort, lenLong, advLong;
  if (q != 0) {
    lenShort = std::llabs(q);
    advShort = q;
    lenLong = r != 0 ? lenShort + 1 : lenShort;
    advLong = r != 0 ? q + dir : q;
  } else {  // steep: one pixel per row, the long kind moves a column
    lenShort = lenLong = 1;
    advShort = 0;
    advLong = dir;
  }
  const uint64_t frac = (static_cast<uint64_t>(std::llabs(r)) << 32) / static_cast<uint64_t>(R);
  const uint32_t f = static_cast<uint32_t>(frac + 1);
  bool kindLong;
  uint32_t acc;
  if (q != 0) {
    acc = static_cast<uint32_t>(((static_cast<uint64_t>(R / 2) << 32) / static_cast<uint64_t>(R)) + f);
    kindLong = (frac & 0x80000000u) != 0;
  } else {
    const int64_t C = std::llabs(int64_t{x2} - x1) + 1;
    acc = static_cast<uint32_t>(((static_cast<uint64_t>(C / 2) << 32) / static_cast<uint64_t>(R)) + f);
    kindLong = R <= C + C / 2;
  }
  // The carry out of bit 31 of the accumulator picks the next run's kind.
  auto step = [&]() {
    const uint32_t next = acc + f;
    kindLong = next < acc;
    acc = next;
  };
  if (dir > 0) {
    int64_t X = x1;
    for (int64_t i = 0; i < R; ++i) {
      put(i, X, kindLong ? lenLong : lenShort);
      X += kindLong ? advLong : advShort;
      step();
    }
  } else {
    // Leftward runs are stored by their left end.
    int64_t X;
    if (q == 0) {
      X = x1;
      acc -= f;
    } else {
      X = x1 + (kindLong ? advLong : advShort) + 1;
    }
    for (int64_t i = 0; i < R; ++i) {
      put(i, X, kindLong ? lenLong : lenShort);
      step();
      X += kindLong ? advLong : advShort;
    }
  }
  return R;
}

}  // namespace

int32_t BuildLineScanlines(ScanlineRecord* records, IntPoint a, IntPoint b) {
  const int64_t rows = WalkLineRuns(a, b, [&](int64_t i, int64_t x, int64_t length) {
    ScanlineRecord& rec = records[i];
    rec.flags = i == 0 ? 0 : kScanNewRow;
    rec.x = static_cast<int32_t>(x);
    rec.lengthMinusOne = static_cast<int32_t>(length - 1);
    rec.next = kNoRecord;
    if (i > 0) records[i - 1].next = static_cast<int32_t>(i);
  });
  return static_cast<int32_t>(rows);
}

namespace {

// End points this far out are refused: the clipper's 32-bit differences must not overflow.
constexpr int32_t kFarthest = 1 << 30;
bool Reasonable(const IntPoint& p) {
  return p.x >= -kFarthest && p.x <= kFarthest && p.y >= -kFarthest && p.y <= kFarthest;
}

// A run of 0..8 bytes by two stores that overlap in the middle, never past its ends (a plain loop
// here compiles to a string store, whose start-up outweighs the few bytes).
inline void FillShortRun(uint8_t* p, uint8_t c, int64_t n) {
  if (n >= 4) {
    const uint32_t v = c * 0x01010101u;
    std::memcpy(p, &v, 4);
    std::memcpy(p + n - 4, &v, 4);
  } else if (n >= 2) {
    const uint16_t v = static_cast<uint16_t>(c * 0x0101u);
    std::memcpy(p, &v, 2);
    std::memcpy(p + n - 2, &v, 2);
  } else if (n == 1) {
    *p = c;
  }
}

ScreenRect BoundsOf(const IntPoint& a, const IntPoint& b) {
  return ScreenRect{a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y};
}

void LineCommon(GFXSurface* s, const IntPoint* pa, const IntPoint* pb, int32_t colour, bool maskedEntry) {
  // The ends stay out of memory but for the seldom call to the clipper: points that the clipper
  // could be handed were stored whole and read back a coordinate at a time, and the loads
  // waited on the stores.
  IntPoint a{pa->x, pa->y}, b{pb->x, pb->y};
  if (!Reasonable(a) || !Reasonable(b)) return;
  if (!Clips(s)) s->lastDrawn = BoundsOf(a, b);
  // Clipped to the surface even when it does not clip, so the list never holds more rows than
  // the surface has.
  ScreenRect bounds;
  if (!DrawBounds(s, &bounds)) return;
  // The many short outlines lie inside: no call to the clipper for them.
  const bool inside = (a.x >= bounds.left) & (a.x <= bounds.right) & (b.x >= bounds.left) & (b.x <= bounds.right) &
                      (a.y >= bounds.top) & (a.y <= bounds.bottom) & (b.y >= bounds.top) & (b.y <= bounds.bottom);
  if (!inside) {
    IntPoint ca = a, cb = b;
    if (!ClipLine(&ca, &cb, &bounds)) return;
    a = ca;
    b = cb;
  }
  if (Clips(s)) s->lastDrawn = BoundsOf(a, b);
  const bool mask = maskedEntry && Masked(s);
  // Lines write bytes on 16-bit surfaces too, as points do; they are not remapped there.
  // (A palette at level 0 remaps nothing: no call for the many lines drawn so.)
  const uint8_t* remap =
      s->bitsPerPixel == 8 && s->palette && s->palette->currentLevel != 0 ? RemapRowOf(s->palette, colour) : nullptr;
  if (!mask && !remap) {
    // Nothing to clip the runs against or read back: they go straight to the pixels.
    uint8_t* const top = s->pixels + static_cast<intptr_t>(a.y < b.y ? a.y : b.y) * s->stride;
    const intptr_t stride = s->stride;
    const uint8_t c = static_cast<uint8_t>(colour);
    WalkLineRuns(a, b, [&](int64_t i, int64_t x, int64_t length) {
      uint8_t* p = top + i * stride + x;
      // Steep lines are mostly single pixels: no call for those.
      if (length <= 8) {
        FillShortRun(p, c, length);
      } else {
        std::memset(p, c, static_cast<size_t>(length));
      }
    });
    return;
  }
  const int32_t rows = (a.y > b.y ? a.y - b.y : b.y - a.y) + 1;
  ScanlineBuffer* list = ScanlineWorkArea(RecordsNeeded(s, rows, 1, mask));
  if (!list) return;
  const int32_t used = BuildLineScanlines(list->records, a, b);
  StartScanlineList(list, a.y < b.y ? a.y : b.y, rows, used, colour);
  FinishFlat(s, list, mask, remap);
}

void FrameCommon(GFXSurface* s, const ScreenRect* r, int32_t colour, bool masked) {
  auto line = masked ? DrawLineMasked : DrawLine;
  if (r->top != r->bottom && r->left != r->right) {
    // The corners are drawn twice, so at a translucency level they are remapped twice.
    const IntPoint tl{r->left, r->top}, tr{r->right, r->top}, bl{r->left, r->bottom}, br{r->right, r->bottom};
    line(s, &tl, &tr, colour);
    line(s, &tr, &br, colour);
    line(s, &tl, &bl, colour);
    line(s, &bl, &br, colour);
  } else {
    const IntPoint a{r->left, r->top}, b{r->right, r->bottom};
    line(s, &a, &b, colour);
  }
}

bool OnSurface(const GFXSurface* s, const IntPoint* p) {
  return s->pixels && p->x >= 0 && p->y >= 0 && p->x < s->width && p->y < s->height;
}

}  // namespace

void DrawPoint(GFXSurface* s, const IntPoint* p, int32_t colour) {
  if (Clips(s) && !PointInRect(p, &s->clip)) return;
  if (!OnSurface(s, p)) return;
  *PixelAddress(s, p->x, p->y) = static_cast<uint8_t>(colour);
}

void DrawPointMasked(GFXSurface* s, const IntPoint* p, int32_t colour) {
  if (Clips(s) && !PointInRect(p, &s->clip)) return;
  if (!OnSurface(s, p)) return;
  if (Masked(s)) {
    if (!s->spanList) return;
    // A one-record list judged by the mask clipper; a single pixel never splits.
    ScanlineRecord record{};
    record.x = p->x;
    record.next = kNoRecord;
    ScanlineBuffer one;
    one.records = &record;
    one.capacity = 1;
    StartScanlineList(&one, p->y, 1, 1, colour);
    ClipScanlinesToSpanList(&one, s->spanList);
    if (one.firstRecord == kNoRecord || (record.flags & kScanEmpty)) return;
  }
  *PixelAddress(s, p->x, p->y) = static_cast<uint8_t>(colour);
}

void DrawLine(GFXSurface* s, const IntPoint* a, const IntPoint* b, int32_t colour) {
  LineCommon(s, a, b, colour, false);
}
void DrawLineMasked(GFXSurface* s, const IntPoint* a, const IntPoint* b, int32_t colour) {
  LineCommon(s, a, b, colour, true);
}
void DrawRectFrame(GFXSurface* s, const ScreenRect* r, int32_t colour) { FrameCommon(s, r, colour, false); }
void DrawRectFrameMasked(GFXSurface* s, const ScreenRect* r, int32_t colour) { FrameCommon(s, r, colour, true); }

void DrawLineScaled(GFXSurface* s, const IntPoint* from, const IntPoint* to, int32_t colour) {
  IntPoint a = *from, b = *to;
  const ScreenScale& d = GetScreenScale();
  if (s == d.backSurface && (d.width != 640 || d.height != 480)) {
    const float sx = d.scaleX, sy = d.scaleY;
    a = IntPoint{ConvertToInt(float(a.x) * sx, RasterRounding::kTruncate),
                 ConvertToInt(float(a.y) * sy, RasterRounding::kTruncate)};
    b = IntPoint{ConvertToInt(float(b.x) * sx, RasterRounding::kTruncate),
                 ConvertToInt(float(b.y) * sy, RasterRounding::kTruncate)};
  }
  s->GetDrawTable()->line(s, &a, &b, colour);
}
