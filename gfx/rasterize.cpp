/*
 * Turns polygons into the per-row left and right edge values that the span-fill code reads.
 * Vertices become 16.16 work vertices in a ring; a walk finds the top, goes down both sides and,
 * for each stretch of rows between vertices, loads the edge slots of the shared RasterState and
 * calls its runRows. Triangles carry most values on the left edge alone and rely on x gradients
 * already in RasterState, so those must be set before the walk, and from the unclipped shape. Clip
 * results, rings and RasterState are shared storage that later calls overwrite, so one polygon
 * must be finished before the next begins.
 */
#include "gfx/rasterize.h"

#include "gfx/color_span_list.h"
#include "gfx/pixel_kernels.h"
#include "gfx/raster_clip.h"
#include "gfx/raster_state.h"
#include "gfx/span_fill.h"

namespace {

// Interpolants an edge carries.
enum : uint32_t { kIShade = 1, kIRGB = 2, kIZ = 4, kIUV = 8, kIW = 16, kIHaze = 32, kIAll = 63 };

// Turns polygon flags into the set of values the left edge must step. Perspective counts only
// together with texture, and kPolyWide only together with kPolyLit, where it swaps the single
// shade for red, green and blue. The dispatch switches use the result as their key.
uint32_t LeftInterpolants(uint32_t flags) {
  uint32_t what = 0;
  if (flags & kPolyLit) what |= (flags & kPolyWide) ? kIRGB : kIShade;
  if (flags & kPolyZ) what |= kIZ;
  if (flags & kPolyTextured) {
    what |= kIUV;
    if (flags & kPolyPerspective) what |= kIW;
  }
  if (flags & kPolyHaze) what |= kIHaze;
  return what;
}

// Indexed by the result of ShiftOf, whose clamp to 0..16 matches the 17 entries. Each entry is a
// power of two, so scaling by it in double adds no rounding.
constexpr double kInversePowersOfTwo[17] = {1.0,         0.5,          0.25,          0.125,         0.0625,
                                            0.03125,     0.015625,     0.0078125,     0.00390625,    0.001953125,
                                            0.0009765625, 0.00048828125, 0.000244140625, 0.0001220703125,
                                            0.00006103515625, 0.000030517578125, 0.0000152587890625};

int32_t ShiftOf(const RasterPolygon* p) {
  if (!(p->flags & kPolySubPixel)) return 0;
  const int32_t s = p->subPixelShift;
  return s < 0 ? 0 : (s > 16 ? 16 : s);
}

// value << (16 - s), wrapping (callers keep coordinates inside the 16.16 range).
inline int32_t ToFixed(int32_t value, int32_t s) {
  return static_cast<int32_t>(static_cast<uint32_t>(value) << (16 - s));
}

EdgeVertex g_triangleRing[3];
// Shared by the general walk and PolygonTouchesMask, each of which refills it from the start. Its
// size is why both refuse more than kClipCapacity vertices.
EdgeVertex g_ring[kClipCapacity];

// Fills n ring vertices from the polygon and links them in polygon order. With a What other than
// kIAll only the values those interpolants read are copied.
template <uint32_t What>
inline void FillRingOf(EdgeVertex* ring, const RasterPolygon* p, int32_t n) {
  const int32_t s = ShiftOf(p);
  const uint32_t f = p->flags;
  const bool tex = (What & kIUV) && (f & kPolyTextured) && p->texCoords;
  for (int32_t i = 0; i < n; ++i) {
    EdgeVertex& e = ring[i];
    const RasterVertex* v = p->positions[i];
    e.x = ToFixed(v->x, s);
    e.y = ToFixed(v->y, s);
    // Rows are sampled at whole y, so this is the first row at or below the vertex. The walks
    // compare firstRow and not y to decide whether an edge covers any row.
    e.firstRow = CeilFixed(e.y);
    if (What & kIZ) e.z = ToFixed(v->z, s);
    if (What & kIW) e.w = v->w;
    if (tex && p->texCoords[i]) {
      e.u = p->texCoords[i]->u;
      e.v = p->texCoords[i]->v;
    }
    if ((What & (kIShade | kIRGB | kIHaze)) && p->colours && p->colours[i]) {
      const RasterVertexColour* c = p->colours[i];
      if (What & kIHaze) e.haze = c->haze;
      if (What & kIRGB) {
        e.red = c->red;
        e.green = c->green;
        e.blue = c->blue;
      }
      if (What & kIShade) e.shade = c->shade;
    }
    // The links close the ring: vertex 0 is preceded by n - 1, and n - 1 is followed by 0.
    // Following previous goes down the left side from the top, and next down the right.
    e.previous = &ring[i == 0 ? n - 1 : i - 1];
    e.next = &ring[i == n - 1 ? 0 : i + 1];
  }
}

struct EdgeStart {
  double r, p;
};
// The bottom vertex must lie in a later first row than the top one; that keeps height above zero,
// and the walks choose their edges so. r turns a difference between the ends into a change per
// row, and p is the distance down to the first row. For y = 2.25 the low 16 bits are 0x4000, their
// negation is 0xC000, and p is 0.75.
inline EdgeStart EdgeOf(const EdgeVertex* t, const EdgeVertex* b) {
  const double height = double(b->y) - double(t->y);
  return EdgeStart{65536.0 / height, double((0u - static_cast<uint32_t>(t->y)) & 0xFFFFu) / 65536.0};
}

// One edge's slots: x and the interpolants in `what` (which must lie within Can; with Can a
// constant the tests of what it cannot hold go away).
template <uint32_t Can, bool Left>
inline void SetEdgeOf(const EdgeVertex* t, const EdgeVertex* b, uint32_t what) {
  RasterState& rs = Raster();
  const EdgeStart e = EdgeOf(t, b);
  // With Can = 0, as the mask test uses it, nothing but x is left.
  what &= Can;
  StartEdgeFixed(e.r, e.p, t->x, b->x, Left ? &rs.xLeftStep : &rs.xRightStep, Left ? &rs.xLeft : &rs.xRight);
  if (what & kIShade)
    StartEdgeFixed(e.r, e.p, t->shade, b->shade, Left ? &rs.shadeLeftStep : &rs.shadeRightStep,
                   Left ? &rs.shadeLeft : &rs.shadeRight);
  if (what & kIRGB) {
    StartEdgeFixed(e.r, e.p, t->red, b->red, Left ? &rs.redLeftStep : &rs.redRightStep, Left ? &rs.redLeft : &rs.redRight);
    StartEdgeFixed(e.r, e.p, t->green, b->green, Left ? &rs.greenLeftStep : &rs.greenRightStep,
                   Left ? &rs.greenLeft : &rs.greenRight);
    StartEdgeFixed(e.r, e.p, t->blue, b->blue, Left ? &rs.blueLeftStep : &rs.blueRightStep,
                   Left ? &rs.blueLeft : &rs.blueRight);
  }
  if (what & kIZ) StartEdgeFixed(e.r, e.p, t->z, b->z, Left ? &rs.zLeftStep : &rs.zRightStep, Left ? &rs.zLeft : &rs.zRight);
  // Texture coordinates and w are stepped as floats, the other values as wrapping integers.
  if (what & kIUV) {
    StartEdgeFloat(e.r, e.p, t->u, b->u, Left ? &rs.uLeftStep : &rs.uRightStep, Left ? &rs.uLeft : &rs.uRight);
    StartEdgeFloat(e.r, e.p, t->v, b->v, Left ? &rs.vLeftStep : &rs.vRightStep, Left ? &rs.vLeft : &rs.vRight);
  }
  if (what & kIW) StartEdgeFloat(e.r, e.p, t->w, b->w, Left ? &rs.wLeftStep : &rs.wRightStep, Left ? &rs.wLeft : &rs.wRight);
  if (what & kIHaze)
    StartEdgeFixed(e.r, e.p, t->haze, b->haze, Left ? &rs.hazeLeftStep : &rs.hazeRightStep,
                   Left ? &rs.hazeLeft : &rs.hazeRight);
}

// Zeroes both haze edges when the polygon carries no haze, so that values left by an earlier
// polygon do not stay in the slots.
void ClearHaze(RasterState& rs) {
  rs.hazeLeft = rs.hazeLeftStep = rs.hazeRight = rs.hazeRightStep = 0;
}

// The top of a ring of n: the first vertex with the smallest first row; left and right tops
// follow the vertices that start in the same row. False when all start in one row.
bool FindTops(EdgeVertex* ring, int32_t n, EdgeVertex** left, EdgeVertex** right, int32_t* maxRow) {
  EdgeVertex* top = &ring[0];
  int32_t most = ring[0].firstRow;
  for (int32_t i = 1; i < n; ++i) {
    if (ring[i].firstRow < top->firstRow) top = &ring[i];
    if (ring[i].firstRow > most) most = ring[i].firstRow;
  }
  EdgeVertex* l = top;
  // Going all the way round back to top means that no vertex starts lower and no row is covered.
  // Once this loop has stopped at a vertex in another row, the matching search to the right must
  // stop too.
  while (l->previous->firstRow == top->firstRow) {
    l = l->previous;
    if (l == top) return false;
  }
  EdgeVertex* r = top;
  while (r->next->firstRow == top->firstRow) r = r->next;
  *left = l;
  *right = r;
  *maxRow = most;
  return true;
}

// The edge walk shared by the clipped triangle and the convex polygon over a linked ring of n,
// with the interpolants within Can (kIAll: any; any other set is exactly what the flags carry).
template <uint32_t Can>
void WalkLinkedRing(EdgeVertex* ring, int32_t n, uint32_t f, bool clippedTriangle, ModeSetup mode) {
  EdgeVertex *l, *r;
  int32_t maxRow;
  if (!FindTops(ring, n, &l, &r, &maxRow)) return;
  const uint32_t leftWhat = Can == kIAll ? LeftInterpolants(f) : Can;
  const uint32_t hazeRight = Can == kIAll ? ((f & kPolyHaze) ? uint32_t{kIHaze} : 0u) : (Can & kIHaze);
  // A triangle has constant x gradients that survive clipping, so apart from x its right edge
  // needs haze alone. A general polygon has no such gradients and carries the full set down both
  // sides.
  const uint32_t rightWhat = clippedTriangle ? hazeRight : leftWhat;
  // With kPolyHazeShading, the flag under which dHdx is computed, a clipped triangle sets right
  // haze up for its first right edge and not again for later ones.
  const uint32_t rightLater = clippedTriangle ? ((f & kPolyHazeShading) ? 0 : hazeRight) : leftWhat;
  RasterState& rs = Raster();
  EdgeVertex* lb = l->previous;
  EdgeVertex* rb = r->next;
  rs.row = l->firstRow;
  // The mode's set-up runs once rs.row is known and before the edge slots are filled and runRows
  // is first called.
  mode();
  if (!hazeRight) ClearHaze(rs);
  SetEdgeOf<Can, true>(l, lb, leftWhat);
  SetEdgeOf<Can, false>(r, rb, rightWhat);
  for (;;) {
    // Both flags hold when the two edges end in the same row. With the left ending at row 10 and
    // the right at 14, endRow is 10, only the left edge is replaced, and the right one keeps
    // stepping from where it is.
    const bool leftEnds = rb->firstRow >= lb->firstRow;
    const bool rightEnds = rb->firstRow <= lb->firstRow;
    rs.endRow = leftEnds ? lb->firstRow : rb->firstRow;
    rs.runRows();
    // rs.row is read again after the call, so moving it on is left to runRows. Leaving at maxRow
    // also protects the searches below, which need a vertex in a later row to stop at.
    if (rs.stopped || rs.row >= maxRow) return;
    if (leftEnds) {
      // Passes over vertices whose edges cover no row, such as two vertices between the same pair
      // of rows. The edge chosen runs from a vertex at or above rs.row to one below it, so its
      // height is not zero.
      EdgeVertex* t = lb;
      while (t->previous->firstRow <= rs.row) t = t->previous;
      lb = t->previous;
      SetEdgeOf<Can, true>(t, lb, leftWhat);
    }
    if (rightEnds) {
      EdgeVertex* t = rb;
      while (t->next->firstRow <= rs.row) t = t->next;
      rb = t->next;
      SetEdgeOf<Can, false>(t, rb, rightLater);
    }
  }
}

// Copies into g_ring just what Can names and then walks it. For a Can other than kIAll the caller
// must have matched it to LeftInterpolants of the same flags.
template <uint32_t Can>
void WalkRingOf(const RasterPolygon* p, bool clippedTriangle, ModeSetup mode) {
  FillRingOf<Can>(g_ring, p, p->count);
  WalkLinkedRing<Can>(g_ring, p->count, p->flags, clippedTriangle, mode);
}

// Shared entry of the clipped triangle and the convex polygon, which differ in the mode table and
// in what the right edge carries. A polygon with too few or too many vertices, or whose flags have
// no mode, is dropped before any state changes.
void WalkRing(const RasterPolygon* p, bool clippedTriangle) {
  const int32_t n = p->count;
  if (n < 3 || n > kClipCapacity || !p->positions) return;
  const ModeSetup mode = (clippedTriangle ? TriangleModeTable : PolygonModeTable)[ModeIndex(p->flags)];
  if (!mode) return;
  LatchRasterTruncation();
  // The listed sets get a walk compiled for exactly those values. Others, such as those with depth
  // or wide colour, go to the kIAll walk, which tests the flags at run time.
  switch (LeftInterpolants(p->flags)) {
    case 0:
      return WalkRingOf<0>(p, clippedTriangle, mode);
    case kIShade:
      return WalkRingOf<kIShade>(p, clippedTriangle, mode);
    case kIUV:
      return WalkRingOf<kIUV>(p, clippedTriangle, mode);
    case kIUV | kIHaze:
      return WalkRingOf<kIUV | kIHaze>(p, clippedTriangle, mode);
    case kIUV | kIW:
      return WalkRingOf<kIUV | kIW>(p, clippedTriangle, mode);
    case kIUV | kIW | kIHaze:
      return WalkRingOf<kIUV | kIW | kIHaze>(p, clippedTriangle, mode);
    default:
      return WalkRingOf<kIAll>(p, clippedTriangle, mode);
  }
}

// ---- clipping ----

struct ClipPass {
  RasterPolygon out;
  const RasterVertex* positions[kClipCapacity];
  const RasterTexCoord* texCoords[kClipCapacity];
  const RasterVertexColour* colours[kClipCapacity];
  RasterVertex vertexPool[kClipCapacity];
  RasterTexCoord texPool[kClipCapacity];
  RasterVertexColour colourPool[kClipCapacity];
};
// One for each axis, so that the result of one pass can be the input of the other. The second
// result may then still point into the first one's pools, and running either pass again spoils it.
ClipPass g_leftRight, g_topBottom;

inline int32_t LerpInt(int32_t a, int32_t b, double t) {
  return TruncToInt(double(a) + t * (double(b) - double(a)));
}

// One Sutherland-Hodgman pass against two parallel boundaries of one axis.
const RasterPolygon* Clip(ClipPass& cp, const RasterPolygon* in, bool xAxis, int32_t lo, int32_t hi) {
  cp.out = *in;
  cp.out.positions = cp.positions;
  const bool tex = (in->flags & kPolyTextured) && in->texCoords;
  const bool col = in->colours != nullptr;
  cp.out.texCoords = tex ? cp.texCoords : nullptr;
  cp.out.colours = col ? cp.colours : nullptr;
  cp.out.count = 0;
  const int32_t n = in->count;
  // An edge yields at most two points, so half the capacity as input cannot overrun the output
  // arrays or the pools. Input that is refused comes back with a count of 0.
  if (n < 1 || n > kClipCapacity / 2 || !in->positions) return &cp.out;
  int32_t count = 0, pooled = 0;
  auto axis = [&](int32_t i) -> int64_t { return xAxis ? in->positions[i]->x : in->positions[i]->y; };
  auto pass = [&](int32_t i) {
    cp.positions[count] = in->positions[i];
    if (tex) cp.texCoords[count] = in->texCoords[i];
    if (col) cp.colours[count] = in->colours[i];
    ++count;
  };
  // The point a + t (b - a) with the clipped coordinate on the boundary. The other coordinate
  // is found in exact integer arithmetic, so that a cut through a point of the pixel grid lands
  // on it.
  auto cut = [&](int32_t a, int32_t b, double t, int32_t boundary) {
    const RasterVertex* va = in->positions[a];
    const RasterVertex* vb = in->positions[b];
    RasterVertex& v = cp.vertexPool[pooled];
    const int64_t ca = xAxis ? va->x : va->y, cb = xAxis ? vb->x : vb->y;
    const int64_t oa = xAxis ? va->y : va->x, ob = xAxis ? vb->y : vb->x;
    // The product takes 128 bits only for positions far beyond the screen; the narrower division
    // gives the same truncated quotient.
    const int64_t da = boundary - ca, dother = ob - oa;
    int64_t step;
    // Factors below 2^31 in size keep the product below 2^62, which fits 64 bits.
    if (da > -(int64_t{1} << 31) && da < (int64_t{1} << 31) && dother > -(int64_t{1} << 31) && dother < (int64_t{1} << 31))
      step = da * dother / (cb - ca);
    else
      step = static_cast<int64_t>(static_cast<__int128>(da) * dother / (cb - ca));
    const int32_t other = static_cast<int32_t>(oa + step);
    v.x = xAxis ? boundary : other;
    v.y = xAxis ? other : boundary;
    v.z = LerpInt(va->z, vb->z, t);
    v.w = static_cast<float>(double(va->w) + t * (double(vb->w) - double(va->w)));
    // The output holds the address of the pool entry, so a pool slot must not be used twice within
    // a pass; pooled moves on once per cut for all three pools.
    cp.positions[count] = &v;
    if (tex) {
      const RasterTexCoord* ta = in->texCoords[a];
      const RasterTexCoord* tb = in->texCoords[b];
      RasterTexCoord& tc = cp.texPool[pooled];
      tc.u = static_cast<float>(double(ta->u) + t * (double(tb->u) - double(ta->u)));
      tc.v = static_cast<float>(double(ta->v) + t * (double(tb->v) - double(ta->v)));
      cp.texCoords[count] = &tc;
    }
    if (col) {
      const RasterVertexColour* ca = in->colours[a];
      const RasterVertexColour* cb = in->colours[b];
      RasterVertexColour& c = cp.colourPool[pooled];
      // Colour records may be missing for single vertices; a cut next to such a vertex gets a
      // default record. level is not interpolated but taken from the outside vertex.
      if (ca && cb) {
        c.shade = LerpInt(ca->shade, cb->shade, t);
        c.haze = LerpInt(ca->haze, cb->haze, t);
        c.red = LerpInt(ca->red, cb->red, t);
        c.green = LerpInt(ca->green, cb->green, t);
        c.blue = LerpInt(ca->blue, cb->blue, t);
        c.level = ca->level;
      } else {
        c = RasterVertexColour{};
      }
      cp.colours[count] = &c;
    }
    ++pooled;
    ++count;
  };
  // Nothing at or beyond either boundary of this axis (a polygon crossing only the other's): the
  // loop below would keep every vertex, from the last one on, and cut nothing.
  bool within = true;
  for (int32_t i = 0; i < n; ++i) {
    const int64_t a = axis(i);
    within &= (a > lo) & (a < hi);
  }
  if (within) {
    for (int32_t i = 0; i < n; ++i) pass(i == 0 ? n - 1 : i - 1);
    cp.out.count = count;
    return &cp.out;
  }
  for (int32_t i = 0; i < n; ++i) {
    const int32_t pi = i == 0 ? n - 1 : i - 1;
    const int64_t a = axis(pi), c = axis(i);
    // Strict tests on both sides, so a vertex exactly on a boundary counts as outside. Its edge to
    // an inside vertex is then cut at t = 0, which puts a new point at the same place.
    const bool pIn1 = a > lo, cIn1 = c > lo;
    if (!pIn1 && !cIn1) continue;
    const bool pIn2 = a < hi, cIn2 = c < hi;
    if (!pIn2 && !cIn2) continue;
    bool enter = false, leave = false;
    double tIn = 0, tOut = 0;
    int32_t bIn = 0, bOut = 0;
    // One edge can both enter and leave. With lo = 0 and hi = 100, an edge from -50 to 150 enters
    // at tIn = 50 / 200 = 0.25 and leaves at tOut = -50 / -200 = 0.25, the latter measured back
    // from the end at 150.
    if (!pIn1 && cIn1) {
      enter = true, tIn = double(lo - a) / double(c - a), bIn = lo;
    } else if (pIn1 && !cIn1) {
      leave = true, tOut = double(lo - c) / double(a - c), bOut = lo;
    }
    if (!pIn2 && cIn2) {
      enter = true, tIn = double(hi - a) / double(c - a), bIn = hi;
    } else if (pIn2 && !cIn2) {
      leave = true, tOut = double(hi - c) / double(a - c), bOut = hi;
    }
    if (enter)
      cut(pi, i, tIn, bIn);
    else
      pass(pi);
    // The exit point has to follow the start or entry point to keep the polygon order. The end
    // vertex itself is written, if it is inside, when the next edge starts from it.
    if (leave) cut(i, pi, tOut, bOut);
  }
  cp.out.count = count;
  return &cp.out;
}

}  // namespace

