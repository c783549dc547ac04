/*
 * Keeps a windowed picture in a pixel buffer of its own and hands it to the platform layer with a
 * 256-entry colour table. Create allocates the buffer, Lock exposes it for drawing through the
 * surface's pixels and stride, and Present shows it at the stored origin. SetPalette feeds the
 * colour tables of the window surfaces in the ring and also updates one process-wide palette
 * record, which SetWindow refreshes and destroying a primary marks as gone.
 */
#include "gfx/gfx_cds_surface.h"

#include <cstring>
#include <new>

#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"
#include "gfx/software_pointer.h"
#include "gfx/static_colors.h"
#include "platform/video.h"
#include "services/state_reset.h"

namespace {

WindowPaletteState g_windowPalette;

constexpr uint8_t kPcReserved = 1;
constexpr uint8_t kPcNoCollapse = 4;

// Static colours in entries 0-9 and 246-255 of a palette laid out as red, green, blue, flags.
void CopyStaticColors(GFXPaletteEntry* entries) {
  for (int i = 0; i < 20; ++i) {
    const int index = StaticColorEntry(i);
    entries[index].red = kStaticColors[i].r;
    entries[index].green = kStaticColors[i].g;
    entries[index].blue = kStaticColors[i].b;
    entries[index].flags = 0;
  }
}

}  // namespace

WindowPaletteState& WindowPalette() { return g_windowPalette; }
void ResetWindowPaletteForTest() { g_windowPalette = WindowPaletteState{}; }

namespace {
// Initialising this constant does the registration during static initialisation; its value is not
// read, hence the attribute.
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(ResetWindowPaletteForTest);
}  // namespace

GFXCDSSurface::GFXCDSSurface() { kind = kSurfaceWindow; }

GFXCDSSurface::~GFXCDSSurface() {
  if (isPrimary) {
    g_windowPalette.exists = false;  // the window palette is released with the primary
  }
  delete[] dib_;
}

int32_t GFXCDSSurface::Create(GFXCDSSurface** out, int32_t isPrimary, int32_t width, int32_t height, void* window,
                              const IntPoint* origin, int32_t bitsPerPixel, const GFXPixelFormat* pixelFormat) {
  *out = nullptr;
  // A 16-bit surface needs a pixel format because it is copied into the surface below; for 8 bits
  // the argument is ignored and may be null.
  if (bitsPerPixel != 8 && (bitsPerPixel != 16 || pixelFormat == nullptr)) return 0;
  if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return 0;
  GFXCDSSurface* s = new (std::nothrow) GFXCDSSurface;
  if (s == nullptr) return 0;
  if (origin != nullptr) {
    s->originX = origin->x;
    s->originY = origin->y;
  }
  // The colour table starts as the system palette: the static colours around black.
  for (int i = 0; i < 20; ++i) {
    const int index = StaticColorEntry(i);
    s->colourTable[index][0] = kStaticColors[i].r;
    s->colourTable[index][1] = kStaticColors[i].g;
    s->colourTable[index][2] = kStaticColors[i].b;
  }
  if (bitsPerPixel != 8) s->pixelFormat = *pixelFormat;
  // Rows are rounded up to a multiple of 4 bytes: 5 pixels at 8 bits give (5 + 3) & ~3 = 8, and 3
  // pixels at 16 bits give (6 + 3) & ~3 = 8.
  s->dibStride_ = (bitsPerPixel / 8 * width + 3) & ~3;
  // The trailing parentheses zero the buffer, so a new picture starts as colour 0 throughout.
  s->dib_ = new (std::nothrow) uint8_t[static_cast<size_t>(s->dibStride_) * static_cast<size_t>(height)]();
  if (s->dib_ == nullptr) {
    delete s;
    return 0;
  }
  s->isPrimary = isPrimary;
  s->InitSize(width, height, bitsPerPixel);
  if (isPrimary) s->SetWindow(window);
  *out = s;
  return 1;
}

// The table is held by ScreenBuffer(), not by a surface, so a change affects every window surface;
// the old one is returned so that a caller can put it back.
const DrawTable* GFXCDSSurface::SetDrawTable(const DrawTable* table) {
  const DrawTable* old = ScreenBuffer().windowSurfaceTable;
  ScreenBuffer().windowSurfaceTable = table;
  return old;
}

const DrawTable* GFXCDSSurface::GetDrawTable() { return ScreenBuffer().windowSurfaceTable; }

