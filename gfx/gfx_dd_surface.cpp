/*
 * Keeps 8-bit surfaces and their screen palette in memory and sends changed areas of the primary
 * one to the platform's display. Writers report what they touched through MarkChanged, which grows
 * one rectangle in the memory block; ShowChanges, run on unlock, flip or palette change, presents
 * that rectangle and empties it. Flip moves the blocks round the ring, while Present copies from
 * the next member. InitDirectDraw and then SetDirectDrawMode must succeed before surfaces can be
 * created, since both creation functions require the device flag and an 8-bit mode.
 */
#include "gfx/gfx_dd_surface.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "gfx/gfx_palette.h"
#include "gfx/screen_memory.h"
#include "platform/video.h"
#include "platform/window.h"

// The changed rectangle belongs to the block, not the surface, so it travels with the pixels when
// a flip moves them.
struct DDSurfaceMemory : ScreenMemory {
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
  // Only 8-bit modes that the platform lists are accepted.
  if (!g_dd.exists || bitsPerPixel != 8) return 0;
  bool listed = false;
  for (const platform::DisplayMode& m : platform::ListDisplayModes())
    if (m.width == width && m.height == height && m.bitsPerPixel == bitsPerPixel) listed = true;
  if (!listed || !platform::SetVideoMode(width, height, true, nullptr)) return 0;
  // Recorded only after the switch worked, because new chains and primary surfaces take their size
  // from these fields.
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
  // One palette shared by the whole ring; it is freed with the last surface that refers to it.
  auto palette = std::shared_ptr<DDPalette>(new (std::nothrow) DDPalette);
  if (palette == nullptr) return 0;
  return LinkFlipChain(surfaces, count, [&](int32_t i) -> GFXDDSurface* {
    GFXDDSurface* s = new (std::nothrow) GFXDDSurface;
    DDSurfaceMemory* m = s ? new (std::nothrow) DDSurfaceMemory : nullptr;
    if (m == nullptr) {
      delete s;
      return nullptr;
    }
    m->Allocate(w, h, 1);
    s->memory = m;
    s->screenPalette = palette;
    s->InitChainMember(i, count, w, h, 8);
    return s;
  });
}

int32_t GFXDDSurface::Create(GFXDDSurface** out, int32_t isPrimary, int32_t width, int32_t height) {
  *out = nullptr;
  if (!g_dd.exists || ModeBits() != 8) return 0;
  // A primary surface ignores the size passed in and takes that of the current mode.
  if (isPrimary) {
    width = ScreenBuffer().modeWidth;
    height = ScreenBuffer().modeHeight;
  }
  if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return 0;
  GFXDDSurface* s = new (std::nothrow) GFXDDSurface;
  DDSurfaceMemory* m = s ? new (std::nothrow) DDSurfaceMemory : nullptr;
  auto palette = std::shared_ptr<DDPalette>(m ? new (std::nothrow) DDPalette : nullptr);
  if (s == nullptr || m == nullptr || palette == nullptr) {
    // The block has not been handed to the surface yet, so both are deleted here; whichever is
    // null is harmless.
    delete m;
    delete s;
    return 0;
  }
  m->Allocate(width, height, 1);
  s->memory = m;
  s->screenPalette = palette;
  s->isPrimary = isPrimary ? 1 : 0;
  s->InitSize(width, height, 8);
  if (!isPrimary) {
    // An offscreen surface starts cleared to colour 0.
    LockSurface(s);
    // The clear runs between lock and unlock because only Lock sets the pixel pointer.
    s->GetDrawTable()->clear(s, 0);
    UnlockSurface(s);
  }
  *out = s;
  return 1;
}

// Frees the block held now, which after a flip may be one that was allocated for another member.
GFXDDSurface::~GFXDDSurface() { delete memory; }

const uint8_t* GFXDDSurface::ScreenPalette() const { return screenPalette ? &screenPalette->entries[0].red : nullptr; }