namespace {

// The constant per-pixel x gradients from the vertex values V gives (positions in pixels). With
// Can other than kIAll it is exactly what the flags carry, so the tests of the flags it settles
// fold away. Inline in each triangle walk: a call cost as much as its folded tests.
template <uint32_t Can, class V>
__attribute__((always_inline)) inline void GradientsOf(const V& v, uint32_t f) {
  constexpr bool kAny = Can == kIAll;
  const bool textured = kAny ? (f & kPolyTextured) != 0 : (Can & kIUV) != 0;
  const bool perspective = kAny ? (f & kPolyPerspective) != 0 : (Can & kIW) != 0;
  const bool lit = kAny ? (f & kPolyLit) != 0 : (Can & (kIShade | kIRGB)) != 0;
  const bool wide = kAny ? (f & kPolyWide) != 0 : (Can & kIRGB) != 0;
  const bool depth = kAny ? (f & kPolyZ) != 0 : (Can & kIZ) != 0;
  RasterState& rs = Raster();
  // Cleared first, so that a value the flags do not carry, or a triangle without area, leaves zero
  // and not the previous triangle's gradient.
  rs.dUdx = rs.dVdx = rs.dWdx = 0;
  rs.dudx = rs.dvdx = rs.dSdx = rs.dHdx = rs.dRdx = rs.dGdx = rs.dBdx = rs.dzdx = 0;
  const double dx1 = v.X(1) - v.X(0), dy1 = v.Y(1) - v.Y(0);
  const double dx2 = v.X(2) - v.X(0), dy2 = v.Y(2) - v.Y(0);
  const double D = dx2 * dy1 - dx1 * dy2;
  if (D == 0.0) return;
  const double inv = 1.0 / D;
  // For (0, 0), (4, 0), (0, 4) with values 10, 18 and 10, dy1 is 0, dy2 is 4 and D is -16, which
  // gives -(8 * 4) / -16 = 2 per pixel, the same as 8 over 4 columns.
  auto grad = [&](double a0, double a1, double a2) { return ((a2 - a0) * dy1 - (a1 - a0) * dy2) * inv; };
  if (textured && v.Textured()) {
    const double du = grad(v.U(0), v.U(1), v.U(2)), dv = grad(v.V(0), v.V(1), v.V(2));
    rs.dUdx = static_cast<float>(du);
    rs.dVdx = static_cast<float>(dv);
    // The gradients of u and v are kept both as floats and as truncated integers.
    rs.dudx = TruncToInt(du);
    rs.dvdx = TruncToInt(dv);
    if (perspective) rs.dWdx = static_cast<float>(grad(v.W(0), v.W(1), v.W(2)));
  }
  if (v.Coloured()) {
    if (lit) {
      if (wide) {
        rs.dRdx = TruncToInt(grad(v.Red(0), v.Red(1), v.Red(2)));
        rs.dGdx = TruncToInt(grad(v.Green(0), v.Green(1), v.Green(2)));
        rs.dBdx = TruncToInt(grad(v.Blue(0), v.Blue(1), v.Blue(2)));
      } else {
        rs.dSdx = TruncToInt(grad(v.Shade(0), v.Shade(1), v.Shade(2)));
      }
    }
    if (f & kPolyHazeShading) rs.dHdx = TruncToInt(grad(v.Haze(0), v.Haze(1), v.Haze(2)));
  }
  if (depth) rs.dzdx = TruncToInt(grad(0.0, v.Z(1) - v.Z(0), v.Z(2) - v.Z(0)));
}

// The polygon's first three vertices, positions scaled from 2^-shift pixels.
struct PolygonValues {
  const RasterPolygon* p;
  double k;  // 1 / 2^shift, exact, without a division
  double X(int i) const { return double(p->positions[i]->x) * k; }
  double Y(int i) const { return double(p->positions[i]->y) * k; }
  double Z(int i) const { return double(p->positions[i]->z) * k; }
  bool Textured() const { return p->texCoords != nullptr; }
  float U(int i) const { return p->texCoords[i]->u; }
  float V(int i) const { return p->texCoords[i]->v; }
  float W(int i) const { return p->positions[i]->w; }
  // All three colour records must be there; otherwise the shade, colour and haze gradients stay
  // zero.
  bool Coloured() const { return p->colours && p->colours[0] && p->colours[1] && p->colours[2]; }
  int32_t Shade(int i) const { return p->colours[i]->shade; }
  int32_t Haze(int i) const { return p->colours[i]->haze; }
  int32_t Red(int i) const { return p->colours[i]->red; }
  int32_t Green(int i) const { return p->colours[i]->green; }
  int32_t Blue(int i) const { return p->colours[i]->blue; }
};

// A filled ring: 16.16 positions (exact, so the differences are the pixel ones), every value the
// flags carry present.
struct RingValues {
  const EdgeVertex* r;
  // Worked out from the flags by whoever builds the struct, since a ring has no colour array to
  // look at.
  bool coloured;
  static constexpr double kUnit = 1.0 / 65536.0;
  double X(int i) const { return double(r[i].x) * kUnit; }
  double Y(int i) const { return double(r[i].y) * kUnit; }
  double Z(int i) const { return double(r[i].z) * kUnit; }
  bool Textured() const { return true; }
  float U(int i) const { return r[i].u; }
  float V(int i) const { return r[i].v; }
  float W(int i) const { return r[i].w; }
  bool Coloured() const { return coloured; }
  int32_t Shade(int i) const { return r[i].shade; }
  int32_t Haze(int i) const { return r[i].haze; }
  int32_t Red(int i) const { return r[i].red; }
  int32_t Green(int i) const { return r[i].green; }
  int32_t Blue(int i) const { return r[i].blue; }
};

}  // namespace

