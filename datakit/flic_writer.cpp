/*
 * Encodes a series of 8-bit pictures as a FLIC animation in memory. EncodeFlic checks the input,
 * writes the first picture whole and each later one as its difference from the one before, then
 * adds a ring frame that leads back to the first. The data functions make the contents,
 * FlicSubChunk and FlicFrameChunk wrap them with sizes and types, and FlicFile puts the header in
 * front.
 */
#include "datakit/flic_writer.h"

#include <algorithm>
#include <cstring>

#include "services/little_endian.h"

namespace datakit {
namespace {

constexpr uint16_t kFlcMagic = 0xAF12;
constexpr uint16_t kFrameType = 0xF1FA;
constexpr uint16_t kChunkColour256 = 4;
constexpr uint16_t kChunkDeltaWords = 7;
constexpr uint16_t kChunkByteRun = 15;

void PutLe16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
  v[at] = static_cast<uint8_t>(x);
  v[at + 1] = static_cast<uint8_t>(x >> 8);
}

// Packets of one row in byte-run form: runs of three or more repeat, the rest are literals.
void ByteRunRow(const uint8_t* row, int32_t width, std::vector<uint8_t>& out) {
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
      // Literals end where three equal bytes begin. This can't happen at the first byte, since the
      // run test above has just failed there, so each pass moves x on.
      if (at + 2 < width && row[at] == row[at + 1] && row[at] == row[at + 2]) break;
      ++lit;
    }
    out.push_back(static_cast<uint8_t>(-lit));
    out.insert(out.end(), row + x, row + x + lit);
    x += lit;
  }
}

uint16_t PairAt(const uint8_t* row, int32_t pair) { return static_cast<uint16_t>(row[2 * pair] | row[2 * pair + 1] << 8); }

}  // namespace

std::vector<uint8_t> FlicColourData(const std::vector<uint8_t>& rgb768) {
  std::vector<uint8_t> d;
  AppendLe16(d, 1);
  d.push_back(0);  // skip
  d.push_back(0);  // 256 colours
  d.insert(d.end(), rgb768.begin(), rgb768.begin() + 768);
  return d;
}

std::vector<uint8_t> FlicByteRunData(int32_t width, int32_t height, const uint8_t* pixels) {
  std::vector<uint8_t> d;
  for (int32_t y = 0; y < height; ++y) ByteRunRow(pixels + static_cast<size_t>(y) * width, width, d);
  return d;
}

// Works in pairs of bytes, so width must be even: a last odd byte would be compared but never
// written. Unchanged rows at the bottom need no entry.
std::vector<uint8_t> FlicDeltaData(int32_t width, int32_t height, const uint8_t* previous, const uint8_t* next) {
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
    while (skipped > 0) {
      // A skip is stored as a negative word: 3 rows give 0xFFFD. The limit of 16384 gives 0xC000,
      // so both top bits stay set and tell a skip from a packet count; 20000 rows take two words.
      const int32_t n = std::min(skipped, 16384);
      AppendLe16(d, static_cast<uint16_t>(0x10000 - n));
      skipped -= n;
    }
    // Kept as an offset, not a pointer, because the vector may move as packets are added.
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
      // With the last packet ending at byte 4 and the next change at pair 300, the skip is 596,
      // written as 255 0, 255 0 and then 86.
      int32_t skip = 2 * x - column;
      while (skip > 255) {  // an empty packet carries a long skip
        d.push_back(255);
        d.push_back(0);
        ++packets;
        skip -= 255;
      }
      d.push_back(static_cast<uint8_t>(skip));
      // A run compares only the new pairs with each other, so it may cover pairs that didn't
      // change; they are rewritten with the value they already have.
      int32_t run = 1;
      while (x + run < pairs && run < 127 && PairAt(b, x + run) == PairAt(b, x)) ++run;
      if (run >= 2) {
        d.push_back(static_cast<uint8_t>(-run));
        d.push_back(b[2 * x]);
        d.push_back(b[2 * x + 1]);
      } else {
        // Starts again from 0. The pair at x is known to differ, so at least one is copied, and
        // the literals end at the first unchanged pair.
        run = 0;
        while (x + run < pairs && run < 127 && PairAt(a, x + run) != PairAt(b, x + run)) ++run;
        d.push_back(static_cast<uint8_t>(run));
        d.insert(d.end(), b + 2 * x, b + 2 * (x + run));
      }
      ++packets;
      x += run;
      column = 2 * x;
    }
    PutLe16(d, countAt, packets);
    ++lines;
  }
  PutLe16(d, 0, lines);
  if (d.size() % 2 != 0) d.push_back(0);
  return d;
}

