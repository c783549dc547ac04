/*
 * Keeps one pointer image, its hot spot and its position in a single global, and paints the image
 * over a caller's pixel rows after copying the covered rectangle aside. DrawSoftwarePointer and
 * RestoreSoftwarePointer work as a pair: the first fills the save area, the second copies it back
 * and lets the pointer be drawn again. Moving the pointer or changing its image in between affects
 * only the next drawing, as the restore relies on what the draw recorded.
 */
#include "gfx/software_pointer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "services/state_reset.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"
#include "gfx/gfx_surface.h"

namespace {

struct SoftwarePointer {
  const GFXBitmap* bitmap = nullptr;
  IntPoint hotSpot{};
  IntPoint position{};
  // The save area: the covered rows of the last drawing, and where they came from.
  std::vector<uint8_t> saved;
  // Doubles as the flag that a pointer is out: set by a successful draw, null again after the
  // restore. The caller's pixel rows must stay valid until then.
  uint8_t* savedPixels = nullptr;
  int32_t savedStride = 0;
  int32_t bytesPerPixel = 1;
  ScreenRect savedRect = kEmptyRect;
};
SoftwarePointer g_pointer;

}  // namespace

void SetSoftwarePointer(const GFXBitmap* bitmap, int32_t hotX, int32_t hotY) {
  g_pointer.bitmap = bitmap;
  g_pointer.hotSpot = IntPoint{hotX, hotY};
}

void MoveSoftwarePointer(int32_t x, int32_t y) { g_pointer.position = IntPoint{x, y}; }

bool DrawSoftwarePointer(const GFXSurface* surface, uint8_t* pixels, int32_t stride, ScreenRect* drawn) {
  SoftwarePointer& p = g_pointer;
  const GFXBitmap* b = p.bitmap;
  if (p.savedPixels != nullptr || b == nullptr || b->pixels == nullptr || b->bitsPerPixel != 8 || pixels == nullptr)
    return false;
  const int32_t bpp = surface->bitsPerPixel / 8;
  const uint32_t* table16 = nullptr;
  if (bpp == 2) {
    table16 = surface->palette ? surface->palette->table16 : nullptr;
    if (table16 == nullptr) return false;
  } else if (bpp != 1) {
    return false;
  }
  // With position (3, 5) and hot spot (5, 1), x0 is -2 and y0 is 4: the rectangle starts at column
  // 0 and the image is read from its column 2. Right and bottom are inclusive, hence the - 1 here
  // and the + 1 in the sizes.
  const int32_t x0 = p.position.x - p.hotSpot.x, y0 = p.position.y - p.hotSpot.y;
  const ScreenRect r{std::max(x0, 0), std::max(y0, 0), std::min(x0 + b->width, surface->width) - 1,
                     std::min(y0 + b->height, surface->height) - 1};
  if (r.Empty()) return false;
  const int32_t rowBytes = (r.right - r.left + 1) * bpp;
  p.saved.resize(static_cast<size_t>(rowBytes) * static_cast<size_t>(r.bottom - r.top + 1));
  for (int32_t y = r.top; y <= r.bottom; ++y) {
    uint8_t* row = pixels + static_cast<intptr_t>(y) * stride + static_cast<intptr_t>(r.left) * bpp;
    // The row must be saved before the loop below writes to it; it is saved whole, see-through
    // places included.
    std::memcpy(p.saved.data() + static_cast<size_t>(y - r.top) * rowBytes, row, static_cast<size_t>(rowBytes));
    const uint8_t* src = b->Row(y - y0) + (r.left - x0);
    for (int32_t x = 0; x <= r.right - r.left; ++x) {
      const uint8_t c = src[x];
      if (c == 0) continue;
      if (bpp == 1) {
        row[x] = c;
      } else {
        const uint16_t v = static_cast<uint16_t>(table16[c]);
        std::memcpy(row + x * 2, &v, 2);
      }
    }
  }
  p.savedPixels = pixels;
  p.savedStride = stride;
  p.bytesPerPixel = bpp;
  p.savedRect = r;
  if (drawn) *drawn = r;
  return true;
}

void RestoreSoftwarePointer() {
  SoftwarePointer& p = g_pointer;
  if (p.savedPixels == nullptr) return;
  const ScreenRect& r = p.savedRect;
  const int32_t rowBytes = (r.right - r.left + 1) * p.bytesPerPixel;
  for (int32_t y = r.top; y <= r.bottom; ++y)
    std::memcpy(p.savedPixels + static_cast<intptr_t>(y) * p.savedStride + static_cast<intptr_t>(r.left) * p.bytesPerPixel,
                p.saved.data() + static_cast<size_t>(y - r.top) * rowBytes, static_cast<size_t>(rowBytes));
  p.savedPixels = nullptr;
  p.savedRect = kEmptyRect;
}

void ResetSoftwarePointerForTest() { g_pointer = SoftwarePointer{}; }

namespace {
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(&ResetSoftwarePointerForTest);
}  // namespace