// Reads the first three vertices only, so a triangle has to come here before clipping changes
// which vertices those are. The gradients are zeroed ahead of the checks, so an unusable polygon
// leaves zeros behind.
void SetupTriangleGradients(const RasterPolygon* p) {
  LatchRasterTruncation();
  RasterState& rs = Raster();
  rs.dUdx = rs.dVdx = rs.dWdx = 0;
  rs.dudx = rs.dvdx = rs.dSdx = rs.dHdx = rs.dRdx = rs.dGdx = rs.dBdx = rs.dzdx = 0;
  if (!p || p->count < 3 || !p->positions) return;
  GradientsOf<kIAll>(PolygonValues{p, kInversePowersOfTwo[ShiftOf(p)]}, p->flags);
}

namespace {

// The triangle's walk with the interpolants of the left edge within Can (kIAll: any; any other
// set is exactly what the flags carry, so that their tests fold away). The three vertices lie in
// polygon order in the array, so the one before and after each is found without the links.
template <uint32_t Can>
__attribute__((always_inline)) inline void WalkTriangleRing(EdgeVertex* ring, uint32_t f, ModeSetup mode) {
  constexpr int32_t kBefore[3] = {2, 0, 1}, kAfter[3] = {1, 2, 0};
  // The smallest y also has the smallest first row. l and r then move to a neighbour that starts
  // in the same row, which gives a flat top its two separate upper corners.
  int32_t top = 2;
  if (ring[0].y < ring[top].y) top = 0;
  if (ring[1].y < ring[top].y) top = 1;
  const int32_t topRow = ring[top].firstRow;
  const int32_t l = ring[kBefore[top]].firstRow == topRow ? kBefore[top] : top;
  const int32_t r = ring[kAfter[top]].firstRow == topRow ? kAfter[top] : top;
  const int32_t lb = kBefore[l];
  if (lb == r) return;  // all three start in one row
  const int32_t rb = kAfter[r];
  const uint32_t leftWhat = Can == kIAll ? LeftInterpolants(f) : Can;
  const uint32_t hazeRight = Can == kIAll ? ((f & kPolyHaze) ? uint32_t{kIHaze} : 0u) : (Can & kIHaze);
  RasterState& rs = Raster();
  rs.row = ring[l].firstRow;
  mode();
  if (!hazeRight) ClearHaze(rs);
  SetEdgeOf<Can, true>(&ring[l], &ring[lb], leftWhat);
  // Haze is the one value besides x that the right edge carries; the others go across a row by
  // their x gradients.
  SetEdgeOf<Can, false>(&ring[r], &ring[rb], hazeRight);
  const int32_t leftEnd = ring[lb].firstRow, rightEnd = ring[rb].firstRow;
  // The side that ends first bends at its lower vertex and goes on to the other side's end, while
  // the longer edge keeps its slots and steps. Equal ends, as with a flat top or a flat bottom,
  // need a single run.
  if (rightEnd > leftEnd) {
    rs.endRow = leftEnd;
    rs.runRows();
    SetEdgeOf<Can, true>(&ring[lb], &ring[kBefore[lb]], leftWhat);
    rs.endRow = rightEnd;
    rs.runRows();
  } else if (rightEnd < leftEnd) {
    rs.endRow = rightEnd;
    rs.runRows();
    SetEdgeOf<Can, false>(&ring[rb], &ring[kAfter[rb]], (f & kPolyHazeShading) ? 0 : hazeRight);
    rs.endRow = leftEnd;
    rs.runRows();
  } else {
    rs.endRow = leftEnd;
    rs.runRows();
  }
}

template <uint32_t Can>
void WalkTriangle(const RasterPolygon* p, ModeSetup mode) {
  FillRingOf<Can>(g_triangleRing, p, 3);
  WalkTriangleRing<Can>(g_triangleRing, p->flags, mode);
}

// A filled ring's gradients (when asked) and walk, as one piece for each set of interpolants.
template <uint32_t Can>
void TriangleRingOf(EdgeVertex* ring, uint32_t f, bool gradients, ModeSetup mode) {
  // Must come before the walk, whose row fill may read the gradients. Without the request, those
  // already in RasterState stay in force.
  if (gradients) GradientsOf<Can>(RingValues{ring, (f & (kPolyLit | kPolyHaze | kPolyHazeShading)) != 0}, f);
  WalkTriangleRing<Can>(ring, f, mode);
}

}  // namespace

