#include "gfx/pixel_kernels.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gfx/raster_state.h"
#include "gfx/span_fill.h"
#include "gfx/wide_texel_runs.h"

namespace {

ReciprocalEntry g_reciprocal[512];
bool g_reciprocalFilled = false;

void FillReciprocalTable() {
  if (g_reciprocalFilled) return;
  for (int n = 512; n >= 1; --n) g_reciprocal[n - 1] = ReciprocalEntry{float(n), 1.0f / float(n)};
  g_reciprocalFilled = true;
}

// The kernels read their row through rs: the RasterState, or a fused walk's own RowWalk.
template <class St>
inline uint8_t* RowStart(const St& rs) {
  return rs.pixels + static_cast<intptr_t>(rs.spanRow) * rs.stride;
}

// The distance from the row's left edge to the first pixel, 16.16.
template <class St>
inline int64_t Prestep(const St& rs, int32_t c0) { return (int64_t{c0} << 16) - rs.spanX; }
inline uint32_t PrestepFixed(int32_t left, int32_t step, int64_t p) {
  return static_cast<uint32_t>(left) + static_cast<uint32_t>((p * step) >> 16);
}

// The affine shaded kernels start at the row's left-edge value without a prestep; a later piece
// of the same row (the mask emitters) is moved on by the whole pixels from the row's first one,
// so that its shading continues the row's instead of starting over.
template <class St>
inline uint32_t EdgeStart(const St& rs, int32_t left, int32_t step, int64_t p) {
  const int64_t pixels = ((p + rs.spanX) >> 16) - CeilFixed(rs.spanX);
  return static_cast<uint32_t>(left) + static_cast<uint32_t>(pixels) * static_cast<uint32_t>(step);
}

// The texel, shade and haze offsets of eight pixels are worked out at once, in two vectors of
// four 32-bit lanes; the look-ups stay one per pixel.
typedef uint32_t Lanes4 __attribute__((vector_size(16)));
constexpr int32_t kBlock = 8;

// An affine value of eight pixels: lane k of the low half is k steps on, of the high half 4 + k,
// wrapping as single steps would.
struct Ramp8 {
  Lanes4 lo, hi;
  uint32_t step, step8;
  Ramp8(uint32_t start, uint32_t step) : step(step), step8(step * kBlock) {
    const uint32_t s1 = start + step, s2 = s1 + step;
    lo = Lanes4{start, s1, s2, s2 + step};
    hi = lo + step * 4;
  }
  void Next() {
    lo += step8;
    hi += step8;
  }
  // Every lane k steps back, wrapping as single steps would.
  void Back(uint32_t k) {
    const uint32_t b = k * step;
    lo -= b;
    hi -= b;
  }
};
// The first four lanes of a ramp.
inline Lanes4 Ramp4(uint32_t start, uint32_t step) {
  const uint32_t s1 = start + step, s2 = s1 + step;
  return Lanes4{start, s1, s2, s2 + step};
}
// A run's first texture coordinates and their steps as four values (TexRun takes this or a
// TexStart).
struct TexScalars {
  uint32_t u, v, du, dv;
  uint32_t U() const { return u; }
  uint32_t V() const { return v; }
  uint32_t DU() const { return du; }
  uint32_t DV() const { return dv; }
};
#if defined(__SSE2__)
// TruncToInt lane by lane (minps keeps the bound only where it is below, so a NaN passes).
inline __m128i TruncLanes(__m128 x) { return _mm_cvttps_epi32(_mm_min_ps(_mm_set1_ps(2147483520.0f), x)); }

// The same in lanes 0 and 1 of two vectors, as the affine row set-ups work them out; the scalar
// accessors serve the short runs.
struct TexStart {
  __m128i uv, d;
  static TexStart Of(const TexScalars& s) {
    return {_mm_unpacklo_epi32(Lane(s.u), Lane(s.v)), _mm_unpacklo_epi32(Lane(s.du), Lane(s.dv))};
  }
  static __m128i Lane(uint32_t x) { return _mm_cvtsi32_si128(static_cast<int>(x)); }
  uint32_t U() const { return static_cast<uint32_t>(_mm_cvtsi128_si32(uv)); }
  uint32_t V() const { return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(uv, 4))); }
  uint32_t DU() const { return static_cast<uint32_t>(_mm_cvtsi128_si32(d)); }
  uint32_t DV() const { return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(d, 4))); }
};

// Texture coordinates of eight pixels as (u, v) pairs, two pixels a vector: built from u, v and
// their steps with a few vector operations (the separate u and v ramps took some forty scalar
// and insert steps a row), and turned into offsets by packing both coordinates' texel bits to
// 16 bits and joining each pair with one multiply-add. Lane values wrap as single steps would.
struct TexelRamp8 {
  __m128i p0, p1, p2, p3;  // pixels 0-1, 2-3, 4-5, 6-7
  __m128i step8;
  explicit TexelRamp8(const TexScalars& start) : TexelRamp8(TexStart::Of(start)) {}
  explicit TexelRamp8(const TexStart& start) {
    const __m128i uv = start.uv, d = start.d;
    const __m128i d2 = _mm_add_epi32(d, d);
    const __m128i step2 = _mm_unpacklo_epi64(d2, d2);
    p0 = _mm_add_epi32(_mm_unpacklo_epi64(uv, uv), _mm_slli_si128(d, 8));
    p1 = _mm_add_epi32(p0, step2);
    p2 = _mm_add_epi32(p1, step2);
    p3 = _mm_add_epi32(p2, step2);
    step8 = _mm_slli_epi32(step2, 2);
  }
  void Next() {
    p0 = _mm_add_epi32(p0, step8);
    p1 = _mm_add_epi32(p1, step8);
    p2 = _mm_add_epi32(p2, step8);
    p3 = _mm_add_epi32(p3, step8);
  }
  // The eight page offsets Texel reads: ((v >> 16) & 0xFF) << 8 | ((u >> 16) & 0xFF). The
  // arithmetic shift keeps every value in the signed 16-bit range, so the pack is exact.
  void Offsets(uint32_t* t) const {
    const __m128i bytes = _mm_set1_epi16(0xFF), join = _mm_set1_epi32(0x01000001);
    const __m128i a = _mm_and_si128(_mm_packs_epi32(_mm_srai_epi32(p0, 16), _mm_srai_epi32(p1, 16)), bytes);
    const __m128i b = _mm_and_si128(_mm_packs_epi32(_mm_srai_epi32(p2, 16), _mm_srai_epi32(p3, 16)), bytes);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t), _mm_madd_epi16(a, join));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t + 4), _mm_madd_epi16(b, join));
    // Read back one a pixel (fewer instructions than taking each lane out of its vector).
