/*
 * Plays a FLIC animation held whole in memory, painting frames into the caller's buffer at one
 * byte a pixel. Open checks the header and finds the first frame chunk, Start rewinds to it and
 * sets the clock, and each Advance decides from the time passed whether DecodeFrame takes one more
 * chunk. Stop zeroes `current`, which makes later Advance calls do nothing until Start or Open
 * sets it again.
 */
#include "gui/flic_stand_in.h"

#include <cstring>

namespace {
// Both readers are little-endian and give 0 past the end of the data, so truncated input shows up
// as a size or offset too small to pass the checks.
uint32_t U16(const std::vector<uint8_t>& d, size_t at) { return at + 2 <= d.size() ? d[at] | d[at + 1] << 8 : 0; }
uint32_t U32(const std::vector<uint8_t>& d, size_t at) {
  return at + 4 <= d.size() ? d[at] | d[at + 1] << 8 | d[at + 2] << 16 | uint32_t(d[at + 3]) << 24 : 0;
}
}  // namespace

bool FlicPlayerStandIn::Open(std::vector<uint8_t> bytes) {
  Close();
  data = std::move(bytes);
  if (data.size() < 128) {
    Close();
    return false;
  }
  frameCount = static_cast<int32_t>(U16(data, 6));
  width = static_cast<int32_t>(U16(data, 8));
  height = static_cast<int32_t>(U16(data, 10));
  frameDelay = static_cast<int32_t>(U32(data, 16));
  const uint32_t first = U32(data, 80);
  if (width == 0 || height == 0 || first < 128 || first >= data.size()) {
    Close();
    return false;
  }
  current = first;
  flags = 0;
  frameNumber = 0;
  return true;
}

void FlicPlayerStandIn::Close() {
  data.clear();
  current = 0;
  frameNumber = frameCount = 0;
  loop = 0;
  flags = 0;
  reachedRing = 0;
}

int32_t FlicPlayerStandIn::Start(uint32_t now) {
  if (data.empty()) return 0;
  flags = (flags & ~(kFinished | kPaused)) | kPlaying;
  current = U32(data, 80);
  frameNumber = 0;
  lastTime = now;
  elapsed = 0;
  return frameCount;
}

void FlicPlayerStandIn::Resume(uint32_t now) {
  if (!(flags & kPaused)) return;
  flags &= ~kPaused;
  lastTime = now;
  elapsed = 0;
}

void FlicPlayerStandIn::Stop() {
  flags = (flags & ~(kPlaying | kPaused)) | kFinished;
  current = 0;
}

void FlicPlayerStandIn::Advance(uint32_t now) {
  if (current == 0 || (flags & kPaused)) return;
  // A looping file holds one chunk more than its frame count, the ring frame that leads back to
  // the first picture. With 10 frames and loop 1, chunk 11 is decoded too; then the number
  // restarts at 1 and decoding goes on from the second frame's offset.
  if (frameNumber == frameCount + loop) {
    if (!loop) {
      Stop();
      return;
    }
    frameNumber = 1;
    current = U32(data, 84);
    reachedRing = 1;
    if (current == 0 || current >= data.size()) {
      Stop();
      return;
    }
  }
  if (now == 0) {
    DecodeFrame();
    return;
  }
  // Unsigned subtraction stays right when the tick count wraps. At most one frame is decoded a
  // call, however late it comes.
  elapsed += now - lastTime;
  lastTime = now;
  if (elapsed > static_cast<uint32_t>(frameDelay)) {
    elapsed = 0;
    DecodeFrame();
  }
}

void FlicPlayerStandIn::DecodeFrame() {
  size_t at = current;
  uint32_t size = U32(data, at);
  if (U16(data, at + 4) == 0xF100 && size >= 6) {  // prefix chunk
    at += size;
    size = U32(data, at);
  }
  if (size < 16 || at + size > data.size()) {
    Stop();
    return;
  }
  const size_t end = at + size;
  const uint32_t chunks = U16(data, at + 6);
  size_t sub = at + 16;
  for (uint32_t i = 0; i < chunks && sub + 6 <= end; ++i) {
    const uint32_t subSize = U32(data, sub);
    const uint32_t type = U16(data, sub + 4);
    // A bad sub-chunk ends only this frame: it still counts, and playback goes on after it.
    if (subSize < 6 || sub + subSize > end) break;
    const uint8_t* p = data.data() + sub + 6;
    const uint8_t* pe = data.data() + sub + subSize;
    if (destination != nullptr) {
      if (type == 13) {
        for (int32_t y = 0; y < height; ++y) std::memset(destination + y * destinationStride, 0, width);
      } else if (type == 16 && pe - p >= static_cast<ptrdiff_t>(width) * height) {
        for (int32_t y = 0; y < height; ++y) std::memcpy(destination + y * destinationStride, p + y * width, width);
      } else if (type == 15) {
        for (int32_t y = 0; y < height && p < pe; ++y) {
          ++p;  // packet count, not used
          uint8_t* row = destination + y * destinationStride;
          int32_t x = 0;
          while (x < width && p < pe) {
            // A negative count copies that many bytes as they are (0xFD copies 3); otherwise the
            // next byte is repeated. A run past the row or the chunk stops the player before it
            // writes.
            const int8_t count = static_cast<int8_t>(*p++);
            if (count < 0) {
              const int32_t n = -count;
              if (x + n > width || pe - p < n) return Stop();
              std::memcpy(row + x, p, n);
              p += n;
              x += n;
            } else {
              if (x + count > width || p >= pe) return Stop();
              std::memset(row + x, *p++, count);
              x += count;
            }
          }
        }
      }
    }
    sub += subSize;
  }
  // At the end of the data the next decode finds no chunk and stops.
  current = end;
  ++frameNumber;
}