void RasterizeTriangle(const RasterPolygon* p) {
  if (!p || p->count != 3 || !p->positions) return;
  const ModeSetup mode = TriangleModeTable[ModeIndex(p->flags)];
  if (!mode) return;
  LatchRasterTruncation();
  // The flat and smooth-shaded objects and the textured ground and shapes have walks of their own.
  switch (LeftInterpolants(p->flags)) {
    case 0:
      return WalkTriangle<0>(p, mode);
    case kIShade:
      return WalkTriangle<kIShade>(p, mode);
    case kIUV:
      return WalkTriangle<kIUV>(p, mode);
    case kIUV | kIHaze:
      return WalkTriangle<kIUV | kIHaze>(p, mode);
    case kIUV | kIW:
      return WalkTriangle<kIUV | kIW>(p, mode);
    case kIUV | kIW | kIHaze:
      return WalkTriangle<kIUV | kIW | kIHaze>(p, mode);
    default:
      return WalkTriangle<kIAll>(p, mode);
  }
}

// The caller has filled x, y, firstRow and the values the flags carry. When the flags have no mode
// it returns at once, and the gradients are not set either.
void RasterizeTriangleRing(EdgeVertex* ring, uint32_t f, bool gradients) {
  const ModeSetup mode = TriangleModeTable[ModeIndex(f)];
  if (!mode) return;
  LatchRasterTruncation();
  // The flat and smooth-shaded objects and the textured ground and shapes have walks of their own.
  switch (LeftInterpolants(f)) {
    case 0:
      return TriangleRingOf<0>(ring, f, gradients, mode);
    case kIShade:
      return TriangleRingOf<kIShade>(ring, f, gradients, mode);
    case kIUV:
      return TriangleRingOf<kIUV>(ring, f, gradients, mode);
    case kIUV | kIHaze:
      return TriangleRingOf<kIUV | kIHaze>(ring, f, gradients, mode);
    case kIUV | kIW:
      return TriangleRingOf<kIUV | kIW>(ring, f, gradients, mode);
    case kIUV | kIW | kIHaze:
      return TriangleRingOf<kIUV | kIW | kIHaze>(ring, f, gradients, mode);
    default:
      return TriangleRingOf<kIAll>(ring, f, gradients, mode);
  }
}

