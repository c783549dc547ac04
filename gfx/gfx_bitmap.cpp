#include "gfx/gfx_bitmap.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "services/file_stream.h"
#include "services/record_layout.h"
#include "gfx/chunk_file.h"
#include "gfx/gfx_palette.h"

namespace {

// The "head" chunk: the count of chunks that follow it, the size and the drawing flags.
struct BitmapHead {
  uint32_t count = 0;
  int32_t width = 0, height = 0, bitsPerPixel = 0;
  uint32_t flags = 0;
};
template <class Io>
void Layout(Io& io, BitmapHead& h) {
  io.Field(h.count);
  io.Field(h.width);
  io.Field(h.height);
  io.Field(h.bitsPerPixel);
  io.Field(h.flags);
}
constexpr uint32_t kBitmapHeadBytes = 20;


// Sizes a file may ask for: large enough for any screen or texture, small enough that a
// lying header cannot exhaust memory.
constexpr int32_t kMaxDimension = 16384;
constexpr int64_t kMaxLevelBytes = 64 << 20;
constexpr int32_t kMaxArrayCount = 65536;
// The chunks a bitmap or an array may hold before its "head" (the writer puts none there but the
// container header).
constexpr int32_t kMaxChunksBeforeHead = 8;
constexpr uint32_t kMaxUserBytes = 16 << 20;

bool ValidShape(int32_t width, int32_t height, int32_t bpp) {
  if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension) return false;
  if (bpp != 8 && bpp != 16) return false;
  return int64_t{height} * GFXBitmap::StrideFor(width, bpp) <= kMaxLevelBytes;
}

void ResetEmpty(GFXBitmap* b) {
  b->Free();
  b->width = b->height = b->stride = b->bitsPerPixel = b->dataSize = 0;
  b->detailLevelCount = 0;
}

// The pixel block of width x height rows of stride bytes, owned.
bool AllocPixels(GFXBitmap* b, uint32_t size) {
  if (b->flags & GFXBitmap::kOwnsPixels) delete[] b->pixels;
  b->pixels = new (std::nothrow) uint8_t[size ? size : 1]();
  if (!b->pixels) {
    b->flags &= ~GFXBitmap::kOwnsPixels;
    return false;
  }
  b->flags |= GFXBitmap::kOwnsPixels;
  b->dataSize = static_cast<int32_t>(size);
  return true;
}

bool ReadBmp(GFXBitmap* b, StreamIO& s, int32_t options) {
  // The tag and size fields held "BM", the file size and the first reserved word.
  uint8_t info[40];
  if (!chunkio::Skip(s, 6) || !chunkio::ReadBytes(s, 40, info)) return false;
  auto u16 = [&](int o) { return static_cast<uint32_t>(info[o] | info[o + 1] << 8); };
  auto u32 = [&](int o) { return u16(o) | u16(o + 2) << 16; };
  const int32_t width = static_cast<int32_t>(u32(4));
  const int32_t rawHeight = static_cast<int32_t>(u32(8));
  const uint32_t bitCount = u16(14), compression = u32(16);
  uint32_t colors = u32(32);
  if (colors == 0) colors = 256;
  // Only 8-bit uncompressed pixels are palette indices we can take as they are.
  if (bitCount != 8 || compression != 0 || colors > 256 || rawHeight == INT32_MIN) return false;
  const int32_t height = rawHeight < 0 ? -rawHeight : rawHeight;
  if (!ValidShape(width, height, 8)) return false;

  uint8_t table[256 * 4];
  if (!chunkio::ReadBytes(s, colors * 4, table)) return false;
  if (options & GFXBitmap::kKeepPalette) {
    std::unique_ptr<GFXPalette> p(new (std::nothrow) GFXPalette);
    if (!p) return false;
    for (uint32_t i = 0; i < colors; ++i) p->entries[i] = {table[i * 4 + 2], table[i * 4 + 1], table[i * 4], 4};
    delete b->palette;  // a palette chunk before the picture is replaced, not lost
    b->palette = p.release();
  }
  b->width = width;
  b->height = height;
  b->bitsPerPixel = 8;
  b->stride = GFXBitmap::StrideFor(width, 8);
  const uint32_t size = static_cast<uint32_t>(height) * static_cast<uint32_t>(b->stride);
  if (!AllocPixels(b, size) || !chunkio::ReadBytes(s, size, b->pixels)) return false;
  if (rawHeight > 0) {
    std::vector<uint8_t> tmp(static_cast<size_t>(b->stride));
    for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
      std::memcpy(tmp.data(), b->Row(top), tmp.size());
      std::memcpy(b->Row(top), b->Row(bottom), tmp.size());
      std::memcpy(b->Row(bottom), tmp.data(), tmp.size());
    }
  }
  return b->SetDetailLevels(1);
}