// The buffer stays allocated between locks; only the public pointer and stride come and go, so
// drawing through them must happen before Unlock.
void GFXCDSSurface::Lock() {
  pixels = dib_;
  stride = dibStride_;
}

void GFXCDSSurface::Unlock() {
  pixels = nullptr;
  stride = 0;
}

void GFXCDSSurface::GetDC() { deviceContext = window; }
void GFXCDSSurface::ReleaseDC() {}

bool GFXCDSSurface::GetPixelFormat(GFXPixelFormat* format) {
  if (bitsPerPixel == 8) return false;
  *format = pixelFormat;
  return true;
}

void GFXCDSSurface::SetWindow(void* newWindow) {
  window = newWindow;
  if (newWindow == nullptr) return;
  // Select and realize a fresh window palette made from ours.
  if (palette != nullptr) {
    std::memcpy(g_windowPalette.entries, palette->entries, sizeof g_windowPalette.entries);
    g_windowPalette.exists = true;
    ++g_windowPalette.creations;
  }
}

void GFXCDSSurface::SetPalette(GFXPalette* newPalette, int32_t first, int32_t count, int32_t animate) {
  // Without a palette the window realizes its current one again; our window has nothing to redo.
  if (newPalette == nullptr) return;
  if (!ClipPaletteRange(&first, &count)) return;
  // A full range adopts the caller's palette by pointer, so it must outlive its use here, and the
  // static colours below are written into it. A partial range is copied into the palette already
  // held.
  if (first == 0 && count == 256) {
    palette = newPalette;
  } else if (palette != nullptr && palette != newPalette) {
    std::memcpy(&palette->entries[first], &newPalette->entries[first], static_cast<size_t>(count) * 4);
  }
  if (!isPrimary && ringSize == 1) return;
  if (palette == nullptr) return;
  GFXSurface* member = this;
  for (int32_t i = 0; i < ringSize; ++i, member = member->next) member->palette = palette;
  if (bitsPerPixel != 8) return;

  CopyStaticColors(palette->entries);
  // Flags are set for all of entries 10 to 245, whatever range was passed.
  for (int i = 10; i <= 245; ++i) palette->entries[i].flags = animate == 1 ? kPcReserved : kPcNoCollapse;

  member = this;
  for (int32_t i = 0; i < ringSize; ++i, member = member->next) {
    if (member->kind != kSurfaceWindow) continue;
    auto* cds = static_cast<GFXCDSSurface*>(member);
    // This runs after the static colours are in place: first 5 and count 10 update entries 5 to
    // 14, of which 5 to 9 receive static colours.
    for (int32_t e = first; e < first + count; ++e) {
      cds->colourTable[e][0] = palette->entries[e].red;
      cds->colourTable[e][1] = palette->entries[e].green;
      cds->colourTable[e][2] = palette->entries[e].blue;
      cds->colourTable[e][3] = 0;
    }
  }

  // The first hand-over from this surface copies all 256 entries and counts as a creation; later
  // ones copy just the changed range and count as animations.
  if (paletteRealized) {
    std::memcpy(&g_windowPalette.entries[first], &palette->entries[first], static_cast<size_t>(count) * 4);
    ++g_windowPalette.animations;
  } else {
    paletteRealized = 1;
    std::memcpy(g_windowPalette.entries, palette->entries, sizeof g_windowPalette.entries);
    g_windowPalette.exists = true;
    ++g_windowPalette.creations;
  }
}

void GFXCDSSurface::Present(const ScreenRect* rect) {
  // Reads the buffer directly, so the surface need not be locked.
  if (window == nullptr || bitsPerPixel != 8) return;
  platform::IndexedFrame frame;
  frame.pixels = dib_;
  frame.stride = dibStride_;
  frame.width = width;
  frame.height = height;
  frame.palette = &colourTable[0][0];
  ScreenRect r;
  if (rect != nullptr) r = {rect->left, rect->top, rect->right, rect->bottom};
  // The pointer is in the picture for this showing only.
  const bool pointer = (flags & kSurfacePointer) && DrawSoftwarePointer(this, dib_, dibStride_, nullptr);
  platform::Present(frame, originX, originY, rect != nullptr ? &r : nullptr);
  // The pointer was drawn into the picture's own buffer, so the pixels beneath it must be put back
  // after showing, or it would stay in the picture.
  if (pointer) RestoreSoftwarePointer();
}

void GFXCDSSurface::Blit(GFXSurface* source, const ScreenRect* rect, const IntPoint* point) {
  BlitThroughDrawTable(source, rect, point, false);
}