bool PolygonRingHasMode(uint32_t f) { return PolygonModeTable[ModeIndex(f)] != nullptr; }

void RasterizePolygonRing(EdgeVertex* ring, int32_t n, uint32_t f) {
  const ModeSetup mode = PolygonModeTable[ModeIndex(f)];
  if (n < 3 || n > kClipCapacity || !mode) return;
  LatchRasterTruncation();
  // The walk reaches its neighbours through the links alone, so any links the caller left are
  // overwritten.
  for (int32_t i = 0; i < n; ++i) {
    ring[i].previous = &ring[i == 0 ? n - 1 : i - 1];
    ring[i].next = &ring[i == n - 1 ? 0 : i + 1];
  }
  switch (LeftInterpolants(f)) {
    case 0:
      return WalkLinkedRing<0>(ring, n, f, false, mode);
    case kIShade:
      return WalkLinkedRing<kIShade>(ring, n, f, false, mode);
    case kIUV:
      return WalkLinkedRing<kIUV>(ring, n, f, false, mode);
    case kIUV | kIHaze:
      return WalkLinkedRing<kIUV | kIHaze>(ring, n, f, false, mode);
    case kIUV | kIW:
      return WalkLinkedRing<kIUV | kIW>(ring, n, f, false, mode);
    case kIUV | kIW | kIHaze:
      return WalkLinkedRing<kIUV | kIW | kIHaze>(ring, n, f, false, mode);
    default:
      return WalkLinkedRing<kIAll>(ring, n, f, false, mode);
  }
}

