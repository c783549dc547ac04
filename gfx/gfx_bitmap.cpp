/*
 * Reads, writes and builds 8- and 16-bit bitmaps and arrays of them, in a chunk format and, for
 * single 8-bit pictures, as Windows BMP. Stream readers gather a chunk form whole in memory and
 * walk it with ReadBitmapChunks or ReadArrayChunks, which the in-memory readers call directly.
 * Writing goes the other way: Store appends bytes to a vector, and Write and SaveFile pass them
 * on. The kOwnsPixels bit decides who frees a pixel block, so a view can share its parent's
 * memory. Opaque runs are derived from the pixels and must be rebuilt when these change.
 */
#include "gfx/gfx_bitmap.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "services/file_stream.h"
#include "services/record_layout.h"
#include "gfx/bmp_header.h"
#include "gfx/chunk_file.h"
#include "gfx/gfx_palette.h"

namespace {

// The "head" chunk: the count of chunks that follow it, the size and the drawing flags.
struct BitmapHead {
  uint32_t count = 0;
  int32_t width = 0, height = 0, bitsPerPixel = 0;
  uint32_t flags = 0;
};
// One list of fields serves reading and writing, so both keep the same order. Changing it changes
// the file format and kBitmapHeadBytes, which is five fields of four bytes.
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
// Needed besides kMaxDimension: 16384 x 16384 at 8 bits would be 268435456 bytes, four times this
// limit of 67108864.
constexpr int64_t kMaxLevelBytes = 64 << 20;
constexpr int32_t kMaxArrayCount = 65536;
// The chunks a bitmap or an array may hold before its "head" (the writer puts none there but the
// container header).
constexpr int32_t kMaxChunksBeforeHead = 8;
constexpr uint32_t kMaxUserBytes = 16 << 20;

// The sides are checked first, so StrideFor sees a bounded width. A 16384 x 4096 bitmap at 8 bits
// just reaches the byte limit; at 16 bits it needs twice that and is refused.
bool ValidShape(int32_t width, int32_t height, int32_t bpp) {
  if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension) return false;
  if (bpp != 8 && bpp != 16) return false;
  return int64_t{height} * GFXBitmap::StrideFor(width, bpp) <= kMaxLevelBytes;
}

// Free leaves the sizes as they are; clearing them here too keeps a failed read from leaving a
// width and height without pixels.
void ResetEmpty(GFXBitmap* b) {
  b->Free();
  b->width = b->height = b->stride = b->bitsPerPixel = b->dataSize = 0;
  b->detailLevelCount = 0;
}

// The pixel block of width x height rows of stride bytes, owned.
bool AllocPixels(GFXBitmap* b, uint32_t size) {
  if (b->flags & GFXBitmap::kOwnsPixels) delete[] b->pixels;
  // One byte is asked for when size is 0, so null means failure alone; the empty brackets fill the
  // block with zeros.
  b->pixels = new (std::nothrow) uint8_t[size ? size : 1]();
  if (!b->pixels) {
    b->flags &= ~GFXBitmap::kOwnsPixels;
    return false;
  }
  b->flags |= GFXBitmap::kOwnsPixels;
  b->dataSize = static_cast<int32_t>(size);
  return true;
}

bool Refuse(std::string* why, const std::string& reason) {
  *why = reason;
  return false;
}

