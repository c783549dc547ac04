/*
 * Encodes a list of 8-bit pictures with optional palettes as a FLIC animation in memory, without
 * loss. Encode checks the input, then builds one chunk per picture: the first is stored whole,
 * later ones as differences from the picture before. An extra closing chunk leads from the last
 * picture back to the first so that playback can loop. Colour and pixel data are wrapped as
 * sub-chunks, these are gathered into frame chunks, and the header goes in front once all sizes
 * are known.
 */
#include "gfx/flic_file.h"

#include <algorithm>
#include <cstring>

#include "services/little_endian.h"

namespace flic {
namespace {

// Packets of one row in byte-run form: runs of three or more repeat, the rest are literals.
void ByteRunRow(const uint8_t* row, int32_t width, std::vector<uint8_t>& out) {
  // In the packets below a positive count repeats one byte and a negative count announces
  // literals. The row 5 5 5 5 7 8 becomes 0, then 4 5, then -2 7 8. Counts stop at 127 to fit a
  // signed byte.
  out.push_back(0);  // packet count, unused by readers
  int32_t x = 0;
  while (x < width) {
    int32_t run = 1;
    while (x + run < width && run < 127 && row[x + run] == row[x]) ++run;
    if (run >= 3) {
      out.push_back(static_cast<uint8_t>(run));
      out.push_back(row[x]);
      x += run;
      continue;
    }
    int32_t lit = 0;
    while (x + lit < width && lit < 127) {
      const int32_t at = x + lit;
      // Literals end just before three equal bytes, so the next pass opens with a run. This cannot
      // trigger on the first byte, because the run test above would have taken it; each pass
      // therefore advances.
      if (at + 2 < width && row[at] == row[at + 1] && row[at] == row[at + 2]) break;
      ++lit;
    }
    out.push_back(static_cast<uint8_t>(-lit));
    out.insert(out.end(), row + x, row + x + lit);
    x += lit;
  }
}

uint16_t PairAt(const uint8_t* row, int32_t pair) { return LoadLe16(row + 2 * pair); }

}  // namespace

std::vector<uint8_t> ColourData(const std::vector<uint8_t>& rgb768) {
  std::vector<uint8_t> d;
  AppendLe16(d, 1);
  d.push_back(0);  // skip
  d.push_back(0);  // 256 colours
  d.insert(d.end(), rgb768.begin(), rgb768.begin() + 768);
  return d;
}

std::vector<uint8_t> ByteRunData(int32_t width, int32_t height, const uint8_t* pixels) {
  std::vector<uint8_t> d;
  for (int32_t y = 0; y < height; ++y) ByteRunRow(pixels + static_cast<size_t>(y) * width, width, d);
  return d;
}

// Works on pairs of bytes, so the width must be even or the last column would be lost. The result
// starts with the number of changed rows, which is zero when both pictures are equal.
std::vector<uint8_t> DeltaData(int32_t width, int32_t height, const uint8_t* previous, const uint8_t* next) {
  std::vector<uint8_t> d;
  AppendLe16(d, 0);  // line count, filled in below
  uint16_t lines = 0;
  int32_t skipped = 0;
  const int32_t pairs = width / 2;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* a = previous + static_cast<size_t>(y) * width;
    const uint8_t* b = next + static_cast<size_t>(y) * width;
    if (std::memcmp(a, b, width) == 0) {
      ++skipped;
      continue;
    }
    // Unchanged rows are written only once a changed row follows, so those at the bottom cost
    // nothing. Three of them give 0xFFFD. The cap of 16384 gives 0xC000 at the lowest, which keeps
    // the top two bits set and marks the word as a skip, not a packet count.
    while (skipped > 0) {
      const int32_t n = std::min(skipped, 16384);
      AppendLe16(d, static_cast<uint16_t>(0x10000 - n));
      skipped -= n;
    }
    // Kept as an offset because the appends below may move the vector's storage.
    const size_t countAt = d.size();
    AppendLe16(d, 0);
    uint16_t packets = 0;
    int32_t x = 0;  // in pairs
    int32_t column = 0;  // in bytes, where the last packet left off
    while (x < pairs) {
      if (PairAt(a, x) == PairAt(b, x)) {
        ++x;
        continue;
      }
      // Skips count bytes from the end of the last packet, while x counts pairs. A first change at
      // pair 300 needs 600 bytes: two empty packets of 255, then a packet that skips 90.
      int32_t skip = 2 * x - column;
      while (skip > 255) {  // an empty packet carries a long skip
        d.push_back(255);
        d.push_back(0);
        ++packets;
        skip -= 255;
      }
      d.push_back(static_cast<uint8_t>(skip));
      int32_t run = 1;
      while (x + run < pairs && run < 127 && PairAt(b, x + run) == PairAt(b, x)) ++run;
      // The signs are the reverse of the byte-run form: negative repeats a pair, positive
      // announces literal pairs. A run looks only at the new picture, so it may also rewrite pairs
      // that had not changed.
      if (run >= 2) {
        d.push_back(static_cast<uint8_t>(-run));
        d.push_back(b[2 * x]);
        d.push_back(b[2 * x + 1]);
      } else {
        // Pair x is known to differ, so at least one literal is taken; the stretch ends at the
        // first unchanged pair.
        run = 0;
        while (x + run < pairs && run < 127 && PairAt(a, x + run) != PairAt(b, x + run)) ++run;
        d.push_back(static_cast<uint8_t>(run));
        d.insert(d.end(), b + 2 * x, b + 2 * (x + run));
      }
      ++packets;
      x += run;
      column = 2 * x;
    }
    StoreLe16(d.data() + countAt, packets);
    ++lines;
  }
  StoreLe16(d.data(), lines);
  if (d.size() % 2 != 0) d.push_back(0);
  return d;
}

