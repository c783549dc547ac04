// The mixer's voices of 11025 Hz 8-bit mono sound mixed into 44.1 kHz 16-bit stereo, beside SDL
// doing the same work per voice with its own routines, in two forms:
// - BM_SdlMixAudioFormat: the voice's data taken to 44.1 kHz once beforehand (as SDL_mixer does
//   when it loads a sound), then per block SDL_ConvertAudio makes 16-bit stereo of it, a loop
//   applies the same constant-power pan, and SDL_MixAudioFormat applies the volume, sums and clips;
// - BM_SdlStreamMix: the same, but an SDL_AudioStream converts the rate too, per block, as the
//   mixer does (SDL's resampler is a windowed sinc, so this side does more arithmetic than ours).
// - BM_SdlMixer (when SDL_mixer is installed): SDL_mixer's own mixing callback, called straight
//   (a stand-in audio device hands it over), with looping chunks loaded from the same WAV data
//   (converted to 44.1 kHz 16-bit stereo at load, so it does less per block than the rest),
//   channel volumes and Mix_SetPanning with the same pan.
// One call mixes one block of 1024 output frames. The ratio table at the end compares them at
// 1, 8, 64 and 256 voices (interleave repetitions on a shared machine:
// --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true).
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#if defined(VOREL_HAVE_SDL_MIXER)
#include <SDL_mixer.h>
#endif

#include <algorithm>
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

#if defined(VOREL_HAVE_SDL_MIXER)
// SDL_mixer mixes in the audio device's callback, on the device's thread at the device's pace.
// While `g_capture` is set, opening a device hands the callback over instead, so the benchmark
// calls it itself; otherwise the call goes on to SDL.
bool g_capture = false;
SDL_AudioCallback g_callback = nullptr;
void* g_userdata = nullptr;
constexpr SDL_AudioDeviceID kStandInDevice = 0x7ffffff0;

}  // namespace

extern "C" SDL_AudioDeviceID SDLCALL SDL_OpenAudioDevice(const char* device, int iscapture,
                                                          const SDL_AudioSpec* desired, SDL_AudioSpec* obtained,
                                                          int allowed_changes) {
  if (!g_capture) {
    using Open = SDL_AudioDeviceID(SDLCALL*)(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int);
    static const auto real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "SDL_OpenAudioDevice"));
    return real != nullptr ? real(device, iscapture, desired, obtained, allowed_changes) : 0;
  }
  g_callback = desired->callback;
  g_userdata = desired->userdata;
  if (obtained != nullptr) {
    *obtained = *desired;
    obtained->silence = 0;
    obtained->size = static_cast<Uint32>(desired->samples) * desired->channels * 2;
  }
  return kStandInDevice;
}

namespace {

// A canonical 44-byte WAV header before 8-bit mono data.
std::vector<uint8_t> Wave(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> w(44 + data.size());
  auto put32 = [&](size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) w[at + k] = static_cast<uint8_t>(v >> (8 * k));
  };
  auto put16 = [&](size_t at, uint16_t v) {
    w[at] = static_cast<uint8_t>(v);
    w[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  SDL_memcpy(w.data(), "RIFF", 4);
  put32(4, static_cast<uint32_t>(36 + data.size()));
  SDL_memcpy(w.data() + 8, "WAVEfmt ", 8);
  put32(16, 16);
  put16(20, 1);
  put16(22, 1);
  put32(24, kRate);
  put32(28, kRate);
  put16(32, 1);
  put16(34, 8);
  SDL_memcpy(w.data() + 36, "data", 4);
  put32(40, static_cast<uint32_t>(data.size()));
  SDL_memcpy(w.data() + 44, data.data(), data.size());
  return w;
}

void BM_SdlMixer(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  g_capture = true;
  const int opened = Mix_OpenAudioDevice(kOutRate, AUDIO_S16SYS, 2, kBlock, nullptr, 0);
  g_capture = false;
  if (opened != 0 || g_callback == nullptr) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  Mix_AllocateChannels(voices);
  std::vector<Mix_Chunk*> chunks;
  for (int i = 0; i < voices; ++i) {
    const std::vector<uint8_t> wave = Wave(Source(i));
    Mix_Chunk* c = Mix_LoadWAV_RW(SDL_RWFromConstMem(wave.data(), static_cast<int>(wave.size())), 1);
    if (c == nullptr) {
      state.SkipWithError(Mix_GetError());
      break;
    }
    chunks.push_back(c);
    const double a = Pan(i) / 127.0 * 1.5707963267948966;
    Mix_Volume(i, (Volume(i) * MIX_MAX_VOLUME + 63) / 127);
    Mix_SetPanning(i, static_cast<Uint8>(std::lround(std::cos(a) * 255.0)),
                   static_cast<Uint8>(std::lround(std::sin(a) * 255.0)));
    Mix_PlayChannel(i, c, -1);
  }
  std::vector<int16_t> out(2 * kBlock);
  if (static_cast<int>(chunks.size()) == voices) {
    for (auto _ : state) {
      g_callback(g_userdata, reinterpret_cast<Uint8*>(out.data()), kBlock * 4);
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
    CountAudio(state);
    // A callback that mixed nothing would time an empty loop.
    if (std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 0; })) state.SkipWithError("SDL_mixer mixed silence");
  }
  Mix_HaltChannel(-1);
  for (Mix_Chunk* c : chunks) Mix_FreeChunk(c);
  Mix_CloseAudio();
  g_callback = nullptr;
}
#endif

void VoiceCounts(benchmark::internal::Benchmark* b) {
  for (int n : kVoiceCounts) b->Arg(n);
}
BENCHMARK(BM_Mixer)->Apply(VoiceCounts);
BENCHMARK(BM_SdlMixAudioFormat)->Apply(VoiceCounts);
BENCHMARK(BM_SdlStreamMix)->Apply(VoiceCounts);
#if defined(VOREL_HAVE_SDL_MIXER)
BENCHMARK(BM_SdlMixer)->Apply(VoiceCounts);
#endif

}  // namespace

int main(int argc, char** argv) {
  std::vector<bench::RatioPair> pairs;
  for (const char* peer : {"BM_SdlMixAudioFormat/", "BM_SdlStreamMix/", "BM_SdlMixer/"})
    for (int n : kVoiceCounts) pairs.push_back({"BM_Mixer/" + std::to_string(n), peer + std::to_string(n)});
  std::printf("both sides: 11025 Hz 8-bit mono voices to 44.1 kHz 16-bit stereo, rate and format converted, "
              "volume, constant-power pan, summed and clipped; 1024 frames a call (BM_SdlMixAudioFormat's voices are taken "
              "to 44.1 kHz before the timing)\n");
  return bench::RunWithRatios(argc, argv, pairs);
}
