// A screen-space textured polygon whose texel 0 keeps the pixel (a see-through texture such as
// the spinning propeller's disc), drawn exactly as the surface's polygon entry draws it: the same
// clip, edges, rows, columns and texels. Only the row kernel differs: it looks texels up sixteen
// at a time and writes just the ones that show, which pays off for a texture that is mostly holes
// spread over much of the screen.
#pragma once
#include <cstdint>

#include "gfx/raster_polygon.h"

class GFXSurface;

// Draws p (which takes the effective flags, as the entry writes them back). Anything the kernel
// does not cover (another flag, a masked or 16-bit surface, a polygon entry other than the
// plain one, as a recorder's) goes through the surface's polygon entry unchanged.
void DrawSeeThroughPolygon(GFXSurface* surface, RasterPolygon* p);

// The kernel's rows without the wide vector instructions even where the processor has them
// (for the tests, which compare both against the polygon entry).
void UsePortableSeeThroughRows(bool portable);
