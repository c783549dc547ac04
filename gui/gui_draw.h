// The few drawing steps the widgets share, over the surface's drawing table, and the text
// services of the font the widgets draw with.
#pragma once
#include <cstdint>

#include "gfx/gfx_types.h"

class GFXSurface;
class GFXFont;
class GFXBitmap;

// The bevel colours. The fixed 9x-family set is used on every platform, so a frame looks the
// same wherever it runs.
struct GuiColors {
  int32_t highlight = 255;
  int32_t face = 7;
  int32_t shadow = 248;
  int32_t hotRule = 2;
};
const GuiColors& GuiSystemColors();

void GuiFill(GFXSurface* s, const ScreenRect& r, int32_t colour);
void GuiFrame(GFXSurface* s, const ScreenRect& r, int32_t colour);
void GuiLine(GFXSurface* s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t colour);
// Lines at inset 1 and 2: top and right edges in `topRight`, left and bottom in `leftBottom`.
void GuiBevel(GFXSurface* s, const ScreenRect& r, int32_t topRight, int32_t leftBottom);
void GuiDrawBitmap(GFXSurface* s, const GFXBitmap* b, int32_t x, int32_t y);
void GuiStretchBitmap(GFXSurface* s, const GFXBitmap* b, int32_t x, int32_t y, int32_t w, int32_t h);

// Font services; a null font (or text) measures 0 and draws nothing.
int32_t GuiLineHeight(const GFXFont* f);  // height x vertical scale >> 16
int32_t GuiStringWidth(const GFXFont* f, const char* text);
int32_t GuiStringHeight(const GFXFont* f, const char* text);
int32_t GuiTextColor(const GFXFont* f);
int32_t GuiBackColor(const GFXFont* f);
void GuiSetTextColor(GFXFont* f, int32_t colour);
void GuiSetBackColor(GFXFont* f, int32_t colour);
void GuiSetTextFormat(GFXFont* f, int32_t format);
// Both return the x just past the text, or -1 when nothing was drawn.
int32_t GuiDrawText(GFXSurface* s, GFXFont* f, int32_t x, int32_t y, const char* text);
int32_t GuiDrawTextInRect(GFXSurface* s, GFXFont* f, const ScreenRect& r, const char* text);
