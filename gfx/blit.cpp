// Bitmap entries 7, 8 and 9 of both drawing tables: opaque, colour-0 transparent and translucent
// copies, mirrored and upside down, 1:1 and stretched.
#include <cstring>

#include "gfx/draw_pixels.h"
#include "gfx/draw_table.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"
#include "gfx/raster_clip.h"

using namespace drawpixels;

namespace {

enum class Rule { kNothing, kOpaque, kTransparent, kTranslucent };

Rule ChooseRule(const GFXSurface* s, const GFXBitmap* b) {
  const uint32_t attribute = b->flags & 7;
  if (attribute == 1) return Rule::kTransparent;
  if (attribute == 4 || attribute == 5) {
    const GFXPalette* p = s->palette;
    if (!p) return Rule::kTransparent;
    if (p->currentLevel == p->levelCount - 1) return Rule::kNothing;
    return p->currentLevel != 0 ? Rule::kTranslucent : Rule::kTransparent;
  }
  return Rule::kOpaque;
}

// A word of 8 source pixels over 8 destination pixels: colour-0 source bytes keep the old byte.
inline uint64_t MergeTransparent(uint64_t src, uint64_t dst) {
  // High bit of each byte set where the source byte is non-zero.
  const uint64_t lo = 0x7f7f7f7f7f7f7f7full;
  uint64_t nonzero = ((src & lo) + lo) | src;
  nonzero &= 0x8080808080808080ull;
  const uint64_t mask = (nonzero >> 7) * 0xff;
  return (src & mask) | (dst & ~mask);
}

// The pixel rule applied to one row: n pixels from src (read backwards when `reverse`) into dst.
struct RowKernel {
  Rule rule;
  const RemapRows* remap = nullptr;
  const uint32_t* table16 = nullptr;  // non-null on 16-bit surfaces

  void Run(uint8_t* dst, const uint8_t* src, int32_t n, bool reverse) const {
    if (table16) {
      Run16(dst, src, n, reverse);
      return;
    }
    switch (rule) {
      case Rule::kOpaque:
        if (!reverse) {
          std::memcpy(dst, src, static_cast<size_t>(n));
        } else {
          int32_t i = 0;
          for (; i + 8 <= n; i += 8) {
            uint64_t w;
            std::memcpy(&w, src - i - 7, 8);
            w = __builtin_bswap64(w);
            std::memcpy(dst + i, &w, 8);
          }
          for (; i < n; ++i) dst[i] = src[-i];
        }
        break;
      case Rule::kTransparent:
        if (!reverse) {
          // Written as a select so the compiler keeps whole words (and vectors) per store.
          for (int32_t i = 0; i < n; ++i) dst[i] = src[i] ? src[i] : dst[i];
        } else {
          int32_t i = 0;
          for (; i + 8 <= n; i += 8) {
            uint64_t s8, d8;
            std::memcpy(&s8, src - i - 7, 8);
            if (s8 == 0) continue;
            s8 = __builtin_bswap64(s8);
            std::memcpy(&d8, dst + i, 8);
            d8 = MergeTransparent(s8, d8);
            std::memcpy(dst + i, &d8, 8);
          }
          for (; i < n; ++i)
            if (src[-i]) dst[i] = src[-i];
        }
        break;
      case Rule::kTranslucent: {
        const int32_t step = reverse ? -1 : 1;
        if (const uint8_t* flat = remap->flat) {
          for (int32_t i = 0; i < n; ++i) dst[i] = flat[src[i * step] * 256 + dst[i]];
        } else {
          for (int32_t i = 0; i < n; ++i) dst[i] = remap->row[src[i * step]][dst[i]];
        }
        break;
      }
      case Rule::kNothing:
        break;
    }
  }

  void Run16(uint8_t* dst, const uint8_t* src, int32_t n, bool reverse) const {
    const int32_t step = reverse ? -1 : 1;
    const bool keepZero = rule != Rule::kOpaque;
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t c = src[i * step];
      if (keepZero && c == 0) continue;
      const uint16_t v = static_cast<uint16_t>(table16[c]);
      std::memcpy(dst + 2 * i, &v, 2);
    }
  }
};

// A translucent kernel blends through the palette's remap rows; without them it only skips colour 0.
void TakeRemapRows(const GFXSurface* s, RemapRows* rows, RowKernel* k) {
  if (k->rule != Rule::kTranslucent) return;
  if (!GetRemapRows(s->palette, rows)) k->rule = Rule::kTransparent;
  k->remap = rows;
}

