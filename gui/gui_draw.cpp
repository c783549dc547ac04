#include "gui/gui_draw.h"

#include "gfx/draw_table.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_surface.h"

const GuiColors& GuiSystemColors() {
  static const GuiColors colors;
  return colors;
}

void GuiFill(GFXSurface* s, const ScreenRect& r, int32_t colour) { s->GetDrawTable()->fillRect(s, &r, colour); }

void GuiFrame(GFXSurface* s, const ScreenRect& r, int32_t colour) { s->GetDrawTable()->rectFrame(s, &r, colour); }

void GuiLine(GFXSurface* s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t colour) {
  const IntPoint a{x0, y0}, b{x1, y1};
  s->GetDrawTable()->line(s, &a, &b, colour);
}

void GuiBevel(GFXSurface* s, const ScreenRect& r, int32_t topRight, int32_t leftBottom) {
  for (int32_t i = 1; i <= 2; ++i) {
    const int32_t l = r.left + i, t = r.top + i, rr = r.right - i, b = r.bottom - i;
    GuiLine(s, l, t, rr, t, topRight);
    GuiLine(s, rr, t, rr, b, topRight);
    GuiLine(s, l, t, l, b, leftBottom);
    GuiLine(s, l, b, rr, b, leftBottom);
  }
}

void GuiDrawBitmap(GFXSurface* s, const GFXBitmap* b, int32_t x, int32_t y) {
  if (b == nullptr) return;
  const IntPoint at{x, y};
  s->GetDrawTable()->bitmap(s, b, &at, kFlipNone);
}

void GuiStretchBitmap(GFXSurface* s, const GFXBitmap* b, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (b == nullptr) return;
  const IntPoint at{x, y}, size{w, h};
  s->GetDrawTable()->stretchBitmap(s, b, &at, &size, kFlipNone);
}

// The font reader is not in the graphics library yet: until it is, a font measures nothing and
// draws nothing, so the widgets lay out as for an empty label.
int32_t GuiLineHeight(const GFXFont*) { return 0; }
int32_t GuiStringWidth(const GFXFont*, const char*) { return 0; }
int32_t GuiStringHeight(const GFXFont*, const char*) { return 0; }
int32_t GuiTextColor(const GFXFont*) { return 255; }
int32_t GuiBackColor(const GFXFont*) { return 0; }
void GuiSetTextColor(GFXFont*, int32_t) {}
void GuiSetBackColor(GFXFont*, int32_t) {}
void GuiSetTextFormat(GFXFont*, int32_t) {}
int32_t GuiDrawText(GFXSurface*, GFXFont* f, int32_t, int32_t, const char* text) { return -1; }
int32_t GuiDrawTextInRect(GFXSurface*, GFXFont* f, const ScreenRect&, const char* text) { return -1; }
