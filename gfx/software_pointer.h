// The pointer drawn by software into the picture around its presentation: surfaces that carry
// kSurfacePointer have it drawn (the pixels under it saved) just before they are shown and put
// back right after, so drawing code never sees it.
#pragma once
#include <cstdint>

#include "gfx/gfx_types.h"

class GFXBitmap;
class GFXSurface;

// The pointer image (8-bit, colour 0 see-through; null: none) and the pixel of it that points.
void SetSoftwarePointer(const GFXBitmap* bitmap, int32_t hotX, int32_t hotY);
// Where the pointer points, in surface pixels.
void MoveSoftwarePointer(int32_t x, int32_t y);

// Draws the pointer into pixel rows of the surface's size and format (16-bit pixels through the
// surface palette's 16-bit table), saving what it covers; *drawn receives the rectangle. False
// when nothing was drawn (no image, off the surface, or a pointer already out). Only one pointer
// is out at a time.
bool DrawSoftwarePointer(const GFXSurface* surface, uint8_t* pixels, int32_t stride, ScreenRect* drawn);
// Puts the saved pixels back where the last DrawSoftwarePointer took them.
void RestoreSoftwarePointer();

void ResetSoftwarePointerForTest();
