// The window's client area as 32-bit pixels, drawn from 8-bit frames through their palette.
// Both back ends present through it: SDL uploads what changed, headless keeps it for snapshots.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rect.h"

namespace platform {

// An 8-bit frame as a present call hands it over. palette: 256 entries of red, green, blue, flags.
struct IndexedFrame {
  const uint8_t* pixels = nullptr;
  int32_t stride = 0;
  int32_t width = 0;
  int32_t height = 0;
  const uint8_t* palette = nullptr;
};

class ClientCanvas {
 public:
  // Resizes and clears to black; the colour table is kept.
  void Resize(int32_t width, int32_t height);
  void Clear();

  // Converts `rect` of the frame (null: all of it) to origin + its corner, clipped to the frame
  // and to the canvas. Returns the canvas rectangle written (empty when nothing was).
  ScreenRect Draw(const IndexedFrame& frame, int32_t originX, int32_t originY, const ScreenRect* rect);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  // 0xffRRGGBB, width() per row.
  const uint32_t* pixels() const { return pixels_.data(); }
  // How often the colour table was rebuilt: only when a frame came with other colours.
  int32_t tableBuilds() const { return tableBuilds_; }
  // Copies width x height 0xffRRGGBB pixels (stride in pixels) to x, y, clipped to the canvas.
  // Returns the canvas rectangle written (empty when nothing was).
  ScreenRect DrawRgb(const uint32_t* pixels, int32_t width, int32_t height, int32_t stride, int32_t x, int32_t y);
  // Writes the canvas as an RGB PNG.
  bool WritePng(const char* path, std::string* error) const;

 private:
  void UpdateTable(const uint8_t* palette);

  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<uint32_t> pixels_;
  uint32_t table_[256] = {};
  uint8_t tableSource_[1024] = {};
  int32_t tableBuilds_ = 0;  // the table holds tableSource_'s colours once this is not 0
};

}  // namespace platform
