// Word-wrapped text in a rectangle with the bitmap fonts, the measurements and hit tests edit
// boxes and books need, and bitmaps placed in 640x480 coordinates on a screen of any size.
// Text is 8-bit and zero-terminated; rectangles are inclusive; lines come from FindWrapPosition.
#pragma once
#include <cstdint>

#include "gfx/gfx_types.h"

class GFXSurface;
class GFXFont;
class GFXBitmap;

// The most characters of one line that are drawn; the rest of a longer line is left out.
constexpr int32_t kMaxDrawnLineLength = 255;

// The font's line height: its height times its vertical scale.
int32_t TextLineHeight(const GFXFont* font);

// Draws line after line from the rectangle's top-left while the pen is above its bottom; control
// characters are drawn as blanks. Returns where the undrawn text starts (its end when all fit).
const char* DrawTextInRect(GFXSurface* surface, const ScreenRect* rect, const GFXFont* font, const char* text);
// Lines times line height; an empty text is one line.
int32_t GetTextHeight(const ScreenRect* rect, const GFXFont* font, const char* text);
// Where the first line that does not fit the rectangle starts.
const char* TextFitInRect(const ScreenRect* rect, const GFXFont* font, const char* text);
// The index of the character under the point, or -1; on a hit the point becomes the character's
// left and its line's top, relative to the rectangle.
int32_t TextIndexAtPoint(const ScreenRect* rect, const GFXFont* font, const char* text, IntPoint* point);
// The position of the character at the index relative to the rectangle (the index may be the
// text's length: just after the last character). Writes it to *point and returns its x; 0 for
// an index outside the text.
int32_t TextPointAtIndex(const ScreenRect* rect, const GFXFont* font, const char* text, int32_t index,
                         IntPoint* point);
// The sum of the characters' advances (no spacing).
int32_t TextWidth(const GFXFont* font, const char* text);

// Draws the bitmap given in 640x480 coordinates: stretched by the screen scale on the back
// surface when the screen is of another size, else as it is.
void DrawBitmap640(GFXSurface* surface, const GFXBitmap* bitmap, const IntPoint* position);
