/*
 * Turns a wave header into a WaveInfo and float samples into a complete wave file. Both directions
 * work on a WaveHeader and leave the format limits to the checks in its Layout, so what the
 * encoder accepts matches what the parser accepts. Each builds its result in a local object and
 * hands it over only on success, though the encoder empties its output first.
 */
#include "services/wave_file.h"

#include <algorithm>
#include <cmath>

bool ParseWaveHeader(const uint8_t* h, uint64_t fileSize, WaveInfo* out, std::string* error) {
  if (fileSize < kWaveHeaderSize) {
    if (error != nullptr) *error = "header: the file is shorter than 44 bytes";
    return false;
  }
  WaveHeader header;
  RecordReader in(h, kWaveHeaderSize);
  Layout(in, header);
  if (!in.ok()) {
    if (error != nullptr) *error = in.error();
    return false;
  }
  WaveInfo w;
  w.channels = header.channels;
  w.rate = static_cast<int32_t>(header.rate);
  w.bits = header.bits;
  uint64_t size = header.dataSize;
  // The header may claim more than the file holds: with 1044 bytes in the file and 5000 claimed,
  // 1000 remain. The length test at the top keeps this subtraction from wrapping.
  if (size > fileSize - kWaveHeaderSize) size = fileSize - kWaveHeaderSize;
  // Drops a trailing partial frame: 1003 bytes of 16-bit stereo, at 4 bytes a frame, become 1000.
  // The divisor is not zero, because Layout has already refused other channel and bit counts.
  size -= size % static_cast<uint64_t>(w.FrameBytes());
  if (size == 0) {
    if (error != nullptr) *error = "data size: not one whole frame of samples";
    return false;
  }
  w.dataSize = static_cast<uint32_t>(size);
  w.sampleTypeFlags = w.bits == 8 ? 0 : 1;
  w.sampleType = (w.channels == 2 ? 2 : 0) + w.sampleTypeFlags;
  *out = w;
  return true;
}

bool EncodeWave(const WaveSpec& spec, const std::vector<float>& samples, std::vector<uint8_t>* out, std::string* error) {
  out->clear();
  const uint64_t bytes = samples.size() * static_cast<uint64_t>(std::max(spec.bits, 0) / 8);
  // The RIFF size is the data size plus 36 and must still fit in 32 bits.
  if (bytes > UINT32_MAX - 36) {
    if (error != nullptr) *error = "data size: over 4 GiB";
    return false;
  }
  WaveHeader h;
  h.channels = static_cast<uint16_t>(spec.channels);
  h.rate = static_cast<uint32_t>(spec.rate);
  h.bits = static_cast<uint16_t>(spec.bits);
  // Tests the numbers as given, since the casts above can wrap: 65537 channels would become 1 and
  // pass the header's own check.
  const bool fits = spec.channels >= 0 && spec.channels <= 0xFFFF && spec.bits >= 0 && spec.bits <= 0xFFFF && spec.rate >= 0;
  h.blockAlign = static_cast<uint16_t>(spec.channels * spec.bits / 8);
  h.byteRate = h.rate * h.blockAlign;
  h.dataSize = static_cast<uint32_t>(bytes);
  h.riffSize = 36 + h.dataSize;
  std::vector<uint8_t> file;
  file.reserve(kWaveHeaderSize + bytes);
  std::string why;
  if (!fits || !AppendCheckedRecord(file, h, &why)) {
    if (error != nullptr) *error = fits ? why : "format: a negative or oversized number";
    return false;
  }
  // The samples in place: a minute of stereo music is millions of them.
  const size_t at = file.size();
  file.resize(at + samples.size() * (spec.bits == 8 ? 1 : 2));
  uint8_t* o = file.data() + at;
  for (float s : samples) {
    const float c = std::clamp(s, -1.0f, 1.0f);
    // 8-bit samples are unsigned around 128, so -1, 0 and 1 become 1, 128 and 255. 16-bit ones are
    // signed, from -32767 to 32767, low byte first.
    if (spec.bits == 8) {
      *o++ = static_cast<uint8_t>(std::lround(128.0f + c * 127.0f));
    } else {
      const auto v = static_cast<uint16_t>(static_cast<int16_t>(std::lround(c * 32767.0f)));
      *o++ = static_cast<uint8_t>(v);
      *o++ = static_cast<uint8_t>(v >> 8);
    }
  }
  *out = std::move(file);
  return true;
}
