// Writes ".flc" animations: the first frame as colours and byte runs, every later frame as a
// word delta from the one before, and a ring frame that turns the last back into the first.
#pragma once
#include <cstdint>
#include <vector>

namespace datakit {

struct FlicFrame {
  std::vector<uint8_t> pixels;  // width x height palette indices, rows packed
  std::vector<uint8_t> rgb;     // 768 bytes (0-255 each) when the palette changes here, else empty
};

// The file's bytes. width must be even; frames must not be empty; the first frame must carry
// its palette. delay is the frame delay in milliseconds.
std::vector<uint8_t> EncodeFlic(int32_t width, int32_t height, int32_t delay, const std::vector<FlicFrame>& frames);

// Sub-chunk and frame-chunk builders, for fixtures that need a chunk by hand.
std::vector<uint8_t> FlicSubChunk(uint16_t type, const std::vector<uint8_t>& data);
std::vector<uint8_t> FlicFrameChunk(const std::vector<std::vector<uint8_t>>& subChunks);
// A file from a header and frame chunks as given (frame 2's offset is that of the second chunk).
std::vector<uint8_t> FlicFile(int32_t width, int32_t height, int32_t delay, int32_t frameCount,
                              const std::vector<std::vector<uint8_t>>& frameChunks);

// Chunk payloads.
std::vector<uint8_t> FlicColourData(const std::vector<uint8_t>& rgb768);
std::vector<uint8_t> FlicByteRunData(int32_t width, int32_t height, const uint8_t* pixels);
std::vector<uint8_t> FlicDeltaData(int32_t width, int32_t height, const uint8_t* previous, const uint8_t* next);

}  // namespace datakit
