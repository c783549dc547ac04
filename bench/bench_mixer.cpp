// The mixer's voices of 11025 Hz 8-bit mono sound mixed into 44.1 kHz 16-bit stereo, beside SDL
// doing the same work per voice with its own routines, in two forms:
// - BM_SdlMixAudioFormat: the voice's data taken to 44.1 kHz once beforehand (as SDL_mixer does
//   when it loads a sound), then per block SDL_ConvertAudio makes 16-bit stereo of it, a loop
//   applies the same constant-power pan, and SDL_MixAudioFormat applies the volume, sums and clips;
// - BM_SdlStreamMix: the same, but an SDL_AudioStream converts the rate too, per block, as the
//   mixer does (SDL's resampler is a windowed sinc, so this side does more arithmetic than ours).
// One call mixes one block of 1024 output frames. The ratio table at the end compares them at
// 1, 8, 64 and 256 voices (interleave repetitions on a shared machine:
// --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ratio_report.h"
#include "platform/mixer.h"

namespace {

constexpr int kRate = 11025;
constexpr int kOutRate = 44100;
constexpr int kBlock = 1024;  // output frames per mixing call, as the SDL device asks for them
constexpr int kVoiceCounts[] = {1, 8, 64, 256};

std::vector<uint8_t> Source(int seed) {
  // Two seconds of engine-like noise, different for every voice.
  std::vector<uint8_t> d(2 * kRate);
  uint32_t v = 12345u + static_cast<uint32_t>(seed) * 7919u;
  for (size_t i = 0; i < d.size(); ++i) {
    v = v * 1103515245u + 12345u;
    d[i] = static_cast<uint8_t>(128 + 40 * std::sin(i * 0.05 * (1 + seed % 7)) + ((v >> 24) & 15));
  }
  return d;
}

int Volume(int voice) { return 40 + voice % 80; }  // 0-127
int Pan(int voice) { return (voice * 37) % 128; }  // 0 left, 127 right

void CountAudio(benchmark::State& state) {
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(kBlock) / kOutRate, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Mixer(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  platform::Mixer m;
  m.SetOutput(kOutRate, 2);
  std::vector<std::vector<uint8_t>> data;
  for (int i = 0; i < voices; ++i) data.push_back(Source(i));
  for (int i = 0; i < voices; ++i) {
    platform::VoiceHandle v = m.Allocate();
    m.SetData(v, data[i].data(), static_cast<uint32_t>(data[i].size()), platform::SampleFormat::Mono8);
    m.SetRate(v, kRate);
    m.SetVolume(v, Volume(i));
    m.SetPan(v, Pan(i));
    m.SetLoopCount(v, 0);
    m.Start(v);
  }
  std::vector<int16_t> out(2 * kBlock);
  for (auto _ : state) {
    m.Mix(out.data(), kBlock);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  CountAudio(state);
}

// A voice on SDL's side: its data, a stream that converts it, and the pan's two gains (1.15
// fixed point, the same constant-power law as the mixer's).
struct SdlVoice {
  std::vector<uint8_t> data;
  SDL_AudioStream* stream = nullptr;
  size_t at = 0;
  int32_t left = 0, right = 0;
  int volume = 0;  // 0-128, SDL's scale
};

void BM_SdlStreamMix(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  std::vector<SdlVoice> all(static_cast<size_t>(voices));
  for (int i = 0; i < voices; ++i) {
    SdlVoice& v = all[static_cast<size_t>(i)];
    v.data = Source(i);
    v.stream = SDL_NewAudioStream(AUDIO_U8, 1, kRate, AUDIO_S16SYS, 2, kOutRate);
    if (v.stream == nullptr) {
      state.SkipWithError(SDL_GetError());
      return;
    }
    const double a = Pan(i) / 127.0 * 1.5707963267948966;
    v.left = static_cast<int32_t>(std::lround(std::cos(a) * 32768.0));
    v.right = static_cast<int32_t>(std::lround(std::sin(a) * 32768.0));
    v.volume = (Volume(i) * SDL_MIX_MAXVOLUME + 63) / 127;
  }
  constexpr int kBytes = kBlock * 4;
  constexpr size_t kFeed = kBlock * kRate / kOutRate;  // source frames per block
  std::vector<int16_t> out(2 * kBlock), voice(2 * kBlock);
  auto mix = [&] {
    SDL_memset(out.data(), 0, kBytes);
    for (SdlVoice& v : all) {
      // The data goes in as the voice plays it, looping; the stream hands out whole blocks.
      while (SDL_AudioStreamAvailable(v.stream) < kBytes) {
        SDL_AudioStreamPut(v.stream, v.data.data() + v.at, static_cast<int>(kFeed));
        v.at = v.at + 2 * kFeed <= v.data.size() ? v.at + kFeed : 0;
      }
      SDL_AudioStreamGet(v.stream, voice.data(), kBytes);
      for (int k = 0; k < kBlock; ++k) {
        voice[2 * k] = static_cast<int16_t>((voice[2 * k] * v.left) >> 15);
        voice[2 * k + 1] = static_cast<int16_t>((voice[2 * k + 1] * v.right) >> 15);
      }
      SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out.data()), reinterpret_cast<const Uint8*>(voice.data()),
                         AUDIO_S16SYS, kBytes, v.volume);
    }
  };
  mix();  // the streams' resamplers filled
  for (auto _ : state) {
    mix();
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  for (SdlVoice& v : all) SDL_FreeAudioStream(v.stream);
  CountAudio(state);
}

// The voice's data at the output rate, linearly interpolated as the mixer plays it.
std::vector<uint8_t> AtOutputRate(const std::vector<uint8_t>& d) {
  constexpr int kTimes = kOutRate / kRate;
  std::vector<uint8_t> out(d.size() * kTimes);
  for (size_t i = 0; i < d.size(); ++i)
    for (int k = 0; k < kTimes; ++k) {
      const int a = d[i], b = d[i + 1 < d.size() ? i + 1 : i];
      out[i * kTimes + k] = static_cast<uint8_t>(a + (b - a) * k / kTimes);
    }
  return out;
}

void BM_SdlMixAudioFormat(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  std::vector<SdlVoice> all(static_cast<size_t>(voices));
  SDL_AudioCVT cvt;
  if (SDL_BuildAudioCVT(&cvt, AUDIO_U8, 1, kOutRate, AUDIO_S16SYS, 2, kOutRate) < 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  for (int i = 0; i < voices; ++i) {
    SdlVoice& v = all[static_cast<size_t>(i)];
    v.data = AtOutputRate(Source(i));
    const double a = Pan(i) / 127.0 * 1.5707963267948966;
    v.left = static_cast<int32_t>(std::lround(std::cos(a) * 32768.0));
    v.right = static_cast<int32_t>(std::lround(std::sin(a) * 32768.0));
    v.volume = (Volume(i) * SDL_MIX_MAXVOLUME + 63) / 127;
  }
  constexpr int kBytes = kBlock * 4;
  // The conversion works in place and may need more room than its result.
  std::vector<int16_t> out(2 * kBlock), voice((static_cast<size_t>(kBlock) * cvt.len_mult + 1) / 2);
  for (auto _ : state) {
    SDL_memset(out.data(), 0, kBytes);
    for (SdlVoice& v : all) {
      SDL_memcpy(voice.data(), v.data.data() + v.at, kBlock);
      v.at = v.at + 2 * kBlock <= v.data.size() ? v.at + kBlock : 0;
      cvt.buf = reinterpret_cast<Uint8*>(voice.data());
      cvt.len = kBlock;
      SDL_ConvertAudio(&cvt);
      for (int k = 0; k < kBlock; ++k) {
        voice[2 * k] = static_cast<int16_t>((voice[2 * k] * v.left) >> 15);
        voice[2 * k + 1] = static_cast<int16_t>((voice[2 * k + 1] * v.right) >> 15);
      }
      SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out.data()), reinterpret_cast<const Uint8*>(voice.data()),
                         AUDIO_S16SYS, kBytes, v.volume);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  CountAudio(state);
}

void VoiceCounts(benchmark::internal::Benchmark* b) {
  for (int n : kVoiceCounts) b->Arg(n);
}
BENCHMARK(BM_Mixer)->Apply(VoiceCounts);
BENCHMARK(BM_SdlMixAudioFormat)->Apply(VoiceCounts);
BENCHMARK(BM_SdlStreamMix)->Apply(VoiceCounts);

}  // namespace

int main(int argc, char** argv) {
  std::vector<bench::RatioPair> pairs;
  for (const char* peer : {"BM_SdlMixAudioFormat/", "BM_SdlStreamMix/"})
    for (int n : kVoiceCounts) pairs.push_back({"BM_Mixer/" + std::to_string(n), peer + std::to_string(n)});
  std::printf("both sides: 11025 Hz 8-bit mono voices to 44.1 kHz 16-bit stereo, rate and format converted, "
              "volume, constant-power pan, summed and clipped; 1024 frames a call (BM_SdlMixAudioFormat's voices are taken "
              "to 44.1 kHz before the timing)\n");
  return bench::RunWithRatios(argc, argv, pairs);
}
