// Writes sprite animation files: an "ANM:" chunk of frames and drawing commands and a "TAG:"
// chunk naming the bitmaps, laid out as the animation reader reads them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace datakit {

struct AnimationCommand {
  uint16_t code = 2;
  std::vector<uint16_t> operands;  // the command's words after its code
  // A draw command: bitmap id, a word, x and y offsets, a word.
  static AnimationCommand Draw(uint16_t bitmapId, int16_t x, int16_t y);
};

struct AnimationFrame {
  int16_t x = 0, y = 0;
  uint16_t value3 = 0, value4 = 0;
  std::vector<AnimationCommand> commands;  // the end mark is added
};

struct AnimationFile {
  uint16_t version = 1001;
  std::vector<uint16_t> frameIndex;  // empty: frame n is record n
  std::vector<AnimationFrame> frames;
  std::vector<std::pair<uint16_t, uint16_t>> points;
  uint16_t value1 = 0, value2 = 0;
  std::vector<std::pair<uint16_t, std::string>> bitmaps;  // id and file name
  std::vector<uint8_t> leadIn;  // bytes before the "ANM:" chunk
};

std::vector<uint8_t> EncodeAnimation(const AnimationFile& file);

}  // namespace datakit
