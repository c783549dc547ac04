#include "gfx/draw_table.h"

#include <cstdlib>
#include <cstring>

#include "gfx/draw_pixels.h"
#include "gfx/gfx_font.h"
#include "gfx/gfx_palette.h"
#include "gfx/raster_clip.h"
#include "gfx/screen.h"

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
  out->flat = (palette->RemapRow(0) && out->row[255] == out->row[0] + 255 * 256) ? out->row[0] : nullptr;
  return true;
}

const uint32_t* Table16(const GFXPalette* palette) { return palette ? palette->table16 : nullptr; }

}  // namespace drawpixels

namespace {

// One horizontal run of a colour: plain, remapped, or 16-bit.
struct RunWriter {
  GFXSurface* s;
  int32_t colour;
  const uint8_t* remap = nullptr;  // remap row of the colour, or null
  bool wide = false;
  uint16_t pixel16 = 0;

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

// The colour's remap row at the palette's current level, or null at level 0.
const uint8_t* RemapRowOf(const GFXPalette* palette, int32_t colour) {
  if (!palette || palette->currentLevel == 0) return nullptr;
  const uint8_t* r = palette->RemapRow(colour & 0xff);
  return r ? r : IdentityRow();
}

// The run-slice line: one horizontal run per row, from the upper end down.
template <class Fn>
void ForEachLineRun(IntPoint a, IntPoint b, Fn&& run) {
  if (a.y > b.y) {
    IntPoint t = a;
    a = b;
    b = t;
  }
  const int32_t x1 = a.x, y1 = a.y, x2 = b.x, y2 = b.y;
  const int64_t R = int64_t(y2) - y1 + 1;
  const int32_t dir = x2 >= x1 ? 1 : -1;
  const int64_t S = int64_t(x2) - x1 + dir;
  const int64_t q = S / R, r = S - q * R;
  int64_t lenShort, advShort, lenLong, advLong;
  if (q != 0) {
    lenShort = std::llabs(q);
    advShort = q;
    lenLong = r != 0 ? lenShort + 1 : lenShort;
    advLong = r != 0 ? q + dir : q;
  } else {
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
    const int64_t C = std::llabs(int64_t(x2) - x1) + 1;
    acc = static_cast<uint32_t>(((static_cast<uint64_t>(C / 2) << 32) / static_cast<uint64_t>(R)) + f);
    kindLong = R <= C + C / 2;
  }
  auto step = [&]() {
    const uint32_t next = acc + f;
    kindLong = next < acc;
    acc = next;
  };
  if (dir > 0) {
    int64_t X = x1;
    for (int64_t i = 0; i < R; ++i) {
      const int64_t len = kindLong ? lenLong : lenShort;
      run(static_cast<int32_t>(y1 + i), X, X + len - 1);
      X += kindLong ? advLong : advShort;
      step();
    }
  } else {
    int64_t X;
    if (q == 0) {
      X = x1;
      acc -= f;
      kindLong = false;  // every run is one pixel; only the carries below move x
    } else {
      X = x1 + (kindLong ? advLong : advShort) + 1;
    }
    for (int64_t i = 0; i < R; ++i) {
      const int64_t len = kindLong ? lenLong : lenShort;
      run(static_cast<int32_t>(y1 + i), X, X + len - 1);
      step();
      X += kindLong ? advLong : advShort;
    }
  }
}

void LineCommon(GFXSurface* s, const IntPoint* pa, const IntPoint* pb, int32_t colour, bool masked) {
  IntPoint a = *pa, b = *pb;
  if (Clips(s) && !ClipLine(&a, &b, &s->clip)) return;
  s->lastDrawn = ScreenRect{a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.x > b.x ? a.x : b.x,
                            a.y > b.y ? a.y : b.y};
  RunWriter w{s, colour, RemapRowOf(s->palette, colour)};
  if (s->bitsPerPixel == 16) w.remap = nullptr;  // lines write bytes, as points do
  const bool useMask = masked && Masked(s);
  ForEachLineRun(a, b, [&](int32_t y, int64_t x0, int64_t x1) {
    w.Span(y, static_cast<int32_t>(x0), static_cast<int32_t>(x1), useMask);
  });
}

void FrameCommon(GFXSurface* s, const ScreenRect* r, int32_t colour, bool masked) {
  auto line = masked ? DrawLineMasked : DrawLine;
  if (r->top != r->bottom && r->left != r->right) {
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

void Nothing4(GFXSurface*, int32_t, int32_t, int32_t, int32_t) {}
void Nothing(GFXSurface*) {}
void NoEllipse(GFXSurface*, const ScreenRect*, int32_t) {}
void NoPolygon(GFXSurface*, const RasterPolygon*) {}

}  // namespace

void ClearSurface(GFXSurface* s, int32_t colour) {
  if (s->bitsPerPixel == 16) {
    RunWriter w{s, colour};
    if (!w.UseTable16()) return;
    for (int32_t y = 0; y < s->height; ++y) w.Write(y, 0, s->width - 1);
    return;
  }
  if (s->width <= 0 || s->height <= 0) return;
  const int32_t rounded = (s->width + 3) & ~3;
  if (s->stride == rounded)
    FillBytes(s->pixels, 1, s->height * s->stride, 0, colour);
  else
    FillBytes(s->pixels, s->height, s->width, s->stride - s->width, colour);
}

void DrawPoint(GFXSurface* s, const IntPoint* p, int32_t colour) {
  if (Clips(s) && !PointInRect(p, &s->clip)) return;
  *PixelAddress(s, p->x, p->y) = static_cast<uint8_t>(colour);
}

void DrawPointMasked(GFXSurface* s, const IntPoint* p, int32_t colour) {
  if (Clips(s) && !PointInRect(p, &s->clip)) return;
  if (Masked(s)) {
    bool seen = false;
    ForEachSeeThrough(s->spanList, p->y, p->x, p->x, [&](int32_t, int32_t) { seen = true; });
    if (!seen) return;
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

void FillRect(GFXSurface* s, const ScreenRect* rect, int32_t colour) {
  ScreenRect r = *rect;
  IntersectRect(&r, &s->clip);
  // Inclusive: a one-pixel-wide or one-pixel-high rectangle is still drawn.
  if (r.right < r.left || r.bottom < r.top) return;
  RunWriter w{s, colour};
  if (s->bitsPerPixel == 16) {
    if (!w.UseTable16()) return;
  } else {
    w.remap = RemapRowOf(s->palette, colour);
  }
  const bool masked = Masked(s);
  for (int32_t y = r.top; y <= r.bottom; ++y) w.Span(y, r.left, r.right, masked);
}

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

DrawTable DirectDrawTable = {
    ClearSurface, DrawPoint, DrawLine, NoEllipse, NoEllipse, DrawRectFrame, FillRect, DrawBitmap, DrawBitmapRect,
    StretchBitmap, Nothing4, NoPolygon, DrawTextEntry, DrawTextInRectEntry, {Nothing, Nothing, Nothing, Nothing, Nothing, Nothing},
    Nothing, Nothing,
};

DrawTable MaskedDrawTable = {
    ClearSurface, DrawPointMasked, DrawLineMasked, NoEllipse, NoEllipse, DrawRectFrameMasked, FillRect,
    DrawBitmapMasked, DrawBitmapRect, StretchBitmapMasked, Nothing4, NoPolygon, DrawTextEntry, DrawTextInRectEntry,
    {Nothing, Nothing, Nothing, Nothing, Nothing, Nothing}, Nothing, Nothing,
};