std::vector<uint8_t> SubChunk(uint16_t type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> c;
  ChunkBuilder b(c, kSizedChunk);
  const size_t at = b.Begin(type);
  c.insert(c.end(), data.begin(), data.end());
  if (data.size() % 2 != 0) c.push_back(0);  // the size counts this pad byte
  b.End(at);
  return c;
}

// An empty list is valid and gives a frame that changes nothing, as when a picture repeats.
std::vector<uint8_t> FrameChunk(const std::vector<std::vector<uint8_t>>& subChunks) {
  std::vector<uint8_t> f;
  ChunkBuilder b(f, kSizedChunk);
  const size_t at = b.Begin(kFrameType);
  FrameHeader h;
  h.subChunks = static_cast<uint16_t>(subChunks.size());
  AppendRecord(f, h);
  for (const auto& s : subChunks) f.insert(f.end(), s.begin(), s.end());
  b.End(at);
  return f;
}

std::vector<uint8_t> File(int32_t width, int32_t height, int32_t delay, int32_t frameCount,
                          const std::vector<std::vector<uint8_t>>& frameChunks) {
  Header h;
  // The count leaves out the closing ring frame, although its chunk is in the list and counts
  // towards the file size.
  h.frames = static_cast<uint16_t>(frameCount);
  h.width = static_cast<uint16_t>(width);
  h.height = static_cast<uint16_t>(height);
  h.speed = static_cast<uint32_t>(delay);
  size_t size = kHeaderSize;
  for (size_t i = 0; i < frameChunks.size(); ++i) {
    if (i == 0) h.frame1 = static_cast<uint32_t>(size);
    // A looping player resumes here, since the ring frame has already restored the first picture.
    // In a one-picture file this offset is that of the ring frame itself.
    if (i == 1) h.frame2 = static_cast<uint32_t>(size);
    size += frameChunks[i].size();
  }
  h.fileSize = static_cast<uint32_t>(size);
  std::vector<uint8_t> out;
  out.reserve(size);
  AppendRecord(out, h);
  for (const auto& c : frameChunks) out.insert(out.end(), c.begin(), c.end());
  return out;
}

bool Encode(int32_t width, int32_t height, int32_t delay, const std::vector<Frame>& frames, std::vector<uint8_t>* out,
            std::string* error) {
  auto refuse = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  // Cleared before the checks and filled only at the end, so a refused call leaves it empty.
  out->clear();
  if (frames.empty()) return refuse("frames: none given");
  if (frames.size() > 0xFFFF) return refuse("frame count: " + std::to_string(frames.size()) + " is over 65535");
  if (width <= 0 || width > 0xFFFE || width % 2 != 0)
    return refuse("width: " + std::to_string(width) + " is not even and 2 to 65534");
  if (height <= 0 || height > 0xFFFF) return refuse("height: " + std::to_string(height) + " is not 1 to 65535");
  if (delay < 0) return refuse("speed: " + std::to_string(delay) + " is negative");
  // Later frames may omit their palette and keep the one in force; the first has none to inherit.
  if (frames[0].rgb.size() != 768) return refuse("frame 1: carries no palette of 768 bytes");
  const size_t area = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < frames.size(); ++i) {
    if (frames[i].pixels.size() != area)
      return refuse("frame " + std::to_string(i + 1) + ": " + std::to_string(frames[i].pixels.size()) + " pixels, not " +
                    std::to_string(area));
    if (!frames[i].rgb.empty() && frames[i].rgb.size() != 768)
      return refuse("frame " + std::to_string(i + 1) + ": a palette of " + std::to_string(frames[i].rgb.size()) +
                    " bytes, not 768");
  }
  std::vector<std::vector<uint8_t>> chunks;
  size_t total = kHeaderSize;
  std::vector<uint8_t> shown;  // the colours a reader holds before frame i
  for (size_t i = 0; i <= frames.size(); ++i) {
    // The last one is the ring frame: from the last picture back to the first.
    const Frame& f = frames[i % frames.size()];
    std::vector<std::vector<uint8_t>> subs;
    std::vector<uint8_t> wanted = shown;
    if (i == frames.size()) {
      wanted = frames[0].rgb;
    } else if (!f.rgb.empty()) {
      wanted = f.rgb;
    }
    // The list of shown colours starts empty, so the first frame always carries its palette;
    // afterwards one is stored only when it differs.
    if (wanted != shown) subs.push_back(SubChunk(kColour256, ColourData(wanted)));
    shown = wanted;
    if (i == 0) {
      subs.push_back(SubChunk(kByteRun, ByteRunData(width, height, f.pixels.data())));
    } else {
      const Frame& prev = frames[i - 1];
      auto delta = DeltaData(width, height, prev.pixels.data(), f.pixels.data());
      // The first two bytes are the changed-row count; with both zero the sub-chunk is left out.
      if (delta[0] != 0 || delta[1] != 0) subs.push_back(SubChunk(kDeltaWords, delta));
    }
    chunks.push_back(FrameChunk(subs));
    total += chunks.back().size();
    // Sizes and offsets in the header are 32 bits wide, so the running total is checked before
    // File narrows them.
    if (total > UINT32_MAX) return refuse("file size: over 4 GiB");
  }
  *out = File(width, height, delay, static_cast<int32_t>(frames.size()), chunks);
  return true;
}

}  // namespace flic