#if defined(__GNUC__)
    asm("" : "+m"(*reinterpret_cast<uint32_t(*)[kBlock]>(t)));
#endif
  }
};
#else
// The eight page offsets Texel reads.
inline void TexelOffsets8(const Ramp8& u, const Ramp8& v, uint32_t* t) {
  const Lanes4 lo = ((v.lo >> 8) & 0xFF00u) | ((u.lo >> 16) & 0xFFu);
  const Lanes4 hi = ((v.hi >> 8) & 0xFF00u) | ((u.hi >> 16) & 0xFFu);
  std::memcpy(t, &lo, sizeof lo);
  std::memcpy(t + 4, &hi, sizeof hi);
  // Kept in memory: one load a pixel is fewer instructions than taking each lane out of its
  // vector, which the compiler otherwise does.
#if defined(__GNUC__)
  asm("" : "+m"(*reinterpret_cast<uint32_t(*)[kBlock]>(t)));
#endif
}
// Without vectors: the separate u and v ramps.
struct TexelRamp8 {
  Ramp8 U, V;
  explicit TexelRamp8(const TexScalars& s) : U(s.u, s.du), V(s.v, s.dv) {}
  void Next() {
    U.Next();
    V.Next();
  }
  void Offsets(uint32_t* t) const { TexelOffsets8(U, V, t); }
};
#endif

// (x >> shift) & mask of the eight lanes.
inline void OffsetsOf8(const Ramp8& x, int shift, uint32_t mask, uint32_t* out) {
  const Lanes4 lo = (x.lo >> shift) & mask, hi = (x.hi >> shift) & mask;
  std::memcpy(out, &lo, sizeof lo);
  std::memcpy(out + 4, &hi, sizeof hi);
}

// ---- flat kernels ----

void FlatKernel(int32_t c0, int32_t c1) {
  const RasterState& rs = Raster();
  FillRun(RowStart(rs) + c0, c1 - c0, static_cast<uint8_t>(rs.colour));
}

// Inlined into its fused row walks (one call a row cost as much as the walk); the table and
// mask emitters still reach it through its address. A pixel's value depends on its place alone,
// so drawing one twice changes nothing: the row's last block overlaps the one before it, rows of
// 4 to 7 pixels are two overlapping halves and shorter ones three pixels.
struct ShadedFlat {
  // A polygon row whose edges' shades lie within one level is that level's colour and needs no
  // step (nor its division): every pixel's shade lies between the edges' (each pixel lies short
  // of the right edge, the step is truncated toward zero and the prestep's rounding down loses
  // less than one); a margin of two keeps clear of a step whose division rounded past its exact
  // value.
  template <class St>
  __attribute__((always_inline)) static bool EdgeRow(const St& rs, int32_t c0, int32_t c1) {
    const int64_t left = int64_t{static_cast<uint32_t>(rs.shadeLeft)};
    const int64_t right = left + (int64_t{rs.shadeRight} - rs.shadeLeft);
    const int64_t lo = (left < right ? left : right) - 2, hi = (left < right ? right : left) + 2;
    if ((lo >> 16) != (hi >> 16)) return false;
    const uint32_t level = (static_cast<uint32_t>(lo >> 16) << 8) & rs.shadeLevelMask;
    FillRun(RowStart(rs) + c0, c1 - c0, rs.shadeTable[rs.shadeRowOffset + (rs.colour & 0xff) + level]);
    return true;
  }
  // Whether every row of the polygon segment about to be walked (rows row to endRow - 1) would
  // pass EdgeRow with one level, and its colour: while neither edge's shade wraps, each row's
  // ends as EdgeRow takes them (the left one unsigned, the right one beside it) move linearly,
  // so those of the first and last rows bound every row's (a left shade that changes sign jumps
  // the unsigned value across the middle of the range, which no one level spans).
  template <class St>
  __attribute__((always_inline)) static bool SegmentColour(const St& rs, uint8_t* colour) {
    const int64_t k = int64_t{rs.endRow} - 1 - rs.row;
    const int64_t lastLeft = rs.shadeLeft + k * rs.shadeLeftStep, lastRight = rs.shadeRight + k * rs.shadeRightStep;
    if (lastLeft != static_cast<int32_t>(lastLeft) || lastRight != static_cast<int32_t>(lastRight)) return false;
    const int64_t l0 = int64_t{static_cast<uint32_t>(rs.shadeLeft)}, r0 = l0 + (int64_t{rs.shadeRight} - rs.shadeLeft);
    const int64_t l1 = int64_t{static_cast<uint32_t>(static_cast<int32_t>(lastLeft))}, r1 = l1 + (lastRight - lastLeft);
    const int64_t lo = std::min(std::min(l0, r0), std::min(l1, r1)) - 2;
    const int64_t hi = std::max(std::max(l0, r0), std::max(l1, r1)) + 2;
    if ((lo >> 16) != (hi >> 16)) return false;
    const uint32_t level = (static_cast<uint32_t>(lo >> 16) << 8) & rs.shadeLevelMask;
    *colour = rs.shadeTable[rs.shadeRowOffset + (rs.colour & 0xff) + level];
    return true;
  }
  template <class St>
  __attribute__((always_inline)) static void FillRow(const St& rs, int32_t c0, int32_t c1, uint8_t colour) {
    FillRun(RowStart(rs) + c0, c1 - c0, colour);
  }
  template <class St>
  __attribute__((always_inline)) static void Row(const St& rs, int32_t c0, int32_t c1) {
    const uint8_t* base = rs.shadeTable + rs.shadeRowOffset + (rs.colour & 0xff);
    const uint32_t mask = rs.shadeLevelMask;
    const uint32_t s = PrestepFixed(rs.S, rs.dSdx, Prestep(rs, c0));
    const uint32_t ds = static_cast<uint32_t>(rs.dSdx);
    uint8_t* d = RowStart(rs) + c0;
    const int32_t n = c1 - c0;
    // A row whose shade stays within one level is one colour: nearly every row of the aircraft's
    // small lit faces. The ends, summed without wrapping, lie in one level's block only when every
    // pixel between does (the shade moves one way; a wrap takes an end out of the block), and the
    // level bits lie above the block's.
    const int64_t sFirst = int64_t{s}, sLast = sFirst + int64_t{n - 1} * static_cast<int32_t>(ds);
    if ((sFirst >> 16) == (sLast >> 16)) {
      FillRun(d, n, base[(s >> 8) & mask]);
      return;
    }
    if (n < 4) {
      // Pixels 0, n / 2 and n - 1.
      const uint32_t k1 = static_cast<uint32_t>(n) >> 1, k2 = static_cast<uint32_t>(n) - 1;
      const uint8_t p0 = base[(s >> 8) & mask], p1 = base[((s + k1 * ds) >> 8) & mask];
      const uint8_t p2 = base[((s + k2 * ds) >> 8) & mask];
      d[0] = p0;
      d[k1] = p1;
      d[k2] = p2;
      return;
    }
    if (n < kBlock) {
      // Pixels 0-3 and n-4 to n-1.
      const uint32_t k = static_cast<uint32_t>(n) - 4;
      const Lanes4 sa = Ramp4(s, ds);
      const Lanes4 la = (sa >> 8) & mask, lb = ((sa + k * ds) >> 8) & mask;
      uint32_t l[kBlock];
      std::memcpy(l, &la, sizeof la);
      std::memcpy(l + 4, &lb, sizeof lb);
      for (int j = 0; j < 4; ++j) d[j] = base[l[j]];
      for (int j = 0; j < 4; ++j) d[k + j] = base[l[4 + j]];
      return;
    }
    Ramp8 S(s, ds);
    uint8_t* const last = d + n - kBlock;
    for (;;) {
      uint32_t l[kBlock];
      OffsetsOf8(S, 8, mask, l);
      for (int j = 0; j < kBlock; ++j) d[j] = base[l[j]];
      if (d == last) return;
      d += kBlock;
      S.Next();
      if (d > last) {
        S.Back(static_cast<uint32_t>(d - last));
        d = last;
      }
    }
  }
};