void WriteRows(const GFXBitmap* b, StreamIO& s, bool bottomUp) {
  // A view into a parent may end before its last row's stride does: write only the pixels.
  const uint32_t rowBytes = static_cast<uint32_t>(b->width * b->bitsPerPixel / 8);
  for (int32_t i = 0; i < b->height && s.GetStatus() == StreamStatus::Ok; ++i) {
    const int32_t y = bottomUp ? b->height - 1 - i : i;
    chunkio::WriteBytes(s, rowBytes, b->Row(y));
    chunkio::WriteZeros(s, static_cast<uint32_t>(b->stride) - rowBytes);
  }
}

bool WriteBmp(const GFXBitmap* b, StreamIO& s) {
  if (b->bitsPerPixel != 8) return false;
  const uint32_t image = static_cast<uint32_t>(b->height) * static_cast<uint32_t>(b->stride);
  chunkio::WriteBytes(s, 2, "BM");
  chunkio::WriteU32(s, 1078 + image);
  chunkio::WriteU16(s, 0);
  chunkio::WriteU16(s, 0);
  chunkio::WriteU32(s, 1078);
  chunkio::WriteU32(s, 40);
  chunkio::WriteI32(s, b->width);
  chunkio::WriteI32(s, b->height);
  chunkio::WriteU16(s, 1);
  chunkio::WriteU16(s, static_cast<uint16_t>(b->bitsPerPixel));
  chunkio::WriteU32(s, 0);
  chunkio::WriteU32(s, image);
  for (int i = 0; i < 4; ++i) chunkio::WriteU32(s, 0);
  uint8_t table[256 * 4];
  if (b->palette) {
    GFXPalette::ToRGBQuads(b->palette, table);
  } else {
    for (int i = 0; i < 256; ++i) {
      table[i * 4] = table[i * 4 + 1] = table[i * 4 + 2] = static_cast<uint8_t>(i);
      table[i * 4 + 3] = 0;
    }
  }
  chunkio::WriteBytes(s, sizeof table, table);
  WriteRows(b, s, true);
  return s.GetStatus() == StreamStatus::Ok;
}

// Content size of a bitmap's "PBMP" chunk.
uint32_t StoredSize(const GFXBitmap* b, int32_t options) {
  uint32_t size = 8 + 20 + 8 + static_cast<uint32_t>(b->dataSize) + 8 + 4;
  if ((options & GFXBitmap::kKeepPalette) && b->palette) size += 8 + static_cast<uint32_t>(b->palette->GetStoredSize());
  return size;
}

}  // namespace

int32_t GFXBitmap::StrideFor(int32_t width, int32_t bitsPerPixel) {
  const int64_t bytes = (int64_t{width} * bitsPerPixel + 7) / 8;
  return static_cast<int32_t>((bytes + 3) & ~int64_t{3});
}

GFXBitmap* GFXBitmap::Create(int32_t width, int32_t height, int32_t bitsPerPixel) {
  if (!ValidShape(width, height, bitsPerPixel)) return nullptr;
  GFXBitmap* b = new (std::nothrow) GFXBitmap;
  if (!b) return nullptr;
  b->width = width;
  b->height = height;
  b->bitsPerPixel = bitsPerPixel;
  b->stride = StrideFor(width, bitsPerPixel);
  if (!AllocPixels(b, static_cast<uint32_t>(height) * static_cast<uint32_t>(b->stride))) {
    delete b;
    return nullptr;
  }
  b->SetDetailLevels(1);
  return b;
}