// The first 8 bytes of the file are already in `start`.
bool ReadBmp(GFXBitmap* b, StreamIO& s, const uint8_t* start, int32_t options, std::string* why) {
  uint8_t bytes[kBmpHeaderBytes];
  // Read has already taken these eight bytes from the stream to recognise the format, so only the
  // rest of the header is read.
  std::memcpy(bytes, start, 8);
  if (!chunkio::ReadBytes(s, kBmpHeaderBytes - 8, bytes + 8)) return Refuse(why, "BMP header: runs past the end");
  BmpHeader h;
  RecordReader in(bytes, sizeof bytes);
  Layout(in, h);
  if (!in.ok()) return Refuse(why, "BMP " + in.error());
  const int32_t width = h.width;
  const int32_t rawHeight = h.height;
  const uint32_t bitCount = h.bitCount, compression = h.compression;
  uint32_t colors = h.colorsUsed;
  if (colors == 0) colors = 256;
  // Only 8-bit uncompressed pixels are palette indices we can take as they are.
  if (bitCount != 8) return Refuse(why, "BMP bit count: " + std::to_string(bitCount) + " is not 8");
  if (compression != 0) return Refuse(why, "BMP compression: " + std::to_string(compression) + " is not 0");
  if (colors > 256) return Refuse(why, "BMP colours used: " + std::to_string(colors) + " is over 256");
  // Negating INT32_MIN does not fit in 32 bits, so it must be refused before the height is made
  // positive.
  if (rawHeight == INT32_MIN) return Refuse(why, "BMP height: is out of range");
  const int32_t height = rawHeight < 0 ? -rawHeight : rawHeight;
  if (!ValidShape(width, height, 8))
    return Refuse(why, "BMP size: " + std::to_string(width) + " x " + std::to_string(height) + " is not allowed");

  uint8_t table[256 * 4];
  // The table is read even when no palette is wanted, because the pixels come after it in the
  // stream.
  if (!chunkio::ReadBytes(s, colors * 4, table)) return Refuse(why, "BMP colour table: runs past the end");
  if (options & GFXBitmap::kKeepPalette) {
    std::unique_ptr<GFXPalette> p(new (std::nothrow) GFXPalette);
    if (!p) return Refuse(why, "BMP: out of memory");
    // The file stores blue, green, red: bytes 10 20 30 give {30, 20, 10, 4}. Entries from colors
    // on are not written here.
    for (uint32_t i = 0; i < colors; ++i) p->entries[i] = {table[i * 4 + 2], table[i * 4 + 1], table[i * 4], 4};
    delete b->palette;  // a palette chunk before the picture is replaced, not lost
    b->palette = p.release();
  }
  b->width = width;
  b->height = height;
  b->bitsPerPixel = 8;
  b->stride = GFXBitmap::StrideFor(width, 8);
  const uint32_t size = static_cast<uint32_t>(height) * static_cast<uint32_t>(b->stride);
  if (!AllocPixels(b, size)) return Refuse(why, "BMP: out of memory");
  if (!chunkio::ReadBytes(s, size, b->pixels)) return Refuse(why, "BMP pixels: run past the end");
  // A positive height means the bottom row comes first. Rows are swapped from both ends: with
  // height 5, 0 with 4 and 1 with 3, and row 2 stays.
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

void StoreRows(const GFXBitmap* b, std::vector<uint8_t>& out, bool bottomUp) {
  // A view into a parent has its parent's stride, and may end before its last row's stride
  // does: store only the pixels, each row padded to the stride a reader gives the width.
  const size_t rowBytes = static_cast<size_t>(b->width * b->bitsPerPixel / 8);
  // With width 5 at 8 bits, five bytes are stored and three zeros follow, whatever the stride of
  // the parent.
  const size_t stride = static_cast<size_t>(GFXBitmap::StrideFor(b->width, b->bitsPerPixel));
  for (int32_t i = 0; i < b->height; ++i) {
    const int32_t y = bottomUp ? b->height - 1 - i : i;
    out.insert(out.end(), b->Row(y), b->Row(y) + rowBytes);
    out.insert(out.end(), stride - rowBytes, 0);
  }
}

bool StoreBmp(const GFXBitmap* b, std::vector<uint8_t>& out) {
  if (b->bitsPerPixel != 8) return false;
  const uint32_t image =
      static_cast<uint32_t>(b->height) * static_cast<uint32_t>(GFXBitmap::StrideFor(b->width, b->bitsPerPixel));
  BmpHeader h;
  // The table is written with all 256 entries, so the pixels start 1024 bytes after the header.
  h.pixelOffset = kBmpHeaderBytes + 256 * 4;
  h.fileSize = h.pixelOffset + image;
  h.infoSize = 40;
  h.width = b->width;
  h.height = b->height;
  h.planes = 1;
  h.bitCount = static_cast<uint16_t>(b->bitsPerPixel);
  h.imageSize = image;
  AppendRecord(out, h);
  uint8_t table[256 * 4];
  if (b->palette) {
    GFXPalette::ToRGBQuads(b->palette, table);
  } else {
    for (int i = 0; i < 256; ++i) {
      table[i * 4] = table[i * 4 + 1] = table[i * 4 + 2] = static_cast<uint8_t>(i);
      table[i * 4 + 3] = 0;
    }
  }
  out.insert(out.end(), table, table + sizeof table);
  // Bottom row first, to match the positive height in the header.
  StoreRows(b, out, true);
  return true;
}

// A bitmap form held whole: the pixels and a palette chunk at their largest, and room for a few
// chunks the reader skips. An array holds up to kMaxArrayCount of them, within what a stream
// can address.
constexpr size_t kMaxBitmapForm = 2 * static_cast<size_t>(kMaxLevelBytes) + (4 << 20);
constexpr size_t kMaxArrayForm = 0x7FFFFFF0u;

// The chunks of a bitmap. "PBMP" (the container, allowed first only) is read in line; the
// head's count of the chunks after it ends the bitmap.
bool ReadBitmapChunks(GFXBitmap* b, ChunkWalker w, int32_t options, std::string* why) {
  // A single loop covers both forms of input: a "PBMP" chunk, or its contents alone. Whatever b
  // held is released first, and after a failure it is empty.
  ResetEmpty(b);
  b->detailLevelCount = 1;
  bool headSeen = false, dataSeen = false, first = true;
  uint32_t remaining = 0;
  int32_t levels = 1, beforeHead = 0;
  auto fail = [&](const std::string& reason) {
    ResetEmpty(b);
    return Refuse(why, reason);
  };
  Chunk c;
  for (;;) {
    if (!w.Next(&c)) return fail(w.ok() ? "bitmap: ends before the chunks its head counts" : w.error());
    // Taken before the chunk is handled, so the head is not counted among the chunks that follow
    // it.
    const bool afterHead = headSeen;
    // Until "head" counts them, chunks are few: a run of empty ones (a zero-filled file) ends here.
    if (!headSeen && ++beforeHead > kMaxChunksBeforeHead)
      return fail("bitmap: more than " + std::to_string(kMaxChunksBeforeHead) + " chunks before its head");
    RecordReader in(c.data, c.size);
    if (c.tag == ChunkTag("PBMP")) {
      if (!headSeen && !first) return fail("chunk \"PBMP\": inside a bitmap before its head");
      w.Into(c);
    } else if (c.tag == ChunkTag("head")) {
      if (headSeen) return fail("head: a second head");
      if (c.size != kBitmapHeadBytes) return fail("head: size " + std::to_string(c.size) + " is not 20");
      BitmapHead head;
      Layout(in, head);
      if (!ValidShape(head.width, head.height, head.bitsPerPixel))
        return fail("head: " + std::to_string(head.width) + " x " + std::to_string(head.height) + " at " +
                    std::to_string(head.bitsPerPixel) + " bits is not a bitmap's size");
      b->width = head.width;
      b->height = head.height;
      b->bitsPerPixel = head.bitsPerPixel;
      b->stride = GFXBitmap::StrideFor(head.width, head.bitsPerPixel);
      // Ownership is ours to decide, not the file's.
      b->flags = (head.flags & ~GFXBitmap::kOwnsPixels) | (b->flags & GFXBitmap::kOwnsPixels);
      // The top byte of the count is ignored. A count of 0 ends the loop at once and then fails,
      // as no pixels can have come before the head.
      remaining = head.count & 0xFFFFFF;
      headSeen = true;
      if (remaining == 0) break;
    } else if (c.tag == ChunkTag("PPAL")) {
      if (options & GFXBitmap::kKeepPalette) {
        std::unique_ptr<GFXPalette> p(new (std::nothrow) GFXPalette);
        std::string paletteWhy;
        if (!p) return fail("PPAL: out of memory");
        if (!GFXPalette::ReadChunks(p.get(), c.data, c.size, &paletteWhy)) return fail("PPAL: " + paletteWhy);
        delete b->palette;
        b->palette = p.release();
      }
    } else if (c.tag == ChunkTag("DETL")) {
      if (c.size != 4) return fail("DETL: size " + std::to_string(c.size) + " is not 4");
      // Only noted here: the writer puts "DETL" after "data", but either order is accepted, so the
      // levels are set once the loop is over.
      in.Field(levels, "DETL: level count");
      if (levels < 1 || levels > GFXBitmap::kMaxDetailLevels)
        return fail("DETL: level count " + std::to_string(levels) + " is not 1 to " +
                    std::to_string(GFXBitmap::kMaxDetailLevels));
    } else if (c.tag == ChunkTag("data")) {
      // The block holds level 0 and the smaller levels, which add less than a third more.
      if (!headSeen) return fail("data: before the head");
      // For 64 x 64 at 8 bits the block must have 4096 to 8192 bytes; a full chain of levels takes
      // 5461.
      const int64_t level0 = int64_t{b->height} * b->stride;
      if (static_cast<int64_t>(c.size) < level0 || static_cast<int64_t>(c.size) > 2 * level0)
        return fail("data: size " + std::to_string(c.size) + " is not " + std::to_string(level0) + " to " +
                    std::to_string(2 * level0) + " bytes");
      if (!AllocPixels(b, static_cast<uint32_t>(c.size))) return fail("data: out of memory");
      in.Bytes(b->pixels, c.size, "data");
      dataSeen = true;
    } else if (first) {
      // An unknown tag is refused only as the first chunk, where it shows that the input is
      // something else; later ones are passed over, and after the head they still use up the
      // count.
      return fail(ChunkTagName(c.tag) + ": is not a bitmap's");
    }
    first = false;
    if (afterHead && --remaining == 0) break;
  }
  if (!dataSeen) return fail("bitmap: no \"data\" chunk");
  if (!b->SetDetailLevels(levels)) return fail("DETL: " + std::to_string(levels) + " levels do not fit the pixels");
  // Needs the final flags and pixels, as it works only on transparent bitmaps.
  b->BuildOpaqueRuns();
  return true;
}

// The chunks of a bitmap array: "PBMA" (first only) in line, then the head, the user records,
// the id map and the bitmaps; chunks of other tags are skipped.
bool ReadArrayChunks(GFXBitmapArray* a, ChunkWalker w, int32_t options, std::string* why) {
  a->Free();
  bool headSeen = false, first = true;
  uint32_t remaining = 0;
  int32_t next = 0, beforeHead = 0;
  auto fail = [&](const std::string& reason) {
    a->Free();
    return Refuse(why, reason);
  };
  Chunk c;
  for (;;) {
    if (!w.Next(&c)) return fail(w.ok() ? "bitmap array: ends before the chunks its head counts" : w.error());
    const bool afterHead = headSeen;
    if (!headSeen && ++beforeHead > kMaxChunksBeforeHead)
      return fail("bitmap array: more than " + std::to_string(kMaxChunksBeforeHead) + " chunks before its head");
    RecordReader in(c.data, c.size);
    if (c.tag == ChunkTag("PBMA")) {
      if (!headSeen && !first) return fail("chunk \"PBMA\": inside an array before its head");
      w.Into(c);
    } else if (c.tag == ChunkTag("head")) {
      if (headSeen) return fail("head: a second head");
      if (c.size != 8) return fail("head: size " + std::to_string(c.size) + " is not 8");
      uint32_t chunks = 0;
      int32_t n = 0;
      in.Field(chunks, "head: chunk count");
      in.Field(n, "head: bitmap count");
      if (n < 0 || n > kMaxArrayCount)
        return fail("head: bitmap count " + std::to_string(n) + " is not 0 to " + std::to_string(kMaxArrayCount));
      // The slots start as null so that Free can delete a partly filled array; count is set only
      // once they exist.
      a->bitmaps = new (std::nothrow) GFXBitmap*[n ? n : 1]();
      if (!a->bitmaps) return fail("head: out of memory");
      a->count = n;
      remaining = chunks & 0xFFFFFF;
      headSeen = true;
      if (remaining == 0) break;
    } else if (c.tag == ChunkTag("user") && headSeen) {
      if (a->userRecords) return fail("user: a second set of records");
      if (a->count == 0) return fail("user: records for no bitmaps");
      if (c.size > kMaxUserBytes) return fail("user: size " + std::to_string(c.size) + " is over " + std::to_string(kMaxUserBytes));
      a->userRecords = new (std::nothrow) uint8_t[c.size ? c.size : 1]();
      if (!a->userRecords) return fail("user: out of memory");
      in.Bytes(a->userRecords, c.size, "user");
      // Rounds down: 105 bytes for 10 bitmaps give records of 10 bytes, and the last 5 bytes
      // belong to none.
      a->userRecordSize = static_cast<int32_t>(c.size / static_cast<uint32_t>(a->count));
    } else if (c.tag == ChunkTag("rmap") && headSeen) {
      if (a->idMap) return fail("rmap: a second id map");
      if (c.size != static_cast<size_t>(a->count) * 4)
        return fail("rmap: size " + std::to_string(c.size) + " is not 4 x " + std::to_string(a->count));
      a->idMap = new (std::nothrow) int32_t[a->count ? a->count : 1]();
      if (!a->idMap) return fail("rmap: out of memory");
      for (int32_t i = 0; i < a->count; ++i) in.Field(a->idMap[i], "rmap");
    } else if (c.tag == ChunkTag("PBMP") && headSeen) {
      // next is both the slot to fill and the number of bitmaps read; a further one would be
      // written past the end of the slots.
      if (next >= a->count) return fail("PBMP: more bitmaps than the head's " + std::to_string(a->count));
      auto* b = new (std::nothrow) GFXBitmap;
      std::string bitmapWhy;
      if (!b) return fail("PBMP: out of memory");
      // Children walks the contents of this chunk alone, so a bitmap whose head counts too many
      // cannot run into its neighbour.
      if (!ReadBitmapChunks(b, w.Children(c), options, &bitmapWhy)) {
        // Not in a slot yet, so the cleanup in fail would miss it.
        delete b;
        return fail("bitmap " + std::to_string(next) + ": " + bitmapWhy);
      }
      a->bitmaps[next++] = b;
    }
    first = false;
    if (afterHead && --remaining == 0) break;
  }
  // Every slot must hold a bitmap: users index the array without checking.
  if (next != a->count)
    return fail("bitmap array: " + std::to_string(next) + " bitmaps where the head counts " + std::to_string(a->count));
  return true;
}

}  // namespace