// Kernel for the surface and bitmap; false when nothing is to be drawn.
bool MakeKernel(const GFXSurface* s, const GFXBitmap* b, RemapRows* rows, RowKernel* k) {
  k->rule = ChooseRule(s, b);
  if (k->rule == Rule::kNothing) return false;
  if (s->bitsPerPixel == 16) {
    k->table16 = Table16(s->palette);
    if (!k->table16) return false;
    if (k->rule == Rule::kTranslucent) k->rule = Rule::kTransparent;  // no 16-bit blend
    return true;
  }
  TakeRemapRows(s, rows, k);
  return true;
}

// Source layout of a 1:1 copy of S (in flipped-bitmap coordinates) to D.
struct Source {
  const uint8_t* row0;  // first source pixel of the first destination row
  intptr_t rowStep;     // signed stride
  bool reverse;         // read right to left
};

Source SourceFor(const GFXBitmap* b, const ScreenRect& S, int32_t flip) {
  const bool mirror = (flip & 1) != 0, upside = (flip & 2) != 0;
  const int32_t col = mirror ? b->width - 1 - S.left : S.left;
  const int32_t row = upside ? b->height - 1 - S.top : S.top;
  return Source{b->pixels + static_cast<intptr_t>(row) * b->stride + col,
                upside ? -static_cast<intptr_t>(b->stride) : static_cast<intptr_t>(b->stride), mirror};
}

// Copies D (clipped) from the source; when `masked`, only the see-through pieces of each row.
void CopyRows(GFXSurface* s, const RowKernel& k, const Source& src, const ScreenRect& D, bool masked) {
  const int32_t bpp = s->bitsPerPixel / 8;
  const int32_t sdir = src.reverse ? -1 : 1;
  const uint8_t* srow = src.row0;
  for (int32_t y = D.top; y <= D.bottom; ++y, srow += src.rowStep) {
    uint8_t* drow = s->pixels + static_cast<intptr_t>(y) * s->stride;
    if (!masked) {
      k.Run(drow + static_cast<intptr_t>(D.left) * bpp, srow, D.right - D.left + 1, src.reverse);
      continue;
    }
    ForEachSeeThrough(s->spanList, y, D.left, D.right, [&](int32_t a, int32_t b) {
      k.Run(drow + static_cast<intptr_t>(a) * bpp, srow + static_cast<intptr_t>(a - D.left) * sdir, b - a + 1,
            src.reverse);
    });
  }
}