struct HazedFlat {
  template <class St>
  __attribute__((always_inline)) static void Row(const St& rs, int32_t c0, int32_t c1) {
    const int32_t step = HazeKernelStep(rs.dHdx);
    uint32_t h = PrestepFixed(rs.H, step, Prestep(rs, c0));
    const uint32_t off = rs.shadeRowOffset + static_cast<uint32_t>(rs.colour & 0xff);
    const uint32_t hm = rs.hazeMask, tm = rs.shadeTableMask;
    uint8_t* d = RowStart(rs) + c0;
    int32_t n = c1 - c0;
    if (n >= kBlock) {
      Ramp8 H(h, static_cast<uint32_t>(step));
      do {
        const Lanes4 lo = (off + (H.lo & hm)) & tm, hi = (off + (H.hi & hm)) & tm;
        uint32_t l[kBlock];
        std::memcpy(l, &lo, sizeof lo);
        std::memcpy(l + 4, &hi, sizeof hi);
        for (int j = 0; j < kBlock; ++j) d[j] = rs.shadeTable[l[j]];
        H.Next();
        h += H.step8;
        d += kBlock;
        n -= kBlock;
      } while (n >= kBlock);
    }
    for (int32_t i = 0; i < n; ++i) {
      d[i] = rs.shadeTable[(off + (h & hm)) & tm];
      h += static_cast<uint32_t>(step);
    }
  }
};

void TranslucentFlatKernel(int32_t c0, int32_t c1) {
  const RasterState& rs = Raster();
  const uint8_t* row = rs.blendRows[rs.colour & 0xff];
  uint8_t* d = RowStart(rs) + c0;
  const int32_t n = c1 - c0;
  for (int32_t i = 0; i < n; ++i) d[i] = row[d[i]];
}

void Flat16Kernel(int32_t c0, int32_t c1) {
  const RasterState& rs = Raster();
  const uint16_t px = static_cast<uint16_t>(rs.table16[rs.colour & 0xff]);
  uint8_t* d = RowStart(rs) + 2 * intptr_t{c0};
  for (int32_t i = 0; i < c1 - c0; ++i) std::memcpy(d + 2 * i, &px, 2);
}

// ---- textured kernels ----

enum TexRule { kPlain, kTransparent, kShaded, kTransparentShaded, kLit, kTransparentLit, kTranslucent, kHazedLit };

struct TexContext {
  const uint8_t* tex;
  const uint8_t* hRow;  // shaded and lit rules
  uint32_t s, ds, levelMask;
  const uint8_t* const* blend;
  const uint8_t* shadeTable;  // hazed rule
  uint32_t rowOffset, tableMask, hazeMask, h, dh;
};

inline uint32_t Texel(const uint8_t* tex, uint32_t u, uint32_t v) {
  return tex[((v >> 8) & 0xFF00u) | ((u >> 16) & 0xFFu)];
}

