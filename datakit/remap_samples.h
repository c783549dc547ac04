// Windows BMP pictures and RIFF palettes as an ordinary paint program writes them: the input of
// huefit. Tests build their fixtures with these; the bytes are exactly what is on disk.
#pragma once
#include <cstdint>
#include <filesystem>
#include <vector>

#include "gfx/static_colors.h"

namespace datakit::remap {

struct BmpLayout {
  bool topDown = false;          // negative height, rows stored from the top
  uint32_t colorsUsed = 0;       // the header's colour-count field (8-bit: 0 means 256)
  uint32_t infoSize = 40;        // information header size; bytes past 40 are written as 0
  uint32_t compression = 0;
  uint16_t bitCountOverride = 0; // when not 0, written in place of the real bit count
};

// 8-bit picture: `table` colours at offset 14 + infoSize, then rows of palette indices.
// `pixels` holds width x height indices, top row first.
std::vector<uint8_t> MakeBmp8(int width, int height, const std::vector<RGBEntry>& table,
                              const std::vector<uint8_t>& pixels, const BmpLayout& layout = {});

// 24-bit picture, `pixels` width x height colours, top row first; no colour table.
std::vector<uint8_t> MakeBmp24(int width, int height, const std::vector<RGBEntry>& pixels,
                               const BmpLayout& layout = {});

// RIFF "PAL " file: the 24-byte header (RIFF, size, "PAL ", "data", size, version 0x300,
// count) and 4 bytes per entry: red, green, blue, flags 0.
std::vector<uint8_t> MakeRiffPalette(const std::vector<RGBEntry>& entries);

// Padded row length of a BMP row: ((bytes - 1) with the low two bits cleared) + 4.
int64_t BmpRowBytes(int64_t width, int bitsPerPixel);

bool WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

}  // namespace datakit::remap
