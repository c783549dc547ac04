// The canonical 44-byte wave header the sound driver accepts: "RIFF", "WAVE", a 16-byte "fmt "
// chunk of PCM and the "data" chunk straight after it, described once for reader and writer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "services/record_layout.h"

constexpr size_t kWaveHeaderSize = 44;
constexpr uint32_t kMaxWaveRate = 192000;

struct WaveHeader {
  uint32_t riffSize = 0;  // the file's size less 8
  uint16_t format = 1;    // PCM
  uint16_t channels = 1;
  uint32_t rate = 11025;
  uint32_t byteRate = 0;
  uint16_t blockAlign = 0;
  uint16_t bits = 8;
  uint32_t dataSize = 0;
};

template <class Io>
void Layout(Io& io, WaveHeader& h) {
  io.Tag("RIFF", "RIFF tag");
  io.Field(h.riffSize, "RIFF size");
  io.Tag("WAVE", "WAVE tag");
  io.Tag("fmt ", "fmt tag");
  io.Const(uint32_t{16}, "fmt size");
  io.Field(h.format, "format");
  io.Check(h.format == 1, "format", "is not PCM (1)");
  io.Field(h.channels, "channels");
  io.Check(h.channels == 1 || h.channels == 2, "channels", "is not 1 or 2");
  io.Field(h.rate, "rate");
  io.Check(h.rate >= 1 && h.rate <= kMaxWaveRate, "rate", "is not 1 to 192000 Hz");
  io.Field(h.byteRate, "byte rate");
  io.Field(h.blockAlign, "block align");
  io.Field(h.bits, "bits");
  io.Check(h.bits == 8 || h.bits == 16, "bits", "is not 8 or 16");
  io.Tag("data", "data tag");
  io.Field(h.dataSize, "data size");
}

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
// file is cut to the frames the file holds. `error`, when given, names the field refused.
bool ParseWaveHeader(const uint8_t* header, uint64_t fileSize, WaveInfo* out, std::string* error = nullptr);

struct WaveSpec {
  int32_t rate = 11025;
  int32_t bits = 8;      // 8 (unsigned) or 16 (signed)
  int32_t channels = 1;  // 1 or 2
};

// A whole file: the header and the samples, given in -1..1 interleaved by channel and clipped.
// False, with the reason, for a format the header cannot state or a file over 4 GiB.
bool EncodeWave(const WaveSpec& spec, const std::vector<float>& samples, std::vector<uint8_t>* out, std::string* error);
