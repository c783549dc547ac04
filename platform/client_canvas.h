// The window's client area as 32-bit pixels, drawn from 8-bit frames through their palette.
// Both back ends present through it: SDL uploads what changed, headless keeps it for snapshots.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <memory>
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

// Where a back end wants the converted rows: a locked texture, say. Lock returns the first
// pixel of `rect` and the row pitch in pixels; what the locked area held before is not kept.
class PictureTarget {
 public:
  virtual ~PictureTarget() = default;
  virtual uint32_t* Lock(const ScreenRect& rect, int32_t* pitch) = 0;
  virtual void Unlock() = 0;
};

// The palette as 0xffRRGGBB, and the same in the upper half of 64 bits: a pair of pixels is one
// entry of each or-ed together.
struct ColourTables {
  uint32_t low[256] = {};
  uint64_t high[256] = {};
};

class ClientCanvas {
 public:
  // Resizes and clears to black; the colour table is kept.
  void Resize(int32_t width, int32_t height);
  void Clear();

  // Converts `rect` of the frame (null: all of it) to origin + its corner, clipped to the frame
  // and to the canvas. Returns the canvas rectangle written (empty when nothing was).
  // Rows whose pixels and colours are what the canvas already shows are skipped, so the
  // rectangle returned holds only the rows that changed. With a target the rows are converted
  // straight into it and the canvas's own pixels are made again only when asked for.
  ScreenRect Draw(const IndexedFrame& frame, int32_t originX, int32_t originY, const ScreenRect* rect,
                  PictureTarget* target = nullptr);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  // 0xffRRGGBB, width() per row.
  const uint32_t* pixels() const {
    if (blank_) Fill();
    if (stale_) Rebuild();
    return pixels_.get();
  }
  // How often the colour table was rebuilt: only when a frame came with other colours.
  int32_t tableBuilds() const { return tableBuilds_; }
  // Copies width x height 0xffRRGGBB pixels (stride in pixels) to x, y, clipped to the canvas.
  // Returns the canvas rectangle written (empty when nothing was).
  ScreenRect DrawRgb(const uint32_t* pixels, int32_t width, int32_t height, int32_t stride, int32_t x, int32_t y);
  // The canvas's pixels of the width x height area at x, y, to be written as 0xffRRGGBB in place
  // (row pitch in pixels in *stride); null unless the area lies wholly inside the canvas.
  uint32_t* RgbArea(int32_t x, int32_t y, int32_t width, int32_t height, int32_t* stride);
  // Writes the canvas as an RGB PNG.
  bool WritePng(const char* path, std::string* error) const;

 private:
  // True when the colours differ from the table's.
  bool UpdateTable(const uint8_t* palette);
  // Makes the black of a blank canvas real.
  void Fill() const;
  void Rebuild() const;
  // Before 32-bit pixels are written in: the canvas's pixels brought up to date, so a later
  // rebuild cannot paint old indices over them, and nothing skipped as shown already.
  void BeforeRgb();


  int32_t width_ = 0;
  int32_t height_ = 0;
  // Left unwritten until first needed (a start that shows nothing never touches their pages).
  std::unique_ptr<uint32_t[]> pixels_;
  mutable bool blank_ = true;  // the picture is black, pixels_ not written yet
  // The indices last converted, by canvas position: what lets an unchanged row be skipped. Zero
  // from calloc, whose fresh pages are not touched until written.
  struct FreeMemory {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t[], FreeMemory> shown_;
  bool shownValid_ = false;  // false after a resize or clear: nothing can be skipped
  mutable bool stale_ = false;  // pixels_ lags behind shown_ within drawn_
  ScreenRect drawn_ = kEmptyRect;
  ColourTables tables_;
  uint8_t tableSource_[1024] = {};
  int32_t tableBuilds_ = 0;  // the table holds tableSource_'s colours once this is not 0
};

}  // namespace platform