// The stored size counts the 6-byte header and the padding: 5 bytes of data give 12.
std::vector<uint8_t> FlicSubChunk(uint16_t type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> c;
  const size_t padded = data.size() + (data.size() % 2);
  AppendLe32(c, static_cast<uint32_t>(6 + padded));
  AppendLe16(c, type);
  c.insert(c.end(), data.begin(), data.end());
  if (data.size() % 2 != 0) c.push_back(0);
  return c;
}

std::vector<uint8_t> FlicFrameChunk(const std::vector<std::vector<uint8_t>>& subChunks) {
  std::vector<uint8_t> f;
  size_t size = 16;
  for (const auto& s : subChunks) size += s.size();
  AppendLe32(f, static_cast<uint32_t>(size));
  AppendLe16(f, kFrameType);
  AppendLe16(f, static_cast<uint16_t>(subChunks.size()));
  f.resize(16, 0);
  for (const auto& s : subChunks) f.insert(f.end(), s.begin(), s.end());
  return f;
}

// frameChunks includes the ring frame but frameCount doesn't, so three pictures come with four
// chunks.
std::vector<uint8_t> FlicFile(int32_t width, int32_t height, int32_t delay, int32_t frameCount,
                              const std::vector<std::vector<uint8_t>>& frameChunks) {
  std::vector<uint8_t> out(128, 0);
  PutLe16(out, 4, kFlcMagic);
  PutLe16(out, 6, static_cast<uint16_t>(frameCount));
  PutLe16(out, 8, static_cast<uint16_t>(width));
  PutLe16(out, 10, static_cast<uint16_t>(height));
  PutLe16(out, 12, 8);  // bits per pixel
  PutLe16(out, 14, 3);  // flags: written and closed
  StoreLe32(out.data() + 16, static_cast<uint32_t>(delay));
  PutLe16(out, 24, 0x2004);  // an aspect of 1:1
  PutLe16(out, 26, 1);
  PutLe16(out, 28, 1);
  size_t at = out.size();
  for (size_t i = 0; i < frameChunks.size(); ++i) {
    if (i == 0) StoreLe32(out.data() + 80, static_cast<uint32_t>(at));
    // The offset of the second frame lets a looping player go on from there after the ring frame,
    // without decoding the first picture again.
    if (i == 1) StoreLe32(out.data() + 84, static_cast<uint32_t>(at));
    out.insert(out.end(), frameChunks[i].begin(), frameChunks[i].end());
    at = out.size();
  }
  StoreLe32(out.data(), static_cast<uint32_t>(out.size()));
  return out;
}

// Returns an empty vector if the input can't be encoded: no frames, an odd or non-positive size, a
// first frame without 768 colour bytes, or a frame of the wrong length. Later frames may leave rgb
// empty to keep the colours shown.
std::vector<uint8_t> EncodeFlic(int32_t width, int32_t height, int32_t delay, const std::vector<FlicFrame>& frames) {
  std::vector<std::vector<uint8_t>> chunks;
  if (frames.empty() || width <= 0 || height <= 0 || width % 2 != 0 || frames[0].rgb.size() != 768) return {};
  const size_t area = static_cast<size_t>(width) * height;
  for (const FlicFrame& f : frames)
    if (f.pixels.size() != area || (!f.rgb.empty() && f.rgb.size() != 768)) return {};
  std::vector<uint8_t> shown;  // the colours a reader holds before frame i
  for (size_t i = 0; i <= frames.size(); ++i) {
    // The last one is the ring frame: from the last picture back to the first.
    const FlicFrame& f = frames[i % frames.size()];
    std::vector<std::vector<uint8_t>> subs;
    std::vector<uint8_t> wanted = shown;
    if (i == frames.size()) {
      // The ring frame has to restore the first colours too, as the second frame was encoded
      // against them.
      wanted = frames[0].rgb;
    } else if (!f.rgb.empty()) {
      wanted = f.rgb;
    }
    // shown is empty at first, so the first frame always carries its colours; later ones do so
    // only on a change.
    if (wanted != shown) subs.push_back(FlicSubChunk(kChunkColour256, FlicColourData(wanted)));
    shown = wanted;
    if (i == 0) {
      subs.push_back(FlicSubChunk(kChunkByteRun, FlicByteRunData(width, height, f.pixels.data())));
    } else {
      const FlicFrame& prev = frames[i - 1];
      auto delta = FlicDeltaData(width, height, prev.pixels.data(), f.pixels.data());
      // A line count of 0 means the pictures are equal. The frame is then written without pixel
      // data, but it still takes its turn.
      if (LoadLe16(delta.data()) != 0) subs.push_back(FlicSubChunk(kChunkDeltaWords, delta));
    }
    chunks.push_back(FlicFrameChunk(subs));
  }
  return FlicFile(width, height, delay, static_cast<int32_t>(frames.size()), chunks);
}

}  // namespace datakit
