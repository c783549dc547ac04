/*
 * Builds PCM wave files in memory and writes them out. MakeWave and MakeWave16 both work out the
 * size of the sample data first, since Header stores it ahead of the samples, and then append the
 * samples in little-endian order. WriteWave puts the finished bytes on disk.
 */
#include "datakit/wave_writer.h"

#include "datakit/string_table_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "services/little_endian.h"

namespace datakit {
namespace {

std::vector<uint8_t> Header(int32_t rate, int32_t bits, int32_t channels, uint32_t dataBytes) {
  std::vector<uint8_t> h;
  // Copies four characters and leaves out the string's closing zero.
  auto tag = [&](const char* t) { h.insert(h.end(), t, t + 4); };
  // Bytes in one frame across all channels: 16-bit stereo gives 2 * 16 / 8 = 4, and at 11025 Hz a
  // byte rate of 44100.
  const uint32_t block = static_cast<uint32_t>(channels * bits / 8);
  tag("RIFF");
  // The RIFF size leaves out its own 8-byte tag and size field: 44 header bytes less 8 is 36, plus
  // the data.
  AppendLe32(h, 36 + dataBytes);
  tag("WAVE");
  tag("fmt ");
  AppendLe32(h, 16);
  // Format code 1 is uncompressed PCM.
  AppendLe16(h, 1);
  AppendLe16(h, static_cast<uint16_t>(channels));
  AppendLe32(h, static_cast<uint32_t>(rate));
  AppendLe32(h, static_cast<uint32_t>(rate) * block);
  AppendLe16(h, static_cast<uint16_t>(block));
  AppendLe16(h, static_cast<uint16_t>(bits));
  tag("data");
  AppendLe32(h, dataBytes);
  return h;
}

}  // namespace

std::vector<uint8_t> MakeWave(const WaveSpec& spec, const std::vector<float>& samples) {
  // The samples are interleaved, so their count already covers every channel and is not multiplied
  // by spec.channels.
  const uint32_t bytes = static_cast<uint32_t>(samples.size()) * static_cast<uint32_t>(spec.bits / 8);
  std::vector<uint8_t> out = Header(spec.rate, spec.bits, spec.channels, bytes);
  for (float s : samples) {
    const float c = std::clamp(s, -1.0f, 1.0f);
    if (spec.bits == 8) {
      // Unsigned 8-bit sound rests at 128: -1 becomes 1, 0 becomes 128 and 1 becomes 255.
      out.push_back(static_cast<uint8_t>(std::lround(128.0f + c * 127.0f)));
    } else {
      // Scaling by 32767 on both sides keeps full volume inside int16_t; -32768 is not produced.
      AppendLe16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(c * 32767.0f))));
    }
  }
  return out;
}

std::vector<uint8_t> MakeWave16(int32_t rate, int32_t channels, const std::vector<int16_t>& samples) {
  std::vector<uint8_t> out = Header(rate, 16, channels, static_cast<uint32_t>(samples.size() * 2));
  for (int16_t s : samples) AppendLe16(out, static_cast<uint16_t>(s));
  return out;
}

bool WriteWave(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::string error;
  return WriteFileBytes(path, bytes, &error);
}

}  // namespace datakit
