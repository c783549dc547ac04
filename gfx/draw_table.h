// The table of 22 drawing functions a surface hands out. Entry i means the same operation in
// every table; the direct table writes straight into the surface, the masked one limits writes
// to the see-through runs of the surface's span list when the surface carries the mask flag.
#pragma once
#include <cstdint>

#include "gfx/gfx_types.h"

class GFXSurface;
class GFXBitmap;
class GFXFont;
struct RasterPolygon;

// Flip codes of the bitmap entries (entry 9 reads them as bits).
constexpr int32_t kFlipNone = 0;
constexpr int32_t kFlipMirror = 1;
constexpr int32_t kFlipUpsideDown = 2;

struct DrawTable {
  void (*clear)(GFXSurface*, int32_t colour);                                                   // 0
  void (*point)(GFXSurface*, const IntPoint*, int32_t colour);                                  // 1
  void (*line)(GFXSurface*, const IntPoint*, const IntPoint*, int32_t colour);                  // 2
  void (*ellipse)(GFXSurface*, const ScreenRect*, int32_t colour);                              // 3
  void (*fillEllipse)(GFXSurface*, const ScreenRect*, int32_t colour);                          // 4
  void (*rectFrame)(GFXSurface*, const ScreenRect*, int32_t colour);                            // 5
  void (*fillRect)(GFXSurface*, const ScreenRect*, int32_t colour);                             // 6
  void (*bitmap)(GFXSurface*, const GFXBitmap*, const IntPoint*, int32_t flip);                 // 7
  void (*bitmapRect)(GFXSurface*, const GFXBitmap*, const ScreenRect*, const IntPoint*, int32_t flip);  // 8
  void (*stretchBitmap)(GFXSurface*, const GFXBitmap*, const IntPoint*, const IntPoint* size, int32_t flip);  // 9
  void (*unused10)(GFXSurface*, int32_t, int32_t, int32_t, int32_t);                            // 10
  void (*polygon)(GFXSurface*, RasterPolygon*);  // 11: writes the effective flags back
  void (*text)(GFXSurface*, const GFXFont*, const IntPoint*, const char*);                      // 12
  void (*textInRect)(GFXSurface*, const GFXFont*, const ScreenRect*, const char*);              // 13
  void (*unused14_19[6])(GFXSurface*);                                                           // 14-19
  void (*unused20)(GFXSurface*);                                                                 // 20
  void (*unused21)(GFXSurface*);                                                                 // 21
};

// Draw mode 0 and draw mode 1. The text entries draw with the font (gfx_font.h).
extern DrawTable DirectDrawTable;
extern DrawTable MaskedDrawTable;

// Entry routines.
void ClearSurface(GFXSurface* s, int32_t colour);
void DrawPoint(GFXSurface* s, const IntPoint* p, int32_t colour);
void DrawPointMasked(GFXSurface* s, const IntPoint* p, int32_t colour);
void DrawLine(GFXSurface* s, const IntPoint* a, const IntPoint* b, int32_t colour);
void DrawLineMasked(GFXSurface* s, const IntPoint* a, const IntPoint* b, int32_t colour);
// Outline and filled ellipse inscribed in the rectangle.
void DrawEllipse(GFXSurface* s, const ScreenRect* r, int32_t colour);
void DrawEllipseMasked(GFXSurface* s, const ScreenRect* r, int32_t colour);
void FillEllipse(GFXSurface* s, const ScreenRect* r, int32_t colour);
void FillEllipseMasked(GFXSurface* s, const ScreenRect* r, int32_t colour);
void DrawRectFrame(GFXSurface* s, const ScreenRect* r, int32_t colour);
void DrawRectFrameMasked(GFXSurface* s, const ScreenRect* r, int32_t colour);
void FillRect(GFXSurface* s, const ScreenRect* r, int32_t colour);
void DrawBitmap(GFXSurface* s, const GFXBitmap* b, const IntPoint* p, int32_t flip);
void DrawBitmapMasked(GFXSurface* s, const GFXBitmap* b, const IntPoint* p, int32_t flip);
void DrawBitmapRect(GFXSurface* s, const GFXBitmap* b, const ScreenRect* source, const IntPoint* p, int32_t flip);
void DrawBitmapRectMasked(GFXSurface* s, const GFXBitmap* b, const ScreenRect* source, const IntPoint* p,
                          int32_t flip);
void StretchBitmap(GFXSurface* s, const GFXBitmap* b, const IntPoint* p, const IntPoint* size, int32_t flip);
void StretchBitmapMasked(GFXSurface* s, const GFXBitmap* b, const IntPoint* p, const IntPoint* size, int32_t flip);

// Draws a line with entry 2; on the display's back surface at a size other than 640x480 the end
// points are first scaled from 640x480 coordinates (truncated toward zero).
void DrawLineScaled(GFXSurface* s, const IntPoint* from, const IntPoint* to, int32_t colour);