GFXBitmap* GFXBitmap::CreateWithDetailLevels(int32_t width, int32_t height, int32_t count) {
  if (count < 1 || count > kMaxDetailLevels || !ValidShape(width, height, 8)) return nullptr;
  const int32_t stride = StrideFor(width, 8);
  if (count > 1 && stride != width) return nullptr;
  int64_t total = 0, size = int64_t{width} * height;
  for (int32_t i = 0; i < count; ++i, size /= 4) total += size;
  total = std::max(total, int64_t{height} * stride);
  if (total > INT32_MAX) return nullptr;
  std::unique_ptr<GFXBitmap> b(new (std::nothrow) GFXBitmap);
  if (!b) return nullptr;
  b->width = width;
  b->height = height;
  b->bitsPerPixel = 8;
  b->stride = stride;
  if (!AllocPixels(b.get(), static_cast<uint32_t>(total)) || !b->SetDetailLevels(count)) return nullptr;
  return b.release();
}

GFXBitmap* GFXBitmap::CreateSubBitmap(GFXBitmap* parent, const ScreenRect& rect) {
  GFXBitmap* b = new (std::nothrow) GFXBitmap;
  if (!b) return nullptr;
  SetSubBitmap(b, parent, rect);
  if (!b->pixels) {
    delete b;
    return nullptr;
  }
  return b;
}

void GFXBitmap::SetSubBitmap(GFXBitmap* b, GFXBitmap* parent, const ScreenRect& r) {
  ResetEmpty(b);
  // A view must lie inside its parent; anything else is left empty.
  if (!parent || !parent->pixels || r.left < 0 || r.top < 0 || r.right < r.left || r.bottom < r.top ||
      r.right >= parent->width || r.bottom >= parent->height)
    return;
  b->width = r.right - r.left + 1;
  b->height = r.bottom - r.top + 1;
  b->stride = parent->stride;
  b->bitsPerPixel = parent->bitsPerPixel;
  b->dataSize = b->height * b->stride;
  b->pixels = parent->Row(r.top) + r.left * parent->bitsPerPixel / 8;
  b->detailLevelCount = 1;
  b->detailLevels[0] = b->pixels;
}

void GFXBitmap::Free() {
  delete palette;
  palette = nullptr;
  if (flags & kOwnsPixels) delete[] pixels;
  pixels = nullptr;
  flags = 0;
  std::fill(std::begin(detailLevels), std::end(detailLevels), nullptr);
  opaqueRuns.clear();
  runRowStart.clear();
  rowExtents.clear();
}

void GFXBitmap::BuildOpaqueRuns() {
  opaqueRuns.clear();
  runRowStart.clear();
  rowExtents.clear();
  if (Attribute() != kTransparent || bitsPerPixel != 8 || !pixels || width <= 0 || height <= 0 || width > 65535)
    return;
  std::vector<OpaqueRun> runs, extents;
  std::vector<uint32_t> starts;
  starts.reserve(static_cast<size_t>(height) + 1);
  extents.reserve(static_cast<size_t>(height));
  int64_t opaque = 0;
  for (int32_t y = 0; y < height; ++y) {
    starts.push_back(static_cast<uint32_t>(runs.size()));
    const uint8_t* row = Row(y);
    int32_t x = 0, first = -1, last = -1;
    while (x < width) {
      while (x < width && row[x] == 0) ++x;
      const int32_t start = x;
      while (x < width && row[x] != 0) ++x;
      if (x > start) {
        runs.push_back(OpaqueRun{static_cast<uint16_t>(start), static_cast<uint16_t>(x - start)});
        opaque += x - start;
        if (first < 0) first = start;
        last = x;
      }
    }
    extents.push_back(first < 0 ? OpaqueRun{0, 0} : OpaqueRun{static_cast<uint16_t>(first), static_cast<uint16_t>(last - first)});
  }
  starts.push_back(static_cast<uint32_t>(runs.size()));
  // Runs shorter than a few words on average cost more to walk than the masked copy.
  if (runs.size() * 12 > static_cast<size_t>(opaque)) {
    extentTop = 0;
    while (extentTop < height && extents[static_cast<size_t>(extentTop)].length == 0) ++extentTop;
    extentBottom = height - 1;
    while (extentBottom >= extentTop && extents[static_cast<size_t>(extentBottom)].length == 0) --extentBottom;
    rowExtents = std::move(extents);
    return;
  }
  opaqueRuns = std::move(runs);
  runRowStart = std::move(starts);
}

