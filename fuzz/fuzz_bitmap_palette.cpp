// Bitmap, bitmap-array and palette readers on arbitrary bytes; whatever loads must save and
// load again.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/stream_io.h"
#include "gfx/chunk_file.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"

namespace {

template <typename T, typename LoadFn, typename WriteFn>
void Check(const uint8_t* data, size_t size, int32_t options, LoadFn load, WriteFn write) {
  std::vector<uint8_t> copy(data, data + size);
  copy.reserve(1);
  MemRWStream in(static_cast<int32_t>(size), copy.data());
  T* loaded = load(in, options);
  if (!loaded) return;
  BufferWStream out;
  if (write(loaded, out, options)) {
    out.bytes.reserve(1);
    MemRWStream again(static_cast<int32_t>(out.bytes.size()), out.bytes.data());
    T* reloaded = load(again, options);
    if (!reloaded) std::abort();
    delete reloaded;
  }
  delete loaded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  for (int32_t options : {0, 1}) {
    Check<GFXBitmap>(data, size, options, GFXBitmap::Load, GFXBitmap::Write);
    Check<GFXBitmapArray>(data, size, options, GFXBitmapArray::Load, GFXBitmapArray::Write);
  }
  Check<GFXPalette>(data, size, 0, GFXPalette::Load, GFXPalette::Write);
  Check<GFXPalette>(data, size, GFXPalette::kWriteRiff, GFXPalette::Load, GFXPalette::Write);
  return 0;
}
