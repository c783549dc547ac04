// A screen-space textured polygon whose texel 0 keeps the pixel (a see-through texture such as
// the spinning propeller's disc), drawn exactly as the surface's polygon entry draws it: the same
// clip, edges, rows, columns and texels. Only the row kernel differs: it looks texels up sixteen
// at a time and writes just the ones that show, which pays off for a texture that is mostly holes
// spread over much of the screen.
#pragma once
#include <cstdint>

#include "gfx/raster_polygon.h"

class GFXBitmap;
class GFXSurface;

// Draws p (which takes the effective flags, as the entry writes them back). Anything the kernel
// does not cover (another flag, a masked or 16-bit surface, a polygon entry other than the
// plain one, as a recorder's) goes through the surface's polygon entry unchanged.
void DrawSeeThroughPolygon(GFXSurface* surface, RasterPolygon* p);

// The kernel's rows without the wide vector instructions even where the processor has them
// (for the tests, which compare both against the polygon entry).
void UsePortableSeeThroughRows(bool portable);

// For the polygon entry, once it has set up its affine see-through rows (textured, see-through,
// nothing else) for the direct emitter on an 8-bit surface: this kernel's rows in their place,
// the same pixels. texture is the polygon's, 256 x 256 texels at stride 256 or more rows.
void UseSeeThroughRows(const GFXBitmap* texture);

// Whether the polygon entry takes these rows in place of its own see-through ones: with the wide
// rows, or the portable ones once asked for, unless turned off (for the tests, which compare them
// against the entry's own).
void UseSeeThroughRowsInEntry(bool use);
bool SeeThroughRowsInEntry();
