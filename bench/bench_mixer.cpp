// The mixer's voices of 11025 Hz 8-bit data into 44.1 kHz stereo, as a real-time factor on one
// core, beside SDL_MixAudioFormat summing the same number of buffers already converted to the
// output format. The ratio line at the end compares the two per voice.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "platform/mixer.h"

namespace {

constexpr int kOutRate = 44100;
constexpr int kBlock = 1024;  // output frames per mixing call, as the SDL device asks for them

// Seconds of audio mixed per second of time, by benchmark name.
std::map<std::pair<bool, int>, double> g_factor;

std::vector<uint8_t> Source(int seed) {
  // Two seconds of engine-like noise, different for every voice.
  std::vector<uint8_t> d(2 * 11025);
  uint32_t v = 12345u + static_cast<uint32_t>(seed) * 7919u;
  for (size_t i = 0; i < d.size(); ++i) {
    v = v * 1103515245u + 12345u;
    d[i] = static_cast<uint8_t>(128 + 40 * std::sin(i * 0.05 * (1 + seed % 7)) + ((v >> 24) & 15));
  }
  return d;
}

void Record(benchmark::State& state, bool peer, int voices, double seconds, double audio) {
  const double factor = audio / seconds;
  state.counters["x_realtime"] = factor;
  g_factor[{peer, voices}] = factor;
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
    m.SetRate(v, 11025);
    m.SetVolume(v, 40 + i % 80);
    m.SetPan(v, (i * 37) % 128);
    m.SetLoopCount(v, 0);
    m.Start(v);
  }
  std::vector<int16_t> out(2 * kBlock);
  double seconds = 0, audio = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    m.Mix(out.data(), kBlock);
    benchmark::DoNotOptimize(out.data());
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    audio += double(kBlock) / kOutRate;
  }
  Record(state, false, voices, seconds, audio);
}
BENCHMARK(BM_Mixer)->Arg(16)->Arg(64)->Arg(128);

// The peer: each voice already 44.1 kHz 16-bit stereo, summed with SDL's own mixing routine.
void BM_SdlMixAudioFormat(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  std::vector<std::vector<int16_t>> data;
  for (int i = 0; i < voices; ++i) {
    std::vector<uint8_t> s = Source(i);
    std::vector<int16_t> c(s.size() * 4 * 2);
    for (size_t k = 0; k < c.size() / 2; ++k) c[2 * k] = c[2 * k + 1] = static_cast<int16_t>((s[k / 4] - 128) * 256);
    data.push_back(std::move(c));
  }
  std::vector<int16_t> out(2 * kBlock);
  const size_t frames = data[0].size() / 2;
  size_t at = 0;
  double seconds = 0, audio = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    std::fill(out.begin(), out.end(), 0);
    for (int i = 0; i < voices; ++i)
      SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out.data()), reinterpret_cast<const Uint8*>(data[i].data() + 2 * at),
                         AUDIO_S16SYS, kBlock * 4, 40 + i % 80);
    benchmark::DoNotOptimize(out.data());
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    audio += double(kBlock) / kOutRate;
    at = (at + kBlock) % (frames - kBlock);
  }
  Record(state, true, voices, seconds, audio);
}
BENCHMARK(BM_SdlMixAudioFormat)->Arg(16)->Arg(64)->Arg(128);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (int voices : {16, 64, 128}) {
    auto ours = g_factor.find({false, voices}), peer = g_factor.find({true, voices});
    if (ours == g_factor.end() || peer == g_factor.end()) continue;
    std::printf("%3d voices: mixer %.0fx real time, SDL_MixAudioFormat %.0fx; mixer/peer speed %.2f\n", voices,
                ours->second, peer->second, ours->second / peer->second);
  }
  return 0;
}
