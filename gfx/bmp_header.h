// A Windows bitmap's file header and 40-byte info header, described once for the bitmap reader
// and writer and for huefit, which rewrites such files.
#pragma once
#include <cstddef>
#include <cstdint>

struct BmpHeader {
  uint32_t fileSize = 0;
  uint16_t reserved1 = 0, reserved2 = 0;
  uint32_t pixelOffset = 0;
  uint32_t infoSize = 0;  // 40, or more for the longer headers whose extra fields follow
  int32_t width = 0, height = 0;  // a negative height stores the rows top down
  uint16_t planes = 0, bitCount = 0;
  uint32_t compression = 0, imageSize = 0;
  int32_t xPerMeter = 0, yPerMeter = 0;
  uint32_t colorsUsed = 0, colorsImportant = 0;
};

template <class Io>
void Layout(Io& io, BmpHeader& h) {
  io.Const(uint16_t{0x4D42}, "magic");  // "BM"
  io.Field(h.fileSize, "file size");
  io.Field(h.reserved1, "reserved");
  io.Field(h.reserved2, "reserved");
  io.Field(h.pixelOffset, "pixel offset");
  io.Field(h.infoSize, "info size");
  io.Field(h.width, "width");
  io.Field(h.height, "height");
  io.Field(h.planes, "planes");
  io.Field(h.bitCount, "bit count");
  io.Field(h.compression, "compression");
  io.Field(h.imageSize, "image size");
  io.Field(h.xPerMeter, "x pixels per metre");
  io.Field(h.yPerMeter, "y pixels per metre");
  io.Field(h.colorsUsed, "colours used");
  io.Field(h.colorsImportant, "important colours");
}

// The file header (14 bytes) and the 40-byte info header.
constexpr size_t kBmpHeaderBytes = 54;
constexpr size_t kBmpFileHeaderBytes = 14;
