// The shell message boxes' art: entry 0 the box, 1 the plate, 2 the pressed plate.
#pragma once

class GFXBitmapArray;
class GFXPalette;

namespace datakit {
// Style 1-4 ("mssgpr", "mssgpl", "mssgcp", "mssgpnt"), or null for another style.
GFXBitmapArray* MakeMessageBoxSprites(const GFXPalette& palette, int style);
const char* MessageBoxArtFile(int style);
}  // namespace datakit
