// Canonical 44-byte-header PCM wave files, as the game's sound driver reads them.
#pragma once
#include <cstdint>
#include <filesystem>
#include <vector>

namespace datakit {

struct WaveSpec {
  int32_t rate = 11025;
  int32_t bits = 8;      // 8 (unsigned) or 16 (signed)
  int32_t channels = 1;  // 1 or 2
};

// Samples in -1..1, interleaved by channel; clipped.
std::vector<uint8_t> MakeWave(const WaveSpec& spec, const std::vector<float>& samples);
// The same with 16-bit samples as given (interleaved).
std::vector<uint8_t> MakeWave16(int32_t rate, int32_t channels, const std::vector<int16_t>& samples);
bool WriteWave(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

}  // namespace datakit