// One pixel of a rule from its texel (and shade level offset).
template <int Rule>
inline void PutTexel(uint8_t* d, uint32_t texel, uint32_t level, const TexContext& c) {
  if constexpr (Rule == kPlain) {
    *d = static_cast<uint8_t>(texel);
  } else if constexpr (Rule == kTransparent) {
    if (texel) *d = static_cast<uint8_t>(texel);
  } else if constexpr (Rule == kLit) {
    *d = c.hRow[texel];
  } else if constexpr (Rule == kTransparentLit) {
    if (texel) *d = c.hRow[texel];
  } else if constexpr (Rule == kTranslucent) {
    if (texel) *d = c.blend[texel][*d];
  } else if constexpr (Rule == kShaded) {
    *d = c.hRow[level + texel];
  } else if constexpr (Rule == kTransparentShaded) {
    if (texel) *d = c.hRow[level + texel];
  }
}

#if defined(VOREL_WIDE_TEXELS)
// The rules the wide runs cover, and the shortest run they take (a shorter one is at most a
// block of the portable rows, which costs less than the wide set-up).
template <int Rule>
constexpr bool kWideRule = Rule == kLit || Rule == kTransparentLit;
constexpr int32_t kWideRun = 16;
bool g_wideTexelRuns = widetexel::Available();
inline TexStart WideStart(const TexStart& s) { return s; }
[[maybe_unused]] inline TexStart WideStart(const TexScalars& s) { return TexStart::Of(s); }
#else
template <int Rule>
constexpr bool kWideRule = false;
#endif

// n pixels with affine stepping of u and v (16.16, wrapping at the 256-texel page). Offsets go
// eight at a time; the last block's spare lanes are not drawn. Very short runs go pixel by pixel.
// kWide: compiled into a row walk for the wide vector instructions, whose runs it takes.
template <int Rule, bool kWide = false, class Start>
__attribute__((always_inline)) inline void TexRun(uint8_t* d, int32_t n, const Start& start, TexContext& c) {
  const uint8_t* tex = c.tex;
  constexpr bool kShades = Rule == kShaded || Rule == kTransparentShaded;
#if defined(VOREL_WIDE_TEXELS)
  if constexpr (kWide && kWideRule<Rule>) {
    if (n >= kWideRun) {
      const TexStart s = WideStart(start);
      widetexel::Run<Rule == kTransparentLit>(d, n, s.uv, s.d, tex, c.hRow);
      return;
    }
  }
#endif
  if constexpr (Rule == kHazedLit) {
    uint32_t u = start.U(), v = start.V();
    const uint32_t du = start.DU(), dv = start.DV();
    uint32_t h = c.h;
    const uint8_t* row = c.shadeTable + ((c.rowOffset + (h & c.hazeMask)) & c.tableMask);
    for (int32_t i = 0; i < n; ++i) {
      // Both pixels of an aligned pair use the row of the first.
      if (i > 0 && (reinterpret_cast<uintptr_t>(d + i) & 1) == 0)
        row = c.shadeTable + ((c.rowOffset + (h & c.hazeMask)) & c.tableMask);
      d[i] = row[Texel(tex, u, v)];
      u += du;
      v += dv;
      h += c.dh;
    }
    c.h = h;
  } else if (n < 4) {
    uint32_t u = start.U(), v = start.V();
    const uint32_t du = start.DU(), dv = start.DV();
    uint32_t s = c.s;
    for (int32_t i = 0; i < n; ++i) {
      PutTexel<Rule>(d + i, Texel(tex, u, v), (s >> 8) & c.levelMask, c);
      u += du;
      v += dv;
      s += c.ds;
    }
    if constexpr (kShades) c.s = s;
  } else {
    TexelRamp8 UV(start);
    Ramp8 S(kShades ? c.s : 0, kShades ? c.ds : 0);
    if constexpr (kShades) c.s += static_cast<uint32_t>(n) * c.ds;
    uint32_t t[kBlock], l[kBlock] = {};
    for (;;) {
      UV.Offsets(t);
      if constexpr (kShades) OffsetsOf8(S, 8, c.levelMask, l);
      if (n < kBlock) {
        for (int32_t j = 0; j < n; ++j) PutTexel<Rule>(d + j, tex[t[j]], l[j], c);
        return;
      }
      for (int j = 0; j < kBlock; ++j) PutTexel<Rule>(d + j, tex[t[j]], l[j], c);
      d += kBlock;
      n -= kBlock;
      if (n == 0) return;
      UV.Next();
      if constexpr (kShades) S.Next();
    }
  }
}

template <int Rule, class St>
inline TexContext MakeContext(const St& rs, int64_t p, bool prestepShade) {
  TexContext c{};
  c.tex = rs.texels;
  c.hRow = rs.hRow;
  c.levelMask = rs.shadeLevelMask;
  c.ds = static_cast<uint32_t>(rs.dSdx);
  c.s = prestepShade ? PrestepFixed(rs.S, rs.dSdx, p) : EdgeStart(rs, rs.S, rs.dSdx, p);
  c.blend = rs.blendRows;
  if constexpr (Rule == kHazedLit) {
    const int32_t step = HazeKernelStep(rs.dHdx);
    c.shadeTable = rs.shadeTable;
    c.rowOffset = rs.shadeRowOffset;
    c.tableMask = rs.shadeTableMask;
    c.hazeMask = rs.hazeMask;
    c.dh = static_cast<uint32_t>(step);
    c.h = PrestepFixed(rs.H, step, p);
  }
  return c;
}

