// Bitmaps through the named resource cache, and the texture loader the shape library calls for
// material textures, with its optional reduction of texture size.
#pragma once
#include <cstdint>

class GFXBitmap;
class GFXBitmapArray;

// The cache's loaders and destructors for bitmaps (type 3) and bitmap arrays (type 4).
void InstallBitmapResourceTypes();
// Typed forms of LoadCachedResource for those types.
GFXBitmap* LoadCachedBitmap(const char* name);
GFXBitmapArray* LoadCachedBitmapArray(const char* name);

// How far a texture of this width is reduced (a right shift of both dimensions) in a mode:
// 0 none, 1 halve, 2 halve below 128 pixels wide, else quarter.
int32_t TextureReductionShift(int32_t mode, int32_t width);
// The named bitmap, reduced as the cache's reduction mode says when preference 55 is set; null
// when it cannot be found or read.
GFXBitmap* LoadTextureBitmap(const char* name);
void FreeTextureBitmap(GFXBitmap* bitmap);
