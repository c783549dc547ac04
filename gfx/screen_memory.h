// The pixel blocks of the full-screen surface classes and the flip-ring steps those classes share:
// linking a ring, moving the blocks round it on Flip, the fast copy between two blocks and the
// pointer drawn into a block for one showing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gfx/gfx_surface.h"
#include "gfx/software_pointer.h"

// One chain member's pixels; the members' blocks move round the ring on Flip.
struct ScreenMemory {
  std::vector<uint8_t> pixels;
  int32_t stride = 0;

  // Rows padded to four bytes, cleared to 0.
  void Allocate(int32_t width, int32_t height, int32_t bytesPerPixel) {
    stride = (width * bytesPerPixel + 3) & ~3;
    pixels.assign(static_cast<size_t>(stride) * static_cast<size_t>(height), 0);
  }
};

// Fills surfaces[0..count) with make(i), a new member or null when memory ran out, and links them
// into a ring. 1, or 0 with every member made deleted and every entry null.
template <class Surface, class Make>
int32_t LinkFlipChain(Surface** surfaces, int32_t count, Make make) {
  for (int32_t i = 0; i < count; ++i) {
    surfaces[i] = make(i);
    if (surfaces[i] != nullptr) continue;
    for (int32_t j = 0; j < i; ++j) {
      delete surfaces[j];
      surfaces[j] = nullptr;
    }
    return 0;
  }
  for (int32_t i = 0; i < count; ++i) surfaces[i]->next = surfaces[(i + 1) % count];
  return 1;
}

// The members' blocks move one place round the ring: the first back buffer's comes to the front.
// Members locked now point at their new block.
template <class Surface>
void RotateRingMemory(Surface* front) {
  Surface* m = front;
  auto* first = front->memory;
  for (int32_t i = 0; i < front->ringSize - 1; ++i) {
    auto* n = static_cast<Surface*>(m->next);
    m->memory = n->memory;
    m = n;
  }
  m->memory = first;
  for (Surface* s = front;; s = static_cast<Surface*>(s->next)) {
    if (s->lockCount > 0 && s->memory) {
      s->pixels = s->memory->pixels.data();
      s->stride = s->memory->stride;
    }
    if (s->next == front) break;
  }
}

// Whether the fast block copy can take the inclusive source rectangle to the point: both sides have
// a block and the rectangle is not empty and fits both.
template <class Surface>
bool BlockCopyFits(const Surface* to, const Surface* from, const ScreenRect* rect, const IntPoint* point) {
  const int32_t w = rect->right - rect->left + 1, h = rect->bottom - rect->top + 1;
  return w > 0 && h > 0 && from->memory != nullptr && to->memory != nullptr && rect->left >= 0 && rect->top >= 0 &&
         rect->right < from->width && rect->bottom < from->height && point->x >= 0 && point->y >= 0 &&
         point->x + w <= to->width && point->y + h <= to->height;
}

// The copy itself, row by row; only after BlockCopyFits.
inline void CopyBlockRows(ScreenMemory* to, const ScreenMemory* from, const ScreenRect* rect, const IntPoint* point,
                          int32_t bytesPerPixel) {
  const int32_t w = rect->right - rect->left + 1, h = rect->bottom - rect->top + 1;
  const size_t bpp = static_cast<size_t>(bytesPerPixel);
  for (int32_t y = 0; y < h; ++y)
    std::memmove(to->pixels.data() + static_cast<size_t>(point->y + y) * to->stride + static_cast<size_t>(point->x) * bpp,
                 from->pixels.data() + static_cast<size_t>(rect->top + y) * from->stride + static_cast<size_t>(rect->left) * bpp,
                 static_cast<size_t>(w) * bpp);
}

// Draws the software pointer into a member's block when the member or the one behind it carries
// kSurfacePointer; the caller puts the pixels back (RestoreSoftwarePointer) after the showing.
template <class Surface>
bool DrawPointerInBlock(Surface* s, ScreenRect* drawn) {
  return ((s->flags | s->next->flags) & kSurfacePointer) && s->memory != nullptr &&
         DrawSoftwarePointer(s, s->memory->pixels.data(), s->memory->stride, drawn);
}
