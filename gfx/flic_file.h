// The ".flc" animation file, described once for the player and the writer: a 128-byte header,
// then frame chunks (a size counting the chunk's header, a type, a sub-chunk count and reserved
// bytes), each holding sub-chunks of colours or pixels.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "services/record_layout.h"

namespace flic {

constexpr uint16_t kMagic = 0xAF12;
constexpr uint16_t kFrameType = 0xF1FA;
constexpr uint16_t kPrefixType = 0xF100;  // met where a frame is expected: skipped by its size
constexpr size_t kHeaderSize = 128;
// Frame chunk: its chunk header, the sub-chunk count and reserved bytes before the sub-chunks.
constexpr size_t kFrameHeaderSize = 16;

// Sub-chunk types.
enum : uint16_t {
  kColour256 = 4,
  kDeltaWords = 7,
  kColour64 = 11,
  kDeltaBytes = 12,
  kBlack = 13,
  kByteRun = 15,
  kCopy = 16,  // its size leaves out two bytes that follow it
};

struct Header {
  uint32_t fileSize = 0;
  uint16_t magic = kMagic;
  uint16_t frames = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t depth = 8;
  uint16_t flags = 3;  // written and closed
  uint32_t speed = 0;  // milliseconds a frame
  uint32_t created = 0x20040000;
  uint32_t creator = 0x00010001;
  uint32_t updated = 0;
  uint32_t updater = 0;
  uint16_t aspectX = 0;
  uint16_t aspectY = 0;
  uint32_t frame1 = 0;  // offset of frame 1
  uint32_t frame2 = 0;  // offset of frame 2, where a loop resumes after the ring frame
};

template <class Io>
void Layout(Io& io, Header& h) {
  io.Field(h.fileSize, "file size");
  io.Field(h.magic, "magic");
  io.Field(h.frames, "frame count");
  io.Field(h.width, "width");
  io.Field(h.height, "height");
  io.Field(h.depth, "depth");
  io.Field(h.flags, "flags");
  io.Field(h.speed, "speed");
  io.Zeros(2, "reserved");
  io.Field(h.created, "created");
  io.Field(h.creator, "creator");
  io.Field(h.updated, "updated");
  io.Field(h.updater, "updater");
  io.Field(h.aspectX, "aspect x");
  io.Field(h.aspectY, "aspect y");
  io.Zeros(38, "reserved");
  io.Field(h.frame1, "frame 1 offset");
  io.Field(h.frame2, "frame 2 offset");
  io.Zeros(40, "reserved");
}

// What follows a frame chunk's own header.
struct FrameHeader {
  uint16_t subChunks = 0;
};

template <class Io>
void Layout(Io& io, FrameHeader& f) {
  io.Field(f.subChunks, "sub-chunk count");
  io.Zeros(8, "reserved");
}

struct Frame {
  std::vector<uint8_t> pixels;  // width x height palette indices, rows packed
  std::vector<uint8_t> rgb;     // 768 bytes (0-255 each) when the palette changes here, else empty
};

// Writes the file: the first frame as colours and byte runs, every later frame as a word delta
// from the one before, and a ring frame that turns the last back into the first. width must be
// even and at most 65534, there must be 1 to 65535 frames, the first frame must carry its palette and
// every frame must hold width x height pixels. False, with the reason, otherwise.
bool Encode(int32_t width, int32_t height, int32_t delay, const std::vector<Frame>& frames, std::vector<uint8_t>* out,
            std::string* error);

// Sub-chunk and frame-chunk builders, for fixtures that need a chunk by hand.
std::vector<uint8_t> SubChunk(uint16_t type, const std::vector<uint8_t>& data);
std::vector<uint8_t> FrameChunk(const std::vector<std::vector<uint8_t>>& subChunks);
// A file from a header and frame chunks as given (frame 2's offset is that of the second chunk).
std::vector<uint8_t> File(int32_t width, int32_t height, int32_t delay, int32_t frameCount,
                          const std::vector<std::vector<uint8_t>>& frameChunks);

// Chunk contents.
std::vector<uint8_t> ColourData(const std::vector<uint8_t>& rgb768);
std::vector<uint8_t> ByteRunData(int32_t width, int32_t height, const uint8_t* pixels);
std::vector<uint8_t> DeltaData(int32_t width, int32_t height, const uint8_t* previous, const uint8_t* next);

}  // namespace flic