bool GFXBitmap::SetDetailLevels(int32_t count) {
  if (count < 1 || count > kMaxDetailLevels || !pixels) return false;
  // Levels are laid out by width x height bytes, each a quarter of the one before.
  int64_t offset = 0, size = int64_t{width} * height;
  uint8_t* levels[kMaxDetailLevels] = {};
  for (int32_t i = 0; i < count; ++i) {
    levels[i] = pixels + offset;
    offset += size;
    size /= 4;
  }
  const int64_t needed = std::max(int64_t{height} * stride, offset);
  if (needed > dataSize) return false;
  std::copy(std::begin(levels), std::end(levels), detailLevels);
  detailLevelCount = count;
  return true;
}

GFXBitmap* GFXBitmap::Load(StreamIO& stream, int32_t options) {
  return chunkio::LoadNew<GFXBitmap>(stream, options);
}

bool GFXBitmap::Read(GFXBitmap* b, StreamIO& s, int32_t options) {
  if (!b) return false;
  ResetEmpty(b);
  b->detailLevelCount = 1;
  bool headSeen = false, dataSeen = false, first = true;
  uint32_t remaining = 0;
  int32_t levels = 1, beforeHead = 0;
  auto fail = [&] {
    ResetEmpty(b);
    return false;
  };
  for (;;) {
    ChunkHeader h;
    if (!chunkio::ReadHeader(s, &h)) return fail();
    const bool afterHead = headSeen;
    // Until "head" counts them, chunks are few: a stream of empty ones (a zero-filled file) ends here.
    if (!headSeen && ++beforeHead > kMaxChunksBeforeHead) return fail();
    if (!headSeen && h.tag[0] == 'B' && h.tag[1] == 'M') {
      if (!ReadBmp(b, s, options)) return fail();
      b->BuildOpaqueRuns();
      return true;
    } else if (h.Is("PBMP")) {
      if (!headSeen && !first) return fail();  // the container header comes once, first
    } else if (h.Is("head")) {
      uint8_t raw[kBitmapHeadBytes];
      BitmapHead head;
      if (h.size != kBitmapHeadBytes || !chunkio::ReadBytes(s, kBitmapHeadBytes, raw) ||
          !ReadRecord(raw, sizeof raw, head))
        return fail();
      if (headSeen || !ValidShape(head.width, head.height, head.bitsPerPixel)) return fail();
      b->width = head.width;
      b->height = head.height;
      b->bitsPerPixel = head.bitsPerPixel;
      b->stride = StrideFor(head.width, head.bitsPerPixel);
      // Ownership is ours to decide, not the file's.
      b->flags = (head.flags & ~kOwnsPixels) | (b->flags & kOwnsPixels);
      remaining = head.count & 0xFFFFFF;
      headSeen = true;
      if (remaining == 0) break;
    } else if (h.Is("PPAL")) {
      if (options & kKeepPalette) {
        std::unique_ptr<GFXPalette> p(GFXPalette::Load(s, options));
        if (!p) return fail();
        delete b->palette;
        b->palette = p.release();
      } else if (!chunkio::Skip(s, h.size)) {
        return fail();
      }
    } else if (h.Is("DETL")) {
      if (h.size != 4 || !chunkio::ReadI32(s, &levels)) return fail();
      if (levels < 1 || levels > kMaxDetailLevels) return fail();
    } else if (h.Is("data")) {
      // The block holds level 0 and the smaller levels, which add less than a third more.
      const int64_t level0 = int64_t{b->height} * b->stride;
      if (!headSeen || h.size < level0 || h.size > 2 * level0) return fail();
      if (!AllocPixels(b, h.size) || !chunkio::ReadBytes(s, h.size, b->pixels)) return fail();
      dataSeen = true;
    } else {
      if (first || !chunkio::Skip(s, h.size)) return fail();
    }
    first = false;
    if (afterHead && --remaining == 0) break;
  }
  if (!dataSeen || !b->SetDetailLevels(levels)) return fail();
  b->BuildOpaqueRuns();
  return true;
}

