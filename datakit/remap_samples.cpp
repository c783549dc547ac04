#include "datakit/remap_samples.h"

#include "gfx/gfx_palette.h"

#include "datakit/string_table_writer.h"

#include <fstream>

namespace datakit::remap {
namespace {

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// File header and information header; the caller fills table and rows.
std::vector<uint8_t> Headers(int width, int height, int bits, size_t tableEntries, int64_t rowBytes,
                             const BmpLayout& layout) {
  const size_t rows = size_t(height < 0 ? -int64_t(height) : height);
  const size_t pixelOffset = 14 + layout.infoSize + 4 * tableEntries;
  const size_t imageSize = size_t(rowBytes) * rows;
  std::vector<uint8_t> b(pixelOffset + imageSize, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, uint32_t(b.size()));
  Put32(b, 10, uint32_t(pixelOffset));
  Put32(b, 14, layout.infoSize);
  Put32(b, 18, uint32_t(width));
  Put32(b, 22, uint32_t(layout.topDown ? -height : height));
  Put16(b, 26, 1);
  Put16(b, 28, layout.bitCountOverride ? layout.bitCountOverride : uint16_t(bits));
  Put32(b, 30, layout.compression);
  Put32(b, 34, uint32_t(imageSize));
  Put32(b, 38, 2835);  // 72 dpi, as paint programs write it
  Put32(b, 42, 2835);
  Put32(b, 46, layout.colorsUsed);
  return b;
}

// File offset of picture row y (0 = top) in the stored order.
size_t RowAt(size_t pixelOffset, int64_t rowBytes, int height, int y, bool topDown) {
  const int stored = topDown ? y : height - 1 - y;
  return pixelOffset + size_t(stored) * size_t(rowBytes);
}

}  // namespace

int64_t BmpRowBytes(int64_t width, int bitsPerPixel) {
  return ((width * (bitsPerPixel / 8) - 1) & ~int64_t(3)) + 4;
}

std::vector<uint8_t> MakeBmp8(int width, int height, const std::vector<RGBEntry>& table,
                              const std::vector<uint8_t>& pixels, const BmpLayout& layout) {
  const int64_t rowBytes = BmpRowBytes(width, 8);
  std::vector<uint8_t> b = Headers(width, height, 8, table.size(), rowBytes, layout);
  const size_t tableAt = 14 + layout.infoSize;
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

std::vector<uint8_t> MakeBmp24(int width, int height, const std::vector<RGBEntry>& pixels,
                               const BmpLayout& layout) {
  const int64_t rowBytes = BmpRowBytes(width, 24);
  std::vector<uint8_t> b = Headers(width, height, 24, 0, rowBytes, layout);
  const size_t pixelOffset = 14 + layout.infoSize;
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

bool WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::string error;
  return WriteFileBytes(path, bytes, &error);
}

}  // namespace datakit::remap
