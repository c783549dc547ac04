#include "gfx/draw_polygon.h"

#include <cmath>

#include "gfx/color_span_list.h"
#include "gfx/draw_pixels.h"
#include "gfx/draw_table.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"
#include "gfx/pixel_kernels.h"
#include "gfx/raster_clip.h"
#include "gfx/raster_state.h"
#include "gfx/rasterize.h"
#include "gfx/see_through_blit.h"
#include "gfx/span_fill.h"
#include "services/state_reset.h"

using namespace drawpixels;

namespace {

struct WorkPolygon {
  RasterPolygon polygon;
  RasterTexCoord texCoords[kMaxPolygonVertices];
  const RasterTexCoord* texPointers[kMaxPolygonVertices];
  RasterVertexColour colours[kMaxPolygonVertices];
  const RasterVertexColour* colourPointers[kMaxPolygonVertices];
};
WorkPolygon g_work;

constexpr uint32_t kNeedsColours = kPolyLit | kPolyFlatLit | kPolyTranslucent | kPolyHaze | kPolyHazeShading;

int32_t Clamp(int64_t v, int64_t lo, int64_t hi) { return static_cast<int32_t>(v < lo ? lo : (v > hi ? hi : v)); }

// (r >> 2) + (g >> 1) + (b >> 2), kept to 0..65536 (full light).
int32_t LightOf(const RasterVertexColour* c) {
  return Clamp((int64_t{c->red} >> 2) + (int64_t{c->green} >> 1) + (int64_t{c->blue} >> 2), 0, 65536);
}

// The translucency result row of every source colour at a level; colours and levels without
// rows keep the pixel.
void FillBlendRows(RasterState& rs, const GFXPalette* pal, int32_t level) {
  for (int c = 0; c < 256; ++c) rs.blendRows[c] = IdentityRow();
  if (!pal || !pal->translucencyTables || level < 1 || level > pal->levelCount - 2) return;
  for (int32_t i = 0; i < pal->rowsPerLevel; ++i) {
    const int32_t c = pal->firstColor + i;
    const int64_t row = int64_t{pal->rowsPerLevel} * (level - 1) + i;
    if (c > 255 || (row + 1) * 256 > GFXPalette::kTranslucencyBlockSize) break;
    rs.blendRows[c] = pal->translucencyTables + row * 256;
  }
}

// The emitter of the surface; false when the surface is masked but has no list to draw through.
void SelectEmitter(RasterState& rs, GFXSurface* s, bool consume) {
  if (!Masked(s)) {
    rs.mask = nullptr;
    SelectDirectSpans();
    return;
  }
  rs.mask = s->spanList;
  if (consume)
    SelectMaskConsumingSpans();
  else
    SelectMaskClippedSpans();
  rs.freeNodes = s->spanList ? s->spanList->freeNodes : nullptr;
}

// SetRasterTarget, inline for the polygon entry's own paths.
__attribute__((always_inline)) inline void PointAt(RasterState& rs, GFXSurface* s, const ScreenRect& region) {
  rs.pixels = s->pixels;
  rs.stride = s->stride;
  rs.guardLeft = region.left;
  rs.guardTop = region.top;
  rs.guardRight = region.right + 1;
  rs.guardBottom = region.bottom + 1;
}

bool Usable(const GFXBitmap* t) {
  return t && t->pixels && t->bitsPerPixel == 8 && t->width >= 256 && t->height >= 256 && t->stride == 256;
}

// The work vertices of a polygon inside the region (which needs no clipping) straight from the
// record, with the conversions PrepareRasterPolygon makes; one walk for each kind of record, so
// that the vertices run without tests (N: a triangle's 3, or 0 for the record's count). Callers
// have checked that the records the flags carry are all there.
template <int32_t N, bool Colours, bool Tex, bool Persp>
void FillRecordRingOf(EdgeVertex* ring, const RasterPolygon* p, const GFXPalette* pal, uint32_t f, int32_t shift) {
  const int32_t sb = pal ? pal->shadeBits : 0, hb = pal ? pal->hazeBits : 0;
  const int32_t lb = pal ? pal->lightLevelBits : 0;
  const int64_t top = (int64_t{1} << (sb + 16)) - 1;
  const int32_t hazeShift = hb + sb - 8;
  const int32_t n = N ? N : p->count;
  for (int32_t i = 0; i < n; ++i) {
    EdgeVertex& e = ring[i];
    const RasterVertex* v = p->positions[i];
    e.x = static_cast<int32_t>(static_cast<uint32_t>(v->x) << (16 - shift));
    e.y = static_cast<int32_t>(static_cast<uint32_t>(v->y) << (16 - shift));
    e.firstRow = CeilFixed(e.y);
    e.w = v->w;
    if (f & kPolyZ) e.z = static_cast<int32_t>(static_cast<uint32_t>(v->z) << (16 - shift));
    if constexpr (Colours) {
      // Only the converted values the walks and gradients read under these flags: the shade
      // (8-bit light), the three levels (16-bit light) and the haze.
      const RasterVertexColour* c = p->colours[i];
      if (f & kPolyLit) {
        if (f & kPolyWide) {
          e.red = Clamp(c->red, 0, 65535) << lb;
          e.green = Clamp(c->green, 0, 65535) << lb;
          e.blue = Clamp(c->blue, 0, 65535) << lb;
        } else {
          e.shade = Clamp(int64_t{LightOf(c)} << sb, 0, top);
        }
      }
      if (f & (kPolyHaze | kPolyHazeShading)) {
        const uint32_t h = static_cast<uint32_t>(c->haze);
        e.haze = static_cast<int32_t>(hazeShift >= 0 ? h << hazeShift : h >> -hazeShift);
      }
    }
    if constexpr (Tex) {
      const RasterTexCoord* t = p->texCoords[i];
      const float scale = Persp ? 16777216.0f * v->w : 16777216.0f;
      e.u = t->u * scale;
      e.v = t->v * scale;
    }
  }
}

template <int32_t N>
__attribute__((always_inline)) inline void FillRecordRing(EdgeVertex* ring, const RasterPolygon* p,
                                                        const GFXPalette* pal, uint32_t f, int32_t shift) {
  const bool colours = p->colours && (f & (kPolyLit | kPolyHaze | kPolyHazeShading));
  const bool tex = (f & kPolyTextured) && p->texCoords;
  const bool persp = (f & kPolyPerspective) != 0;
  if (tex) {
    RasterState& rs = Raster();
    rs.texels = p->texture ? p->texture->pixels : nullptr;
    rs.textureStride = p->texture ? p->texture->stride : 0;
  }
  switch ((colours ? 4 : 0) | (tex ? 2 : 0) | (persp ? 1 : 0)) {
    case 0:
    case 1:
      return FillRecordRingOf<N, false, false, false>(ring, p, pal, f, shift);
    case 2:
      return FillRecordRingOf<N, false, true, false>(ring, p, pal, f, shift);
    case 3:
      return FillRecordRingOf<N, false, true, true>(ring, p, pal, f, shift);
    case 4:
    case 5:
      return FillRecordRingOf<N, true, false, false>(ring, p, pal, f, shift);
    case 6:
      return FillRecordRingOf<N, true, true, false>(ring, p, pal, f, shift);
    default:
      return FillRecordRingOf<N, true, true, true>(ring, p, pal, f, shift);
  }
}
EdgeVertex g_triangle[3];
EdgeVertex g_polygonRing[kMaxPolygonVertices];

// The raster state an 8-bit opaque polygon's surface, palette and effective flags give, kept from
// the last one drawn the whole way inside the region (triangles and larger polygons share it; a
// kept one also serves those that need clipping): consecutive polygons nearly always share all of
// it, and comparing what it came from costs far less than checking and deriving it again. What
// changes from polygon to polygon (its colour, light and the palette's haze level, which pick the
// shade row) and everything a polygon brings of its own (vertices, colours, texture) is still read
// and checked on every call. Two are kept, so that a stream alternating between two kinds of
// polygon (an object's textured and smooth faces) finds both.
// What a kept set-up came from: the surface, its palette and the effective flags, in one list of
// members with the values a polygon gives them. The list both compares a polygon's against the
// members (stopping at the first that differs, and reading only up to it) and stores them.
struct SetupKey {
  const GFXSurface* surface = nullptr;
  uint32_t flags = 0;
  const uint8_t* pixels = nullptr;
  const GFXPalette* palette = nullptr;
  uint32_t surfaceFlags = 0;
  int32_t stride = 0, width = 0, height = 0, bitsPerPixel = 0;
  int32_t clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;
  int32_t shift = 0;  // the sub-pixel shift, 0 without kPolySubPixel
  const uint8_t* shadeTable = nullptr;
  int32_t shadeBits = 0, hazeBits = 0;

