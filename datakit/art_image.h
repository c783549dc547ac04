// Art sources for the data tool: RGB images from PNG or PPM, quantised to a game palette,
// detail levels for textures, and PNG previews of built bitmaps.
#pragma once
#include <cstdint>
#include <string>

#include "platform/png_image.h"

class GFXBitmap;
class GFXPalette;

namespace datakit {

// Reads a PNG or a binary/ASCII PPM (P6/P3) by its first bytes; false with *error set.
bool ReadRgbImage(const std::string& path, platform::RgbImage* image, std::string* error);
// Parses PPM bytes (P6 or P3, maxval up to 255); false on anything else.
bool ParsePpm(const uint8_t* data, size_t size, platform::RgbImage* image);

// Nearest game colour (entries 10-244) of every pixel; dithering spreads the error
// (Floyd-Steinberg). The bitmap has no palette of its own.
GFXBitmap* QuantiseImage(const platform::RgbImage& image, const GFXPalette& palette, bool dither);

// A copy of an 8-bit bitmap whose width is a multiple of 4, with count detail levels, each
// level a 2x2 average of the one before mapped back to the palette. Colour 0 stays
// transparent in transparent bitmaps. Null when the bitmap cannot carry them.
GFXBitmap* WithDetailLevels(const GFXBitmap& bitmap, int count, const GFXPalette& palette);

// Writes level 0 of an 8-bit bitmap through a palette as an RGB PNG.
bool WriteBitmapPng(const std::string& path, const GFXBitmap& bitmap, const GFXPalette& palette,
                    std::string* error);

// FNV-1a over bytes, for golden checks of generated art.
uint32_t Fnv1a(const uint8_t* data, size_t size, uint32_t seed = 2166136261u);

}  // namespace datakit