void BitmapRectCommon(GFXSurface* s, const GFXBitmap* b, const ScreenRect* source, const IntPoint* p, int32_t flip,
                      bool maskedEntry) {
  ScreenRect S = *source;
  ScreenRect D{p->x, p->y, p->x + S.right - S.left, p->y + S.bottom - S.top};
  s->lastDrawn = D;
  if (!b->pixels || b->width <= 0 || b->height <= 0) return;
  // The bitmap bounds always limit the source, so nothing outside the pixels is read.
  const ScreenRect bounds{0, 0, b->width - 1, b->height - 1};
  if (Clips(s)) {
    if (!ClipBlitRectToBitmap(&S, &bounds, &D, &s->clip)) return;
    if (D.right < D.left || D.bottom < D.top) return;
    s->lastDrawn = D;
  } else {
    const ScreenRect none{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    if (!ClipBlitRectToBitmap(&S, &bounds, &D, &none)) return;
  }
  RemapRows rows;
  RowKernel k;
  if (!MakeKernel(s, b, &rows, &k)) return;
  CopyRows(s, k, SourceFor(b, S, flip), D, maskedEntry && Masked(s));
}

// One axis of a stretch: per destination pixel the source advances by q plus the carry of a
// 32-bit fraction f.
struct Axis {
  uint32_t q;
  uint32_t f;
  // Source position and accumulator after k destination pixels from the start.
  void At(int64_t k, int64_t* pos, uint32_t* acc) const {
    const uint64_t fk = static_cast<uint64_t>(k) * f;
    *pos = k * q + static_cast<int64_t>(fk >> 32);
    *acc = static_cast<uint32_t>(fk);
  }
};
Axis MakeAxis(int32_t src, int32_t dst) {
  return Axis{static_cast<uint32_t>(src / dst),
              static_cast<uint32_t>((static_cast<uint64_t>(src % dst) << 32) / static_cast<uint64_t>(dst))};
}

// n destination pixels from dst stepping by dstep, each given its source pixel through put(dst, pixel).
template <class Put>
void StepRun(uint8_t* dst, int32_t dstep, const uint8_t* sp, uint32_t acc, const Axis& ax, int32_t n, Put put) {
  for (int32_t i = 0; i < n; ++i, dst += dstep) {
    put(dst, *sp);
    const uint32_t next = acc + ax.f;
    sp += ax.q + (next < acc);
    acc = next;
  }
}

// n destination pixels from dst stepping by dstep (+1 or -1), sampling srow from sample k on.
void StretchRun(const RowKernel& k, uint8_t* dst, int32_t dstep, const uint8_t* srow, const Axis& ax, int64_t first,
                int32_t n) {
  int64_t pos;
  uint32_t acc;
  ax.At(first, &pos, &acc);
  const uint8_t* sp = srow + pos;
  switch (k.rule) {
    case Rule::kOpaque:
      StepRun(dst, dstep, sp, acc, ax, n, [](uint8_t* d, uint8_t c) { *d = c; });
      break;
    case Rule::kTransparent:
      StepRun(dst, dstep, sp, acc, ax, n, [](uint8_t* d, uint8_t c) {
        if (c) *d = c;
      });
      break;
    case Rule::kTranslucent:
      StepRun(dst, dstep, sp, acc, ax, n, [&k](uint8_t* d, uint8_t c) { *d = k.remap->row[c][*d]; });
      break;
    case Rule::kNothing:
      break;
  }
}

void StretchCommon(GFXSurface* s, const GFXBitmap* b, const IntPoint* p, const IntPoint* size, int32_t flip,
                   bool maskedEntry) {
  const int32_t W = size->x, H = size->y;
  const ScreenRect full{p->x, p->y, p->x + W - 1, p->y + H - 1};
  ScreenRect D = full;
  s->lastDrawn = D;
  if (W <= 0 || H <= 0 || !b->pixels || b->width <= 0 || b->height <= 0) return;
  ScreenRect S{0, 0, b->width - 1, b->height - 1};
  int32_t cutX = 0, cutY = 0;
  if (Clips(s) && !ClipStretchRect(&S, &D, &s->clip, &cutX, &cutY, flip)) return;
  RemapRows rows;
  RowKernel k;
  k.rule = ChooseRule(s, b);
  if (k.rule == Rule::kNothing) return;
  TakeRemapRows(s, &rows, &k);
  // Samples are counted from the unclipped image's first written pixel (its right edge when
  // mirrored, its top row always), so clipping never shifts what a pixel shows.
  const bool mirror = (flip & 1) != 0, upside = (flip & 2) != 0;
  const Axis ax = MakeAxis(b->width, W), ay = MakeAxis(b->height, H);
  const bool masked = maskedEntry && Masked(s);
  for (int32_t y = D.top; y <= D.bottom; ++y) {
    int64_t srcRow;
    uint32_t unused;
    ay.At(y - full.top, &srcRow, &unused);
    if (upside) srcRow = b->height - 1 - srcRow;
    const uint8_t* srow = b->pixels + static_cast<intptr_t>(srcRow) * b->stride;
    uint8_t* drow = s->pixels + static_cast<intptr_t>(y) * s->stride;
    auto piece = [&](int32_t a, int32_t c) {
      if (mirror)
        StretchRun(k, drow + c, -1, srow, ax, full.right - c, c - a + 1);
      else
        StretchRun(k, drow + a, 1, srow, ax, a - full.left, c - a + 1);
    };
    if (masked)
      ForEachSeeThrough(s->spanList, y, D.left, D.right, piece);
    else
      piece(D.left, D.right);
  }
}

}  // namespace

void DrawBitmapRect(GFXSurface* s, const GFXBitmap* b, const ScreenRect* source, const IntPoint* p, int32_t flip) {
  BitmapRectCommon(s, b, source, p, flip, false);
}

void DrawBitmapRectMasked(GFXSurface* s, const GFXBitmap* b, const ScreenRect* source, const IntPoint* p,
                          int32_t flip) {
  BitmapRectCommon(s, b, source, p, flip, true);
}

void DrawBitmap(GFXSurface* s, const GFXBitmap* b, const IntPoint* p, int32_t flip) {
  const ScreenRect all{0, 0, b->width - 1, b->height - 1};
  DrawBitmapRect(s, b, &all, p, flip);
}

void DrawBitmapMasked(GFXSurface* s, const GFXBitmap* b, const IntPoint* p, int32_t flip) {
  const ScreenRect all{0, 0, b->width - 1, b->height - 1};
  DrawBitmapRectMasked(s, b, &all, p, flip);
}

void StretchBitmap(GFXSurface* s, const GFXBitmap* b, const IntPoint* p, const IntPoint* size, int32_t flip) {
  StretchCommon(s, b, p, size, flip, false);
}

void StretchBitmapMasked(GFXSurface* s, const GFXBitmap* b, const IntPoint* p, const IntPoint* size, int32_t flip) {
  StretchCommon(s, b, p, size, flip, true);
}
