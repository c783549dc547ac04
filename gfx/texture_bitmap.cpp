/*
 * Gives the resource cache its load and destroy functions for bitmaps and bitmap arrays, and loads
 * single textures that may be shrunk on the way. LoadTextureBitmap opens its own resource stream
 * instead of asking the cache, so the result belongs to the caller, who frees it with
 * FreeTextureBitmap. When shrinking applies, TextureReductionShift picks the factor and Reduced
 * draws the smaller copy that replaces the original.
 */
#include "gfx/texture_bitmap.h"

#include "services/pref_table.h"
#include "services/resource_cache.h"
#include "services/resource_stream.h"
#include "gfx/draw_table.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_mem_surface.h"
#include "gfx/gfx_types.h"

namespace {

constexpr int kReducePref = 55;

void* LoadBitmap(StreamIO& s) { return GFXBitmap::Load(s, 0); }
void* LoadBitmapArray(StreamIO& s) { return GFXBitmapArray::Load(s, 0); }
void DestroyBitmap(void* p) { delete static_cast<GFXBitmap*>(p); }
void DestroyBitmapArray(void* p) { delete static_cast<GFXBitmapArray*>(p); }

// A new bitmap of the source drawn at the smaller size; null when it cannot be made.
GFXBitmap* Reduced(const GFXBitmap& source, int32_t width, int32_t height) {
  GFXMemSurface* surface = GFXMemSurface::CreateWithBitmap(width, height, 8);
  if (!surface) return nullptr;
  GFXBitmap* result = GFXMemSurface::GetBitmap(surface);
  // The surface gives up its bitmap here; otherwise deleting the surface below would take the
  // result with it.
  surface->ownsBitmap = 0;
  surface->Lock();
  const IntPoint at{0, 0}, size{width, height};
  if (const DrawTable* table = surface->GetDrawTable()) table->stretchBitmap(surface, &source, &at, &size, 0);
  else StretchBitmap(surface, &source, &at, &size, 0);
  surface->Unlock();
  delete surface;
  return result;
}

}  // namespace

void InstallBitmapResourceTypes() {
  SetResourceTypeOps(ResourceType::kBitmap, {LoadBitmap, DestroyBitmap});
  SetResourceTypeOps(ResourceType::kBitmapArray, {LoadBitmapArray, DestroyBitmapArray});
}

GFXBitmap* LoadCachedBitmap(const char* name) {
  return static_cast<GFXBitmap*>(LoadCachedResource(ResourceType::kBitmap, name));
}

GFXBitmapArray* LoadCachedBitmapArray(const char* name) {
  return static_cast<GFXBitmapArray*>(LoadCachedResource(ResourceType::kBitmapArray, name));
}

// In mode 2 a texture 100 pixels wide gets shift 1 and becomes 50 wide, while one of 128 gets
// shift 2 and becomes 32. A mode other than 0 and 1 acts as 2.
int32_t TextureReductionShift(int32_t mode, int32_t width) {
  if (mode == 0) return 0;
  if (mode == 1) return 1;
  return width < 128 ? 1 : 2;
}

GFXBitmap* LoadTextureBitmap(const char* name) {
  ResourceStream stream;
  if (!name || !stream.Open(name)) return nullptr;
  GFXBitmap* bitmap = GFXBitmap::Load(stream, 0);
  stream.Close();
  if (!bitmap) return nullptr;
  const int32_t mode = GetTextureReduction();
  if (GetPref(kReducePref) == 0 || mode == 0 || bitmap->bitsPerPixel != 8) return bitmap;
  const int32_t shift = TextureReductionShift(mode, bitmap->width);
  // Both sides round down: 256 x 3 with shift 2 gives 64 x 0, which the check below turns away.
  const int32_t w = bitmap->width >> shift, h = bitmap->height >> shift;
  // A texture too small to reduce is kept as it is.
  if (w <= 0 || h <= 0) return bitmap;
  GFXBitmap* small = Reduced(*bitmap, w, h);
  // A failed reduction costs only the saving in size: the caller still gets the full bitmap.
  if (!small) return bitmap;
  delete bitmap;
  return small;
}

void FreeTextureBitmap(GFXBitmap* bitmap) { delete bitmap; }
