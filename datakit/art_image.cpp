/*
 * Brings outside pictures into the 8-bit palette format and writes such bitmaps out for viewing.
 * ReadRgbImage yields RGB pixels, QuantiseImage maps them to palette indices, and WithDetailLevels
 * can then build a copy with successively halved levels. Functions that return a bitmap hand it to
 * the caller to free and return null on failure.
 */
#include "datakit/art_image.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "datakit/datakit.h"
#include "datakit/game_palette.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"

namespace datakit {

namespace {

uint32_t Pack(int r, int g, int b) {
  // Clamping keeps one channel from spilling into the next. Red is the lowest byte: (255, 0, 16)
  // packs to 0x1000FF.
  return static_cast<uint32_t>(std::clamp(r, 0, 255) | std::clamp(g, 0, 255) << 8 | std::clamp(b, 0, 255) << 16);
}

// Next PPM header token, skipping whitespace and comments.
bool PpmToken(const uint8_t* d, size_t n, size_t* pos, long* value) {
  while (*pos < n) {
    if (d[*pos] == '#') {
      while (*pos < n && d[*pos] != '\n') ++*pos;
    } else if (d[*pos] == ' ' || d[*pos] == '\t' || d[*pos] == '\r' || d[*pos] == '\n') {
      ++*pos;
    } else {
      break;
    }
  }
  long v = 0;
  size_t start = *pos;
  while (*pos < n && d[*pos] >= '0' && d[*pos] <= '9') {
    v = v * 10 + (d[*pos] - '0');
    // Stopping just above 2^24 means the next multiplication by ten still fits a 32-bit long.
    if (v > 1 << 24) return false;
    ++*pos;
  }
  // No digit at all is a failure, which covers both the end of the data and a stray character.
  if (*pos == start) return false;
  *value = v;
  return true;
}

}  // namespace

bool ParsePpm(const uint8_t* d, size_t n, platform::RgbImage* image) {
  if (n < 2 || d[0] != 'P' || (d[1] != '6' && d[1] != '3')) return false;
  const bool binary = d[1] == '6';
  size_t pos = 2;
  long w, h, maxval;
  if (!PpmToken(d, n, &pos, &w) || !PpmToken(d, n, &pos, &h) || !PpmToken(d, n, &pos, &maxval)) return false;
  // A maxval of at most 255 means one byte per binary sample, and the size limits bound the
  // allocation below.
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384 || maxval <= 0 || maxval > 255) return false;
  const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h) * 3;
  image->width = static_cast<int>(w);
  image->height = static_cast<int>(h);
  image->rgb.assign(count, 0);
  if (binary) {
    ++pos;  // the single whitespace byte after maxval
    // pos is compared first because n - pos is unsigned and would wrap if the header ended at the
    // last byte.
    if (pos > n || n - pos < count) return false;
    // Samples are stretched to the full range: with maxval 15, a 7 becomes 7 * 255 / 15 = 119.
    for (size_t i = 0; i < count; ++i) image->rgb[i] = static_cast<uint8_t>(d[pos + i] * 255 / maxval);
  } else {
    for (size_t i = 0; i < count; ++i) {
      long v;
      if (!PpmToken(d, n, &pos, &v) || v > maxval) return false;
      image->rgb[i] = static_cast<uint8_t>(v * 255 / maxval);
    }
  }
  return true;
}

bool ReadRgbImage(const std::string& path, platform::RgbImage* image, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!datakit::ReadInputFile(path, &bytes, error)) return false;
  // The file's first bytes decide the format, not its extension.
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG", 4) == 0) {
    if (platform::ReadPng(bytes.data(), bytes.size(), image, error)) return true;
    *error = path + ": " + *error;
    return false;
  }
  if (ParsePpm(bytes.data(), bytes.size(), image)) return true;
  *error = path + ": not a PNG or PPM image";
  return false;
}

GFXBitmap* QuantiseImage(const platform::RgbImage& image, const GFXPalette& palette, bool dither) {
  GFXBitmap* b = GFXBitmap::Create(image.width, image.height, 8);
  if (!b) return nullptr;
  const int w = image.width;
  // Error rows for the current and the next line, per channel, with a pixel of margin each side.
  std::vector<int> cur((w + 2) * 3, 0), next((w + 2) * 3, 0);
  NearestColor nearest(palette);
  for (int y = 0; y < image.height; ++y) {
    std::fill(next.begin(), next.end(), 0);
    uint8_t* row = b->Row(y);
    for (int x = 0; x < w; ++x) {
      const uint8_t* src = &image.rgb[(static_cast<size_t>(y) * w + x) * 3];
      int c[3];
      // The error rows hold sixteenths, so the division happens only here. Clamping also drops any
      // excess the palette cannot absorb instead of passing it on.
      for (int k = 0; k < 3; ++k) c[k] = std::clamp(src[k] + (dither ? cur[(x + 1) * 3 + k] / 16 : 0), 0, 255);
      const int index = nearest(Pack(c[0], c[1], c[2]));
      if (dither) {
        const GFXPaletteEntry& e = palette.entries[index];
        const int err[3] = {c[0] - e.red, c[1] - e.green, c[2] - e.blue};
        for (int k = 0; k < 3; ++k) {
          // Floyd-Steinberg weights: an error of 16 passes 7 to the right, 3 below left, 5 below
          // and 1 below right. Pixel x sits at slot x + 1, so the margins take the spill at both
          // ends without a bounds test.
          cur[(x + 2) * 3 + k] += err[k] * 7;
          next[x * 3 + k] += err[k] * 3;
          next[(x + 1) * 3 + k] += err[k] * 5;
          next[(x + 2) * 3 + k] += err[k];
        }
      }
      row[x] = static_cast<uint8_t>(index);
    }
    // The errors gathered for the line below become the current row; the old row is cleared at the
    // top of the next pass.
    std::swap(cur, next);
  }
  return b;
}

