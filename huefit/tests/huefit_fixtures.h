// Shared fixtures of the huefit tests.
#pragma once
#include <cstdint>
#include <vector>

#include "datakit/remap_samples.h"
#include "gfx/static_colors.h"

namespace huefit_test {

// A game palette with 256 different colours: the static ones where they belong, a ramp between.
inline std::vector<RGBEntry> GamePalette() {
  std::vector<RGBEntry> p(256);
  SetStaticColors(p.data());
  for (int i = 10; i < 246; ++i) p[i] = {uint8_t(i), uint8_t(255 - i), 77};
  return p;
}

inline uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
inline uint16_t Get16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Pixel (x, y), y = 0 the top row, of an 8-bit BMP in either row order.
inline uint8_t PixelAt(const std::vector<uint8_t>& bmp, int x, int y) {
  const int32_t h = int32_t(Get32(bmp, 22));
  const int rows = h < 0 ? -h : h;
  const int stored = h < 0 ? y : rows - 1 - y;
  const size_t row = size_t(datakit::remap::BmpRowBytes(int32_t(Get32(bmp, 18)), 8));
  return bmp[Get32(bmp, 10) + size_t(stored) * row + x];
}

}  // namespace huefit_test