GFXBitmap* GFXBitmap::LoadFile(const char* fileName, int32_t options) {
  FileRStream s;
  if (!fileName || !s.Open(fileName)) return nullptr;
  return Load(s, options);
}

bool GFXBitmap::Write(const GFXBitmap* b, StreamIO& s, int32_t options) {
  if (!b || !b->pixels || b->height <= 0 || b->width <= 0) return false;
  if (options < 0) return WriteBmp(b, s);
  const bool withPalette = (options & kKeepPalette) && b->palette;
  chunkio::WriteHeader(s, "PBMP", StoredSize(b, options));
  chunkio::WriteHeader(s, "head", kBitmapHeadBytes);
  std::vector<uint8_t> head;
  AppendRecord(head, BitmapHead{withPalette ? 3u : 2u, b->width, b->height, b->bitsPerPixel, b->flags});
  chunkio::WriteBytes(s, kBitmapHeadBytes, head.data());
  if (withPalette && !GFXPalette::Write(b->palette, s, 0)) return false;
  chunkio::WriteHeader(s, "data", static_cast<uint32_t>(b->dataSize));
  if (b->flags & kOwnsPixels) {
    chunkio::WriteBytes(s, static_cast<uint32_t>(b->dataSize), b->pixels);
  } else {
    WriteRows(b, s, false);
    chunkio::WriteZeros(s, static_cast<uint32_t>(b->dataSize - b->height * b->stride));
  }
  chunkio::WriteHeader(s, "DETL", 4);
  chunkio::WriteI32(s, b->detailLevelCount);
  return s.GetStatus() == StreamStatus::Ok;
}

bool GFXBitmap::SaveFile(const GFXBitmap* b, const char* fileName, int32_t options) {
  BufferWStream s;
  if (!Write(b, s, options)) return false;
  return chunkio::WriteWholeFile(fileName, s.bytes);
}

// ---- GFXBitmapArray ----

void GFXBitmapArray::Free() {
  if (bitmaps)
    for (int32_t i = 0; i < count; ++i) delete bitmaps[i];
  delete[] bitmaps;
  delete[] userRecords;
  delete[] idMap;
  bitmaps = nullptr;
  userRecords = nullptr;
  idMap = nullptr;
  count = userRecordSize = 0;
}

GFXBitmapArray* GFXBitmapArray::Load(StreamIO& stream, int32_t options) {
  return chunkio::LoadNew<GFXBitmapArray>(stream, options);
}

GFXBitmapArray* GFXBitmapArray::LoadFile(const char* fileName, int32_t options) {
  FileRStream s;
  if (!fileName || !s.Open(fileName)) return nullptr;
  return Load(s, options);
}