// Bits round up to whole bytes, then bytes to a multiple of four: width 5 at 8 bits gives 8, and
// width 3 at 16 bits gives 6, then 8.
int32_t GFXBitmap::StrideFor(int32_t width, int32_t bitsPerPixel) {
  const int64_t bytes = (int64_t{width} * bitsPerPixel + 7) / 8;
  return static_cast<int32_t>((bytes + 3) & ~int64_t{3});
}

// Pixels start as zeros and the caller owns the result. Opaque runs are not built, so call
// BuildOpaqueRuns after drawing and setting the flags.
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
  // Levels are packed by width x height, so row padding would make level 0 run into level 1. Width
  // 6 has stride 8 and is refused here; width 8 is accepted.
  if (count > 1 && stride != width) return nullptr;
  int64_t total = 0, size = int64_t{width} * height;
  // 64 x 64 with 3 levels: 4096 + 1024 + 256 = 5376.
  for (int32_t i = 0; i < count; ++i, size /= 4) total += size;
  // Matters for one level with padded rows, where width x height is less than the rows take up.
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
  // SetSubBitmap returns nothing, so null pixels are the sign that the rectangle was refused.
  if (!b->pixels) {
    delete b;
    return nullptr;
  }
  return b;
}

void GFXBitmap::SetSubBitmap(GFXBitmap* b, GFXBitmap* parent, const ScreenRect& r) {
  // b must not be the parent itself, since its old contents are released first.
  ResetEmpty(b);
  // A view must lie inside its parent; anything else is left empty.
  if (!parent || !parent->pixels || r.left < 0 || r.top < 0 || r.right < r.left || r.bottom < r.top ||
      r.right >= parent->width || r.bottom >= parent->height)
    return;
  // The right and bottom edges are part of the rectangle: left 10 and right 19 make 10 columns.
  b->width = r.right - r.left + 1;
  b->height = r.bottom - r.top + 1;
  b->stride = parent->stride;
  b->bitsPerPixel = parent->bitsPerPixel;
  b->dataSize = b->height * b->stride;
  // Points into the parent's block, which must therefore outlive the view; at 16 bits, left 10 is
  // 20 bytes in. The reset left the flags at 0, so the view neither owns the block nor takes over
  // the parent's flags.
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
  // Index 0 is the see-through one. Runs hold start and length in 16 bits, which sets the limit on
  // the width; other bitmaps leave with all lists empty.
  if (Attribute() != kTransparent || bitsPerPixel != 8 || !pixels || width <= 0 || height <= 0 || width > 65535)
    return;
  std::vector<OpaqueRun> runs, extents;
  std::vector<uint32_t> starts;
  starts.reserve(static_cast<size_t>(height) + 1);
  extents.reserve(static_cast<size_t>(height));
  int64_t opaque = 0;
  for (int32_t y = 0; y < height; ++y) {
    // Row y owns the runs from starts[y] up to starts[y + 1]; the extra entry after the loop
    // closes the last row.
    starts.push_back(static_cast<uint32_t>(runs.size()));
    const uint8_t* row = Row(y);
    int32_t x = 0, first = -1, last = -1;
    // A row 0 0 5 5 0 7 gives the runs (2, 2) and (5, 1) and the extent (2, 4), from the first
    // opaque pixel to the last, gaps included.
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
    // Chosen when runs average under 12 pixels: 10 runs over 100 pixels come here, 10 over 120
    // stay runs. At least one run exists, so the two scans stop at real rows.
    extentTop = 0;
    while (extentTop < height && extents[static_cast<size_t>(extentTop)].length == 0) ++extentTop;
    extentBottom = height - 1;
    while (extentBottom >= extentTop && extents[static_cast<size_t>(extentBottom)].length == 0) --extentBottom;
    rowExtents = std::move(extents);
    return;
  }
  // Either the runs or the extents are filled, never both. With no opaque pixel at all, this
  // branch is taken: no runs, and starts that are all 0.
  opaqueRuns = std::move(runs);
  runRowStart = std::move(starts);
}

