/*
 * Looks up one cursor by resource id and flattens it into index pixels, RGB triples and a hot
 * spot. The bitmap array is freed on return, so everything is copied out, and each failure returns
 * before the output is touched.
 */
#include "frame/cursor_images.h"

#include <memory>

#include "services/cursor.h"
#include "services/little_endian.h"
#include "services/resource_stream.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"

bool LoadCursorImage(int32_t resourceId, CursorPixels* out) {
  ResourceStream s;
  if (!s.Open(kCursorArchiveName)) return false;
  std::unique_ptr<GFXBitmapArray> cursors(GFXBitmapArray::Load(s, GFXBitmap::kKeepPalette));
  if (!cursors || !cursors->idMap) return false;
  const int32_t index = GFXBitmapArray::FindIndex(cursors.get(), resourceId);
  const GFXBitmap* b = cursors->Get(index);
  if (!b || b->bitsPerPixel != 8 || !b->palette) return false;
  out->width = b->width;
  out->height = b->height;
  out->hotX = out->hotY = 0;
  // Records lie userRecordSize bytes apart: with 8-byte records, index 3 starts at byte 24. With
  // no records, or ones too short for two int32 values, the hot spot stays 0, 0.
  if (cursors->userRecords && cursors->userRecordSize >= 8) {
    const uint8_t* r = cursors->userRecords + static_cast<size_t>(index) * cursors->userRecordSize;
    out->hotX = LoadLeI32(r);
    out->hotY = LoadLeI32(r + 4);
  }
  out->pixels.resize(static_cast<size_t>(b->width) * b->height);
  for (int32_t y = 0; y < b->height; ++y)
    for (int32_t x = 0; x < b->width; ++x) out->pixels[static_cast<size_t>(y) * b->width + x] = b->Row(y)[x];
  out->palette.resize(256 * 3);
  for (int i = 0; i < 256; ++i) {
    out->palette[i * 3] = b->palette->entries[i].red;
    out->palette[i * 3 + 1] = b->palette->entries[i].green;
    out->palette[i * 3 + 2] = b->palette->entries[i].blue;
  }
  return true;
}
