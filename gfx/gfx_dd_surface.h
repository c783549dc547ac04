// Full-screen surfaces: the visible screen of an exclusive 8-bit mode and its back buffer.
#pragma once
#include <cstdint>
#include <memory>

#include "gfx/draw_table.h"
#include "gfx/gfx_surface.h"

// The exclusive full-screen display (the platform's full screen at a listed 8-bit mode).
// 1 when full screen can be used for the window.
int32_t InitDirectDraw(void* window);
void ShutdownDirectDraw();
bool DirectDrawExists();
// Tests: make InitDirectDraw fail as when full screen cannot be had.
void SetDirectDrawAvailableForTest(bool available);
// 1 when the mode is one the platform lists, which then becomes the current mode; else 0.
int32_t SetDirectDrawMode(int32_t width, int32_t height, int32_t bitsPerPixel);
// Back to the desktop: the window leaves full screen.
void RestoreDirectDrawMode();

// One screen-sized block of 8-bit pixels with the mode's palette; the front one is what shows.
struct DDSurfaceMemory;
struct DDPalette;

class GFXDDSurface : public GFXSurface {
 public:
  // A ring of `count` surfaces at the current mode: member 0 shows, the others are back buffers.
  // 1 with the array filled, else 0 with every entry null.
  static int32_t CreateFlipChain(GFXDDSurface** surfaces, int32_t count);
  // One surface alone: the visible screen at the current mode, or an offscreen one of the given
  // size cleared to colour 0. 1, or 0 with *out null.
  static int32_t Create(GFXDDSurface** out, int32_t isPrimary, int32_t width, int32_t height);
  static const DrawTable* SetDrawTable(const DrawTable* table);

  ~GFXDDSurface() override;
  void SetPalette(GFXPalette* palette, int32_t first, int32_t count, int32_t animate) override;
  void Lock() override;
  void Unlock() override;
  void GetDC() override { deviceContext = nullptr; }
  void ReleaseDC() override {}
  const DrawTable* GetDrawTable() override;
  void Flip() override;
  void Present(const ScreenRect* rect) override;
  void Update() override { FlipWithPendingCopy(); }
  void Blit(GFXSurface* source, const ScreenRect* rect, const IntPoint* point) override;

  // Shows the screen memory when it changed (the visible member only).
  void ShowChanges();
  // The palette entries the screen shows with: red, green, blue, flags.
  const uint8_t* ScreenPalette() const;

  DDSurfaceMemory* memory = nullptr;
  std::shared_ptr<DDPalette> screenPalette;

 private:
  GFXDDSurface() { kind = kSurfaceDirectDraw; }
  void MarkChanged(int32_t left, int32_t top, int32_t right, int32_t bottom);
};