template <int Rule, bool kWide = false>
struct Affine {
#if defined(__SSE2__)
  template <class St>
  __attribute__((always_inline)) static void Row(const St& rs, int32_t c0, int32_t c1) {
    const TexStart steps = TexStart::Of({0, 0, static_cast<uint32_t>(rs.dudx), static_cast<uint32_t>(rs.dvdx)});
    Draw(rs, c0, c1, _mm_setr_ps(rs.dUdx, rs.dVdx, 0.0f, 0.0f), steps.d);
  }
  // A polygon row (its u and v steps not yet derived; RowGradients' for the rest): the steps as
  // RowGradients works them out, lane by lane the same operations, so the same bits, for u and v
  // at once, and left in their vectors for the row's start and its ramps.
  template <class St>
  __attribute__((always_inline)) static void PolyRow(const St& rs, int32_t c0, int32_t c1) {
    const __m128d right = _mm_cvtps_pd(_mm_setr_ps(rs.uRight, rs.vRight, 0.0f, 0.0f));
    const __m128d left = _mm_cvtps_pd(_mm_setr_ps(rs.uLeft, rs.vLeft, 0.0f, 0.0f));
    const __m128 g = _mm_cvtpd_ps(_mm_mul_pd(_mm_sub_pd(right, left), _mm_set1_pd(rs.rowRecip)));
    Draw(rs, c0, c1, g, TruncLanes(g));
  }
  // g: dUdx and dVdx in lanes 0 and 1; d: dudx and dvdx.
  template <class St>
  __attribute__((always_inline)) static void Draw(const St& rs, int32_t c0, int32_t c1, __m128 g, __m128i d) {
    const int64_t p = Prestep(rs, c0);
    const float pf = static_cast<float>(p) * (1.0f / 65536.0f);
    const __m128 at = _mm_add_ps(_mm_setr_ps(rs.U, rs.V, 0.0f, 0.0f), _mm_mul_ps(_mm_set1_ps(pf), g));
    TexContext c = MakeContext<Rule>(rs, p, false);  // the affine shade starts at the edge's value
    TexRun<Rule, kWide>(RowStart(rs) + c0, c1 - c0, TexStart{TruncLanes(at), d}, c);
  }
#else
  template <class St>
  __attribute__((always_inline)) static void Row(const St& rs, int32_t c0, int32_t c1) {
    const int64_t p = Prestep(rs, c0);
    const float pf = static_cast<float>(p) * (1.0f / 65536.0f);
    const uint32_t u = static_cast<uint32_t>(TruncToInt(rs.U + pf * rs.dUdx));
    const uint32_t v = static_cast<uint32_t>(TruncToInt(rs.V + pf * rs.dVdx));
    TexContext c = MakeContext<Rule>(rs, p, false);  // the affine shade starts at the edge's value
    TexRun<Rule, kWide>(RowStart(rs) + c0, c1 - c0,
                        TexScalars{u, v, static_cast<uint32_t>(rs.dudx), static_cast<uint32_t>(rs.dvdx)}, c);
  }
#endif
};

// The perspective rows' pairs of texel coordinates (or of their steps), and the run of a
// sub-span from its start and steps. With vectors they stay in lanes 0 and 1 of one, for the run.
#if defined(__SSE2__)
struct CoordPair {
  __m128i x;
};
inline TexStart RunOf(CoordPair start, CoordPair steps) { return TexStart{start.x, steps.x}; }
// The coordinates at U and V for depth reciprocal z.
inline CoordPair EndAt(float U, float V, float z) {
  return {TruncLanes(_mm_mul_ps(_mm_setr_ps(U, V, 0.0f, 0.0f), _mm_set1_ps(z)))};
}
// The steps from a to b over a sub-span whose reciprocal length is inv (a difference of two
// int32 is exact in a double, and rounds to float as from an int64).
inline CoordPair StepsBetween(CoordPair a, CoordPair b, float inv) {
  const __m128d span = _mm_sub_pd(_mm_cvtepi32_pd(b.x), _mm_cvtepi32_pd(a.x));
  return {TruncLanes(_mm_mul_ps(_mm_cvtpd_ps(span), _mm_set1_ps(inv)))};
}
#else
struct CoordPair {
  int32_t u, v;
};
inline TexScalars RunOf(CoordPair start, CoordPair steps) {
  return {static_cast<uint32_t>(start.u), static_cast<uint32_t>(start.v), static_cast<uint32_t>(steps.u),
          static_cast<uint32_t>(steps.v)};
}
inline CoordPair EndAt(float U, float V, float z) { return {TruncToInt(U * z), TruncToInt(V * z)}; }
inline CoordPair StepsBetween(CoordPair a, CoordPair b, float inv) {
  return {TruncToInt(static_cast<float>(int64_t{b.u} - a.u) * inv),
          TruncToInt(static_cast<float>(int64_t{b.v} - a.v) * inv)};
}
#endif

// The texel coordinates at both ends of a row's first sub-span of n pixels and its steps; moves
// U, V and W on to its end. Both divisions, the four products and the truncations go through
// one vector each: lane by lane the same operations, so the same bits, as one value at a time.
__attribute__((always_inline)) inline void FirstSubSpan(float* U, float* V, float* W, float dU, float dV, float dW,
                                                        int32_t n, CoordPair* start, CoordPair* end,
                                                        CoordPair* steps) {
  const ReciprocalEntry& r = g_reciprocal[n - 1];
#if defined(__SSE2__)
  const __m128 p0 = _mm_setr_ps(*U, *V, *W, *W);
  const __m128 p1 = _mm_add_ps(p0, _mm_mul_ps(_mm_set1_ps(r.n), _mm_setr_ps(dU, dV, dW, dW)));
  *U = _mm_cvtss_f32(p1);
  *V = _mm_cvtss_f32(_mm_shuffle_ps(p1, p1, _MM_SHUFFLE(1, 1, 1, 1)));
  *W = _mm_cvtss_f32(_mm_movehl_ps(p1, p1));
  const __m128 z = _mm_div_ps(_mm_set1_ps(1.0f), _mm_shuffle_ps(p0, p1, _MM_SHUFFLE(2, 2, 2, 2)));
  const __m128i ends = TruncLanes(_mm_mul_ps(_mm_movelh_ps(p0, p1), z));
  start->x = ends;
  end->x = _mm_srli_si128(ends, 8);
  *steps = StepsBetween(*start, *end, r.inverse);
#else
  *start = EndAt(*U, *V, 1.0f / *W);
  *U += r.n * dU;
  *V += r.n * dV;
  *W += r.n * dW;
  *end = EndAt(*U, *V, 1.0f / *W);
  *steps = StepsBetween(*start, *end, r.inverse);
#endif
}

