// The drawable surface every picture goes into, its lock protocol, and the screen-buffer state
// shared by all surfaces (class-wide drawing tables, the rasterizer's scanline buffer).
#pragma once
#include <cstdint>

#include "gfx/gfx_types.h"
#include "gfx/scanline_list.h"

class GFXBitmap;
class GFXPalette;
class ColorSpanList;
struct GFXPixelFormat;
struct DrawTable;

// Surface flags.
constexpr uint32_t kSurfaceClip = 0x01;       // clip drawing to the clip rectangle
constexpr uint32_t kSurfaceMasked = 0x02;     // route pixel writes through the span list
constexpr uint32_t kSurfacePointer = 0x20;    // software pointer overlay around presentation
constexpr uint32_t kSurfaceFlipChain = 0x40;  // member of a video-memory flip chain

// Surface kinds.
constexpr int32_t kSurfaceDirectDraw = 0;
constexpr int32_t kSurfaceWindow = 1;
constexpr int32_t kSurfaceMemory = 2;
constexpr int32_t kSurfaceSub = 3;
constexpr int32_t kSurfaceDirect3D = 4;

class GFXSurface {
 public:
  GFXSurface() = default;
  virtual ~GFXSurface() = default;
  GFXSurface(const GFXSurface&) = delete;
  GFXSurface& operator=(const GFXSurface&) = delete;

  // Adopt (first 0, count 256) or update the palette; see each class.
  virtual void SetPalette(GFXPalette* palette, int32_t first, int32_t count, int32_t animate) = 0;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  virtual void GetDC() = 0;
  virtual void ReleaseDC() = 0;
  virtual const DrawTable* GetDrawTable() = 0;
  // Direct colour only: writes six values and returns true. Palettized surfaces return false.
  virtual bool GetPixelFormat(GFXPixelFormat* format) { return false; }
  virtual void SetWindow(void* window) {}
  virtual void Flip() = 0;
  virtual void Present(const ScreenRect* rect) {}
  // Where Present puts the picture's top-left corner in the window's client area; surfaces that
  // are not shown in a window keep no origin.
  virtual void SetPresentOrigin(int32_t x, int32_t y) {}
  virtual IntPoint PresentOrigin() const { return {}; }
  virtual void Update() {}
  // Copies the inclusive source rectangle of another surface to the point on this one.
  virtual void Blit(GFXSurface* source, const ScreenRect* rect, const IntPoint* point) = 0;

  // First surface of the ring, at most ring-size members from here, whose is-primary is set.
  static GFXSurface* FindRingPrimary(GFXSurface* surface);

  uint32_t flags = kSurfaceClip;
  ScreenRect clip{0, 0, 1, 1};
  ScreenRect lastDrawn{0, 0, 1, 1};
  ColorSpanList* spanList = nullptr;  // not owned
  GFXPalette* palette = nullptr;      // not owned; shared by a flip ring
  uint8_t* pixels = nullptr;          // valid only while locked
  int32_t stride = 0;                 // valid only while locked
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 8;
  GFXSurface* next = this;
  int32_t ringSize = 1;
  int32_t isPrimary = 0;
  int32_t kind = 0;
  int32_t pendingCopies = 0;
  int32_t lockCount = 0;
  void* deviceContext = nullptr;
  uint32_t forcedPolygonFlags = 0;
  uint32_t allowedPolygonFlags = 0xffffffffu;

 protected:
  // What creators set: size, format and a clip rectangle over the whole surface.
  void InitSize(int32_t w, int32_t h, int32_t bpp) {
    width = w;
    height = h;
    bitsPerPixel = bpp;
    clip = ScreenRect{0, 0, w - 1, h - 1};
  }
  // What a flip-chain creator sets on member `index` of `count`: member 0 shows.
  void InitChainMember(int32_t index, int32_t count, int32_t w, int32_t h, int32_t bpp) {
    isPrimary = index == 0 ? 1 : 0;
    InitSize(w, h, bpp);
    flags |= kSurfaceFlipChain;
    ringSize = count;
  }
  using BitmapRectRoutine = void (*)(GFXSurface*, const GFXBitmap*, const ScreenRect*, const IntPoint*, int32_t);
  // Draws the source surface's pixels here through this surface's bitmap-rect routine (or `routine`
  // when given) with the span mask off. With `onlyWithPixels` nothing is drawn while either side
  // has no pixels.
  void BlitThroughDrawTable(GFXSurface* source, const ScreenRect* rect, const IntPoint* point, bool onlyWithPixels,
                            BitmapRectRoutine routine = nullptr);
  // The first step of SetPalette on a ring member: a whole palette (first 0, count 256) is adopted
  // by every member; part of one is copied into the palette held. False when there is no new
  // palette or the range is empty; else the range comes back clipped.
  bool AdoptPalette(GFXPalette* newPalette, int32_t* first, int32_t* count);
  // Flip, then, while copies are pending (after a switch), the picture now showing goes into the
  // next member as well, so every back buffer starts out with it.
  void FlipWithPendingCopy();
};

// The lock protocol: Lock on the first lock, Unlock when the last one is released.
inline void LockSurface(GFXSurface* surface) {
  if (surface->lockCount++ == 0) surface->Lock();
}
inline void UnlockSurface(GFXSurface* surface) {
  if (--surface->lockCount == 0) surface->Unlock();
}

// Process-wide screen-buffer state.
struct ScreenBufferState {
  int32_t modeWidth = 0;
  int32_t modeHeight = 0;
  int32_t modeBitsPerPixel = 0;
  // Class-wide drawing tables of the full-screen, window and memory surface classes.
  const DrawTable* directDrawSurfaceTable = nullptr;
  const DrawTable* windowSurfaceTable = nullptr;
  const DrawTable* memSurfaceTable = nullptr;
  ScanlineBuffer scanlines;  // the rasterizer's scanline work area
};

namespace screenbuffer_detail {
extern ScreenBufferState g_screen;
}
// Inline: a memory surface's drawing table is looked up for every polygon and line.
inline ScreenBufferState& ScreenBuffer() { return screenbuffer_detail::g_screen; }
// Frees the scanline buffer and puts every table back to the direct one (tests).
void ResetScreenBufferForTest();

// 1, or 0 when the allocation fails (the buffer is then absent).
int32_t AllocScanlineBuffer(int32_t count);
void FreeScanlineBuffer();

void GetDirectDrawMode(int32_t* width, int32_t* height, int32_t* bitsPerPixel);

// First step of handing a palette to an 8-bit display: entries 0-9 and 246-255 become the
// system's static colours. Does nothing when the current display mode is not 8 bits per pixel.
void ApplyStaticColorsForDisplay(GFXPalette* palette);

// Palette entries first..first+count-1 clipped to the 256 there are; false when none is left.
bool ClipPaletteRange(int32_t* first, int32_t* count);
