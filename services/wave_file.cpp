#include "services/wave_file.h"

#include <cstring>

#include "services/little_endian.h"

bool ParseWaveHeader(const uint8_t* h, uint64_t fileSize, WaveInfo* out) {
  if (fileSize < kWaveHeaderSize) return false;
  if (std::memcmp(h, "RIFF", 4) || std::memcmp(h + 8, "WAVE", 4) || std::memcmp(h + 12, "fmt ", 4) ||
      std::memcmp(h + 36, "data", 4))
    return false;
  WaveInfo w;
  const uint16_t tag = LoadLe16(h + 20);
  w.channels = LoadLe16(h + 22);
  const uint32_t rate = LoadLe32(h + 24);
  w.bits = LoadLe16(h + 34);
  if (LoadLe32(h + 16) != 16 || tag != 1) return false;
  if ((w.channels != 1 && w.channels != 2) || (w.bits != 8 && w.bits != 16)) return false;
  if (rate < 1 || rate > 192000) return false;
  w.rate = static_cast<int32_t>(rate);
  uint64_t size = LoadLe32(h + 40);
  if (size > fileSize - kWaveHeaderSize) size = fileSize - kWaveHeaderSize;
  size -= size % static_cast<uint64_t>(w.FrameBytes());
  if (size == 0) return false;
  w.dataSize = static_cast<uint32_t>(size);
  w.sampleTypeFlags = w.bits == 8 ? 0 : 1;
  w.sampleType = (w.channels == 2 ? 2 : 0) + w.sampleTypeFlags;
  *out = w;
  return true;
}
