// The canonical 44-byte wave header the sound driver accepts: "RIFF", "WAVE", a 16-byte "fmt "
// chunk of PCM and the "data" chunk straight after it.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t kWaveHeaderSize = 44;

struct WaveInfo {
  int32_t channels = 0;       // 1 or 2
  int32_t rate = 0;           // Hz
  int32_t bits = 0;           // 8 (unsigned) or 16 (signed)
  uint32_t dataSize = 0;      // bytes of sample data, whole frames, within the file
  int32_t sampleType = 0;     // 0 mono 8-bit, 1 mono 16-bit, 2 stereo 8-bit, 3 stereo 16-bit
  int32_t sampleTypeFlags = 0;  // 0 unsigned 8-bit data, 1 signed 16-bit data
  int32_t FrameBytes() const { return channels * bits / 8; }
};

// Reads the header of a file of `fileSize` bytes. False unless the four chunk tags sit where the
// canonical layout has them, the format is PCM with 1 or 2 channels of 8 or 16 bits at 1 Hz to
// 192 kHz, and there is at least one frame of data. A data size that runs past the end of the
// file is cut to the frames the file holds.
bool ParseWaveHeader(const uint8_t* header, uint64_t fileSize, WaveInfo* out);
