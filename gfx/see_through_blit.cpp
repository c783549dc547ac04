#include "gfx/see_through_blit.h"

#include <cstring>

#include "gfx/draw_pixels.h"
#include "gfx/draw_polygon.h"
#include "gfx/draw_table.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"
#include "gfx/gfx_surface.h"
#include "gfx/pixel_kernels.h"
#include "gfx/raster_state.h"
#include "gfx/rasterize.h"
#include "gfx/scanline_draw.h"
#include "gfx/span_fill.h"
#include "gfx/wide_texel_runs.h"

namespace {

constexpr uint32_t kSeeThrough = kPolyTextured | kPolyTransparent;

// The texture's page the rows read (the wide ones four bytes at a time, never past its end).
const uint8_t* g_texels = nullptr;
bool g_portable = false;
bool g_inEntry = true;

// Per block of 8 x 8 texels, whether it holds a texel that shows. Sixteen pixels whose texels
// stay within 7 of the first's lie in the blocks of their first and last texel (two a side at
// most), so where none of those holds one they draw nothing.
constexpr int32_t kBlocks = 32;
uint8_t g_shown[kBlocks * kBlocks];

void MapShownBlocks() {
  for (int32_t by = 0; by < kBlocks; ++by)
    for (int32_t bx = 0; bx < kBlocks; ++bx) {
      const uint8_t* corner = g_texels + by * 8 * 256 + bx * 8;
      uint64_t any = 0;
      for (int32_t y = 0; y < 8; ++y) {
        uint64_t a;
        std::memcpy(&a, corner + y * 256, 8);
        any |= a;
      }
      g_shown[by * kBlocks + bx] = any != 0;
    }
}

// Whether any of the blocks that the texels from (u, v) to (u2, v2) lie in holds one that shows.
inline bool AnyShown(uint32_t u, uint32_t v, uint32_t u2, uint32_t v2) {
  const uint32_t r0 = (v >> 14) & 0x3E0u, r1 = (v2 >> 14) & 0x3E0u;
  const uint32_t c0 = (u >> 19) & 0x1Fu, c1 = (u2 >> 19) & 0x1Fu;
  return (g_shown[r0 | c0] | g_shown[r0 | c1] | g_shown[r1 | c0] | g_shown[r1 | c1]) != 0;
}

// Whether fifteen steps of d (16.16) move at most 6 texels, so that with the fraction's carry
// no lane's texel is 8 or more from the first's.
inline bool ShortSteps(uint32_t d) {
  const int64_t s = static_cast<int32_t>(d);
  return (s < 0 ? -s : s) * 15 <= int64_t{6} << 16;
}

using RowRun = void (*)(uint8_t* d, int32_t n, uint32_t u, uint32_t v, uint32_t du, uint32_t dv);

inline uint32_t TexelOffset(uint32_t u, uint32_t v) { return ((v >> 8) & 0xFF00u) | ((u >> 16) & 0xFFu); }

// Sixteen pixels a step as well, so that steps over empty blocks are passed over here too.
void PortableRun(uint8_t* d, int32_t n, uint32_t u, uint32_t v, uint32_t du, uint32_t dv) {
  const bool skips = ShortSteps(du) && ShortSteps(dv);
  for (; n > 0; n -= 16, d += 16, u += du * 16u, v += dv * 16u) {
    if (skips && !AnyShown(u, v, u + du * 15u, v + dv * 15u)) continue;
    uint32_t lu = u, lv = v;
    for (int32_t i = 0, k = n < 16 ? n : 16; i < k; ++i, lu += du, lv += dv)
      if (const uint8_t t = g_texels[TexelOffset(lu, lv)]) d[i] = t;
  }
}

#if defined(VOREL_WIDE_TEXELS)
// Sixteen pixels a step: one gather of their texels (as the lit rows read them) and a store of
// only the lanes whose texel shows (most steps over a sparse texture store nothing).
__attribute__((target(VOREL_WIDE_ISA))) void WideRun(uint8_t* d, int32_t n, uint32_t u, uint32_t v, uint32_t du,
                                                     uint32_t dv) {
  const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  // Lane k is k steps on, wrapping as single steps would.
  __m512i U = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int32_t>(u)),
                               _mm512_mullo_epi32(lane, _mm512_set1_epi32(static_cast<int32_t>(du))));
  __m512i V = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int32_t>(v)),
                               _mm512_mullo_epi32(lane, _mm512_set1_epi32(static_cast<int32_t>(dv))));
  const __m512i stepU = _mm512_set1_epi32(static_cast<int32_t>(du * 16u));
  const __m512i stepV = _mm512_set1_epi32(static_cast<int32_t>(dv * 16u));
  // The first and last lanes' coordinates, for the blocks: steps over empty blocks gather nothing.
  const bool skips = ShortSteps(du) && ShortSteps(dv);
  for (; n > 0; n -= 16, d += 16, u += du * 16u, v += dv * 16u) {
    if (!skips || AnyShown(u, v, u + du * 15u, v + dv * 15u)) {
      const __m128i texels = widetexel::Texels16(U, V, g_texels);
      const __mmask16 inside = n >= 16 ? __mmask16(0xFFFF) : static_cast<__mmask16>((1u << n) - 1);
      const __mmask16 shown = _mm_mask_test_epi8_mask(inside, texels, texels);
      if (shown) _mm_mask_storeu_epi8(d, shown, texels);
    }
    U = _mm512_add_epi32(U, stepU);
    V = _mm512_add_epi32(V, stepV);
  }
}
// Chosen once: the polygon entry asks for every see-through polygon.
const bool g_wideThere = widetexel::Available();
#endif

