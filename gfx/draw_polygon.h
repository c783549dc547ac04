// The polygon entry of the drawing tables: combines the requested flags with the surface's
// forced and allowed ones, picks the shade, haze and translucency tables, prepares and clips the
// polygon and hands it to the rasterizers, span-fill modes and pixel kernels.
#pragma once
#include <cstdint>

#include "gfx/raster_polygon.h"
#include "platform/rect.h"

class GFXSurface;
class GFXPalette;
struct RasterState;

// Entry 11 of both drawing tables; masking follows the surface's mask flag. The record's flags
// become the effective flags. Polygons that cannot be drawn safely (more than 12 vertices,
// missing records, a texture smaller than a 256 x 256 page, a flag combination without a mode
// or kernel) draw nothing.
void DrawPolygon(GFXSurface* surface, RasterPolygon* polygon);
// DrawPolygon keeps the set-ups of the last polygons for the next ones with the same surface,
// palette and flags; this drops them, so that the next polygon is set up from scratch.
void ForgetPolygonSetup();
// The pixel region drawing may touch: the clip rectangle (when the surface clips) within the
// surface. False when it is empty.
bool DrawRegion(const GFXSurface* surface, ScreenRect* region);
// Points the raster state at the surface's pixels, the guards at the region (inclusive).
void SetRasterTarget(RasterState& rs, GFXSurface* surface, const ScreenRect& region);
// The outline: lines between consecutive vertices and back to the first, in the polygon's colour.
void DrawPolygonOutline(GFXSurface* surface, const RasterPolygon* polygon);
// Copies the polygon into the work polygon with its shades, haze and texture coordinates
// converted for the kernels (vertex colours only when its rows carry light or haze); the result
// lives until the next call.
const RasterPolygon* PrepareRasterPolygon(const RasterPolygon* polygon, const GFXPalette* palette);
