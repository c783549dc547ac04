// The polygon rasterizers: edge set-up, the triangle gradients, the two clip passes, the mask
// test, and the walks of a polygon's left and right edges that feed the span-fill modes.
//
// Fill convention: a polygon covers the rows ceil(y_top) <= row < ceil(y_bottom) and in each row
// the columns ceil(x_left) <= x < ceil(x_right), so polygons sharing an edge draw every pixel of
// their union exactly once. Vertices in clockwise screen order are drawn; counter-clockwise ones
// give negative widths and draw nothing.
#pragma once
#include <cstdint>

#include "gfx/gfx_types.h"
#include "gfx/pixel_kernels.h"
#include "gfx/raster_polygon.h"

class ColorSpanList;
struct SpanNode;

// The rasterizers' work vertex.
struct EdgeVertex {
  int32_t x = 0;         // 16.16
  int32_t y = 0;         // 16.16
  int32_t firstRow = 0;  // ceil(y)
  int32_t z = 0;
  float u = 0, v = 0, w = 0;
  int32_t haze = 0, red = 0, green = 0, blue = 0, shade = 0;
  EdgeVertex* previous = nullptr;
  EdgeVertex* next = nullptr;
};

// Capacity of the clip passes' output and of the polygon ring. A pass can at most double a
// polygon's vertex count, so two passes over the largest accepted input fit.
constexpr int32_t kClipCapacity = 4 * kMaxPolygonVertices;

// Edge set-up of one interpolant: r is 65536 / (bottom y16 - top y16), p the distance from the
// top vertex down to its first row (0..1).
inline void StartEdgeFixed(double r, double p, int32_t top, int32_t bottom, int32_t* step, int32_t* start) {
  const double d = r * (double(bottom) - double(top));
  *step = TruncToInt(d);
  *start = WrapAdd(top, TruncToInt(p * d));
}
inline void StartEdgeFloat(double r, double p, float top, float bottom, float* step, float* start) {
  const float s = static_cast<float>((double(bottom) - double(top)) * r);
  *step = s;
  *start = static_cast<float>(double(top) + double(s) * p);
}

// The constant per-pixel x gradients of vertices 0, 1 and 2 (zero for a zero-area triangle).
void SetupTriangleGradients(const RasterPolygon* polygon);

// Exactly 3 vertices; 4 or more that were a triangle before clipping (its gradients stay);
// a convex polygon of 3 or more. All expect the emitter, target and kernel set up.
void RasterizeTriangle(const RasterPolygon* polygon);
void RasterizeClippedTriangle(const RasterPolygon* polygon);
void RasterizeConvexPolygon(const RasterPolygon* polygon);
// A prepared polygon by the walk that fits it: a triangle's own (with its gradients set up
// before it was clipped) while it still has three vertices, else the general one.
inline void RasterizePrepared(const RasterPolygon* work, bool triangle) {
  if (triangle && work->count == 3)
    RasterizeTriangle(work);
  else if (triangle)
    RasterizeClippedTriangle(work);
  else
    RasterizeConvexPolygon(work);
}
// A triangle that needs no clipping, handed over as its three work vertices (x, y and firstRow,
// and the converted values its flags carry) in polygon order, positions small enough that their
// 16.16 form is exact: sets the gradients when asked (under the flags SetupTriangleGradients
// would be called for) and walks it, without a polygon record (the vertices need no links).
void RasterizeTriangleRing(EdgeVertex* ring, uint32_t flags, bool gradients);
// A convex polygon of n (3..kClipCapacity) that needs no clipping, its work vertices filled the
// same way: links them and walks them as RasterizeConvexPolygon walks the polygon.
void RasterizePolygonRing(EdgeVertex* ring, int32_t n, uint32_t flags);
// Whether the flags have a polygon mode (without one a polygon draws nothing and sets nothing up).
bool PolygonRingHasMode(uint32_t flags);

// Clip passes against a rectangle in polygon units whose right and bottom edges lie one past the
// last unit inside (unlike the inclusive ScreenRect); a point on the left or top boundary counts
// as outside. The result lives until the pass runs again; its count is 0 when nothing is left or
// the input is larger than a pass takes.
struct ExclusiveClipBounds {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
const RasterPolygon* ClipPolygonLeftRight(const RasterPolygon* polygon, const ExclusiveClipBounds* bounds);
const RasterPolygon* ClipPolygonTopBottom(const RasterPolygon* polygon, const ExclusiveClipBounds* bounds);

// Whether any row of the polygon shares a pixel with the runs of the list.
bool PolygonTouchesMask(const RasterPolygon* polygon, const ColorSpanList* list);
// Tests the RasterState's rows row..endRow-1 (x slots) against the runs from the row-table
// entry of the first of them on; advances the rows and edges it passes.
bool SpanRowsTouchMask(const SpanNode* const* rowHead);
