// Arbitrary bytes as a BMP picture (and as a palette file) through huefit's reading and remapping.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "huefit/picture_remap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HuefitPalette palette;
  palette.SetFromRiff(data, size);
  std::vector<uint8_t> file(data, data + size);
  PictureLayout layout;
  if (ReadPictureLayout(file, true, layout) != HuefitResult::kDone) return 0;
  if (RemapPicture(file, layout, palette) != HuefitResult::kDone) return 0;
  // Whatever came in, what goes out is an 8-bit picture of the same size that reads back.
  PictureLayout after;
  if (ReadPictureLayout(file, true, after) != HuefitResult::kDone || after.bitCount != 8 || after.width != layout.width ||
      after.height != layout.height)
    __builtin_trap();
  return 0;
}
