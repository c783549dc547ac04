#include "huefit/picture_remap.h"

#include "gfx/gfx_palette.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <new>

#include "services/record_layout.h"
#include "gfx/bmp_header.h"

namespace {

constexpr size_t kFileHeaderSize = kBmpFileHeaderBytes;
constexpr size_t kInfoHeaderSize = kBmpHeaderBytes - kBmpFileHeaderBytes;
constexpr size_t kRebuiltPixelOffset = kFileHeaderSize + kInfoHeaderSize + 256 * 4;  // 1078

// ((bytes - 1) with the low two bits cleared) + 4: 0 for an empty row.
uint64_t RowBytes(int64_t width, int bytesPerPixel) {
  return uint64_t(((width * bytesPerPixel - 1) & ~int64_t(3)) + 4);
}
uint64_t RowCount(int32_t height) { return height < 0 ? uint64_t(-int64_t(height)) : uint64_t(height); }

bool TryResize(std::vector<uint8_t>& v, size_t n) {
  try {
    v.assign(n, 0);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// An 8-bit file with the full program palette as its table and `rows` (already remapped) as its
// pixels; the headers come from the input with what the new layout changes.
bool BuildEightBitFile(const std::vector<uint8_t>& input, const HuefitPalette& palette,
                       const std::vector<uint8_t>& rows, std::vector<uint8_t>& out) {
  if (!TryResize(out, kRebuiltPixelOffset + rows.size())) return false;
  BmpHeader h;
  ReadRecord(input.data(), kBmpHeaderBytes, h);
  h.fileSize = uint32_t(out.size());
  h.pixelOffset = uint32_t(kRebuiltPixelOffset);
  h.infoSize = uint32_t(kInfoHeaderSize);  // longer headers are cut to the 40 bytes written
  h.bitCount = 8;
  h.colorsUsed = 0;  // the table now holds all 256 colours
  std::vector<uint8_t> header;
  AppendRecord(header, h);
  std::copy(header.begin(), header.end(), out.begin());
  for (int i = 0; i < 256; ++i) {
    uint8_t* e = &out[kFileHeaderSize + kInfoHeaderSize + 4 * i];
    e[0] = palette[i].b;
    e[1] = palette[i].g;
    e[2] = palette[i].r;
    e[3] = 0;
  }
  std::copy(rows.begin(), rows.end(), out.begin() + kRebuiltPixelOffset);
  return true;
}

HuefitResult RemapEightBit(std::vector<uint8_t>& file, const PictureLayout& layout, const HuefitPalette& palette) {
  // Values without a colour in the file's table become 0, the static black.
  uint8_t map[256] = {};
  for (int i = 0; i < layout.colorCount; ++i) {
    const uint8_t* e = &file[layout.tableOffset + 4 * size_t(i)];
    map[i] = uint8_t(palette.Nearest(e[2], e[1], e[0]));
  }
  const uint64_t rowBytes = RowBytes(layout.width, 1);
  const uint64_t rows = layout.width > 0 ? RowCount(layout.height) : 0;

  if (layout.colorCount == 256) {
    // A full table: remap in place; the file keeps its size and every header field.
    for (uint64_t y = 0; y < rows; ++y) {
      uint8_t* p = file.data() + layout.pixelOffset + y * rowBytes;
      for (int32_t x = 0; x < layout.width; ++x) p[x] = map[p[x]];
    }
    for (int i = 0; i < 256; ++i) {
      uint8_t* e = &file[layout.tableOffset + 4 * size_t(i)];
      e[0] = palette[i].b;
      e[1] = palette[i].g;
      e[2] = palette[i].r;
    }
    return HuefitResult::kDone;
  }

  // A short table cannot hold the palette the pixels now index: write a full one.
  std::vector<uint8_t> result;
  if (!TryResize(result, size_t(rowBytes * rows))) return HuefitResult::kRemapFailed;
  for (uint64_t y = 0; y < rows; ++y) {
    const size_t from = size_t(layout.pixelOffset + y * rowBytes);
    const size_t n = std::min<size_t>(size_t(rowBytes), file.size() - from);  // last row may lack padding
    uint8_t* dst = result.data() + y * rowBytes;
    std::copy_n(file.begin() + from, n, dst);
    for (int32_t x = 0; x < layout.width; ++x) dst[x] = map[dst[x]];
  }
  std::vector<uint8_t> out;
  if (!BuildEightBitFile(file, palette, result, out)) return HuefitResult::kRemapFailed;
  file.swap(out);
  return HuefitResult::kDone;
}

HuefitResult RemapTrueColour(std::vector<uint8_t>& file, const PictureLayout& layout, const HuefitPalette& palette) {
  const uint64_t inRow = RowBytes(layout.width, 3), outRow = RowBytes(layout.width, 1);
  const uint64_t rows = layout.width > 0 ? RowCount(layout.height) : 0;  // empty rows take no bytes
  std::vector<uint8_t> result;
  if (!TryResize(result, size_t(outRow * rows))) return HuefitResult::kRemapFailed;
  // Art has long runs of one colour; the last answer is kept.
  int lastKey = -1, lastIndex = 0;
  for (uint64_t y = 0; y < rows; ++y) {
    const uint8_t* src = file.data() + layout.pixelOffset + y * inRow;
    uint8_t* dst = result.data() + y * outRow;
    for (int32_t x = 0; x < layout.width; ++x, src += 3) {
      const int key = src[0] | src[1] << 8 | src[2] << 16;
      if (key != lastKey) {
        lastKey = key;
        lastIndex = palette.Nearest(src[2], src[1], src[0]);
      }
      dst[x] = uint8_t(lastIndex);
    }
  }
  std::vector<uint8_t> out;
  if (!BuildEightBitFile(file, palette, result, out)) return HuefitResult::kRemapFailed;
  file.swap(out);
  return HuefitResult::kDone;
}

}  // namespace

void HuefitPalette::Reset() {
  for (RGBEntry& e : entries_) e = {0, 0, 0};
  SetStaticColors(entries_);
}

int HuefitPalette::SetFromRiff(const uint8_t* data, size_t size) {
  GFXPaletteEntry read[256];
  size_t n = 0;
  ReadRiffPaletteEntries(data, size, read, 256, &n);
  for (size_t i = 0; i < n; ++i) entries_[i] = {read[i].red, read[i].green, read[i].blue};
  return static_cast<int>(n);
}

int PictureKindFromExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (ext == ".BMP") return 3;
  if (ext == ".GIF") return 4;
  if (ext == ".AVI") return 5;
  return 0;
}

HuefitResult ReadPictureLayout(const std::vector<uint8_t>& file, bool parse, PictureLayout& layout) {
  layout = PictureLayout{};
  if (!parse) return HuefitResult::kNotBmp;
  const uint64_t size = file.size();
  if (size < kFileHeaderSize + kInfoHeaderSize) return HuefitResult::kNotBmp;
  BmpHeader h;
  if (!ReadRecord(file.data(), kBmpHeaderBytes, h)) return HuefitResult::kNotBmp;  // not "BM"
  layout.infoSize = h.infoSize;
  // Smaller (core) headers keep their fields elsewhere; longer ones extend the 40-byte layout.
  if (layout.infoSize < kInfoHeaderSize || kFileHeaderSize + uint64_t(layout.infoSize) > size) return HuefitResult::kNotBmp;
  if (h.compression != 0) return HuefitResult::kCompressed;
  layout.bitCount = h.bitCount;
  if (layout.bitCount != 8 && layout.bitCount != 24) return HuefitResult::kNotBmp;

  layout.width = h.width;
  layout.height = h.height;
  layout.pixelOffset = h.pixelOffset;
  layout.tableOffset = uint32_t(kFileHeaderSize + layout.infoSize);
  const uint32_t used = h.colorsUsed;
  layout.colorCount = layout.bitCount == 8 ? int(used == 0 ? 256 : std::min<uint32_t>(used, 256)) : 0;

  // Everything the remap reads or writes must lie in the file, and the pixels must not
  // overlap the headers or the colour table they are remapped through.
  if (layout.width < 0) return HuefitResult::kNotBmp;
  const uint64_t tableEnd = layout.tableOffset + 4 * uint64_t(layout.colorCount);
  if (layout.pixelOffset < tableEnd || layout.pixelOffset > size) return HuefitResult::kNotBmp;
  const int bytesPerPixel = layout.bitCount / 8;
  const uint64_t rows = RowCount(layout.height);
  if (rows > 0 && layout.width > 0) {
    const uint64_t rowBytes = RowBytes(layout.width, bytesPerPixel);
    const uint64_t lastRow = uint64_t(layout.width) * bytesPerPixel;
    const uint64_t room = size - layout.pixelOffset;
    if (lastRow > room || (rows - 1) > (room - lastRow) / rowBytes) return HuefitResult::kNotBmp;
  }
  return HuefitResult::kDone;
}

HuefitResult RemapPicture(std::vector<uint8_t>& file, const PictureLayout& layout, const HuefitPalette& palette) {
  if (layout.bitCount == 8) return RemapEightBit(file, layout, palette);
  if (layout.bitCount == 24) return RemapTrueColour(file, layout, palette);
  return HuefitResult::kRemapFailed;
}