void RasterizeClippedTriangle(const RasterPolygon* p) {
  if (p) WalkRing(p, true);
}
void RasterizeConvexPolygon(const RasterPolygon* p) {
  if (p) WalkRing(p, false);
}

const RasterPolygon* ClipPolygonLeftRight(const RasterPolygon* p, const ExclusiveClipBounds* b) {
  return Clip(g_leftRight, p, true, b->left, b->right);
}
const RasterPolygon* ClipPolygonTopBottom(const RasterPolygon* p, const ExclusiveClipBounds* b) {
  return Clip(g_topBottom, p, false, b->top, b->bottom);
}

// Runs in a row must be in column order, because only the first run not wholly left of the polygon
// is tested. A run's last column is inclusive, while xr is one past the polygon's. For columns
// 10..13 (xl = 10, xr = 14) a run 2..9 is skipped, one starting at 14 misses and one at 13
// touches. On a hit rs.row stays at that row.
bool SpanRowsTouchMask(const SpanNode* const* rowHead) {
  RasterState& rs = Raster();
  for (; rs.row < rs.endRow; ++rs.row, ++rowHead) {
    const int32_t xl = CeilFixed(rs.xLeft), xr = CeilFixed(rs.xRight);
    if (xr - xl >= 1) {
      const SpanNode* n = *rowHead;
      while (n && n->last < xl) n = n->next;
      if (n && n->first < xr) return true;
    }
    rs.xLeft = WrapAdd(rs.xLeft, rs.xLeftStep);
    rs.xRight = WrapAdd(rs.xRight, rs.xRightStep);
  }
  return false;
}