template <int Rule>
struct Perspective {
  template <class St>
  __attribute__((always_inline)) static void Row(const St& rs, int32_t c0, int32_t c1) {
    const int64_t p = Prestep(rs, c0);
    const float pf = static_cast<float>(p) * (1.0f / 65536.0f);
    const float dU = rs.dUdx, dV = rs.dVdx, dW = rs.dWdx;
    float U = rs.U + pf * dU, V = rs.V + pf * dV, W = rs.W + pf * dW;
    TexContext c = MakeContext<Rule>(rs, p, true);
    uint8_t* d = RowStart(rs) + c0;
    int32_t remaining = c1 - c0;
    // Sub-span k is drawn while the steps of sub-span k + 1 are derived and the division for the
    // end of sub-span k + 2 runs, so that neither waits for the other.
    int32_t n = PerspectiveSubSpanLength(reinterpret_cast<uintptr_t>(d), remaining, true);
    auto advance = [&](int32_t len) {
      const float k = g_reciprocal[len - 1].n;
      U += k * dU;
      V += k * dV;
      W += k * dW;
      return 1.0f / W;
    };
    CoordPair a, b, s;  // this sub-span's start and steps, and the next one's start
    FirstSubSpan(&U, &V, &W, dU, dV, dW, n, &a, &b, &s);
    float z = 0;
    if (n == remaining) {
      // One sub-span (most rows of small polygons): no pipeline to fill.
      TexRun<Rule>(d, n, RunOf(a, s), c);
      return;
    }
    int32_t n1 = remaining - n < kPerspectiveSubSpan ? remaining - n : kPerspectiveSubSpan;
    if (n1 > 0) z = advance(n1);
    while (remaining > 0) {
      CoordPair bNext{}, sNext{};
      if (n1 > 0) {
        bNext = EndAt(U, V, z);
        sNext = StepsBetween(b, bNext, g_reciprocal[n1 - 1].inverse);
      }
      const int32_t after = remaining - n - n1;
      const int32_t n2 = after < kPerspectiveSubSpan ? after : kPerspectiveSubSpan;
      if (n2 > 0) z = advance(n2);
      TexRun<Rule>(d, n, RunOf(a, s), c);
      d += n;
      remaining -= n;
      a = b, s = sNext, b = bNext;
      n = n1;
      n1 = n2;
    }
  }
};

// 16-bit light: the pixel of colour c at red, green and blue levels.
inline uint16_t LitPixel16(const RasterState& rs, uint32_t c, uint32_t r, uint32_t g, uint32_t b) {
  const uint32_t m = rs.lightLevelMask;
  return static_cast<uint16_t>((uint32_t{rs.redTable[((r & m) << 8) | c]} << 8) | rs.blueTable[((b & m) << 8) | c] |
                               rs.greenTable[((g & m) << 8) | c]);
}

// Flat colour with red, green and blue levels stepped per pixel (prestepped to the first one).
void ShadedFlat16Kernel(int32_t c0, int32_t c1) {
  const RasterState& rs = Raster();
  const int64_t p = Prestep(rs, c0);
  uint32_t r = PrestepFixed(rs.R, rs.dRdx, p), g = PrestepFixed(rs.G, rs.dGdx, p), b = PrestepFixed(rs.B, rs.dBdx, p);
  const uint32_t c = static_cast<uint32_t>(rs.colour & 0xff);
  uint8_t* d = RowStart(rs) + 2 * intptr_t{c0};
  for (int32_t i = 0; i < c1 - c0; ++i, d += 2) {
    const uint16_t px = LitPixel16(rs, c, r >> 16, g >> 16, b >> 16);
    std::memcpy(d, &px, 2);
    r += static_cast<uint32_t>(rs.dRdx);
    g += static_cast<uint32_t>(rs.dGdx);
    b += static_cast<uint32_t>(rs.dBdx);
  }
}

// Textured with light: levels stepped from the row's left-edge values (shaded), or the
// polygon's fixed levels already in the tables (lit).
enum Lit16Rule { k16Shaded, k16TransparentShaded, k16Lit, k16TransparentLit };

template <int Rule>
void AffineLit16Kernel(int32_t c0, int32_t c1) {
  const RasterState& rs = Raster();
  const int64_t p = Prestep(rs, c0);
  const float pf = static_cast<float>(p) * (1.0f / 65536.0f);
  uint32_t u = static_cast<uint32_t>(TruncToInt(rs.U + pf * rs.dUdx));
  uint32_t v = static_cast<uint32_t>(TruncToInt(rs.V + pf * rs.dVdx));
  const uint32_t du = static_cast<uint32_t>(rs.dudx), dv = static_cast<uint32_t>(rs.dvdx);
  const bool shaded = Rule == k16Shaded || Rule == k16TransparentShaded;
  uint32_t r = shaded ? EdgeStart(rs, rs.R, rs.dRdx, p) : 0, g = shaded ? EdgeStart(rs, rs.G, rs.dGdx, p) : 0,
           b = shaded ? EdgeStart(rs, rs.B, rs.dBdx, p) : 0;
  uint8_t* d = RowStart(rs) + 2 * intptr_t{c0};
  for (int32_t i = 0; i < c1 - c0; ++i, d += 2) {
    const uint32_t t = Texel(rs.texels, u, v);
    u += du;
    v += dv;
    if ((Rule == k16Shaded || Rule == k16Lit) || t != 0) {
      const uint16_t px = LitPixel16(rs, t, r >> 16, g >> 16, b >> 16);
      std::memcpy(d, &px, 2);
    }
    if (shaded) {
      r += static_cast<uint32_t>(rs.dRdx);
      g += static_cast<uint32_t>(rs.dGdx);
      b += static_cast<uint32_t>(rs.dBdx);
    }
  }
}

