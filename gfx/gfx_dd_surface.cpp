#include "gfx/gfx_dd_surface.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"
#include "gfx/software_pointer.h"
#include "platform/video.h"
#include "platform/window.h"

struct DDSurfaceMemory {
  std::vector<uint8_t> pixels;
  int32_t stride = 0;
  ScreenRect changed = kEmptyRect;  // what was written since the screen last showed it
};

struct DDPalette {
  GFXPaletteEntry entries[256];  // black until a palette is set
};

namespace {

struct DirectDrawState {
  bool exists = false;
  bool available = true;
};
DirectDrawState g_dd;

}  // namespace

int32_t InitDirectDraw(void* window) {
  if (!g_dd.available || window == nullptr || !platform::MainWindowExists()) return 0;
  g_dd.exists = true;
  return 1;
}

void ShutdownDirectDraw() { g_dd.exists = false; }
int32_t ModeBits() { return ScreenBuffer().modeBitsPerPixel; }
bool DirectDrawExists() { return g_dd.exists; }
void SetDirectDrawAvailableForTest(bool available) {
  g_dd = DirectDrawState{};
  g_dd.available = available;
}

int32_t SetDirectDrawMode(int32_t width, int32_t height, int32_t bitsPerPixel) {
  if (!g_dd.exists || bitsPerPixel != 8) return 0;
  bool listed = false;
  for (const platform::DisplayMode& m : platform::ListDisplayModes())
    if (m.width == width && m.height == height && m.bitsPerPixel == bitsPerPixel) listed = true;
  if (!listed || !platform::SetVideoMode(width, height, true, nullptr)) return 0;
  ScreenBuffer().modeWidth = width;
  ScreenBuffer().modeHeight = height;
  ScreenBuffer().modeBitsPerPixel = bitsPerPixel;
  return 1;
}

void RestoreDirectDrawMode() {
  if (platform::IsFullScreen())
    platform::SetVideoMode(platform::VideoWidth(), platform::VideoHeight(), false, nullptr);
}

const DrawTable* GFXDDSurface::SetDrawTable(const DrawTable* table) {
  const DrawTable* old = ScreenBuffer().directDrawSurfaceTable;
  ScreenBuffer().directDrawSurfaceTable = table;
  return old;
}

const DrawTable* GFXDDSurface::GetDrawTable() { return ScreenBuffer().directDrawSurfaceTable; }

int32_t GFXDDSurface::CreateFlipChain(GFXDDSurface** surfaces, int32_t count) {
  if (count <= 0) return 0;
  for (int32_t i = 0; i < count; ++i) surfaces[i] = nullptr;
  const int32_t w = ScreenBuffer().modeWidth, h = ScreenBuffer().modeHeight;
  if (!g_dd.exists || ModeBits() != 8 || w <= 0 || h <= 0) return 0;
  auto palette = std::shared_ptr<DDPalette>(new (std::nothrow) DDPalette);
  bool ok = palette != nullptr;
  for (int32_t i = 0; ok && i < count; ++i) {
    GFXDDSurface* s = new (std::nothrow) GFXDDSurface;
    DDSurfaceMemory* m = s ? new (std::nothrow) DDSurfaceMemory : nullptr;
    if (s == nullptr || m == nullptr) {
      delete s;
      ok = false;
      break;
    }
    m->stride = (w + 3) & ~3;
    m->pixels.assign(static_cast<size_t>(m->stride) * static_cast<size_t>(h), 0);
    s->memory = m;
    s->screenPalette = palette;
    s->isPrimary = i == 0 ? 1 : 0;
    s->InitSize(w, h, 8);
    s->flags |= kSurfaceFlipChain;
    s->ringSize = count;
    surfaces[i] = s;
  }
  if (!ok) {
    for (int32_t i = 0; i < count; ++i) {
      delete surfaces[i];
      surfaces[i] = nullptr;
    }
    return 0;
  }
  for (int32_t i = 0; i < count; ++i) surfaces[i]->next = surfaces[(i + 1) % count];
  return 1;
}

