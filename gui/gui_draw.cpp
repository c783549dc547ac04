/*
 * Thin drawing helpers for the controls and dialogs. Shapes, bitmaps and text go through the
 * surface's draw table, so the code works with whichever table the surface supplies. Null bitmaps
 * and fonts are accepted and give no drawing or a default value; the surface must not be null.
 */
#include "gui/gui_draw.h"

#include "gfx/draw_table.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_font.h"
#include "gfx/gfx_surface.h"

// Built on the first call and shared by later callers, so the reference stays valid.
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

// Draws two nested rings inside the frame, leaving the outermost pixels alone. For a rectangle
// from (0, 0) to (20, 10) the first runs from (1, 1) to (19, 9), the second from (2, 2) to (18,
// 8).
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

// scaleY is 16.16 fixed point: height 12 with scale 0x18000 gives 18. The 64-bit product avoids
// overflow before the shift.
int32_t GuiLineHeight(const GFXFont* f) { return f != nullptr ? static_cast<int32_t>((int64_t(f->height) * f->scaleY) >> 16) : 0; }
int32_t GuiStringWidth(const GFXFont* f, const char* text) {
  return f != nullptr && text != nullptr ? GFXFont::GetStringWidth(f, text) : 0;
}
int32_t GuiStringHeight(const GFXFont* f, const char* text) {
  return f != nullptr && text != nullptr ? GFXFont::GetStringHeight(f, text) : 0;
}
int32_t GuiTextColor(const GFXFont* f) { return f != nullptr ? f->textColor : 255; }
int32_t GuiBackColor(const GFXFont* f) { return f != nullptr ? f->backColor : 0; }
void GuiSetTextColor(GFXFont* f, int32_t colour) {
  if (f != nullptr) GFXFont::SetTextColor(f, colour);
}
void GuiSetBackColor(GFXFont* f, int32_t colour) {
  if (f != nullptr) GFXFont::SetBackColor(f, colour);
}
// This changes the font itself, so the format holds for later users of it.
void GuiSetTextFormat(GFXFont* f, int32_t format) {
  if (f != nullptr) f->alignment = format;
}

// The text entries leave the union of the glyphs drawn in the surface's last drawn rectangle.
int32_t GuiDrawText(GFXSurface* s, GFXFont* f, int32_t x, int32_t y, const char* text) {
  if (f == nullptr || text == nullptr) return -1;
  const IntPoint at{x, y};
  // An inverted rectangle is the empty start for a union: the first glyph replaces its bounds.
  // With no glyph drawn, right stays -1, the value also returned for a null font or text.
  s->lastDrawn = ScreenRect{9999, 9999, -1, -1};
  s->GetDrawTable()->text(s, f, &at, text);
  return s->lastDrawn.right;
}

int32_t GuiDrawTextInRect(GFXSurface* s, GFXFont* f, const ScreenRect& r, const char* text) {
  if (f == nullptr || text == nullptr) return -1;
  s->lastDrawn = ScreenRect{9999, 9999, -1, -1};
  s->GetDrawTable()->textInRect(s, f, &r, text);
  return s->lastDrawn.right;
}
