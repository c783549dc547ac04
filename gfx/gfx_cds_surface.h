// The surface of a windowed game: an 8-bit picture shown in the window's client area at an origin.
#pragma once
#include <cstdint>

#include "gfx/draw_table.h"
#include "gfx/gfx_palette.h"
#include "gfx/gfx_surface.h"

// The window's logical palette: one per process, made on the first hand-over and animated after.
struct WindowPaletteState {
  bool exists = false;
  GFXPaletteEntry entries[256];
  int32_t creations = 0;   // new logical palettes made
  int32_t animations = 0;  // in-place updates of the existing one
};
WindowPaletteState& WindowPalette();
void ResetWindowPaletteForTest();

class GFXCDSSurface : public GFXSurface {
 public:
  // One surface of width x height at bitsPerPixel (8, or 16 with a pixel format of six ints).
  // A primary is attached to `window`. 1 on success, else 0 with *out null.
  static int32_t Create(GFXCDSSurface** out, int32_t isPrimary, int32_t width, int32_t height, void* window,
                        const IntPoint* origin, int32_t bitsPerPixel, const GFXPixelFormat* pixelFormat);
  static const DrawTable* SetDrawTable(const DrawTable* table);

  ~GFXCDSSurface() override;
  void SetPalette(GFXPalette* palette, int32_t first, int32_t count, int32_t animate) override;
  void Lock() override;
  void Unlock() override;
  void GetDC() override;
  void ReleaseDC() override;
  const DrawTable* GetDrawTable() override;
  bool GetPixelFormat(GFXPixelFormat* format) override;
  void SetWindow(void* window) override;
  void Flip() override {}
  void Present(const ScreenRect* rect) override;
  void Update() override { Present(nullptr); }
  void Blit(GFXSurface* source, const ScreenRect* rect, const IntPoint* point) override;

  // Where the picture's top-left corner goes in the client area.
  void SetPresentOrigin(int32_t x, int32_t y) override {
    originX = x;
    originY = y;
  }
  IntPoint PresentOrigin() const override { return {originX, originY}; }

  int32_t originX = 0;
  int32_t originY = 0;
  void* window = nullptr;
  int32_t paletteRealized = 0;
  GFXPixelFormat pixelFormat;
  // The DIB's colour table: red, green, blue, 0 per entry.
  uint8_t colourTable[256][4] = {};

 private:
  GFXCDSSurface();
  uint8_t* dib_ = nullptr;
  int32_t dibStride_ = 0;
};