bool GFXBitmap::SetDetailLevels(int32_t count) {
  if (count < 1 || count > kMaxDetailLevels || !pixels) return false;
  // Levels are laid out by width x height bytes, each a quarter of the one before.
  int64_t offset = 0, size = int64_t{width} * height;
  // Worked out in a local table, so a refused count leaves the present levels untouched. Entries
  // past count stay null.
  uint8_t* levels[kMaxDetailLevels] = {};
  // 32 x 32 with 3 levels puts them at 0, 1024 and 1280 and needs 1344 bytes.
  for (int32_t i = 0; i < count; ++i) {
    levels[i] = pixels + offset;
    offset += size;
    size /= 4;
  }
  // Padded rows can need more than the levels do: 6 x 2 is 12 bytes by size but 16 by stride.
  const int64_t needed = std::max(int64_t{height} * stride, offset);
  if (needed > dataSize) return false;
  std::copy(std::begin(levels), std::end(levels), detailLevels);
  detailLevelCount = count;
  return true;
}

GFXBitmap* GFXBitmap::Load(StreamIO& stream, int32_t options) {
  return chunkio::LoadNew<GFXBitmap>(stream, options);
}

bool GFXBitmap::Read(GFXBitmap* b, StreamIO& s, int32_t options, std::string* why) {
  std::string local;
  if (why == nullptr) why = &local;
  why->clear();
  if (!b) return Refuse(why, "no bitmap");
  ResetEmpty(b);
  b->detailLevelCount = 1;
  // Palette chunks may come before the picture, a Windows one too; they are read whole first.
  std::vector<uint8_t> form;
  // Each turn reads one 8-byte header: "BM" goes to ReadBmp, a palette chunk is read whole and the
  // loop goes on, and anything else leaves with its header kept in form for ReadFormWhole.
  for (int32_t leading = 0;; ++leading) {
    const size_t at = form.size();
    form.resize(at + 8);
    if (!chunkio::ReadBytes(s, 8, form.data() + at)) return Refuse(why, "chunk header: runs past the end");
    if (form[at] == 'B' && form[at + 1] == 'M') {
      if (at > 0 && (options & kKeepPalette)) {
        // The palette chunks before it, walked as a bitmap would; the picture's own replaces them.
        ChunkWalker w(form.data(), at);
        Chunk c;
        while (w.Next(&c)) {
          auto* p = new (std::nothrow) GFXPalette;
          if (!p || !GFXPalette::ReadChunks(p, c.data, c.size, why)) {
            delete p;
            ResetEmpty(b);
            *why = "PPAL: " + *why;
            return false;
          }
          delete b->palette;
          b->palette = p;
        }
      }
      if (!ReadBmp(b, s, form.data() + at, options, why)) {
        ResetEmpty(b);
        return false;
      }
      b->BuildOpaqueRuns();
      return true;
    }
    if (std::memcmp(form.data() + at, "PPAL", 4) != 0 || leading >= kMaxChunksBeforeHead) break;
    // The bytes gathered so far count against the limit, so many palettes cannot add up past it.
    if (!chunkio::ReadChunkContent(s, kMaxBitmapForm - at, &form, why)) return false;
  }
  // The form is read whole, then walked: a bitmap chunk, or (read in line, after an array
  // reader took the "PBMP" header) its head and the chunks the head counts.
  if (!chunkio::ReadFormWhole(s, kMaxBitmapForm, &form, why)) {
    ResetEmpty(b);
    return false;
  }
  return ReadBitmapChunks(b, ChunkWalker(form.data(), form.size()), options, why);
}

