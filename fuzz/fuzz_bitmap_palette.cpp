// Bitmap, bitmap-array and palette readers on arbitrary bytes; whatever loads must save and
// load again.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "services/stream_io.h"
#include "gfx/chunk_file.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"

namespace {

// Being volatile, it forces the compiler to keep reads whose values nobody uses.
volatile uint8_t sink;

// Touches the last byte of every part a loaded object claims to have, so the sanitizer sees
// any size that does not match its block.
void Touch(const GFXBitmap* b) {
  sink = b->Row(b->height - 1)[b->width * b->bitsPerPixel / 8 - 1];
  int64_t size = int64_t{b->width} * b->height;
  // Each level has a quarter of the bytes of the one before: a 64 by 64 bitmap is read at index
  // 4095, then 1023. Once the division reaches 0 there is no last byte to read.
  for (int i = 0; i < b->detailLevelCount; ++i, size /= 4)
    if (size > 0) sink = b->detailLevels[i][size - 1];
  sink = b->pixels[b->dataSize - 1];
}

void Touch(const GFXBitmapArray* a) {
  for (int32_t i = 0; i < a->count; ++i) Touch(a->bitmaps[i]);
  if (a->userRecords && a->userRecordSize > 0) sink = a->userRecords[a->count * a->userRecordSize - 1];
  // Looks up the last id in the map, or 0 when the array has no map.
  if (a->count > 0) sink = static_cast<uint8_t>(GFXBitmapArray::FindIndex(a, a->idMap ? a->idMap[a->count - 1] : 0));
}

void Touch(GFXPalette* p) {
  // The table's size is a power of two: shadeBits 5 and hazeBits 0 give 8192 bytes, so index 8191
  // is read.
  if (p->shadeTable) sink = p->shadeTable[(size_t{1} << (p->shadeBits + p->hazeBits + 8)) - 1];
  if (p->translucencyTables)
    for (int32_t level = 0; level < p->levelCount; ++level) {
      // The level is set before its 256 rows are asked for; a null row is skipped.
      p->SetTranslucencyLevel(level);
      for (int c = 0; c < 256; ++c)
        if (const uint8_t* row = p->RemapRow(c)) sink = row[255];
    }
  sink = static_cast<uint8_t>(p->FindNearestColor(0x808080));
}

// Loads, touches, writes and reloads with the same options throughout. Input that does not load is
// simply dropped, and so is a refused write, but written bytes that fail to load abort the run.
template <typename T, typename LoadFn, typename WriteFn>
void Check(const uint8_t* data, size_t size, int32_t options, LoadFn load, WriteFn write) {
  std::vector<uint8_t> copy(data, data + size);
  // An empty vector may return null from data(); reserving a byte gives the stream a real pointer.
  copy.reserve(1);
  MemRWStream in(static_cast<int32_t>(size), copy.data());
  T* loaded = load(in, options);
  if (!loaded) return;
  Touch(loaded);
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
  // The cap also keeps the size within the int32_t that the stream takes.
  if (size > (1 << 20)) return 0;
  for (int32_t options : {0, 1}) {
    Check<GFXBitmap>(data, size, options, GFXBitmap::Load, GFXBitmap::Write);
    Check<GFXBitmapArray>(data, size, options, GFXBitmapArray::Load, GFXBitmapArray::Write);
  }
  Check<GFXPalette>(data, size, 0, GFXPalette::Load, GFXPalette::Write);
  Check<GFXPalette>(data, size, GFXPalette::kWriteRiff, GFXPalette::Load, GFXPalette::Write);
  return 0;
}
