/*
 * Holds the screen state shared by the surfaces and the steps their kinds have in common: blitting
 * through a draw table, taking over a palette, and flipping with a follow-up copy. The state in
 * g_screen supplies the display mode and the scanline buffer, which is freed before it is
 * replaced.
 */
#include "gfx/gfx_surface.h"

#include <cstring>
#include <new>

#include "gfx/draw_table.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"
#include "gfx/static_colors.h"
#include "services/state_reset.h"

namespace {
// Every kind of surface starts out drawing through the direct-draw table.
constexpr ScreenBufferState InitialScreenBuffer() {
  ScreenBufferState s;
  s.directDrawSurfaceTable = &DirectDrawTable;
  s.windowSurfaceTable = &DirectDrawTable;
  s.memSurfaceTable = &DirectDrawTable;
  return s;
}
}  // namespace

namespace screenbuffer_detail {
// Initialized at compile time, so it is ready before any dynamic initializer runs.
constinit ScreenBufferState g_screen = InitialScreenBuffer();
}  // namespace screenbuffer_detail
using screenbuffer_detail::g_screen;

void ResetScreenBufferForTest() {
  // Must come before the assignment, which would otherwise lose the pointer to the records.
  FreeScanlineBuffer();
  g_screen = InitialScreenBuffer();
}

namespace {
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(ResetScreenBufferForTest);
}  // namespace

void GFXSurface::BlitThroughDrawTable(GFXSurface* source, const ScreenRect* rect, const IntPoint* point,
                                      bool onlyWithPixels, BitmapRectRoutine routine) {
  LockSurface(source);
  GFXBitmap view;  // borrows the source's pixels; owns nothing
  view.width = source->width;
  view.height = source->height;
  view.stride = source->stride;
  view.bitsPerPixel = source->bitsPerPixel;
  view.pixels = source->pixels;
  const uint32_t saved = flags;
  // The masked flag is off for this one draw only; the saved flags come back below.
  flags &= ~kSurfaceMasked;
  if (!onlyWithPixels || (pixels != nullptr && view.pixels != nullptr))
    (routine != nullptr ? routine : GetDrawTable()->bitmapRect)(this, &view, rect, point, kFlipNone);
  flags = saved;
  // Lets go of the borrowed pixels before view is destroyed.
  view.pixels = nullptr;
  UnlockSurface(source);
}

bool GFXSurface::AdoptPalette(GFXPalette* newPalette, int32_t* first, int32_t* count) {
  if (newPalette == nullptr || !ClipPaletteRange(first, count)) return false;
  if (*first == 0 && *count == 256) {
    GFXSurface* m = this;
    // A full-range update makes every surface of the ring point to the new palette; a partial one
    // copies colours into the current palette instead.
    for (int32_t i = 0; i < ringSize; ++i, m = m->next) m->palette = newPalette;
  } else if (palette != nullptr && palette != newPalette) {
    std::memcpy(&palette->entries[*first], &newPalette->entries[*first], static_cast<size_t>(*count) * 4);
  }
  return true;
}

void GFXSurface::FlipWithPendingCopy() {
  Flip();
  // The copy runs after the flip and only while copies are pending, one per call.
  if (pendingCopies > 0 && (flags & kSurfaceFlipChain) && next != this) {
    --pendingCopies;
    // Right and bottom are inclusive here, hence the - 1.
    ScreenRect whole{0, 0, width - 1, height - 1};
    IntPoint origin{0, 0};
    LockSurface(next);
    next->Blit(this, &whole, &origin);
    UnlockSurface(next);
  }
}

GFXSurface* GFXSurface::FindRingPrimary(GFXSurface* surface) {
  GFXSurface* s = surface;
  for (int32_t i = 0; s && i < surface->ringSize; ++i, s = s->next)
    if (s->isPrimary) return s;
  return nullptr;
}

int32_t AllocScanlineBuffer(int32_t count) {
  FreeScanlineBuffer();
  if (count <= 0) return 0;
  return ScanlineWorkArea(count) ? 1 : 0;
}

void FreeScanlineBuffer() {
  ScanlineBuffer& b = g_screen.scanlines;
  delete[] b.records;
  b = ScanlineBuffer{};
}

void GetDirectDrawMode(int32_t* width, int32_t* height, int32_t* bitsPerPixel) {
  *width = g_screen.modeWidth;
  *height = g_screen.modeHeight;
  *bitsPerPixel = g_screen.modeBitsPerPixel;
}

void ApplyStaticColorsForDisplay(GFXPalette* palette) {
  // Only an 8-bit display mode gets the 20 static colours; entry flags stay as they are.
  if (!palette || g_screen.modeBitsPerPixel != 8) return;
  for (int i = 0; i < 20; ++i) {
    GFXPaletteEntry& e = palette->entries[StaticColorEntry(i)];
    e.red = kStaticColors[i].r;
    e.green = kStaticColors[i].g;
    e.blue = kStaticColors[i].b;
  }
}

bool ClipPaletteRange(int32_t* first, int32_t* count) {
  const int32_t f = *first < 0 ? 0 : *first;
  // The 64-bit sum cannot overflow. First -3 with count 10 ends at 7 and becomes first 0, count 7;
  // an empty result returns false and leaves both values alone.
  int64_t end = int64_t{*first} + *count;
  if (end > 256) end = 256;
  if (end <= f) return false;
  *first = f;
  *count = static_cast<int32_t>(end - f);
  return true;
}