RowRun g_run = PortableRun;

bool WideRowsThere() {
#if defined(VOREL_WIDE_TEXELS)
  return g_wideThere;
#else
  return false;
#endif
}

// The row's first texel as the affine kernels find it, then the run.
void SeeThroughKernel(int32_t c0, int32_t c1) {
  const RasterState& rs = Raster();
  const int64_t p = (int64_t{c0} << 16) - rs.spanX;
  const float pf = static_cast<float>(p) * (1.0f / 65536.0f);
  const uint32_t u = static_cast<uint32_t>(TruncToInt(rs.U + pf * rs.dUdx));
  const uint32_t v = static_cast<uint32_t>(TruncToInt(rs.V + pf * rs.dVdx));
  g_run(rs.pixels + static_cast<intptr_t>(rs.spanRow) * rs.stride + c0, c1 - c0, u, v, static_cast<uint32_t>(rs.dudx),
        static_cast<uint32_t>(rs.dvdx));
}

bool Usable(const GFXBitmap* t) {
  return t && t->pixels && t->bitsPerPixel == 8 && t->width >= 256 && t->height >= 256 && t->stride == 256;
}

// Whether the polygon entry's own path for these flags is the one reproduced here.
bool Covered(GFXSurface* s, const RasterPolygon* p, uint32_t f) {
  if (f != kSeeThrough || s->bitsPerPixel != 8 || drawpixels::Masked(s) || !s->pixels || !p->positions) return false;
  if (p->count < 3 || p->count > kMaxPolygonVertices || !Usable(p->texture) || !p->texCoords) return false;
  for (int32_t i = 0; i < p->count; ++i)
    if (!p->positions[i] || !p->texCoords[i]) return false;
  return true;
}

}  // namespace

void UsePortableSeeThroughRows(bool portable) { g_portable = portable; }
void UseSeeThroughRowsInEntry(bool use) { g_inEntry = use; }
bool SeeThroughRowsInEntry() { return g_inEntry && (g_portable || WideRowsThere()); }

void UseSeeThroughRows(const GFXBitmap* texture) {
  // The kernel with its own row walks in place of the affine see-through one. Its rows skip the
  // scanline haze row, which this kernel never reads (the haze slots stay zero without haze).
#if defined(VOREL_WIDE_TEXELS)
  g_run = !g_portable && WideRowsThere() ? WideRun : PortableRun;
#endif
  g_texels = texture->pixels;
  MapShownBlocks();
  RasterState& rs = Raster();
  rs.texels = g_texels;
  rs.pixelWorker = SeeThroughKernel;
  rs.fusedRows[0] = spanfill::DirectRows<spanfill::kUV, false, SeeThroughKernel>;
  rs.fusedRows[1] = spanfill::DirectRows<spanfill::kUV, true, SeeThroughKernel>;
  rs.fusedCarries[0] = rs.fusedCarries[1] = spanfill::kUV | spanfill::kHRow;
  rs.fusedKernel = SeeThroughKernel;
}

void DrawSeeThroughPolygon(GFXSurface* s, RasterPolygon* p) {
  if (!s || !p) return;
  const DrawTable* table = s->GetDrawTable();
  const uint32_t f = (p->flags | s->forcedPolygonFlags) & s->allowedPolygonFlags;
  if (!table || table->polygon != &DrawPolygon || !Covered(s, p, f)) {
    if (table && table->polygon) table->polygon(s, p);
    return;
  }
  p->flags = f;
  ScreenRect region;
  if (!scanline_draw::DrawBounds(s, &region)) return;

  // The state the entry leaves for these flags, so that what follows sees the same.
  RasterState& rs = Raster();
  const GFXPalette* pal = s->palette;
  const int32_t sb = pal ? pal->shadeBits : 0, hb = pal ? pal->hazeBits : 0;
  rs.colour = p->colour;
  rs.shadeTable = pal ? pal->shadeTable : nullptr;
  rs.shadeTableMask = rs.shadeTable ? (uint32_t{1} << (sb + hb + 8)) - 1 : 0;
  rs.shadeLevelMask = ((uint32_t{1} << sb) - 1) << 8;
  rs.shadeRowOffset = 0;
  const RasterPolygon* work = PrepareRasterPolygon(p, pal);
  const bool triangle = p->count == 3;
  rs.hazeRowShift = sb + 8;
  rs.hazeMask = ((uint32_t{1} << hb) - 1) << (sb + 8);
  if (triangle) SetupTriangleGradients(work);

  const ExclusiveClipBounds bounds{region.left, region.top, region.right + 1, region.bottom + 1};
  bool clip = false;
  for (int32_t i = 0; i < work->count && !clip; ++i) {
    const RasterVertex* v = work->positions[i];
    clip = v->x < bounds.left || v->x > bounds.right || v->y < bounds.top || v->y > bounds.bottom;
  }
  if (clip) {
    work = ClipPolygonLeftRight(work, &bounds);
    work = ClipPolygonTopBottom(work, &bounds);
    if (work->count < 3) return;
  }

  rs.mask = nullptr;
  SelectDirectSpans();
  SetRasterTarget(rs, s, region);
  rs.triangle = triangle;
  UseSeeThroughRows(p->texture);
  RasterizePrepared(work, triangle);
}