GFXBitmap* WithDetailLevels(const GFXBitmap& src, int count, const GFXPalette& palette) {
  if (src.bitsPerPixel != 8 || !src.pixels) return nullptr;
  std::unique_ptr<GFXBitmap> result(GFXBitmap::CreateWithDetailLevels(src.width, src.height, count));
  if (!result) return nullptr;
  result->flags = (src.flags & ~GFXBitmap::kOwnsPixels) | GFXBitmap::kOwnsPixels;
  uint8_t* block = result->pixels;
  for (int y = 0; y < src.height; ++y) std::memcpy(result->Row(y), src.Row(y), static_cast<size_t>(src.width));
  const bool transparent = src.Attribute() == GFXBitmap::kTransparent;
  NearestColor nearest(palette);
  int w = src.width, h = src.height;
  size_t at = 0;
  for (int level = 1; level < count; ++level) {
    const int nw = std::max(w / 2, 1), nh = std::max(h / 2, 1);
    // Levels lie one after another in a single block: for 64 x 32, level 1 starts at byte 2048 and
    // level 2 at 2560.
    const size_t nextAt = at + static_cast<size_t>(w) * h;
    // Levels are quarter-size blocks; a level of fewer than nw x nh bytes keeps what fits.
    const size_t levelBytes = static_cast<size_t>(w) * h / 4;
    for (int y = 0; y < nh; ++y) {
      for (int x = 0; x < nw; ++x) {
        // Halving stops at 1, so a thin level can need more than a quarter: 4 x 1 halves to 2 x 1
        // but has one byte, and only the first pixel is written.
        if (static_cast<size_t>(y) * nw + x >= levelBytes) break;
        int sum[3] = {0, 0, 0}, n = 0, zeros = 0;
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) {
            // Repeats the last column or row when a side is down to one pixel.
            const int sx = std::min(x * 2 + dx, w - 1), sy = std::min(y * 2 + dy, h - 1);
            const uint8_t v = block[at + static_cast<size_t>(sy) * w + sx];
            if (transparent && v == 0) {
              ++zeros;
              continue;
            }
            sum[0] += palette.entries[v].red;
            sum[1] += palette.entries[v].green;
            sum[2] += palette.entries[v].blue;
            ++n;
          }
        uint8_t out8 = 0;
        // With transparency, two or more holes among the four pixels make a hole; otherwise only
        // the solid pixels are averaged, so index 0 does not tint the edges.
        if (!(transparent && zeros >= 2) && n > 0)
          out8 = static_cast<uint8_t>(nearest(Pack(sum[0] / n, sum[1] / n, sum[2] / n)));
        block[nextAt + static_cast<size_t>(y) * nw + x] = out8;
      }
    }
    at = nextAt;
    w = nw;
    h = nh;
  }
  result->BuildOpaqueRuns();
  return result.release();
}

bool WriteBitmapPng(const std::string& path, const GFXBitmap& bitmap, const GFXPalette& palette,
                    std::string* error) {
  if (bitmap.bitsPerPixel != 8 || !bitmap.pixels) {
    *error = "only 8-bit bitmaps can be shown";
    return false;
  }
  uint8_t pal[768];
  for (int i = 0; i < 256; ++i) {
    pal[i * 3] = palette.entries[i].red;
    pal[i * 3 + 1] = palette.entries[i].green;
    pal[i * 3 + 2] = palette.entries[i].blue;
  }
  return platform::WriteIndexedPng(path, bitmap.width, bitmap.height, bitmap.pixels, bitmap.stride, pal, error);
}

// h is the starting value, so passing one call's result to the next hashes data in pieces as if it
// were joined.
uint32_t Fnv1a(const uint8_t* data, size_t size, uint32_t h) {
  for (size_t i = 0; i < size; ++i) {
    h ^= data[i];
    h *= 16777619u;
  }
  return h;
}

}  // namespace datakit
