// Sprite animation files of arbitrary bytes: loaded from memory (no bitmap is found), then every
// frame drawn onto a small surface.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "services/stream_io.h"
#include "gfx/animation_set.h"
#include "gfx/gfx_mem_surface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 17)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  bytes.reserve(1);
  MemRWStream s(static_cast<int32_t>(bytes.size()), bytes.data());
  AnimationSet set;
  if (set.LoadFromStream(s, static_cast<int32_t>(bytes.size()))) {
    static GFXMemSurface* surface = GFXMemSurface::CreateWithBitmap(64, 48, 8);
    LockSurface(surface);
    for (int32_t f = -1; f <= set.FrameCount() && f < 4096; ++f) set.DrawFrame(f, 10, 10, surface);
    UnlockSurface(surface);
  }
  return 0;
}