  // fn(member, value) for each member in turn while it returns true; true when all did.
  template <class Fn>
  bool Each(const GFXSurface* s, uint32_t f, int32_t sh, Fn&& fn) {
    const GFXPalette* pal = s->palette;
    return fn(surface, s) && fn(flags, f) && fn(pixels, s->pixels) && fn(palette, pal) &&
           fn(surfaceFlags, s->flags) && fn(stride, s->stride) && fn(width, s->width) && fn(height, s->height) &&
           fn(bitsPerPixel, s->bitsPerPixel) && fn(clipLeft, s->clip.left) && fn(clipTop, s->clip.top) &&
           fn(clipRight, s->clip.right) && fn(clipBottom, s->clip.bottom) && fn(shift, sh) &&
           fn(shadeTable, pal ? pal->shadeTable : nullptr) && fn(shadeBits, pal ? pal->shadeBits : 0) &&
           fn(hazeBits, pal ? pal->hazeBits : 0);
  }
  bool Matches(const GFXSurface* s, uint32_t f, int32_t sh) {
    return Each(s, f, sh, [](const auto& member, auto value) { return member == value; });
  }
  void Store(const GFXSurface* s, uint32_t f, int32_t sh) {
    Each(s, f, sh, [](auto& member, auto value) {
      member = value;
      return true;
    });
  }
};

struct PolygonSetup {
  bool valid = false;
  SetupKey key;
  // What it gives.
  int32_t kernel = 0;
  bool gradients = false;
  ScreenRect region;
  ExclusiveClipBounds bounds;
  int32_t hazeRowShift = 0;
  uint32_t shadeTableMask = 0, shadeLevelMask = 0, hazeMask = 0;
};
PolygonSetup g_setups[2];
int32_t g_lastSetup = 0;  // the one used last; a new set-up replaces the other

// The kept set-up matching the polygon, or -1.
inline int32_t MatchingSetup(const GFXSurface* s, uint32_t f, int32_t shift) {
  PolygonSetup& last = g_setups[g_lastSetup];
  if (last.valid && last.key.Matches(s, f, shift)) return g_lastSetup;
  PolygonSetup& other = g_setups[g_lastSetup ^ 1];
  if (other.valid && other.key.Matches(s, f, shift)) return g_lastSetup ^ 1;
  return -1;
}

// Keeps the set-up in `slot` when one is given, else in the one used longest ago.
void KeepSetup(int32_t slot, const GFXSurface* s, uint32_t f, int32_t shift, int32_t kernel, bool gradients, const ScreenRect& region,
               const ExclusiveClipBounds& bounds) {
  if (slot < 0) slot = g_lastSetup ^ 1;
  g_lastSetup = slot;
  PolygonSetup& c = g_setups[slot];
  const RasterState& rs = Raster();
  c.key.Store(s, f, shift);
  c.kernel = kernel;
  c.gradients = gradients;
  c.region = region;
  c.bounds = bounds;
  c.hazeRowShift = rs.hazeRowShift;
  c.shadeTableMask = rs.shadeTableMask;
  c.shadeLevelMask = rs.shadeLevelMask;
  c.hazeMask = rs.hazeMask;
  c.valid = true;
}

// Whether the three records a kernel reads are all there.
template <class T>
inline bool AllOf(const T* const* r, int32_t n) {
  bool all = true;
  for (int32_t i = 0; i < n; ++i) all &= r[i] != nullptr;
  return all;
}
// The records of n vertices a kept set-up's kernel reads (apart from the positions, which
// callers have checked) are all there.
inline bool KeptRecordsThere(const RasterPolygon* p, uint32_t f, const PolygonSetup& c, int32_t n) {
  if ((f & kNeedsColours) && (!p->colours || !AllOf(p->colours, n))) return false;
  return !KernelReadsTexture(c.kernel) || (Usable(p->texture) && p->texCoords && AllOf(p->texCoords, n));
}

// The kernel's rows for the emitter selected; the plain see-through ones (most of whose texels
// are often holes) pass over runs whose texels hold nothing, on the direct emitter, where the
// wide rows are there (the portable ones cost more than the entry's own where little is passed).
__attribute__((always_inline)) inline void SetUpKernel(int32_t kernel, bool triangle, const RasterState& rs,
                                                       const RasterPolygon* p) {
  SpanKernelTable[kernel](triangle);
  if (kernel == (kPolyTextured | kPolyTransparent) && !rs.mask && SeeThroughRowsInEntry())
    UseSeeThroughRows(p->texture);
}

// Points the raster state at a kept set-up and picks the polygon's shade row as the whole way
// does; then the emitter and the target.
__attribute__((always_inline)) inline RasterState& UseKeptSetup(GFXSurface* s, const PolygonSetup& c,
                                                             const RasterPolygon* p, uint32_t f) {
  RasterState& rs = Raster();
  rs.colour = p->colour;
  uint32_t row = 0;
  if (c.key.shadeTable && (f & (kPolyLit | kPolyFlatLit | kPolyHaze))) {
    const int32_t sb = c.key.shadeBits, hb = c.key.hazeBits;
    row = static_cast<uint32_t>(c.key.palette->hazeLevel & ((1 << hb) - 1)) << (sb + 8);
    if (!(f & kPolyLit) && (f & kPolyFlatLit)) {
      const int64_t level = (int64_t{LightOf(p->colours[0])} * ((1 << sb) - 1)) >> 16;
      row += static_cast<uint32_t>(level) << 8;
      if (!(f & (kPolyTextured | kPolyHazeShading))) rs.colour = c.key.shadeTable[row + static_cast<uint32_t>(p->colour & 0xff)];
    }
  }
  rs.shadeTable = c.key.shadeTable;
  rs.shadeTableMask = c.shadeTableMask;
  rs.shadeLevelMask = c.shadeLevelMask;
  rs.shadeRowOffset = row;
  rs.hazeRowShift = c.hazeRowShift;
  rs.hazeMask = c.hazeMask;
  SelectEmitter(rs, s, (f & kPolyConsumeMask) != 0);
  PointAt(rs, s, c.region);
  return rs;
}

// A polygon with a kept set-up that needs clipping: refused when wholly beyond one side, else
// prepared, clipped and walked as the whole way does, without its checks and the tables'
// derivation. Callers have checked the records.
[[gnu::noinline]] void DrawKeptClipped(GFXSurface* s, const RasterPolygon* p, uint32_t f, const PolygonSetup& c) {
  const bool triangle = p->count == 3;
  const bool gradients = triangle && c.gradients;
  if (PolygonBeyondBounds(PolygonRejectBoundsOf(c.region, c.key.shift), p->positions, p->count)) {
    if (gradients) LatchRasterTruncation();
    return;
  }
  const RasterPolygon* work = PrepareRasterPolygon(p, c.key.palette);
  if (gradients) SetupTriangleGradients(work);
  work = ClipPolygonLeftRight(work, &c.bounds);
  work = ClipPolygonTopBottom(work, &c.bounds);
  if (work->count < 3) return;
  RasterState& rs = UseKeptSetup(s, c, p, f);
  SetUpKernel(c.kernel, triangle, rs, p);
  RasterizePrepared(work, triangle);
  if (rs.mask) rs.mask->freeNodes = rs.freeNodes;
}

// A triangle whose set-up is the kept one, drawn or refused as the whole way would.
void DrawKeptTriangle(GFXSurface* s, const RasterPolygon* p, uint32_t f, int32_t slot) {
  const PolygonSetup& c = g_setups[slot];
  const RasterVertex* const* pos = p->positions;
  if (!AllOf(pos, 3)) return;
  // Inside the bounds (which start at 0 or more and end at 2^30 or less) is one unsigned compare
  // an axis.
  const ExclusiveClipBounds& b = c.bounds;
  const uint32_t w = static_cast<uint32_t>(b.right - b.left), h = static_cast<uint32_t>(b.bottom - b.top);
  auto outside = [&](const RasterVertex* v) {
    return (static_cast<uint32_t>(v->x) - static_cast<uint32_t>(b.left) > w) |
           (static_cast<uint32_t>(v->y) - static_cast<uint32_t>(b.top) > h);
  };
  if (outside(pos[0]) | outside(pos[1]) | outside(pos[2]))
    return KeptRecordsThere(p, f, c, 3) ? DrawKeptClipped(s, p, f, c) : void();
  // All three vertices above the same first row: the walk would draw no row, so nothing of it is
  // set up. (Once the rounding has latched, the entry has refused these already.)
  const auto firstRow = [&](const RasterVertex* v) {
    return CeilFixed(static_cast<int32_t>(static_cast<uint32_t>(v->y) << (16 - c.key.shift)));
  };
  const int32_t row0 = firstRow(pos[0]);
  if (GetRasterRounding() != RasterRounding::kTruncate && firstRow(pos[1]) == row0 && firstRow(pos[2]) == row0) {
    if (!KeptRecordsThere(p, f, c, 3)) return;
    g_lastSetup = slot;
    LatchRasterTruncation();
    return;
  }
  if (!KeptRecordsThere(p, f, c, 3)) return;
  g_lastSetup = slot;
  RasterState& rs = UseKeptSetup(s, c, p, f);
  FillRecordRing<3>(g_triangle, p, c.key.palette, f, c.key.shift);
  SetUpKernel(c.kernel, true, rs, p);
  RasterizeTriangleRing(g_triangle, f, c.gradients);
  if (rs.mask) rs.mask->freeNodes = rs.freeNodes;
}

// The same for a convex polygon of 4 or more vertices (the objects' quads): straight from the
// record to the polygon walk, without the checks, the tables' derivation and the work polygon.
void DrawKeptPolygon(GFXSurface* s, const RasterPolygon* p, uint32_t f, int32_t slot) {
  const PolygonSetup& c = g_setups[slot];
  const int32_t n = p->count;
  const RasterVertex* const* pos = p->positions;
  if (!AllOf(pos, n) || !KeptRecordsThere(p, f, c, n)) return;
  const ExclusiveClipBounds& b = c.bounds;
  const uint32_t w = static_cast<uint32_t>(b.right - b.left), h = static_cast<uint32_t>(b.bottom - b.top);
  const int32_t row0 = CeilFixed(static_cast<int32_t>(static_cast<uint32_t>(pos[0]->y) << (16 - c.key.shift)));
  bool outside = false, oneRow = true;
  for (int32_t i = 0; i < n; ++i) {
    const RasterVertex* v = pos[i];
    outside |= (static_cast<uint32_t>(v->x) - static_cast<uint32_t>(b.left) > w) |
               (static_cast<uint32_t>(v->y) - static_cast<uint32_t>(b.top) > h);
    oneRow &= CeilFixed(static_cast<int32_t>(static_cast<uint32_t>(v->y) << (16 - c.key.shift))) == row0;
  }
  if (outside) return DrawKeptClipped(s, p, f, c);
  g_lastSetup = slot;
  // A polygon within one first row draws nothing; the walk would have latched the rounding.
  if (oneRow) {
    if (PolygonRingHasMode(f)) LatchRasterTruncation();
    return;
  }
  RasterState& rs = UseKeptSetup(s, c, p, f);
  FillRecordRing<0>(g_polygonRing, p, c.key.palette, f, c.key.shift);
  SetUpKernel(c.kernel, false, rs, p);
  RasterizePolygonRing(g_polygonRing, n, f);
  if (rs.mask) rs.mask->freeNodes = rs.freeNodes;
}

[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(&ForgetPolygonSetup);

}  // namespace

bool DrawRegion(const GFXSurface* s, ScreenRect* r) {
  ScreenRect b{0, 0, s->width - 1, s->height - 1};
  if (Clips(s)) {
    if (s->clip.left > b.left) b.left = s->clip.left;
    if (s->clip.top > b.top) b.top = s->clip.top;
    if (s->clip.right < b.right) b.right = s->clip.right;
    if (s->clip.bottom < b.bottom) b.bottom = s->clip.bottom;
  }
  *r = b;
  return b.left <= b.right && b.top <= b.bottom;
}

void ForgetPolygonSetup() {
  g_setups[0] = g_setups[1] = PolygonSetup{};
  g_lastSetup = 0;
}

void SetRasterTarget(RasterState& rs, GFXSurface* s, const ScreenRect& region) { PointAt(rs, s, region); }

const RasterPolygon* PrepareRasterPolygon(const RasterPolygon* p, const GFXPalette* pal) {
  WorkPolygon& w = g_work;
  RasterPolygon& out = w.polygon;
  out = *p;
  out.texCoords = nullptr;
  out.colours = nullptr;
  const int32_t n = p->count < kMaxPolygonVertices ? p->count : kMaxPolygonVertices;
  const uint32_t f = p->flags;
  const int32_t sb = pal ? pal->shadeBits : 0, hb = pal ? pal->hazeBits : 0;
  RasterState& rs = Raster();
  // Vertex colours matter past here only to the light and haze the rows carry (the flat light and
  // the translucency level were taken from the caller's record).
  if (p->colours && (f & (kPolyLit | kPolyHaze | kPolyHazeShading))) {
    for (int32_t i = 0; i < n; ++i) {
      w.colours[i] = p->colours[i] ? *p->colours[i] : RasterVertexColour{};
      w.colourPointers[i] = &w.colours[i];
    }
    out.colours = w.colourPointers;
    if ((f & kPolyLit) && (f & kPolyWide)) {
      // 16-bit light levels: the integer part selects the light table's level.
      const int32_t lb = pal ? pal->lightLevelBits : 0;
      for (int32_t i = 0; i < n; ++i) {
        RasterVertexColour& c = w.colours[i];
        c.red = Clamp(c.red, 0, 65535) << lb;
        c.green = Clamp(c.green, 0, 65535) << lb;
        c.blue = Clamp(c.blue, 0, 65535) << lb;
      }
    }
    if ((f & kPolyLit) && !(f & kPolyWide)) {
      // Full light is the top row of the shade table's block (not the row after it).
      const int64_t top = (int64_t{1} << (sb + 16)) - 1;
      for (int32_t i = 0; i < n; ++i)
        w.colours[i].shade = Clamp(int64_t{LightOf(&w.colours[i])} << sb, 0, top);
    }
    if (f & (kPolyHaze | kPolyHazeShading)) {
      const int32_t shift = hb + sb - 8;
      for (int32_t i = 0; i < n; ++i) {
        const uint32_t h = static_cast<uint32_t>(w.colours[i].haze);
        w.colours[i].haze = static_cast<int32_t>(shift >= 0 ? h << shift : h >> -shift);
      }
    }
  }
  if ((f & kPolyTextured) && p->texCoords) {
    rs.texels = p->texture ? p->texture->pixels : nullptr;
    rs.textureStride = p->texture ? p->texture->stride : 0;
    const bool persp = (f & kPolyPerspective) != 0;
    for (int32_t i = 0; i < n; ++i) {
      const RasterTexCoord* t = p->texCoords[i];
      const float scale = persp ? 16777216.0f * p->positions[i]->w : 16777216.0f;
      w.texCoords[i] = RasterTexCoord{t ? t->u * scale : 0.0f, t ? t->v * scale : 0.0f};
      w.texPointers[i] = &w.texCoords[i];
    }
    out.texCoords = w.texPointers;
  }
  return &out;
}

void DrawPolygonOutline(GFXSurface* s, const RasterPolygon* p) {
  if (!p || !p->positions || p->count < 2 || p->count > kMaxPolygonVertices) return;
  auto line = Masked(s) ? DrawLineMasked : DrawLine;
  for (int32_t i = 0; i < p->count; ++i) {
    const RasterVertex* a = p->positions[i];
    const RasterVertex* b = p->positions[(i + 1) % p->count];
    if (!a || !b) return;
    // The line clipper takes coordinate differences in 32 bits.
    auto far = [](int32_t v) { return v > (1 << 29) || v < -(1 << 29); };
    if (far(a->x) || far(a->y) || far(b->x) || far(b->y)) return;
    IntPoint pa{a->x, a->y}, pb{b->x, b->y};
    // The line routines trust a surface that does not clip; keep them to its pixels here.
    const ScreenRect bounds{0, 0, s->width - 1, s->height - 1};
    if (!Clips(s) && !ClipLine(&pa, &pb, &bounds)) continue;
    line(s, &pa, &pb, p->colour);
  }
}

namespace {

// Everything without a kept set-up: checked, set up and clipped from scratch. Apart, so that the
// kept set-ups' short ways compile on their own.
[[gnu::noinline]] void DrawPolygonWholeWay(GFXSurface* s, RasterPolygon* p, uint32_t f, int32_t slot) {
  if (f & kPolyOutline) {
    DrawPolygonOutline(s, p);
    return;
  }
  const int32_t n = p->count;
  if (n < 3) return;
  const int32_t shift = (f & kPolySubPixel) ? p->subPixelShift : 0;
  if (shift < 0 || shift > 15) return;
  for (int32_t i = 0; i < n; ++i)
    if (!p->positions[i]) return;

  // Kernel and mode; combinations without one are not drawn.
  const bool wide = (f & kPolyWide) != 0;
  if (wide != (s->bitsPerPixel == 16) || (s->bitsPerPixel != 8 && s->bitsPerPixel != 16)) return;
  if ((f & kPolyHazeShading) && !(f & kPolyFlatLit)) return;  // its kernels would read no haze
  int32_t kernel = static_cast<int32_t>(f & 0x3F) | (wide ? 0x40 : 0) | ((f & kPolyHazeShading) ? 1 : 0);
  const GFXPalette* pal = s->palette;
  if ((f & kNeedsColours) && !p->colours) return;
  for (int32_t i = 0; (f & kNeedsColours) && i < n; ++i)
    if (!p->colours[i]) return;
  if ((f & kPolyTranslucent) && p->colours[0]->level <= 0) {
    // Level 0 is opaque; a texture keeps its colour-0 holes, as translucent bitmaps do.
    kernel &= ~0x20;
    if (kernel & 0x2) kernel |= 0x8;
  }
  if (!SpanKernelTable[kernel] || !TriangleModeTable[ModeIndex(f)]) return;
  if (KernelReadsTexture(kernel)) {
    if (!Usable(p->texture) || !p->texCoords) return;
    for (int32_t i = 0; i < n; ++i)
      if (!p->texCoords[i]) return;
  }
  if (KernelReadsShadeTable(kernel) && !(pal && pal->shadeTable)) return;
  if (wide && !(pal && pal->table16)) return;
  if (wide && (kernel & 0x20) && !(pal->translucencyResultTable && pal->destinationClassTable)) return;
  if (KernelReadsLightTables16(kernel) && !(pal->redLightTable && pal->greenLightTable && pal->blueLightTable)) return;

  ScreenRect region;
  if (!DrawRegion(s, &region)) return;
  const bool triangle = n == 3;
  // What a triangle under these flags sets up (kept with the set-up, which triangles share with polygons).
  const bool gradientFlags = (f & (kPolyLit | kPolyTextured | kPolyPerspective | kPolyZ | kPolyHazeShading)) != 0;
  const bool gradients = triangle && gradientFlags;

  // Clip to the region; a surface that does not clip is still kept to its own pixels. A polygon
  // with every vertex inside (or on) the region would come out of the passes unchanged.
  const ExclusiveClipBounds bounds{region.left << shift, region.top << shift, (region.right + 1) << shift,
                          (region.bottom + 1) << shift};
  bool clip = false;
  for (int32_t i = 0; i < n && !clip; ++i) {
    const RasterVertex* v = p->positions[i];
    clip = v->x < bounds.left || v->x > bounds.right || v->y < bounds.top || v->y > bounds.bottom;
  }
  // Of those that need clipping, one wholly beyond one side of the region would clip to nothing:
  // none of its set-up is needed. Its gradients' set-up would have latched the rounding; that stays.
  if (clip && PolygonBeyondBounds(PolygonRejectBoundsOf(region, shift), p->positions, n)) {
    if (gradients) LatchRasterTruncation();
    return;
  }

  RasterState& rs = Raster();
  rs.colour = p->colour;
  const int32_t sb = pal ? pal->shadeBits : 0, hb = pal ? pal->hazeBits : 0;
  rs.shadeTable = pal ? pal->shadeTable : nullptr;
  rs.shadeTableMask = rs.shadeTable ? (uint32_t{1} << (sb + hb + 8)) - 1 : 0;
  rs.shadeLevelMask = ((uint32_t{1} << sb) - 1) << 8;
  rs.shadeRowOffset = 0;
  if (wide) {
    rs.table16 = pal->table16;
    if (kernel & 0x20) {
      rs.blend16 = pal->translucencyResultTable;
      rs.class16 = pal->destinationClassTable;
    }
    if (KernelReadsLightTables16(kernel)) {
      // Levels index ramp 0 of the tables; a flat-lit polygon's levels are fixed into the
      // table bases.
      const int32_t lb = pal->lightLevelBits;
      rs.lightLevelMask = (uint32_t{1} << lb) - 1;
      rs.redTable = pal->redLightTable;
      rs.greenTable = pal->greenLightTable;
      rs.blueTable = pal->blueLightTable;
      if (!(f & kPolyLit) && (f & kPolyFlatLit)) {
        const RasterVertexColour* c = p->colours[0];
        auto level = [&](int32_t light) { return static_cast<size_t>(Clamp(light, 0, 65535) >> (16 - lb)) << 8; };
        rs.redTable += level(c->red);
        rs.greenTable += level(c->green);
        rs.blueTable += level(c->blue);
      }
    }
  } else if (rs.shadeTable) {
    const uint32_t bank = static_cast<uint32_t>(pal->hazeLevel & ((1 << hb) - 1)) << (sb + 8);
    if (f & kPolyLit) {
      rs.shadeRowOffset = bank;
    } else if (f & kPolyFlatLit) {
      // Light and level count are never negative, so the division is a shift.
      const int64_t level = (int64_t{LightOf(p->colours[0])} * ((1 << sb) - 1)) >> 16;
      rs.shadeRowOffset = bank + (static_cast<uint32_t>(level) << 8);
      if (!(f & (kPolyTextured | kPolyHazeShading)))
        rs.colour = rs.shadeTable[rs.shadeRowOffset + static_cast<uint32_t>(p->colour & 0xff)];
    } else if (f & kPolyHaze) {
      rs.shadeRowOffset = bank;
    }
  }
  if (!wide && (kernel & 0x20)) FillBlendRows(rs, pal, p->colours[0]->level);

  rs.hazeRowShift = sb + 8;
  rs.hazeMask = ((uint32_t{1} << hb) - 1) << (sb + 8);

  // Most polygons lie inside: their work vertices go straight to the walk (positions inside a
  // region below 32768 pixels are exact in 16.16).
  if (!clip && !(f & kPolyTestMask) && region.right < 32767 && region.bottom < 32767) {
    if (!wide && !(f & kPolyTranslucent)) KeepSetup(slot, s, f, shift, kernel, gradientFlags, region, bounds);
    SelectEmitter(rs, s, (f & kPolyConsumeMask) != 0);
    PointAt(rs, s, region);
    if (triangle) {
      FillRecordRing<3>(g_triangle, p, pal, f, shift);
      SetUpKernel(kernel, true, rs, p);
      RasterizeTriangleRing(g_triangle, f, gradients);
    } else {
      FillRecordRing<0>(g_polygonRing, p, pal, f, shift);
      SetUpKernel(kernel, false, rs, p);
      RasterizePolygonRing(g_polygonRing, n, f);
    }
    if (rs.mask) rs.mask->freeNodes = rs.freeNodes;
    return;
  }

  const RasterPolygon* work = PrepareRasterPolygon(p, pal);
  if (gradients) SetupTriangleGradients(work);
  if (clip) {
    work = ClipPolygonLeftRight(work, &bounds);
    work = ClipPolygonTopBottom(work, &bounds);
    if (work->count < 3) return;
  }
  if ((f & kPolyTestMask) && s->spanList && !PolygonTouchesMask(work, s->spanList)) return;

  SelectEmitter(rs, s, (f & kPolyConsumeMask) != 0);
  PointAt(rs, s, region);
  SetUpKernel(kernel, triangle, rs, p);
  RasterizePrepared(work, triangle);
  if (rs.mask) rs.mask->freeNodes = rs.freeNodes;
}

}  // namespace

namespace {

// A triangle whose three vertices lie above one first row (the distant ground's many specks)
// draws no row on any way, clipped or not: clipping keeps every y between the vertices' own.
// Once the rounding has latched, drawing it would change nothing at all. Rows in 64 bits, so that
// far positions cannot wrap into one.
inline bool TriangleWithinOneRow(const RasterPolygon* p, uint32_t f) {
  const int32_t shift = (f & kPolySubPixel) ? p->subPixelShift : 0;
  const RasterVertex* const* v = p->positions;
  if (shift < 0 || shift > 15 || !v[0] || !v[1] || !v[2]) return false;
  const int64_t up = (int64_t{1} << shift) - 1;
  const int64_t row0 = (v[0]->y + up) >> shift;
  return ((v[1]->y + up) >> shift) == row0 && ((v[2]->y + up) >> shift) == row0;
}

}  // namespace

void DrawPolygon(GFXSurface* s, RasterPolygon* p) {
  if (!s || !p) return;
  const uint32_t f = (p->flags | s->forcedPolygonFlags) & s->allowedPolygonFlags;
  p->flags = f;
  if (!s->pixels || !p->positions || p->count > kMaxPolygonVertices) return;
  if (p->count == 3 && !(f & kPolyOutline) && GetRasterRounding() == RasterRounding::kTruncate &&
      TriangleWithinOneRow(p, f))
    return;
  const int32_t slot = p->count >= 3 ? MatchingSetup(s, f, (f & kPolySubPixel) ? p->subPixelShift : 0) : -1;
  if (slot >= 0) return p->count == 3 ? DrawKeptTriangle(s, p, f, slot) : DrawKeptPolygon(s, p, f, slot);
  DrawPolygonWholeWay(s, p, f, slot);
}

// The filled rectangle goes through the same emitters and flat kernels as the polygons.
void FillRect(GFXSurface* s, const ScreenRect* rect, int32_t colour) {
  ScreenRect r = *rect;
  IntersectRect(&r, &s->clip);
  // Inclusive: a one-pixel-wide or one-pixel-high rectangle is still drawn.
  if (r.right < r.left || r.bottom < r.top || !s->pixels) return;
  ScreenRect region{0, 0, s->width - 1, s->height - 1};
  if (r.left > region.left) region.left = r.left;
  if (r.top > region.top) region.top = r.top;
  if (r.right < region.right) region.right = r.right;
  if (r.bottom < region.bottom) region.bottom = r.bottom;
  if (region.right < region.left || region.bottom < region.top) return;
  RasterState& rs = Raster();
  rs.colour = colour;
  if (s->bitsPerPixel == 16) {
    rs.table16 = Table16(s->palette);
    if (!rs.table16) return;
    SelectEmitter(rs, s, false);
    SetupFlatSpans16(false);
  } else {
    SelectEmitter(rs, s, false);
    const GFXPalette* pal = s->palette;
    if (pal && pal->currentLevel != 0) {
      const uint8_t* row = pal->RemapRow(colour & 0xff);
      rs.blendRows[colour & 0xff] = row ? row : IdentityRow();
      SetupTranslucentFlatSpans(false);
    } else {
      SetupFlatSpans(false);
    }
  }
  PointAt(rs, s, region);
  rs.row = region.top;
  rs.endRow = region.bottom + 1;
  rs.spanX = static_cast<int32_t>(static_cast<uint32_t>(region.left) << 16);
  rs.spanWidth = static_cast<int32_t>(static_cast<uint32_t>(region.right + 1 - region.left) << 16);
  SetupRectSpans();
  rs.runRows();
}