bool GFXBitmapArray::Read(GFXBitmapArray* a, StreamIO& s, int32_t options) {
  if (!a) return false;
  a->Free();
  bool headSeen = false, first = true;
  uint32_t remaining = 0;
  int32_t next = 0, beforeHead = 0;
  auto fail = [&] {
    a->Free();
    return false;
  };
  for (;;) {
    ChunkHeader h;
    if (!chunkio::ReadHeader(s, &h)) return fail();
    const bool afterHead = headSeen;
    // Until "head" counts them, chunks are few: a stream of empty ones (a zero-filled file) ends here.
    if (!headSeen && ++beforeHead > kMaxChunksBeforeHead) return fail();
    if (h.Is("PBMA")) {
      if (!headSeen && !first) return fail();  // the container header comes once, first
    } else if (h.Is("head")) {
      uint32_t chunks;
      int32_t n;
      if (headSeen || h.size != 8 || !chunkio::ReadU32(s, &chunks) || !chunkio::ReadI32(s, &n)) return fail();
      if (n < 0 || n > kMaxArrayCount) return fail();
      a->bitmaps = new (std::nothrow) GFXBitmap*[n ? n : 1]();
      if (!a->bitmaps) return fail();
      a->count = n;
      remaining = chunks & 0xFFFFFF;
      headSeen = true;
      if (remaining == 0) break;
    } else if (h.Is("user") && headSeen) {
      if (a->count == 0 || h.size > kMaxUserBytes || a->userRecords) return fail();
      a->userRecords = new (std::nothrow) uint8_t[h.size ? h.size : 1]();
      if (!a->userRecords || !chunkio::ReadBytes(s, h.size, a->userRecords)) return fail();
      a->userRecordSize = static_cast<int32_t>(h.size / static_cast<uint32_t>(a->count));
    } else if (h.Is("rmap") && headSeen) {
      if (h.size != static_cast<uint32_t>(a->count) * 4 || a->idMap) return fail();
      a->idMap = new (std::nothrow) int32_t[a->count ? a->count : 1]();
      if (!a->idMap) return fail();
      for (int32_t i = 0; i < a->count; ++i)
        if (!chunkio::ReadI32(s, &a->idMap[i])) return fail();
    } else if (h.Is("PBMP") && headSeen) {
      if (next >= a->count) return fail();
      GFXBitmap* b = GFXBitmap::Load(s, options);
      if (!b) return fail();
      a->bitmaps[next++] = b;
    } else {
      if (!chunkio::Skip(s, h.size)) return fail();
    }
    first = false;
    if (afterHead && --remaining == 0) break;
  }
  // Every slot must hold a bitmap: users index the array without checking.
  if (next != a->count) return fail();
  return true;
}

bool GFXBitmapArray::Write(const GFXBitmapArray* a, StreamIO& s, int32_t options) {
  // An array holds "PBMP" chunks only.
  if (!a || options < 0 || a->count < 0 || (a->count > 0 && !a->bitmaps)) return false;
  for (int32_t i = 0; i < a->count; ++i)
    if (!a->bitmaps[i] || !a->bitmaps[i]->pixels) return false;
  const uint32_t userBytes = a->userRecords ? static_cast<uint32_t>(a->count * a->userRecordSize) : 0;
  uint32_t size = 8 + 8;
  if (a->userRecords) size += 8 + userBytes;
  if (a->idMap) size += 8 + static_cast<uint32_t>(a->count) * 4;
  for (int32_t i = 0; i < a->count; ++i) size += 8 + StoredSize(a->bitmaps[i], options);
  chunkio::WriteHeader(s, "PBMA", size);
  chunkio::WriteHeader(s, "head", 8);
  chunkio::WriteU32(s, static_cast<uint32_t>(a->count) + (a->userRecords ? 1 : 0) + (a->idMap ? 1 : 0));
  chunkio::WriteI32(s, a->count);
  if (a->userRecords) {
    chunkio::WriteHeader(s, "user", userBytes);
    chunkio::WriteBytes(s, userBytes, a->userRecords);
  }
  if (a->idMap) {
    chunkio::WriteHeader(s, "rmap", static_cast<uint32_t>(a->count) * 4);
    for (int32_t i = 0; i < a->count; ++i) chunkio::WriteI32(s, a->idMap[i]);
  }
  for (int32_t i = 0; i < a->count; ++i)
    if (!GFXBitmap::Write(a->bitmaps[i], s, options)) return false;
  return s.GetStatus() == StreamStatus::Ok;
}

bool GFXBitmapArray::SaveFile(const GFXBitmapArray* a, const char* fileName, int32_t options) {
  BufferWStream s;
  if (!Write(a, s, options)) return false;
  return chunkio::WriteWholeFile(fileName, s.bytes);
}

int32_t GFXBitmapArray::FindIndex(const GFXBitmapArray* a, int32_t id) {
  if (!a->idMap) return id;
  int32_t lo = 0, hi = a->count - 1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (a->idMap[mid] == id) return mid;
    if (a->idMap[mid] < id)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return -1;
}
