// Bitmap entries 7, 8 and 9 of both drawing tables: opaque, colour-0 transparent and translucent
// copies, mirrored and upside down, 1:1 and stretched.

#include <cstring>

#include "gfx/draw_pixels.h"
#include "gfx/draw_table.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"
#include "gfx/raster_clip.h"
#include "gfx/scanline_draw.h"

using namespace drawpixels;
using namespace scanline_draw;

namespace {

// Unaligned byte vectors: 32-byte ones become two 16-byte ones where the processor has no wider.
// The row copiers that use them are built for both kinds of processor (target_clones), and the
// program picks one when it is loaded, so it still runs on any x86-64.
typedef uint8_t Bytes16 __attribute__((vector_size(16), aligned(1), may_alias));
typedef uint8_t Bytes32 __attribute__((vector_size(32), aligned(1), may_alias));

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

inline uint64_t Keyed8(const uint8_t* s, const uint8_t* d) {
  uint64_t a, b;
  std::memcpy(&a, s, 8);
  std::memcpy(&b, d, 8);
  return MergeTransparent(a, b);
}

// Fixed-size moves as plain loads and stores of 32-byte vectors, since a memcpy of a constant
// 64 bytes may become a string move that costs more than the copy.
template <int N>
inline void Move(uint8_t* __restrict dst, const uint8_t* __restrict src) {
  if constexpr (N < 32) {
    std::memcpy(dst, src, N);
  } else {
    Bytes32 v[N / 32];
    for (int i = 0; i < N / 32; ++i) v[i] = *reinterpret_cast<const Bytes32*>(src + 32 * i);
    for (int i = 0; i < N / 32; ++i) *reinterpret_cast<Bytes32*>(dst + 32 * i) = v[i];
  }
}

// n bytes (N <= n <= 2N) as two moves of N, the second overlapping the first where n < 2N.
template <int N>
inline void MoveTwo(uint8_t* __restrict dst, const uint8_t* __restrict src, int32_t n) {
  Move<N>(dst, src);
  Move<N>(dst + n - N, src + n - N);
}

// n bytes (2N <= n <= 4N): two moves of N from the front, two from the back.
template <int N>
inline void MoveFour(uint8_t* __restrict dst, const uint8_t* __restrict src, int32_t n) {
  Move<N>(dst, src);
  Move<N>(dst + N, src + N);
  Move<N>(dst + n - 2 * N, src + n - 2 * N);
  Move<N>(dst + n - N, src + n - N);
}

// n bytes (n >= 32) in 32-byte moves, the last one overlapping the one before.
inline void MoveLong(uint8_t* __restrict dst, const uint8_t* __restrict src, int32_t n) {
  int32_t i = 0;
  for (; i < n - 64; i += 64) Move<64>(dst + i, src + i);
  if (i < n - 32) Move<32>(dst + i, src + i);
  Move<32>(dst + n - 32, src + n - 32);
}

// n bytes from src to dst in a few word moves, without a call for the short rows of sprites.
// The two blocks never overlap (a bitmap is not drawn onto itself).
inline void CopyRun(uint8_t* __restrict dst, const uint8_t* __restrict src, int32_t n) {
  if (n <= 16) {
    if (n >= 8) {
      MoveTwo<8>(dst, src, n);
    } else if (n >= 4) {
      MoveTwo<4>(dst, src, n);
    } else if (n >= 2) {
      MoveTwo<2>(dst, src, n);
    } else if (n == 1) {
      dst[0] = src[0];
    }
  } else if (n <= 32) {
    MoveTwo<16>(dst, src, n);
  } else if (n <= 64) {
    MoveFour<16>(dst, src, n);
  } else {
    MoveLong(dst, src, n);
  }
}

// One row of a colour-0 transparent copy: colour-0 source bytes keep the destination's. Each
// step blends 32, 16 or 8 bytes; the last step overlaps the one before, and is worked out from the
// destination as it was before the row so that no load waits for an overlapping store.
// (Vectors pass through memory here: a 32-byte vector value in a call changes the calling
// convention between processors with and without wide vectors. And they are loaded and stored
// with memcpy, since a template argument loses the typedef's unaligned attribute.)
template <class V>
inline void Keyed(uint8_t* out, const uint8_t* s, const uint8_t* d) {
  V a, b;
  std::memcpy(&a, s, sizeof(V));
  std::memcpy(&b, d, sizeof(V));
  const V hole = reinterpret_cast<V>(a == 0);
  const V r = (hole & b) | (~hole & a);
  std::memcpy(out, &r, sizeof(V));
}
template <class V>
inline void KeyedSteps(uint8_t* __restrict dst, const uint8_t* __restrict src, int32_t n) {
  constexpr int32_t kStep = sizeof(V);
  uint8_t last[kStep];
  Keyed<V>(last, src + n - kStep, dst + n - kStep);
  for (int32_t i = 0; i < n - kStep; i += kStep) Keyed<V>(dst + i, src + i, dst + i);
  std::memcpy(dst + n - kStep, last, kStep);
}
inline void KeyedRun(uint8_t* __restrict dst, const uint8_t* __restrict src, int32_t n) {
  if (n >= 32) {
    KeyedSteps<Bytes32>(dst, src, n);
  } else if (n >= 16) {
    KeyedSteps<Bytes16>(dst, src, n);
  } else if (n >= 8) {
    const uint64_t first = Keyed8(src, dst), last = Keyed8(src + n - 8, dst + n - 8);
    std::memcpy(dst, &first, 8);
    std::memcpy(dst + n - 8, &last, 8);
  } else {
    for (int32_t i = 0; i < n; ++i)
      if (src[i]) dst[i] = src[i];
  }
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

// Copies D (clipped) from the source.
void CopyRows(GFXSurface* s, const RowKernel& k, const Source& src, const ScreenRect& D) {
  const int32_t bpp = s->bitsPerPixel / 8;
  const uint8_t* srow = src.row0;
  for (int32_t y = D.top; y <= D.bottom; ++y, srow += src.rowStep) {
    uint8_t* drow = s->pixels + static_cast<intptr_t>(y) * s->stride;
    k.Run(drow + static_cast<intptr_t>(D.left) * bpp, srow, D.right - D.left + 1, src.reverse);
  }
}

// rows rows of one copy shape, the shape chosen once for the whole blit.
template <class Copy>
inline void EachRow(uint8_t* drow, intptr_t dstep, const uint8_t* srow, intptr_t sstep, int32_t rows, Copy copy) {
  for (; rows > 0; --rows, drow += dstep, srow += sstep) copy(drow, srow);
}

// The opaque 1:1 copy on an 8-bit surface: the row width picks the moves once, and the rows
// run through them with nothing else in the loop.
__attribute__((target_clones("avx2", "default"))) void CopyOpaqueRows(GFXSurface* s, const Source& src,
                                                                       const ScreenRect& D) {
  const intptr_t dstep = s->stride, sstep = src.rowStep;
  const int32_t n = D.right - D.left + 1, rows = D.bottom - D.top + 1;
  uint8_t* d = s->pixels + static_cast<intptr_t>(D.top) * dstep + D.left;
  const uint8_t* p = src.row0;
  if (n <= 16) {
    if (n >= 8)
      EachRow(d, dstep, p, sstep, rows, [n](uint8_t* a, const uint8_t* b) { MoveTwo<8>(a, b, n); });
    else if (n >= 4)
      EachRow(d, dstep, p, sstep, rows, [n](uint8_t* a, const uint8_t* b) { MoveTwo<4>(a, b, n); });
    else if (n >= 2)
      EachRow(d, dstep, p, sstep, rows, [n](uint8_t* a, const uint8_t* b) { MoveTwo<2>(a, b, n); });
    else
      EachRow(d, dstep, p, sstep, rows, [](uint8_t* a, const uint8_t* b) { *a = *b; });
  } else if (n <= 32) {
    EachRow(d, dstep, p, sstep, rows, [n](uint8_t* a, const uint8_t* b) { MoveTwo<16>(a, b, n); });
  } else if (n <= 64) {
    EachRow(d, dstep, p, sstep, rows, [n](uint8_t* a, const uint8_t* b) { MoveFour<16>(a, b, n); });
  } else if (n <= 128) {
    EachRow(d, dstep, p, sstep, rows, [n](uint8_t* a, const uint8_t* b) { MoveFour<32>(a, b, n); });
  } else if (n <= 256) {
    EachRow(d, dstep, p, sstep, rows, [n](uint8_t* a, const uint8_t* b) { MoveFour<64>(a, b, n); });
  } else {
    const size_t bytes = static_cast<size_t>(n);
    EachRow(d, dstep, p, sstep, rows, [bytes](uint8_t* a, const uint8_t* b) { std::memcpy(a, b, bytes); });
  }
}

// The colour-0 transparent 1:1 copy on an 8-bit surface, for bitmaps without opaque runs.
__attribute__((target_clones("avx2", "default"))) void CopyKeyedRows(GFXSurface* s, const Source& src,
                                                                      const ScreenRect& D) {
  const int32_t n = D.right - D.left + 1;
  EachRow(s->pixels + static_cast<intptr_t>(D.top) * s->stride + D.left, s->stride, src.row0, src.rowStep,
          D.bottom - D.top + 1, [n](uint8_t* a, const uint8_t* c) { KeyedRun(a, c, n); });
}

// A transparent bitmap with row extents: the colour-0 blend over each row's opaque extent only,
// clipped to source columns S.left..S.right.
__attribute__((target_clones("avx2", "default"))) void CopyExtentRows(GFXSurface* s, const GFXBitmap* b,
                                                                       const ScreenRect& S, bool upside,
                                                                       const ScreenRect& D) {
  const intptr_t dstep = s->stride;
  const intptr_t sstep = upside ? -static_cast<intptr_t>(b->stride) : static_cast<intptr_t>(b->stride);
  const int32_t rowStep = upside ? -1 : 1;
  const int32_t top = upside ? b->height - 1 - S.top : S.top;
  // Only the destination rows whose source rows hold an opaque pixel.
  int32_t first = upside ? top - b->extentBottom : b->extentTop - top;
  int32_t last = upside ? top - b->extentTop : b->extentBottom - top;
  if (first < 0) first = 0;
  if (last > D.bottom - D.top) last = D.bottom - D.top;
  if (first > last) return;
  uint8_t* drow = s->pixels + static_cast<intptr_t>(D.top + first) * dstep + D.left;
  const uint8_t* srow = b->pixels + static_cast<intptr_t>(top + first * rowStep) * b->stride;
  const GFXBitmap::OpaqueRun* extent = b->rowExtents.data() + top + first * rowStep;
  const int32_t left = S.left, end = S.right + 1;
  for (int32_t rows = last - first + 1; rows > 0; --rows, drow += dstep, srow += sstep, extent += rowStep) {
    int32_t a = extent->first, e = a + extent->length;
    if (a < left) a = left;
    if (e > end) e = end;
    if (a < e) KeyedRun(drow + (a - left), srow + a, e - a);
  }
}

// A transparent bitmap with opaque runs: only the runs are copied, clipped to source columns
// S.left..S.right; what lies between them is never read or written.
__attribute__((target_clones("avx2", "default"))) void CopyRunRows(GFXSurface* s, const GFXBitmap* b,
                                                                    const ScreenRect& S, bool upside,
                                                                    const ScreenRect& D) {
  const intptr_t dstep = s->stride;
  const intptr_t sstep = upside ? -static_cast<intptr_t>(b->stride) : static_cast<intptr_t>(b->stride);
  const int32_t rowStep = upside ? -1 : 1;
  const int32_t top = upside ? b->height - 1 - S.top : S.top;
  uint8_t* drow = s->pixels + static_cast<intptr_t>(D.top) * dstep + D.left;
  const uint8_t* srow = b->pixels + static_cast<intptr_t>(top) * b->stride;
  const uint32_t* start = b->runRowStart.data() + top;
  const GFXBitmap::OpaqueRun* runs = b->opaqueRuns.data();
  int32_t rows = D.bottom - D.top + 1;
  if (S.left == 0 && S.right == b->width - 1) {
    // Every run whole: nothing but the copies.
    for (; rows > 0; --rows, drow += dstep, srow += sstep, start += rowStep)
      for (const GFXBitmap::OpaqueRun *r = runs + start[0], *end = runs + start[1]; r < end; ++r)
        CopyRun(drow + r->first, srow + r->first, r->length);
    return;
  }
  const int32_t left = S.left, right = S.right;
  for (; rows > 0; --rows, drow += dstep, srow += sstep, start += rowStep) {
    for (const GFXBitmap::OpaqueRun *r = runs + start[0], *end = runs + start[1]; r < end; ++r) {
      int32_t a = r->first;
      if (a > right) break;
      int32_t e = a + r->length - 1;
      if (e < left) continue;
      if (a < left) a = left;
      if (e > right) e = right;
      CopyRun(drow + (a - left), srow + a, e - a + 1);
    }
  }
}

void BitmapRectCommon(GFXSurface* s, const GFXBitmap* b, const ScreenRect* source, const IntPoint* p, int32_t flip) {
  ScreenRect S = *source;
  ScreenRect D{p->x, p->y, p->x + S.right - S.left, p->y + S.bottom - S.top};
  s->lastDrawn = D;
  if (!b->pixels || b->width <= 0 || b->height <= 0) return;
  // The bitmap bounds always limit the source, so nothing outside the pixels is read.
  const ScreenRect bounds{0, 0, b->width - 1, b->height - 1};
  // Nor is anything written outside the surface, even when the clip rectangle reaches past it
  // or the surface does not clip.
  ScreenRect limit;
  if (!DrawBounds(s, &limit)) return;
  if (!ClipBlitRectToBitmap(&S, &bounds, &D, &limit)) return;
  if (D.right < D.left || D.bottom < D.top) return;
  if (Clips(s)) s->lastDrawn = D;
  const Source src = SourceFor(b, S, flip);
  // The sprite cases first, before any kernel is set up.
  if (s->bitsPerPixel == 8 && !src.reverse) {
    const Rule rule = ChooseRule(s, b);
    if (rule == Rule::kOpaque) {
      CopyOpaqueRows(s, src, D);
      return;
    }
    if (rule == Rule::kTransparent) {
      if (b->Attribute() == 1 && b->HasOpaqueRuns()) {
        CopyRunRows(s, b, S, (flip & 2) != 0, D);
      } else if (b->Attribute() == 1 && b->HasRowExtents()) {
        CopyExtentRows(s, b, S, (flip & 2) != 0, D);
      } else {
        CopyKeyedRows(s, src, D);
      }
      return;
    }
  }
  RemapRows rows;
  RowKernel k;
  if (!MakeKernel(s, b, &rows, &k)) return;
  CopyRows(s, k, src, D);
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

void StretchCommon(GFXSurface* s, const GFXBitmap* b, const IntPoint* p, const IntPoint* size, int32_t flip) {
  const int32_t W = size->x, H = size->y;
  const ScreenRect full{p->x, p->y, p->x + W - 1, p->y + H - 1};
  ScreenRect D = full;
  s->lastDrawn = D;
  if (W <= 0 || H <= 0 || !b->pixels || b->width <= 0 || b->height <= 0) return;
  ScreenRect S{0, 0, b->width - 1, b->height - 1};
  int32_t cutX = 0, cutY = 0;
  ScreenRect limit;
  if (!DrawBounds(s, &limit) || !ClipStretchRect(&S, &D, &limit, &cutX, &cutY, flip)) return;
  if (D.right < D.left || D.bottom < D.top) return;
  RemapRows rows;
  RowKernel k;
  k.rule = ChooseRule(s, b);
  if (k.rule == Rule::kNothing) return;
  TakeRemapRows(s, &rows, &k);
  // Samples are counted from the unclipped image's first written pixel (its right edge when
  // mirrored, its top row always), so clipping never shifts what a pixel shows.
  const bool mirror = (flip & 1) != 0, upside = (flip & 2) != 0;
  const Axis ax = MakeAxis(b->width, W), ay = MakeAxis(b->height, H);
  for (int32_t y = D.top; y <= D.bottom; ++y) {
    int64_t srcRow;
    uint32_t unused;
    ay.At(y - full.top, &srcRow, &unused);
    if (upside) srcRow = b->height - 1 - srcRow;
    const uint8_t* srow = b->pixels + static_cast<intptr_t>(srcRow) * b->stride;
    uint8_t* drow = s->pixels + static_cast<intptr_t>(y) * s->stride;
    if (mirror)
      StretchRun(k, drow + D.right, -1, srow, ax, full.right - D.right, D.right - D.left + 1);
    else
      StretchRun(k, drow + D.left, 1, srow, ax, D.left - full.left, D.right - D.left + 1);
  }
}

// The masked entries 7 and 9 draw through one scanline record per destination row, clipped to
// the see-through runs when the surface carries the mask bit. They clip to the surface even
// when it does not clip, which also bounds the records to its height.
ScanlineBuffer* StartBlitList(GFXSurface* s, const ScreenRect& D, bool mask, bool mirror) {
  const int32_t rows = D.bottom - D.top + 1;
  ScanlineBuffer* list = ScanlineWorkArea(RecordsNeeded(s, rows, 1, mask));
  if (!list) return nullptr;
  for (int32_t i = 0; i < rows; ++i) {
    ScanlineRecord& r = list->records[i];
    r.flags = i == 0 ? 0 : kScanNewRow;
    r.x = D.left;
    r.lengthMinusOne = D.right - D.left;
    r.next = i + 1 < rows ? i + 1 : kNoRecord;
  }
  StartScanlineList(list, D.top, rows, rows, 0);
  list->uStep = mirror ? -1 : 1;
  list->vStep = 0;
  return list;
}

// False when the surface's mask leaves nothing to draw.
bool MaskList(GFXSurface* s, ScanlineBuffer* list, bool mask) {
  if (!mask) return true;
  if (!s->spanList) return false;
  ClipScanlinesToSpanList(list, s->spanList);
  ApplyScanlineClipBlit(list);
  return true;
}

void BitmapRectMaskedCommon(GFXSurface* s, const GFXBitmap* b, const ScreenRect* source, const IntPoint* p,
                            int32_t flip) {
  ScreenRect S = *source;
  ScreenRect D{p->x, p->y, p->x + S.right - S.left, p->y + S.bottom - S.top};
  s->lastDrawn = D;
  if (!b->pixels || b->width <= 0 || b->height <= 0) return;
  const ScreenRect bitmapBounds{0, 0, b->width - 1, b->height - 1};
  ScreenRect bounds;
  if (!DrawBounds(s, &bounds)) return;
  if (!ClipBlitRectToBitmap(&S, &bitmapBounds, &D, &bounds)) return;
  if (D.right < D.left || D.bottom < D.top) return;
  if (Clips(s)) s->lastDrawn = D;
  RemapRows rows;
  RowKernel k;
  if (!MakeKernel(s, b, &rows, &k)) return;
  const bool mask = Masked(s), mirror = (flip & 1) != 0, upside = (flip & 2) != 0;
  ScanlineBuffer* list = StartBlitList(s, D, mask, mirror);
  if (!list) return;
  // u is the source column of the record's first pixel, v its source row.
  const int32_t col = mirror ? b->width - 1 - S.left : S.left;
  const int32_t row = upside ? b->height - 1 - S.top : S.top;
  for (int32_t i = list->firstRecord; i != kNoRecord; i = list->records[i].next) {
    list->records[i].u = col;
    list->records[i].v = upside ? row - i : row + i;
  }
  if (!MaskList(s, list, mask)) return;
  const int32_t bpp = s->bitsPerPixel / 8;
  ForEachScanline(list, [&](int32_t y, const ScanlineRecord& r) {
    k.Run(s->pixels + static_cast<intptr_t>(y) * s->stride + static_cast<intptr_t>(r.x) * bpp,
          b->pixels + static_cast<intptr_t>(r.v) * b->stride + r.u, r.lengthMinusOne + 1, mirror);
  });
}

void StretchMaskedCommon(GFXSurface* s, const GFXBitmap* b, const IntPoint* p, const IntPoint* size, int32_t flip) {
  const int32_t W = size->x, H = size->y;
  const ScreenRect full{p->x, p->y, p->x + W - 1, p->y + H - 1};
  ScreenRect D = full;
  s->lastDrawn = D;
  if (W <= 0 || H <= 0 || !b->pixels || b->width <= 0 || b->height <= 0) return;
  ScreenRect S{0, 0, b->width - 1, b->height - 1};
  ScreenRect bounds;
  int32_t cutX = 0, cutY = 0;
  if (!DrawBounds(s, &bounds) || !ClipStretchRect(&S, &D, &bounds, &cutX, &cutY, flip)) return;
  if (D.right < D.left || D.bottom < D.top) return;
  RemapRows rows;
  RowKernel k;
  k.rule = ChooseRule(s, b);
  if (k.rule == Rule::kNothing) return;
  TakeRemapRows(s, &rows, &k);
  const bool mask = Masked(s), mirror = (flip & 1) != 0, upside = (flip & 2) != 0;
  ScanlineBuffer* list = StartBlitList(s, D, mask, mirror);
  if (!list) return;
  // u counts samples from the unclipped image's first written pixel (its right edge when
  // mirrored) and v is the source row, so a clipped or masked span shows exactly what the
  // direct stretch shows there.
  const Axis ax = MakeAxis(b->width, W), ay = MakeAxis(b->height, H);
  for (int32_t i = list->firstRecord; i != kNoRecord; i = list->records[i].next) {
    int64_t srcRow;
    uint32_t unused;
    ay.At(D.top + i - full.top, &srcRow, &unused);
    ScanlineRecord& r = list->records[i];
    r.u = mirror ? full.right - D.left : D.left - full.left;
    r.v = static_cast<int32_t>(upside ? b->height - 1 - srcRow : srcRow);
  }
  if (!MaskList(s, list, mask)) return;
  ForEachScanline(list, [&](int32_t y, const ScanlineRecord& r) {
    uint8_t* drow = s->pixels + static_cast<intptr_t>(y) * s->stride;
    const uint8_t* srow = b->pixels + static_cast<intptr_t>(r.v) * b->stride;
    const int32_t n = r.lengthMinusOne + 1;
    if (mirror)
      StretchRun(k, drow + r.x + n - 1, -1, srow, ax, int64_t{r.u} - (n - 1), n);
    else
      StretchRun(k, drow + r.x, 1, srow, ax, r.u, n);
  });
}

}  // namespace

void DrawBitmapRect(GFXSurface* s, const GFXBitmap* b, const ScreenRect* source, const IntPoint* p, int32_t flip) {
  BitmapRectCommon(s, b, source, p, flip);
}

void DrawBitmapRectMasked(GFXSurface* s, const GFXBitmap* b, const ScreenRect* source, const IntPoint* p,
                          int32_t flip) {
  BitmapRectMaskedCommon(s, b, source, p, flip);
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
  StretchCommon(s, b, p, size, flip);
}

void StretchBitmapMasked(GFXSurface* s, const GFXBitmap* b, const IntPoint* p, const IntPoint* size, int32_t flip) {
  StretchMaskedCommon(s, b, p, size, flip);
}