bool GFXBitmap::ReadChunks(GFXBitmap* b, const uint8_t* bytes, size_t size, int32_t options, std::string* why) {
  std::string local;
  if (why == nullptr) why = &local;
  why->clear();
  if (!b) return Refuse(why, "no bitmap");
  return ReadBitmapChunks(b, ChunkWalker(bytes, size), options, why);
}

GFXBitmap* GFXBitmap::LoadFile(const char* fileName, int32_t options) {
  FileRStream s;
  if (!fileName || !s.Open(fileName)) return nullptr;
  return Load(s, options);
}

bool GFXBitmap::Write(const GFXBitmap* b, StreamIO& s, int32_t options) {
  std::vector<uint8_t> out;
  // The bytes are made in memory first, so a refused bitmap puts nothing in the stream.
  if (!Store(b, options, &out)) return false;
  s.Write(static_cast<int32_t>(out.size()), out.data());
  return s.GetStatus() == StreamStatus::Ok;
}

bool GFXBitmap::Store(const GFXBitmap* b, int32_t options, std::vector<uint8_t>* bytes, std::string* why) {
  std::string local;
  if (why == nullptr) why = &local;
  if (!b || !b->pixels || b->height <= 0 || b->width <= 0) return Refuse(why, "bitmap: has no pixels");
  // Bytes are added after whatever the vector already holds, which lets an array store its bitmaps
  // one after another into the same vector.
  std::vector<uint8_t>& out = *bytes;
  // Any negative option selects BMP, so the option bits are looked at only after this branch.
  if (options < 0) {
    if (b->bitsPerPixel != 8)
      return Refuse(why, "bits per pixel: a BMP is written from 8, not " + std::to_string(b->bitsPerPixel));
    return StoreBmp(b, out);
  }
  const bool withPalette = (options & kKeepPalette) && b->palette;
  ChunkBuilder chunks(out);
  const size_t form = chunks.Begin(ChunkTag("PBMP"));
  const size_t head = chunks.Begin(ChunkTag("head"));
  // The count must match the chunks written below, "data" and "DETL" and perhaps a palette,
  // because the reader stops when it runs out.
  AppendRecord(out, BitmapHead{withPalette ? 3u : 2u, b->width, b->height, b->bitsPerPixel, b->flags});
  chunks.End(head);
  if (withPalette) GFXPalette::Store(b->palette, 0, &out);
  const size_t data = chunks.Begin(ChunkTag("data"));
  // An owned block goes out whole, smaller levels included. A view is stored row by row, as its
  // block also holds pixels of the parent outside the rectangle.
  if (b->flags & kOwnsPixels) {
    out.insert(out.end(), b->pixels, b->pixels + b->dataSize);
  } else {
    StoreRows(b, out, false);
    out.insert(out.end(), static_cast<size_t>(b->dataSize - b->height * b->stride), 0);
  }
  chunks.End(data);
  const size_t detail = chunks.Begin(ChunkTag("DETL"));
  RecordWriter(out).Field(b->detailLevelCount, "level count");
  chunks.End(detail);
  return chunks.End(form);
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

bool GFXBitmapArray::Read(GFXBitmapArray* a, StreamIO& s, int32_t options, std::string* why) {
  std::string local;
  if (why == nullptr) why = &local;
  why->clear();
  if (!a) return Refuse(why, "no bitmap array");
  a->Free();
  // Read whole, then walked: an array chunk, or (in line, after a font reader took the "PBMA"
  // header) its head and the chunks the head counts.
  std::vector<uint8_t> form;
  if (!chunkio::ReadFormWhole(s, kMaxArrayForm, &form, why)) return false;
  return ReadArrayChunks(a, ChunkWalker(form.data(), form.size()), options, why);
}

bool GFXBitmapArray::ReadChunks(GFXBitmapArray* a, const uint8_t* bytes, size_t size, int32_t options,
                                std::string* why) {
  std::string local;
  if (why == nullptr) why = &local;
  why->clear();
  if (!a) return Refuse(why, "no bitmap array");
  return ReadArrayChunks(a, ChunkWalker(bytes, size), options, why);
}

bool GFXBitmapArray::Write(const GFXBitmapArray* a, StreamIO& s, int32_t options) {
  std::vector<uint8_t> out;
  if (!Store(a, options, &out)) return false;
  s.Write(static_cast<int32_t>(out.size()), out.data());
  return s.GetStatus() == StreamStatus::Ok;
}

bool GFXBitmapArray::Store(const GFXBitmapArray* a, int32_t options, std::vector<uint8_t>* bytes, std::string* why) {
  std::string local;
  if (why == nullptr) why = &local;
  // An array holds "PBMP" chunks only.
  if (!a) return Refuse(why, "bitmap array: none given");
  if (options < 0) return Refuse(why, "options: an array holds bitmap chunks, not BMP pictures");
  if (a->count < 0 || (a->count > 0 && !a->bitmaps))
    return Refuse(why, "count: " + std::to_string(a->count) + " bitmaps without their slots");
  // Looked at before the first byte is added, so a missing bitmap leaves the output as it was.
  for (int32_t i = 0; i < a->count; ++i)
    if (!a->bitmaps[i] || !a->bitmaps[i]->pixels) return Refuse(why, "bitmap " + std::to_string(i) + ": has no pixels");
  std::vector<uint8_t>& out = *bytes;
  ChunkBuilder chunks(out);
  RecordWriter w(out);
  const size_t form = chunks.Begin(ChunkTag("PBMA"));
  const size_t head = chunks.Begin(ChunkTag("head"));
  // The records and the map count as one chunk each: 3 bitmaps with both give 5.
  w.Field(static_cast<uint32_t>(a->count) + (a->userRecords ? 1 : 0) + (a->idMap ? 1 : 0), "chunk count");
  w.Field(a->count, "bitmap count");
  chunks.End(head);
  if (a->userRecords) {
    const size_t at = chunks.Begin(ChunkTag("user"));
    w.Bytes(a->userRecords, static_cast<size_t>(a->count) * static_cast<size_t>(a->userRecordSize), "user");
    chunks.End(at);
  }
  if (a->idMap) {
    const size_t at = chunks.Begin(ChunkTag("rmap"));
    for (int32_t i = 0; i < a->count; ++i) w.Field(a->idMap[i], "rmap");
    chunks.End(at);
  }
  for (int32_t i = 0; i < a->count; ++i)
    if (!GFXBitmap::Store(a->bitmaps[i], options, &out, why)) return false;
  return chunks.End(form);
}

bool GFXBitmapArray::SaveFile(const GFXBitmapArray* a, const char* fileName, int32_t options) {
  BufferWStream s;
  if (!Write(a, s, options)) return false;
  return chunkio::WriteWholeFile(fileName, s.bytes);
}

int32_t GFXBitmapArray::FindIndex(const GFXBitmapArray* a, int32_t id) {
  // Without a map the id is the index, and it is not checked against count.
  if (!a->idMap) return id;
  // The search needs ids in ascending order. With 3, 8, 15, looking for 15 tries 8, then finds
  // index 2; looking for 9 ends with lo past hi and gives -1.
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
