// Surfaces that own no display resource: one over a bitmap in memory, one over a rectangle of
// another surface.
#pragma once
#include <cstdint>

#include "gfx/gfx_surface.h"

class GFXBitmap;

class GFXMemSurface : public GFXSurface {
 public:
  ~GFXMemSurface() override;

  // Draws into the caller's bitmap, which the surface does not own; null without a bitmap.
  static GFXMemSurface* Create(GFXBitmap* bitmap);
  // Makes a bitmap that the surface owns; null when either step fails.
  static GFXMemSurface* CreateWithBitmap(int32_t width, int32_t height, int32_t bitsPerPixel);
  static GFXBitmap* GetBitmap(GFXMemSurface* surface) { return surface->bitmap; }
  // Drops an owned bitmap and draws into the given one; size, format and clip stay as they were.
  static void SetBitmap(GFXMemSurface* surface, GFXBitmap* bitmap);
  // The class-wide table; returns the previous one.
  static const DrawTable* SetDrawTable(const DrawTable* table);

  void SetPalette(GFXPalette* palette, int32_t first, int32_t count, int32_t animate) override;
  void Lock() override;
  void Unlock() override;
  void GetDC() override {}
  void ReleaseDC() override {}
  const DrawTable* GetDrawTable() override { return ScreenBuffer().memSurfaceTable; }
  void Flip() override {}
  void Blit(GFXSurface* source, const ScreenRect* rect, const IntPoint* point) override;

  GFXBitmap* bitmap = nullptr;
  int32_t ownsBitmap = 0;

 private:
  GFXMemSurface() { kind = kSurfaceMemory; }
};

class GFXSubSurface : public GFXSurface {
 public:
  // rect: right and bottom exclusive. 1, or 0 with *out null.
  static int32_t Create(GFXSubSurface** out, GFXSurface* parent, const ScreenRect* rect);

  void SetPalette(GFXPalette* palette, int32_t first, int32_t count, int32_t animate) override;
  void Lock() override;
  void Unlock() override;
  void GetDC() override {}
  void ReleaseDC() override {}
  const DrawTable* GetDrawTable() override { return parent->GetDrawTable(); }
  bool GetPixelFormat(GFXPixelFormat* format) override { return parent && parent->GetPixelFormat(format); }
  void Flip() override {}
  void Blit(GFXSurface* source, const ScreenRect* rect, const IntPoint* point) override;

  int32_t x = 0;
  int32_t y = 0;
  GFXSurface* parent = nullptr;

 private:
  GFXSubSurface() { kind = kSurfaceSub; }
};

// Memory and sub-surfaces share this palette update: adopt on (0, 256), else copy the range.
void UpdateSurfacePalette(GFXSurface* surface, GFXPalette* palette, int32_t first, int32_t count);
