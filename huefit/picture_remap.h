// Remapping a BMP picture held whole in memory to the program palette.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/static_colors.h"

// Results of a run; the process exit status is the low byte (-1 is 255).
enum class HuefitResult : int {
  kDone = 0,
  kUsage = -1,
  kCannotRead = -2,
  kCannotWrite = -3,
  kNotBmp = -4,
  kCannotLoadPalette = -5,
  kRemapFailed = -6,
  kCompressed = -7,
};

// The 256 colours pictures are remapped to: the static colours in 0-9 and 246-255, black
// between them until a palette file sets entries.
class HuefitPalette {
 public:
  HuefitPalette() { Reset(); }
  void Reset();
  // Sets entries 0..n-1 from a RIFF palette file's bytes: the 24-byte header is skipped, then
  // every whole 4-byte entry (red, green, blue, unused), at most 256. Returns n.
  int SetFromRiff(const uint8_t* data, size_t size);
  int Nearest(uint8_t r, uint8_t g, uint8_t b) const { return NearestPaletteIndex(entries_, 0, 255, r, g, b); }
  const RGBEntry& operator[](int i) const { return entries_[i]; }

 private:
  RGBEntry entries_[256];
};

// 3 BMP, 4 GIF, 5 AVI from the path's extension without regard to case, else 0.
int PictureKindFromExtension(const std::string& path);

// What the remap needs to know of a picture, taken from its headers.
struct PictureLayout {
  int bitCount = 0;  // 0 when the file was not parsed
  int32_t width = 0;
  int32_t height = 0;
  uint32_t infoSize = 0;
  uint32_t pixelOffset = 0;
  uint32_t tableOffset = 0;  // colour table, right behind the information header
  int colorCount = 0;        // table entries used, at most 256
};

// Reads the headers of a BMP (when `parse`; an unparsed file has bit count 0) and checks that
// everything the remap touches lies inside the file. Returns kDone, kNotBmp or kCompressed.
HuefitResult ReadPictureLayout(const std::vector<uint8_t>& file, bool parse, PictureLayout& layout);

// Replaces the picture by its remapped 8-bit form; `file` then holds the bytes to write.
// Returns kDone or kRemapFailed (out of memory).
HuefitResult RemapPicture(std::vector<uint8_t>& file, const PictureLayout& layout, const HuefitPalette& palette);