int32_t GFXDDSurface::Create(GFXDDSurface** out, int32_t isPrimary, int32_t width, int32_t height) {
  *out = nullptr;
  if (!g_dd.exists || ModeBits() != 8) return 0;
  if (isPrimary) {
    width = ScreenBuffer().modeWidth;
    height = ScreenBuffer().modeHeight;
  }
  if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return 0;
  GFXDDSurface* s = new (std::nothrow) GFXDDSurface;
  DDSurfaceMemory* m = s ? new (std::nothrow) DDSurfaceMemory : nullptr;
  auto palette = std::shared_ptr<DDPalette>(m ? new (std::nothrow) DDPalette : nullptr);
  if (s == nullptr || m == nullptr || palette == nullptr) {
    delete m;
    delete s;
    return 0;
  }
  m->stride = (width + 3) & ~3;
  m->pixels.assign(static_cast<size_t>(m->stride) * static_cast<size_t>(height), 0);
  s->memory = m;
  s->screenPalette = palette;
  s->isPrimary = isPrimary ? 1 : 0;
  s->InitSize(width, height, 8);
  if (!isPrimary) {
    // An offscreen surface starts cleared to colour 0.
    LockSurface(s);
    s->GetDrawTable()->clear(s, 0);
    UnlockSurface(s);
  }
  *out = s;
  return 1;
}

GFXDDSurface::~GFXDDSurface() { delete memory; }

const uint8_t* GFXDDSurface::ScreenPalette() const { return screenPalette ? &screenPalette->entries[0].red : nullptr; }

void GFXDDSurface::SetPalette(GFXPalette* newPalette, int32_t first, int32_t count, int32_t) {
  if (newPalette == nullptr || !ClipPaletteRange(&first, &count)) return;
  if (first == 0 && count == 256) {
    GFXSurface* m = this;
    for (int32_t i = 0; i < ringSize; ++i, m = m->next) m->palette = newPalette;
  } else if (palette != nullptr && palette != newPalette) {
    std::memcpy(&palette->entries[first], &newPalette->entries[first], static_cast<size_t>(count) * 4);
  }
  if (ModeBits() != 8 || palette == nullptr) return;
  ApplyStaticColorsForDisplay(palette);
  GFXSurface* shown = FindRingPrimary(this);
  auto* target = static_cast<GFXDDSurface*>(shown != nullptr && shown->kind == kSurfaceDirectDraw ? shown : this);
  if (!target->screenPalette) return;
  std::memcpy(&target->screenPalette->entries[first], &palette->entries[first], static_cast<size_t>(count) * 4);
  // The screen's colours change at once.
  target->MarkChanged(0, 0, target->width - 1, target->height - 1);
  if (target->lockCount == 0) target->ShowChanges();
}

void GFXDDSurface::Lock() {
  if (memory == nullptr) return;
  pixels = memory->pixels.data();
  stride = memory->stride;
}

void GFXDDSurface::Unlock() {
  pixels = nullptr;
  stride = 0;
  ShowChanges();
}

void GFXDDSurface::MarkChanged(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (memory == nullptr) return;
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, width - 1);
  bottom = std::min(bottom, height - 1);
  if (right < left || bottom < top) return;
  ScreenRect& c = memory->changed;
  if (c.Empty()) {
    c = {left, top, right, bottom};
  } else {
    c.left = std::min(c.left, left);
    c.top = std::min(c.top, top);
    c.right = std::max(c.right, right);
    c.bottom = std::max(c.bottom, bottom);
  }
}

void GFXDDSurface::ShowChanges() {
  if (!isPrimary || memory == nullptr || memory->changed.Empty() || !screenPalette) return;
  if (!g_dd.exists || !platform::IsFullScreen()) return;
  platform::IndexedFrame frame;
  frame.pixels = memory->pixels.data();
  frame.stride = memory->stride;
  frame.width = width;
  frame.height = height;
  frame.palette = &screenPalette->entries[0].red;
  ScreenRect r = memory->changed;
  memory->changed = kEmptyRect;
  platform::Present(frame, 0, 0, &r);
}

