// Ellipse outlines and fills inscribed in a rectangle, built as scanline records by the
// integer midpoint method.
#pragma once
#include <cstdint>

#include "gfx/gfx_types.h"
#include "gfx/scanline_list.h"

// Rectangles wider or taller than this, or reaching past +-2^30, are refused: far beyond any
// surface, and their decision values would no longer fit 64 bits.
constexpr int32_t kMaxEllipseSide = 32768;
bool EllipseAccepted(const ScreenRect& rect);

// Both builders write only rows rowFrom..rowTo (counted from the rectangle's top, within its
// height), so a clipped ellipse needs records for its visible rows alone, and return the
// records written (0 when refused). The fill has one record per row, linked top to bottom.
// The outline has two: the left arc of row i at records[i] and the right arc at records[n + i]
// (n = rowTo - rowFrom + 1), linked left(0), right(0), left(1), ...; left arcs start the rows.
int32_t BuildEllipseFillScanlines(ScanlineRecord* records, const ScreenRect& rect, int32_t rowFrom, int32_t rowTo);
int32_t BuildEllipseScanlines(ScanlineRecord* records, const ScreenRect& rect, int32_t rowFrom, int32_t rowTo);

// Limits a list with one record per row to the filled ellipse of the rectangle, as ClipScanlines
// limits one to a rectangle; rows outside the rectangle are emptied.
void ClipScanlinesToEllipse(ScanlineBuffer* b, const ScreenRect& rect);
