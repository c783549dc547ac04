/*
 * Provides surfaces over plain memory: one wraps a bitmap, the other is a window onto part of a
 * parent surface. Both set pixels and stride in Lock and clear them in Unlock, so drawing belongs
 * between the two. The window has no pixels of its own and passes locks and blits on to its
 * parent.
 */
#include "gfx/gfx_mem_surface.h"

#include <new>

#include "gfx/draw_table.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"

// A full range swaps the pointer, null included, and copies nothing. A partial range writes into
// the palette the surface already has, so others sharing that palette see the change.
void UpdateSurfacePalette(GFXSurface* surface, GFXPalette* palette, int32_t first, int32_t count) {
  if (first == 0 && count == 256) {
    surface->palette = palette;
    return;
  }
  if (!palette || !surface->palette || palette == surface->palette) return;
  if (!ClipPaletteRange(&first, &count)) return;
  for (int32_t i = first; i < first + count; ++i) surface->palette->entries[i] = palette->entries[i];
}

GFXMemSurface::~GFXMemSurface() {
  if (ownsBitmap) delete bitmap;
}

// The bitmap stays the caller's and must outlive its use here; CreateWithBitmap sets ownsBitmap
// afterwards.
GFXMemSurface* GFXMemSurface::Create(GFXBitmap* bitmap) {
  if (!bitmap) return nullptr;
  GFXMemSurface* s = new (std::nothrow) GFXMemSurface;
  if (!s) return nullptr;
  s->bitmap = bitmap;
  s->InitSize(bitmap->width, bitmap->height, bitmap->bitsPerPixel);
  return s;
}

GFXMemSurface* GFXMemSurface::CreateWithBitmap(int32_t width, int32_t height, int32_t bitsPerPixel) {
  GFXBitmap* b = GFXBitmap::Create(width, height, bitsPerPixel);
  if (!b) return nullptr;
  GFXMemSurface* s = Create(b);
  if (!s) {
    delete b;
    return nullptr;
  }
  s->ownsBitmap = 1;
  return s;
}

// Size and depth stay as set at creation, so the new bitmap should match them.
void GFXMemSurface::SetBitmap(GFXMemSurface* surface, GFXBitmap* bitmap) {
  if (surface->ownsBitmap) delete surface->bitmap;
  surface->bitmap = bitmap;
  surface->ownsBitmap = 0;
}

const DrawTable* GFXMemSurface::SetDrawTable(const DrawTable* table) {
  const DrawTable* old = ScreenBuffer().memSurfaceTable;
  ScreenBuffer().memSurfaceTable = table;
  return old;
}

void GFXMemSurface::SetPalette(GFXPalette* p, int32_t first, int32_t count, int32_t) {
  UpdateSurfacePalette(this, p, first, count);
}

void GFXMemSurface::Lock() {
  pixels = bitmap ? bitmap->pixels : nullptr;
  stride = bitmap ? bitmap->stride : 0;
}

void GFXMemSurface::Unlock() {
  pixels = nullptr;
  stride = 0;
}

void GFXMemSurface::Blit(GFXSurface* source, const ScreenRect* rect, const IntPoint* point) {
  BlitThroughDrawTable(source, rect, point, false);
}

// Right and bottom are exclusive: 10 to 50 is 40 wide.
int32_t GFXSubSurface::Create(GFXSubSurface** out, GFXSurface* parent, const ScreenRect* rect) {
  *out = nullptr;
  GFXSubSurface* s = new (std::nothrow) GFXSubSurface;
  if (!s) return 0;
  s->parent = parent;
  s->x = rect->left;
  s->y = rect->top;
  s->InitSize(rect->right - rect->left, rect->bottom - rect->top, parent->bitsPerPixel);
  *out = s;
  return 1;
}

void GFXSubSurface::SetPalette(GFXPalette* p, int32_t first, int32_t count, int32_t) {
  UpdateSurfacePalette(this, p, first, count);
}

void GFXSubSurface::Lock() {
  // The parent must be locked first, since its pixels and stride are read next. At x 10, y 2 and
  // stride 320, an 8-bit window starts at byte 650.
  LockSurface(parent);
  pixels = parent->pixels + static_cast<intptr_t>(y) * parent->stride +
           static_cast<intptr_t>(x) * (parent->bitsPerPixel / 8);
  stride = parent->stride;
}

void GFXSubSurface::Unlock() {
  pixels = nullptr;
  stride = 0;
  UnlockSurface(parent);
}

void GFXSubSurface::Blit(GFXSurface* source, const ScreenRect* rect, const IntPoint* point) {
  // Only the destination moves; rect is passed on unchanged.
  const IntPoint moved{point->x + x, point->y + y};
  parent->Blit(source, rect, &moved);
}