void GFXDDSurface::Flip() {
  // The members' memory moves one place round the ring: the first back buffer comes to the front.
  if (ringSize < 2) return;
  GFXDDSurface* m = this;
  DDSurfaceMemory* front = memory;
  for (int32_t i = 0; i < ringSize - 1; ++i) {
    auto* n = static_cast<GFXDDSurface*>(m->next);
    m->memory = n->memory;
    m = n;
  }
  m->memory = front;
  for (GFXDDSurface* s = this;; s = static_cast<GFXDDSurface*>(s->next)) {
    if (s->lockCount > 0 && s->memory) {
      s->pixels = s->memory->pixels.data();
      s->stride = s->memory->stride;
    }
    if (s->next == this) break;
  }
  MarkChanged(0, 0, width - 1, height - 1);
  if (lockCount == 0) {
    // The back buffer just came to the front: the pointer goes in for the showing only.
    ScreenRect drawn;
    const bool pointer = ((flags | next->flags) & kSurfacePointer) && memory != nullptr &&
                         DrawSoftwarePointer(this, memory->pixels.data(), memory->stride, &drawn);
    ShowChanges();
    if (pointer) RestoreSoftwarePointer();
  }
}

void GFXDDSurface::Present(const ScreenRect* rect) {
  if (next == this) return;
  ScreenRect whole{0, 0, width - 1, height - 1};
  const ScreenRect* r = rect != nullptr ? rect : &whole;
  IntPoint at{r->left, r->top};
  LockSurface(this);
  Blit(next, r, &at);
  // The last unlock shows the surface; the pointer is in it for that showing only.
  ScreenRect drawn;
  const bool pointer = lockCount == 1 && ((flags | next->flags) & kSurfacePointer) && memory != nullptr &&
                       DrawSoftwarePointer(this, memory->pixels.data(), memory->stride, &drawn);
  if (pointer) MarkChanged(drawn.left, drawn.top, drawn.right, drawn.bottom);
  UnlockSurface(this);
  if (pointer) RestoreSoftwarePointer();
}

void GFXDDSurface::Update() {
  Flip();
  if (pendingCopies > 0 && (flags & kSurfaceFlipChain) && next != this) {
    --pendingCopies;
    ScreenRect whole{0, 0, width - 1, height - 1};
    IntPoint origin{0, 0};
    LockSurface(next);
    next->Blit(this, &whole, &origin);
    UnlockSurface(next);
  }
}

void GFXDDSurface::Blit(GFXSurface* source, const ScreenRect* rect, const IntPoint* point) {
  const int32_t w = rect->right - rect->left + 1, h = rect->bottom - rect->top + 1;
  if (source->kind == kSurfaceDirectDraw && w > 0 && h > 0) {
    // The fast copy between two full-screen surfaces, when the rectangle fits both.
    auto* src = static_cast<GFXDDSurface*>(source);
    if (src->memory != nullptr && memory != nullptr && rect->left >= 0 && rect->top >= 0 &&
        rect->right < source->width && rect->bottom < source->height && point->x >= 0 && point->y >= 0 &&
        point->x + w <= width && point->y + h <= height) {
      for (int32_t y = 0; y < h; ++y)
        std::memmove(memory->pixels.data() + static_cast<size_t>(point->y + y) * memory->stride + point->x,
                     src->memory->pixels.data() + static_cast<size_t>(rect->top + y) * src->memory->stride + rect->left,
                     static_cast<size_t>(w));
      MarkChanged(point->x, point->y, point->x + w - 1, point->y + h - 1);
      return;
    }
  }
  BlitThroughDrawTable(source, rect, point, true);
  MarkChanged(point->x, point->y, point->x + w - 1, point->y + h - 1);
}