// 16-bit textured kernels: the texel's 16-bit pixel, or its translucent result.
enum Tex16Rule { k16Plain, k16Transparent, k16Translucent };

template <int Rule>
void Affine16Kernel(int32_t c0, int32_t c1) {
  const RasterState& rs = Raster();
  const int64_t p = Prestep(rs, c0);
  const float pf = static_cast<float>(p) * (1.0f / 65536.0f);
  uint32_t u = static_cast<uint32_t>(TruncToInt(rs.U + pf * rs.dUdx));
  uint32_t v = static_cast<uint32_t>(TruncToInt(rs.V + pf * rs.dVdx));
  const uint32_t du = static_cast<uint32_t>(rs.dudx), dv = static_cast<uint32_t>(rs.dvdx);
  uint8_t* d = RowStart(rs) + 2 * intptr_t{c0};
  for (int32_t i = 0; i < c1 - c0; ++i, d += 2) {
    const uint32_t t = Texel(rs.texels, u, v);
    u += du;
    v += dv;
    if (Rule != k16Plain && t == 0) continue;
    uint16_t px;
    if constexpr (Rule == k16Translucent) {
      std::memcpy(&px, d, 2);
      px = static_cast<uint16_t>(rs.blend16[(t << 8) | rs.class16[px]]);
    } else {
      px = static_cast<uint16_t>(rs.table16[t]);
    }
    std::memcpy(d, &px, 2);
  }
}

template <SpanWorker K>
void Setup(bool triangle) {
  RasterState& rs = Raster();
  rs.pixelWorker = K;
  rs.triangle = triangle;
  rs.fusedRows[0] = rs.fusedRows[1] = nullptr;
}
// A kernel that also has its own row walks for the triangle mode carrying TriC and the polygon
// mode carrying PolyC (the modes that go with the kernel's flags).
// Unread: slots of those modes the kernel does not read.
// A kernel's rows for the emitters, read from the RasterState.
template <class Kern>
void Spans(int32_t c0, int32_t c1) {
  Kern::Row(Raster(), c0, c1);
}
// The same compiled for the wide vector instructions, with everything they call taken in, so
// that the textured runs in them can use those instructions (called only where the processor
// has them).
template <class Kern> struct WideOf { using K = void; };
template <int Rule> struct WideOf<Affine<Rule>> {
  using K = std::conditional_t<kWideRule<Rule>, Affine<Rule, true>, void>;
};
// The perspective rows stay portable: their sub-spans of 24 pixels at most drew slower wide.
#if defined(VOREL_WIDE_TEXELS)
template <class Kern>
__attribute__((target(VOREL_WIDE_ISA), flatten)) void WideSpans(int32_t c0, int32_t c1) {
  Kern::Row(Raster(), c0, c1);
}
template <uint32_t C, bool Poly, class Kern, uint32_t Unread>
__attribute__((target(VOREL_WIDE_ISA), flatten)) void WideOwnRows() {
  spanfill::OwnRows<C, Poly, Kern, Unread>();
}
#endif
template <class Kern, uint32_t TriC, uint32_t PolyC, uint32_t Unread = 0>
void SetupFused(bool triangle) {
  constexpr SpanWorker K = Spans<Kern>;
  Setup<K>(triangle);
  RasterState& rs = Raster();
  rs.fusedRows[0] = spanfill::OwnRows<TriC, false, Kern, Unread>;
  rs.fusedRows[1] = spanfill::OwnRows<PolyC, true, Kern, Unread>;
  rs.fusedCarries[0] = TriC;
  rs.fusedCarries[1] = PolyC;
  rs.fusedKernel = K;
#if defined(VOREL_WIDE_TEXELS)
  using Wide = typename WideOf<Kern>::K;
  if constexpr (!std::is_void_v<Wide>) {
    if (g_wideTexelRuns) {
      rs.pixelWorker = rs.fusedKernel = WideSpans<Wide>;
      rs.fusedRows[0] = WideOwnRows<TriC, false, Wide, Unread>;
      rs.fusedRows[1] = WideOwnRows<PolyC, true, Wide, Unread>;
    }
  }
#endif
}
template <class K, uint32_t C>
void SetupPerspective(bool triangle) {
  FillReciprocalTable();
  SetupFused<K, C, C>(triangle);
}

using namespace spanfill;
constexpr uint32_t kAffineRows = kUV | kHRow, kAffineShadedRows = kUV | kS | kHRow;
constexpr uint32_t kPerspectiveRows = kUV | kW | kHRow, kPerspectiveShadedRows = kUV | kW | kS | kHRow;

constexpr KernelSetup SetupShadedFlatSpans = SetupFused<ShadedFlat, kS, kS | kHRow, kHRow>;
constexpr KernelSetup SetupHazedFlatSpans = SetupFused<HazedFlat, kH, kH>;
constexpr KernelSetup SetupAffineSpans = SetupFused<Affine<kPlain>, kAffineRows, kAffineRows>;
constexpr KernelSetup SetupAffineShadedSpans = SetupFused<Affine<kShaded>, kAffineShadedRows, kAffineShadedRows>;
constexpr KernelSetup SetupAffineTransparentSpans = SetupFused<Affine<kTransparent>, kAffineRows, kAffineRows>;
constexpr KernelSetup SetupAffineTransparentShadedSpans =
    SetupFused<Affine<kTransparentShaded>, kAffineShadedRows, kAffineShadedRows>;