// Walks the edges as WalkLinkedRing does but with x alone, and stops at the first shared pixel. It
// overwrites g_ring and the row and x slots of RasterState, so it must not run in the middle of
// another walk. Missing input or an empty list counts as no touch.
bool PolygonTouchesMask(const RasterPolygon* p, const ColorSpanList* list) {
  if (!p || !list || !list->rowTable || !p->positions) return false;
  const int32_t n = p->count;
  if (n < 3 || n > kClipCapacity) return false;
  // Only rows that are both counted and allocated have an entry in the row table.
  int32_t rows = list->rowCount < list->rowsAllocated ? list->rowCount : list->rowsAllocated;
  if (rows <= 0) return false;
  const int32_t listFirst = list->firstRow, listEnd = list->firstRow + rows;
  FillRingOf<0>(g_ring, p, n);  // only the edges' x
  EdgeVertex *l, *r;
  int32_t maxRow;
  if (!FindTops(g_ring, n, &l, &r, &maxRow)) return false;
  RasterState& rs = Raster();
  EdgeVertex* lb = l->previous;
  EdgeVertex* rb = r->next;
  rs.row = l->firstRow;
  SetEdgeOf<0, true>(l, lb, 0);
  SetEdgeOf<0, false>(r, rb, 0);
  for (;;) {
    if (rs.row >= listEnd) return false;
    const bool leftEnds = rb->firstRow >= lb->firstRow;
    const bool rightEnds = rb->firstRow <= lb->firstRow;
    const int32_t end = leftEnds ? lb->firstRow : rb->firstRow;
    rs.endRow = end < listEnd ? end : listEnd;
    if (rs.row < listFirst) {
      // Rows above the list are passed in one multiplication, which wraps to the same result as
      // adding the step row by row. With the list starting at 20, row 12 and an edge end at 16,
      // the skip is 4 and the next edge covers the rest; with an end at 30 it is 8.
      const int32_t skip = (rs.endRow < listFirst ? rs.endRow : listFirst) - rs.row;
      rs.xLeft = static_cast<int32_t>(static_cast<uint32_t>(rs.xLeft) + static_cast<uint32_t>(rs.xLeftStep) * uint32_t(skip));
      rs.xRight =
          static_cast<int32_t>(static_cast<uint32_t>(rs.xRight) + static_cast<uint32_t>(rs.xRightStep) * uint32_t(skip));
      rs.row += skip;
    }
    if (rs.row < rs.endRow && SpanRowsTouchMask(&list->rowTable[rs.row - listFirst])) return true;
    rs.row = rs.endRow;
    // endRow may have been cut to listEnd and not be a vertex row. Returning here first means that
    // edges are replaced only where one really ends.
    if (rs.row >= maxRow || rs.row >= listEnd) return false;
    if (leftEnds) {
      EdgeVertex* t = lb;
      while (t->previous->firstRow <= rs.row) t = t->previous;
      lb = t->previous;
      SetEdgeOf<0, true>(t, lb, 0);
    }
    if (rightEnds) {
      EdgeVertex* t = rb;
      while (t->next->firstRow <= rs.row) t = t->next;
      rb = t->next;
      SetEdgeOf<0, false>(t, rb, 0);
    }
  }
}
