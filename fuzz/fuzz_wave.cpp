// The wave header reader on arbitrary bytes; whatever it accepts is played through the mixer from
// a buffer of exactly the size it claims, so a size past the file's end shows up as an overread.
#include <cstdint>
#include <cstring>
#include <vector>

#include "services/wave_file.h"
#include "platform/mixer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kWaveHeaderSize) {
    WaveInfo w;
    if (ParseWaveHeader(data, size, &w)) __builtin_trap();
    return 0;
  }
  WaveInfo w;
  if (!ParseWaveHeader(data, size, &w)) return 0;
  if (w.dataSize == 0 || w.dataSize > size - kWaveHeaderSize || w.dataSize % static_cast<uint32_t>(w.FrameBytes()))
    __builtin_trap();
  std::vector<uint8_t> bytes(data + kWaveHeaderSize, data + kWaveHeaderSize + w.dataSize);
  platform::Mixer mixer;
  mixer.SetOutput(11025, 2);
  platform::VoiceHandle v = mixer.Allocate();
  mixer.SetData(v, bytes.data(), w.dataSize, static_cast<platform::SampleFormat>(w.sampleType));
  mixer.SetRate(v, w.rate);
  mixer.SetLoopCount(v, 2);
  mixer.SetLoopBlock(v, static_cast<int32_t>(w.dataSize / 3), static_cast<int32_t>(w.dataSize / 2));
  mixer.Start(v);
  int16_t out[2 * 512];
  for (int i = 0; i < 4; ++i) mixer.Mix(out, 512);
  return 0;
}
