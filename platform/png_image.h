// PNG files for snapshots and art sources, through libpng.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3, rows top-down
};

// Writes an RGB image; false on failure with *error set.
bool WritePng(const std::string& path, const RgbImage& image, std::string* error = nullptr);
// Reads any PNG as 8-bit RGB (alpha is composed over black); false on failure.
bool ReadPng(const std::string& path, RgbImage* image, std::string* error = nullptr);
// The same from a PNG file's bytes already in memory.
bool ReadPng(const uint8_t* data, size_t size, RgbImage* image, std::string* error = nullptr);
// Writes an 8-bit indexed frame through a 256-entry RGB palette (768 bytes) as an RGB PNG.
bool WriteIndexedPng(const std::string& path, int width, int height, const uint8_t* pixels, int stride,
                     const uint8_t* palette768, std::string* error = nullptr);

}  // namespace platform