constexpr KernelSetup SetupAffineLitSpans = SetupFused<Affine<kLit>, kAffineRows, kAffineRows>;
constexpr KernelSetup SetupAffineTransparentLitSpans = SetupFused<Affine<kTransparentLit>, kAffineRows, kAffineRows>;
constexpr KernelSetup SetupAffineTranslucentSpans = SetupFused<Affine<kTranslucent>, kAffineRows, kAffineRows>;
constexpr KernelSetup SetupPerspectiveSpans = SetupPerspective<Perspective<kPlain>, kPerspectiveRows>;
constexpr KernelSetup SetupPerspectiveShadedSpans =
    SetupPerspective<Perspective<kShaded>, kPerspectiveShadedRows>;
constexpr KernelSetup SetupPerspectiveTransparentSpans =
    SetupPerspective<Perspective<kTransparent>, kPerspectiveRows>;
constexpr KernelSetup SetupPerspectiveTransparentShadedSpans =
    SetupPerspective<Perspective<kTransparentShaded>, kPerspectiveShadedRows>;
constexpr KernelSetup SetupPerspectiveLitSpans = SetupPerspective<Perspective<kLit>, kPerspectiveRows>;
constexpr KernelSetup SetupPerspectiveHazedLitSpans = SetupPerspective<Perspective<kHazedLit>, kUV | kW | kH>;
constexpr KernelSetup SetupPerspectiveTransparentLitSpans =
    SetupPerspective<Perspective<kTransparentLit>, kPerspectiveRows>;
constexpr KernelSetup SetupPerspectiveTranslucentSpans =
    SetupPerspective<Perspective<kTranslucent>, kPerspectiveRows>;
constexpr KernelSetup SetupAffineSpans16 = Setup<Affine16Kernel<k16Plain>>;
constexpr KernelSetup SetupAffineTransparentSpans16 = Setup<Affine16Kernel<k16Transparent>>;
constexpr KernelSetup SetupAffineTranslucentSpans16 = Setup<Affine16Kernel<k16Translucent>>;
constexpr KernelSetup SetupShadedFlatSpans16 = Setup<ShadedFlat16Kernel>;
constexpr KernelSetup SetupAffineShadedSpans16 = Setup<AffineLit16Kernel<k16Shaded>>;
constexpr KernelSetup SetupAffineTransparentShadedSpans16 = Setup<AffineLit16Kernel<k16TransparentShaded>>;
constexpr KernelSetup SetupAffineLitSpans16 = Setup<AffineLit16Kernel<k16Lit>>;
constexpr KernelSetup SetupAffineTransparentLitSpans16 = Setup<AffineLit16Kernel<k16TransparentLit>>;

struct KernelTableBuilder {
  KernelSetup t[128] = {};
  constexpr KernelTableBuilder() {
    t[0] = t[16] = SetupFlatSpans;
    t[1] = SetupShadedFlatSpans;
    t[17] = SetupHazedFlatSpans;
    t[32] = SetupTranslucentFlatSpans;
    t[2] = SetupAffineSpans;
    t[3] = SetupAffineShadedSpans;
    t[10] = SetupAffineTransparentSpans;
    t[11] = SetupAffineTransparentShadedSpans;
    t[18] = SetupAffineLitSpans;
    t[26] = SetupAffineTransparentLitSpans;
    t[34] = t[42] = SetupAffineTranslucentSpans;
    t[6] = SetupPerspectiveSpans;
    t[7] = SetupPerspectiveShadedSpans;
    t[14] = SetupPerspectiveTransparentSpans;
    t[15] = SetupPerspectiveTransparentShadedSpans;
    t[22] = SetupPerspectiveLitSpans;
    t[23] = SetupPerspectiveHazedLitSpans;
    t[30] = SetupPerspectiveTransparentLitSpans;
    t[38] = t[46] = SetupPerspectiveTranslucentSpans;
    // 16-bit destinations. The entries that would run 8-bit kernels on 16-bit pixels (the
    // perspective ones and the flat translucent one) stay empty.
    t[64] = t[80] = t[81] = SetupFlatSpans16;
    t[65] = SetupShadedFlatSpans16;
    t[66] = SetupAffineSpans16;
    t[67] = SetupAffineShadedSpans16;
    t[74] = SetupAffineTransparentSpans16;
    t[75] = SetupAffineTransparentShadedSpans16;
    t[82] = SetupAffineLitSpans16;
    t[90] = SetupAffineTransparentLitSpans16;
    t[98] = SetupAffineTranslucentSpans16;
  }
};

}  // namespace

void SetupFlatSpans(bool triangle) { Setup<FlatKernel>(triangle); }
void SetupTranslucentFlatSpans(bool triangle) { Setup<TranslucentFlatKernel>(triangle); }
void SetupFlatSpans16(bool triangle) { Setup<Flat16Kernel>(triangle); }

constexpr KernelTableBuilder kKernelTable{};
const KernelSetup SpanKernelTable[128] = {
#define K8(i) kKernelTable.t[i], kKernelTable.t[i + 1], kKernelTable.t[i + 2], kKernelTable.t[i + 3], \
              kKernelTable.t[i + 4], kKernelTable.t[i + 5], kKernelTable.t[i + 6], kKernelTable.t[i + 7]
    K8(0),  K8(8),  K8(16), K8(24), K8(32), K8(40), K8(48), K8(56),
    K8(64), K8(72), K8(80), K8(88), K8(96), K8(104), K8(112), K8(120),
#undef K8
};

bool FlatKernelSelected() { return Raster().pixelWorker == FlatKernel; }

void UsePortableTexelRuns(bool portable) {
#if defined(VOREL_WIDE_TEXELS)
  g_wideTexelRuns = !portable && widetexel::Available();
#endif
}

bool WideTexelRunsAvailable() {
#if defined(VOREL_WIDE_TEXELS)
  return widetexel::Available();
#else
  return false;
#endif
}


const ReciprocalEntry* ReciprocalTable() {
  FillReciprocalTable();
  return g_reciprocal;
}