void GFXDDSurface::SetPalette(GFXPalette* newPalette, int32_t first, int32_t count, int32_t) {
  if (!AdoptPalette(newPalette, &first, &count)) return;
  if (ModeBits() != 8 || palette == nullptr) return;
  ApplyStaticColorsForDisplay(palette);
  // The colours go to the ring's primary when it is a surface of this kind, so setting a palette
  // on a back buffer also changes the screen.
  GFXSurface* shown = FindRingPrimary(this);
  auto* target = static_cast<GFXDDSurface*>(shown != nullptr && shown->kind == kSurfaceDirectDraw ? shown : this);
  if (!target->screenPalette) return;
  // Four bytes an entry: first 10 and count 5 copy 20 bytes starting at byte 40.
  std::memcpy(&target->screenPalette->entries[first], &palette->entries[first], static_cast<size_t>(count) * 4);
  // The screen's colours change at once.
  target->MarkChanged(0, 0, target->width - 1, target->height - 1);
  // While the target is locked the mark stays, and its unlock shows the new colours.
  if (target->lockCount == 0) target->ShowChanges();
}

void GFXDDSurface::Lock() {
  if (memory == nullptr) return;
  pixels = memory->pixels.data();
  stride = memory->stride;
}

// Writing through the pixel pointer is not noticed by itself: only areas passed to MarkChanged are
// shown here.
void GFXDDSurface::Unlock() {
  pixels = nullptr;
  stride = 0;
  ShowChanges();
}

// Edges are inclusive and cut to the surface; an area wholly outside is ignored. Several areas
// merge into one bounding box: {0, 0, 9, 9} and {100, 50, 109, 59} become {0, 0, 109, 59}.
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
  // Returns with the rectangle intact, so the changes are still pending for a later call.
  if (!g_dd.exists || !platform::IsFullScreen()) return;
  platform::IndexedFrame frame;
  frame.pixels = memory->pixels.data();
  frame.stride = memory->stride;
  frame.width = width;
  frame.height = height;
  frame.palette = &screenPalette->entries[0].red;
  ScreenRect r = memory->changed;
  // The frame describes the whole surface and the saved copy r limits what is shown, so the mark
  // can be emptied for the next round.
  memory->changed = kEmptyRect;
  platform::Present(frame, 0, 0, &r);
}

void GFXDDSurface::Flip() {
  // The members' memory moves one place round the ring: the first back buffer comes to the front.
  if (ringSize < 2) return;
  RotateRingMemory(this);
  // Marked after the rotation, so the mark lands on the block that has just come to the front. If
  // the surface is locked, showing waits for the unlock.
  MarkChanged(0, 0, width - 1, height - 1);
  if (lockCount == 0) {
    // The back buffer just came to the front: the pointer goes in for the showing only.
    const bool pointer = DrawPointerInBlock(this, nullptr);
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
  // A count of 1 means only the lock taken above is held, so the coming unlock is the one that
  // shows. With an outer lock the pointer is left out.
  const bool pointer = lockCount == 1 && DrawPointerInBlock(this, &drawn);
  if (pointer) MarkChanged(drawn.left, drawn.top, drawn.right, drawn.bottom);
  UnlockSurface(this);
  // Removes the pointer from memory after the showing. The area is not marked here, so the screen
  // keeps the pointer.
  if (pointer) RestoreSoftwarePointer();
}

void GFXDDSurface::Blit(GFXSurface* source, const ScreenRect* rect, const IntPoint* point) {
  const int32_t w = rect->right - rect->left + 1, h = rect->bottom - rect->top + 1;
  // The fast copy between two full-screen surfaces, when the rectangle fits both.
  if (source->kind == kSurfaceDirectDraw && BlockCopyFits(this, static_cast<GFXDDSurface*>(source), rect, point)) {
    CopyBlockRows(memory, static_cast<GFXDDSurface*>(source)->memory, rect, point, 1);
    // The area is only marked; showing it is left to a later unlock or ShowChanges.
    MarkChanged(point->x, point->y, point->x + w - 1, point->y + h - 1);
    return;
  }
  BlitThroughDrawTable(source, rect, point, true);
  // The rectangle may hang over the edge here, as MarkChanged cuts it: x = 600 with w = 100 on a
  // 640-wide surface ends at 639.
  MarkChanged(point->x, point->y, point->x + w - 1, point->y + h - 1);
}
