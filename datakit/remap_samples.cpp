/*
 * Builds 8-bit and 24-bit BMP files and RIFF palettes in memory, and writes byte buffers to disk.
 * Both bitmap builders compute the padded row size, have Headers allocate the whole file, then
 * place each row through RowAt. BmpLayout can alter the header's bit count and compression fields
 * without changing how the pixels are stored.
 */
#include "datakit/remap_samples.h"

#include "gfx/bmp_header.h"
#include "gfx/gfx_palette.h"
#include "services/record_layout.h"

#include "datakit/string_table_writer.h"

#include <fstream>

namespace datakit::remap {
namespace {

// File header and information header (the one layout the bitmap code reads and writes; an
// information header longer than 40 bytes is zero past them); the caller fills table and rows.
std::vector<uint8_t> Headers(int width, int height, int bits, size_t tableEntries, int64_t rowBytes,
                             const BmpLayout& layout) {
  // Widened before negation, so even the lowest int has a valid magnitude.
  const size_t rows = size_t(height < 0 ? -int64_t(height) : height);
  const size_t pixelOffset = kBmpFileHeaderBytes + layout.infoSize + 4 * tableEntries;
  const size_t imageSize = size_t(rowBytes) * rows;
  BmpHeader h;
  h.fileSize = uint32_t(pixelOffset + imageSize);
  h.pixelOffset = uint32_t(pixelOffset);
  h.infoSize = layout.infoSize;
  h.width = width;
  h.height = layout.topDown ? -height : height;
  h.planes = 1;
  h.bitCount = layout.bitCountOverride ? layout.bitCountOverride : uint16_t(bits);
  h.compression = layout.compression;
  h.imageSize = uint32_t(imageSize);
  h.xPerMeter = h.yPerMeter = 2835;  // 72 dpi, as paint programs write it
  h.colorsUsed = layout.colorsUsed;
  std::vector<uint8_t> b;
  RecordWriter w(b);
  Layout(w, h);
  // Zero-fills everything after the headers; the builders rely on this for row padding and each
  // table entry's fourth byte, which they don't set.
  b.resize(pixelOffset + imageSize, 0);
  return b;
}

// File offset of picture row y (0 = top) in the stored order.
size_t RowAt(size_t pixelOffset, int64_t rowBytes, int height, int y, bool topDown) {
  // Bottom-up files store the last picture row first: with height 3, row 0 goes to stored row 2.
  const int stored = topDown ? y : height - 1 - y;
  return pixelOffset + size_t(stored) * size_t(rowBytes);
}

}  // namespace

// Rounds a row up to a multiple of 4 bytes: 5 pixels at 24 bits make 15, and (14 & ~3) + 4 = 16.
// Width 0 gives 0. The depth must be a multiple of 8, since the division drops any remainder.
int64_t BmpRowBytes(int64_t width, int bitsPerPixel) {
  return ((width * (bitsPerPixel / 8) - 1) & ~int64_t(3)) + 4;
}

// Pixels are table indexes, top row first, and must number at least width * height; neither size
// nor index range is checked. The pixel offset follows the table's actual size, while the header's
// colour count comes from the layout.
std::vector<uint8_t> MakeBmp8(int width, int height, const std::vector<RGBEntry>& table,
                              const std::vector<uint8_t>& pixels, const BmpLayout& layout) {
  const int64_t rowBytes = BmpRowBytes(width, 8);
  std::vector<uint8_t> b = Headers(width, height, 8, table.size(), rowBytes, layout);
  const size_t tableAt = kBmpFileHeaderBytes + layout.infoSize;
  for (size_t i = 0; i < table.size(); ++i) {
    b[tableAt + 4 * i] = table[i].b;
    b[tableAt + 4 * i + 1] = table[i].g;
    b[tableAt + 4 * i + 2] = table[i].r;
  }
  const size_t pixelOffset = tableAt + 4 * table.size();
  for (int y = 0; y < height; ++y) {
    const size_t row = RowAt(pixelOffset, rowBytes, height, y, layout.topDown);
    for (int x = 0; x < width; ++x) b[row + x] = pixels[size_t(y) * width + x];
  }
  return b;
}

// There is no colour table, so rows start right after the headers, with each pixel stored blue,
// green, red.
std::vector<uint8_t> MakeBmp24(int width, int height, const std::vector<RGBEntry>& pixels,
                               const BmpLayout& layout) {
  const int64_t rowBytes = BmpRowBytes(width, 24);
  std::vector<uint8_t> b = Headers(width, height, 24, 0, rowBytes, layout);
  const size_t pixelOffset = kBmpFileHeaderBytes + layout.infoSize;
  for (int y = 0; y < height; ++y) {
    const size_t row = RowAt(pixelOffset, rowBytes, height, y, layout.topDown);
    for (int x = 0; x < width; ++x) {
      const RGBEntry& c = pixels[size_t(y) * width + x];
      b[row + 3 * x] = c.b;
      b[row + 3 * x + 1] = c.g;
      b[row + 3 * x + 2] = c.r;
    }
  }
  return b;
}

std::vector<uint8_t> MakeRiffPalette(const std::vector<RGBEntry>& entries) {
  std::vector<GFXPaletteEntry> e(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) e[i] = {entries[i].r, entries[i].g, entries[i].b, 0};
  std::vector<uint8_t> b;
  WriteRiffPalette(e.data(), e.size(), static_cast<uint16_t>(entries.size()), &b);
  return b;
}

// The error text is dropped; callers learn only whether the write succeeded.
bool WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::string error;
  return WriteFileBytes(path, bytes, &error);
}

}  // namespace datakit::remap
