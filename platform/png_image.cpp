/*
 * Converts between RGB pixels in memory and PNG files with libpng's simplified png_image
 * interface. Both writers end in WritePng, which encodes the whole file in memory before
 * ReplaceFile touches the disk; both readers end in FinishRead, the one for paths by loading the
 * file's bytes first. Each png_image is zeroed and given its version before libpng sees it, as the
 * library requires.
 */
#include "platform/png_image.h"

#include "platform/file.h"
#include "platform/replace_file.h"

#include <png.h>

#include <cstring>
#include <vector>

namespace platform {

bool WritePng(const std::string& path, const RgbImage& image, std::string* error) {
  // libpng gets a bare pointer and a row length, so the buffer must hold exactly what the size
  // promises: 2x2 needs 12 bytes.
  if (image.width <= 0 || image.height <= 0 ||
      image.rgb.size() != static_cast<size_t>(image.width) * image.height * 3) {
    if (error) *error = "bad image size";
    return false;
  }
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(image.width);
  img.height = static_cast<png_uint_32>(image.height);
  img.format = PNG_FORMAT_RGB;
  // Coded in memory, then written as a new file renamed over the target: a failure never
  // truncates or removes what was there, and only a regular file is ever replaced.
  png_alloc_size_t size = 0;
  // A first pass without a buffer, only to learn the size. This is a macro that takes the
  // addresses of img and size itself, hence no & here.
  if (!png_image_write_get_memory_size(img, size, 0, image.rgb.data(), image.width * 3, nullptr)) {
    if (error) *error = img.message;
    png_image_free(&img);
    return false;
  }
  std::vector<uint8_t> bytes(size);
  if (!png_image_write_to_memory(&img, bytes.data(), &size, 0, image.rgb.data(), image.width * 3, nullptr)) {
    if (error) *error = img.message;
    png_image_free(&img);
    return false;
  }
  // The second pass set size to the bytes really written, so anything beyond them is cut off.
  bytes.resize(size);
  return ReplaceFile(path, bytes.data(), bytes.size(), error);
}

namespace {

// Far more than the largest picture the game writes or reads (a 4096x4096 RGBA image).
constexpr size_t kMaxPngBytes = 64u << 20;

// Finishes a read begun from a file or from memory.
bool FinishRead(png_image& img, RgbImage* image, std::string* error) {
  // Set after the read has begun, because beginning it fills in the file's own format.
  // PNG_IMAGE_SIZE depends on this choice and gives 3 bytes per pixel here.
  img.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> buf(PNG_IMAGE_SIZE(img));
  png_color black{0, 0, 0};
  if (!png_image_finish_read(&img, &black, buf.data(), 0, nullptr)) {
    if (error) *error = img.message;
    png_image_free(&img);
    return false;
  }
  // *image is touched only after success, so a failed read keeps the caller's old picture.
  image->width = static_cast<int>(img.width);
  image->height = static_cast<int>(img.height);
  image->rgb = std::move(buf);
  return true;
}

}  // namespace

bool ReadPng(const std::string& path, RgbImage* image, std::string* error) {
  std::string bytes, why;
  if (ReadRegularFile(path, kMaxPngBytes, &bytes, &why) != ReadResult::Read) {
    if (error) *error = why.empty() ? "\"" + path + "\" cannot be read" : why;
    return false;
  }
  return ReadPng(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image, error);
}

bool ReadPng(const uint8_t* data, size_t size, RgbImage* image, std::string* error) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, data, size)) {
    if (error) *error = img.message;
    return false;
  }
  return FinishRead(img, image, error);
}

bool WriteIndexedPng(const std::string& path, int width, int height, const uint8_t* pixels, int stride,
                     const uint8_t* palette768, std::string* error) {
  RgbImage image;
  image.width = width;
  image.height = height;
  image.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    // The signed product lets a negative stride walk the rows upwards from the one pixels points
    // to.
    const uint8_t* row = pixels + static_cast<ptrdiff_t>(y) * stride;
    uint8_t* out = image.rgb.data() + static_cast<size_t>(y) * width * 3;
    // Index 5 copies palette bytes 15 to 17.
    for (int x = 0; x < width; ++x) std::memcpy(out + x * 3, palette768 + row[x] * 3, 3);
  }
  return WritePng(path, image, error);
}

}  // namespace platform
