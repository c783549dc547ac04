#include "platform/mixer.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/audio.h"
#include "platform/platform.h"
#include "platform/tests/temp_folder.h"

using platform::Mixer;
using platform::SampleFormat;
using platform::VoiceHandle;
using platform::VoiceStatus;

namespace {

// Unsigned 8-bit mono sine of `hz` at `rate`, `frames` long, amplitude `amp` (0-127).
std::vector<uint8_t> Sine8(double hz, int rate, int frames, int amp = 100) {
  std::vector<uint8_t> d(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i)
    d[i] = static_cast<uint8_t>(128 + std::lround(amp * std::sin(2 * M_PI * hz * i / rate)));
  return d;
}

double Rms(const std::vector<int16_t>& s, int channel, int channels, size_t from = 0) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = from * channels + channel; i < s.size(); i += channels, ++n) sum += double(s[i]) * s[i];
  return n ? std::sqrt(sum / n) : 0;
}

int ZeroCrossings(const std::vector<int16_t>& s, int channel) {
  int n = 0;
  for (size_t i = 2 + channel; i < s.size(); i += 2) n += (s[i - 2] < 0) != (s[i] < 0);
  return n;
}

std::vector<int16_t> Render(Mixer& m, int frames) {
  std::vector<int16_t> out(static_cast<size_t>(frames) * m.OutputChannels());
  m.Mix(out.data(), frames);
  return out;
}

VoiceHandle Voice(Mixer& m, const std::vector<uint8_t>& d, int rate, int pan, int loops) {
  VoiceHandle v = m.Allocate();
  m.SetData(v, d.data(), static_cast<uint32_t>(d.size()), SampleFormat::Mono8);
  m.SetRate(v, rate);
  m.SetPan(v, pan);
  m.SetLoopCount(v, loops);
  m.Start(v);
  return v;
}

TEST(Mixer, PanSplitsTwoLoopingVoicesBetweenTheChannels) {
  // A sine of amplitude 60/128 of full scale has an RMS of 60 x 256 / sqrt 2; two stay unclipped.
  const double full = 60 * 256 / std::sqrt(2.0);
  struct Case {
    int panA, panB;
    double left, right;  // expected RMS as a share of one full voice
  };
  // Two voices of different pitch: their powers add. Constant power: pan p puts cos and sin of
  // p/127 of a right angle into the left and right. Pan 64 is 45.35 degrees, 0.7027 left and
  // 0.7115 right; pan 32 is 22.68 degrees, 0.9227 and 0.3855. Two voices there give sqrt 2 times
  // that, and a full-left voice with a pan-64 one sqrt(1 + 0.7027^2) = 1.2222 on the left.
  for (const Case& k : {Case{0, 127, 1, 1}, Case{0, 0, 1.4142, 0}, Case{127, 127, 0, 1.4142},
                        Case{64, 64, 0.9938, 1.0062}, Case{32, 32, 1.3049, 0.5452}, Case{0, 64, 1.2222, 0.7115}}) {
    Mixer m;
    m.SetOutput(22050, 2);
    auto a = Sine8(441, 22050, 500, 60), b = Sine8(882, 22050, 500, 60);  // whole periods: seamless loops
    Voice(m, a, 22050, k.panA, 0);
    Voice(m, b, 22050, k.panB, 0);
    auto out = Render(m, 22050);
    EXPECT_NEAR(Rms(out, 0, 2), k.left * full, 0.005 * full) << k.panA << "/" << k.panB;
    EXPECT_NEAR(Rms(out, 1, 2), k.right * full, 0.005 * full) << k.panA << "/" << k.panB;
  }
}

TEST(Mixer, LoopCountTwoPlaysTwoPassesThenEndsOnce) {
  Mixer m;
  m.SetOutput(11025, 2);
  auto d = Sine8(1102.5, 11025, 300);
  VoiceHandle v = Voice(m, d, 11025, 64, 2);
  auto out = Render(m, 1000);
  int last = -1;
  for (int i = 0; i < 1000; ++i)
    if (out[2 * i] != 0) last = i;
  EXPECT_GE(last, 590);
  EXPECT_LT(last, 600);
  EXPECT_EQ(m.Status(v), VoiceStatus::Done);
  std::vector<VoiceHandle> ended;
  m.TakeEnded(&ended);
  EXPECT_EQ(ended, std::vector<VoiceHandle>{v});
  m.TakeEnded(&ended);
  EXPECT_EQ(ended.size(), 1u);
}

TEST(Mixer, LoopBlockRepeatsOnlyItsPartThenPlaysToTheEnd) {
  Mixer m;
  m.SetOutput(8000, 1);
  // Frames 0-99 at +50, 100-199 at -50, 200-299 at +20 (as 8-bit unsigned values).
  std::vector<uint8_t> d(300);
  for (int i = 0; i < 300; ++i) d[i] = static_cast<uint8_t>(i < 100 ? 178 : i < 200 ? 78 : 148);
  VoiceHandle v = m.Allocate();
  m.SetData(v, d.data(), 300, SampleFormat::Mono8);
  m.SetRate(v, 8000);
  m.SetLoopCount(v, 3);
  m.SetLoopBlock(v, 100, 200);
  m.Start(v);
  auto out = Render(m, 700);
  // 0-99 first, the block three times in all, then the tail: 100 + 300 + 100 frames.
  EXPECT_GT(out[50], 0);
  EXPECT_LT(out[150], 0);
  EXPECT_LT(out[250], 0);
  EXPECT_LT(out[350], 0);
  EXPECT_GT(out[450], 0);
  EXPECT_EQ(out[550], 0);
}

TEST(Mixer, DoubleRateDoublesThePitch) {
  auto d = Sine8(500, 11025, 11025);
  int crossings[2];
  for (int k = 0; k < 2; ++k) {
    Mixer m;
    m.SetOutput(44100, 2);
    Voice(m, d, k ? 22050 : 11025, 64, 0);
    crossings[k] = ZeroCrossings(Render(m, 44100), 0);
  }
  EXPECT_NEAR(crossings[0], 1000, 4);
  EXPECT_NEAR(crossings[1], 2000, 4);
}

TEST(Mixer, SlowerDataIsInterpolatedBetweenItsFrames) {
  // Played at a quarter and at 3/5 of the output rate, each output frame lies on the line between
  // its two data frames, through the end of the data.
  for (int rate : {11025, 26460}) {
    for (SampleFormat f : {SampleFormat::Mono8, SampleFormat::Mono16}) {
      std::vector<uint8_t> d8 = Sine8(300, 11025, 1000);
      std::vector<int16_t> d16(1000);
      for (int i = 0; i < 1000; ++i) d16[i] = static_cast<int16_t>((d8[i] - 128) * 256 + (i % 7) * 30);
      Mixer m;
      m.SetOutput(44100, 1);
      VoiceHandle v = m.Allocate();
      if (f == SampleFormat::Mono8) m.SetData(v, d8.data(), 1000, f);
      else m.SetData(v, d16.data(), 2000, f);
      m.SetRate(v, rate);
      m.Start(v);
      auto out = Render(m, 5000);
      const double step = rate / 44100.0;
      for (int k = 0; k < 5000; ++k) {
        const double at = k * step;
        const int i = static_cast<int>(at);
        if (i >= 999) break;
        auto value = [&](int j) { return f == SampleFormat::Mono8 ? (d8[j] - 128) * 256.0 : double(d16[j]); };
        const double expected = value(i) + (value(i + 1) - value(i)) * (at - i);
        ASSERT_NEAR(out[k], expected, 3.0) << "rate " << rate << " frame " << k;
      }
    }
  }
}

TEST(Mixer, SixteenBitStereoKeepsItsChannelsAndVolumeAndMasterScale) {
  Mixer m;
  m.SetOutput(22050, 2);
  std::vector<int16_t> d(2 * 1000);
  for (int i = 0; i < 1000; ++i) {
    d[2 * i] = 10000;
    d[2 * i + 1] = -20000;
  }
  VoiceHandle v = m.Allocate();
  m.SetData(v, d.data(), 4000, SampleFormat::Stereo16);
  m.SetRate(v, 22050);
  m.SetPan(v, 0);
  m.SetVolume(v, 127);
  m.Start(v);
  auto out = Render(m, 10);
  EXPECT_NEAR(out[0], 10000, 2);
  EXPECT_EQ(out[1], 0);  // full left pan silences the right channel
  m.SetPan(v, 127);
  m.SetMasterVolume(64);
  out = Render(m, 10);
  EXPECT_EQ(out[0], 0);
  EXPECT_NEAR(out[1], -20000 * 64 / 127, 2);
}

TEST(Mixer, StopHoldsThePositionAndResumeGoesOn) {
  Mixer m;
  m.SetOutput(1000, 1);
  std::vector<uint8_t> d(1000, 200);
  VoiceHandle v = Voice(m, d, 1000, 64, 1);
  Render(m, 300);
  EXPECT_EQ(m.Position(v), 300);
  m.Stop(v);
  auto out = Render(m, 100);
  EXPECT_EQ(out[50], 0);
  EXPECT_EQ(m.Status(v), VoiceStatus::Stopped);
  m.Resume(v);
  Render(m, 100);
  EXPECT_EQ(m.Position(v), 400);
}

TEST(Mixer, ClipsTheSumAndRefusesStaleHandles) {
  Mixer m;
  m.SetOutput(1000, 1);
  std::vector<int16_t> loud(100, 30000);
  VoiceHandle a = m.Allocate(), b = m.Allocate();
  for (VoiceHandle v : {a, b}) {
    m.SetData(v, loud.data(), 200, SampleFormat::Mono16);
    m.SetRate(v, 1000);
    m.Start(v);
  }
  EXPECT_EQ(Render(m, 10)[5], 32767);
  m.Free(a);
  EXPECT_FALSE(m.Valid(a));
  VoiceHandle c = m.Allocate();
  EXPECT_NE(c, a);  // same slot, new generation
  m.Start(a);       // the stale handle does nothing
  EXPECT_EQ(m.Status(c), VoiceStatus::Done);
  int n = 2;
  while (m.Allocate()) ++n;
  EXPECT_EQ(n, Mixer::kVoiceCount);
}

// The vector conversion against lrint of the clamped value: halves, the range's edges, sums far
// beyond it (where a bare 32-bit conversion would wrap to the lowest value), and every tail length.
TEST(Mixer, TheConversionTo16BitMatchesRoundingAndClampingWithinOneStep) {
  std::vector<float> values = {0.0f,     0.5f,     1.5f,     2.5f,      -0.5f,     -1.5f,     -2.5f,    0.49999997f,
                               32766.5f, 32767.0f, 32767.4f, 32767.5f,  32768.0f,  40000.0f,  -32767.5f, -32768.0f,
                               -32768.5f, -40000.0f, 2.2e9f,  -2.2e9f,  1e20f,     -1e20f,    3e38f,    -3e38f,
                               -0.0f,    1e-30f,   123.456f, -987.654f};
  uint32_t seed = 7;
  for (int i = 0; i < 200; ++i) {
    seed = seed * 1103515245u + 12345u;
    values.push_back((static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 90000.0f);
  }
  auto reference = [](float x) { return static_cast<int>(std::lrint(std::clamp(x, -32768.0f, 32767.0f))); };
  std::vector<float> right(values.rbegin(), values.rend());
  for (size_t frames = 0; frames <= values.size(); frames += frames < 40 ? 1 : 37) {
    std::vector<int16_t> stereo(2 * frames + 1, 0x5a5a), mono(frames + 1, 0x5a5a);
    platform::ConvertMixToPcm16(values.data(), right.data(), stereo.data(), frames, 2);
    platform::ConvertMixToPcm16(values.data(), nullptr, mono.data(), frames, 1);
    for (size_t i = 0; i < frames; ++i) {
      SCOPED_TRACE(testing::Message() << frames << " frames, value " << i << " = " << values[i]);
      EXPECT_LE(std::abs(stereo[2 * i] - reference(values[i])), 1);
      EXPECT_LE(std::abs(stereo[2 * i + 1] - reference(right[i])), 1);
      EXPECT_LE(std::abs(mono[i] - reference(values[i])), 1);
    }
    EXPECT_EQ(stereo[2 * frames], 0x5a5a) << "written past the end";
    EXPECT_EQ(mono[frames], 0x5a5a) << "written past the end";
  }
}

TEST(HeadlessAudio, MixesInStepWithTheClockAndDeliversEndsOnTheGamesThread) {
  auto driver = platform::MakeHeadlessAudio();
  platform::MemoryAudioSink sink;
  driver->SetSink(&sink);
  EXPECT_EQ(driver->AllocateVoice(), 0u);  // no device open yet
  ASSERT_TRUE(driver->Open({11025, 8, 2}, nullptr));
  std::vector<uint8_t> d(441, 200);
  VoiceHandle v = driver->AllocateVoice();
  driver->SetVoiceData(v, d.data(), 441, SampleFormat::Mono8);
  driver->SetVoiceRate(v, 11025);
  static int ends = 0;
  static VoiceHandle endedVoice = 0;
  ends = 0;
  driver->SetVoiceUser(v, &ends);
  driver->SetVoiceEndCallback(v, [](VoiceHandle h) {
    ++ends;
    endedVoice = h;
  });
  driver->StartVoice(v);
  driver->Advance(20);
  EXPECT_EQ(sink.samples.size(), 2u * 220);
  EXPECT_EQ(ends, 0);
  driver->Advance(20);  // 441 frames in all: exactly the sample's length
  EXPECT_EQ(sink.samples.size(), 2u * 441);
  EXPECT_EQ(ends, 0);
  driver->Advance(20);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(endedVoice, v);
  EXPECT_EQ(driver->VoiceUser(v), &ends);
  EXPECT_EQ(sink.rate, 11025);
  driver->Release();
  driver->Advance(100);
  EXPECT_EQ(sink.samples.size(), 2u * 661);  // nothing mixed while released
  driver->SetSink(nullptr);
}

// Closing a device waits out about two of its buffers, so the buffer decides how long the quit
// takes: at every rate two buffers stay within 0.1 s, and one holds at least 20 ms.
TEST(AudioDriver, TheDeviceBufferIsAPowerOfTwoOfAboutTwentyMilliseconds) {
  struct Case {
    int32_t rate, frames;  // frames 0: no exact figure, only the bounds
  };
  for (const Case& c : {Case{11025, 256}, Case{22050, 512}, Case{44100, 1024}, Case{8000, 0}, Case{16000, 0},
                        Case{32000, 0}, Case{48000, 0}, Case{96000, 0}}) {
    const int32_t frames = platform::DeviceBufferFrames(c.rate);
    if (c.frames != 0) {
      EXPECT_EQ(frames, c.frames) << c.rate;
    }
    EXPECT_EQ(frames & (frames - 1), 0) << c.rate;
    EXPECT_LE(2.0 * frames / c.rate, 0.1) << c.rate;
    EXPECT_GE(static_cast<double>(frames) / c.rate, 0.02) << c.rate;
  }
  EXPECT_GT(platform::DeviceBufferFrames(0), 0);  // never an empty buffer
}

// SDL on a machine without a sound device: silent, but a VOREL_AUDIO recording still holds what
// the mixer produced, at the output's rate.
TEST(SdlAudio, WithoutADeviceARecordingStillHoldsTheMix) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  {
    auto driver = platform::MakeSdlAudio();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(driver->Open({11025, 16, 2}, nullptr));  // nothing to record: no output at all
    platform::MemoryAudioSink sink;
    driver->SetSink(&sink);
    ASSERT_TRUE(driver->Open({11025, 16, 2}, nullptr));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;  // one line for each attempt
    std::vector<uint8_t> d(441, 200);
    VoiceHandle v = driver->AllocateVoice();
    ASSERT_NE(v, 0u);
    driver->SetVoiceData(v, d.data(), 441, SampleFormat::Mono8);
    driver->SetVoiceRate(v, 11025);
    driver->StartVoice(v);
    driver->FrameTick(20);
    driver->FrameTick(20);
    ASSERT_EQ(sink.samples.size(), 2u * 441);
    EXPECT_EQ(sink.rate, 11025);
    EXPECT_GT(sink.samples[100], 0) << "the sample's level, not silence";
    driver->SetSink(nullptr);
  }
  unsetenv("SDL_AUDIODRIVER");
}

TEST(HeadlessAudio, VorelAudioWritesA16BitStereoWaveOfTheRun) {
  TempFolder temp("vorel_audio");
  const std::string path = (temp.path() / "run.wav").string();
  setenv("VOREL_PLATFORM", "headless", 1);
  setenv("VOREL_AUDIO", path.c_str(), 1);
  std::string error;
  ASSERT_TRUE(platform::Init(&error)) << error;
  platform::AudioDriver& audio = platform::Audio();
  ASSERT_TRUE(audio.Open({22050, 8, 1}, nullptr));
  std::vector<uint8_t> d = Sine8(441, 22050, 22050);
  VoiceHandle v = audio.AllocateVoice();
  audio.SetVoiceData(v, d.data(), 22050, SampleFormat::Mono8);
  audio.SetVoiceRate(v, 22050);
  audio.StartVoice(v);
  audio.Advance(500);
  platform::Shutdown(nullptr);
  unsetenv("VOREL_AUDIO");
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 44u + 11025 * 4);
  EXPECT_EQ(std::memcmp(bytes.data(), "RIFF", 4), 0);
  uint16_t channels, bits;
  uint32_t rate, size;
  std::memcpy(&channels, &bytes[22], 2);
  std::memcpy(&rate, &bytes[24], 4);
  std::memcpy(&bits, &bytes[34], 2);
  std::memcpy(&size, &bytes[40], 4);
  EXPECT_EQ(channels, 2);
  EXPECT_EQ(rate, 22050u);
  EXPECT_EQ(bits, 16);
  EXPECT_EQ(size, 11025u * 4);
  // A mono output reaches both channels of the file.
  int16_t l, r;
  std::memcpy(&l, &bytes[44 + 4 * 10], 2);
  std::memcpy(&r, &bytes[46 + 4 * 10], 2);
  EXPECT_NE(l, 0);
  EXPECT_EQ(l, r);

  // A file that cannot be written stops the start with the reason.
  setenv("VOREL_AUDIO", (temp.path() / "no" / "such.wav").c_str(), 1);
  EXPECT_FALSE(platform::Init(&error));
  unsetenv("VOREL_AUDIO");
  EXPECT_NE(error.find("VOREL_AUDIO"), std::string::npos) << error;
}

// The VOREL_AUDIO file is written as the snapshot is: a new file of its own that always holds a
// whole wave, renamed over a regular target at the end; a failed write fails the run.
TEST(HeadlessAudio, VorelAudioKeepsTheTargetUntilTheEndAndRefusesSpecialFiles) {
  namespace fs = std::filesystem;
  TempFolder temp("vorel_audio");
  const fs::path target = temp.path() / "run.wav";
  std::ofstream(target, std::ios::binary) << "old";
  setenv("VOREL_PLATFORM", "headless", 1);
  auto start = [&](const fs::path& path, std::string* error) {
    setenv("VOREL_AUDIO", path.c_str(), 1);
    const bool ok = platform::Init(error);
    unsetenv("VOREL_AUDIO");
    return ok;
  };
  auto play = [](int32_t ms) {
    platform::AudioDriver& audio = platform::Audio();
    static std::vector<uint8_t> d = Sine8(441, 22050, 22050);
    if (!audio.IsOpen()) {
      EXPECT_TRUE(audio.Open({22050, 8, 1}, nullptr));
    }
    VoiceHandle v = audio.AllocateVoice();
    audio.SetVoiceData(v, d.data(), 22050, SampleFormat::Mono8);
    audio.SetVoiceRate(v, 22050);
    audio.StartVoice(v);
    audio.Advance(ms);
  };
  auto newFiles = [&] {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(temp.path()))
      if (e.path().filename().string().rfind("run.wav.new-", 0) == 0) found.push_back(e.path());
    return found;
  };
  auto load = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };

  std::string error;
  ASSERT_TRUE(start(target, &error)) << error;
  play(250);
  // Mid-run (as a kill would leave it) the target is the old file and the new one a whole wave.
  EXPECT_EQ(load(target), "old");
  std::vector<fs::path> during = newFiles();
  ASSERT_EQ(during.size(), 1u);
  const std::string partial = load(during[0]);
  ASSERT_GE(partial.size(), 44u);
  uint32_t riff, data;
  std::memcpy(&riff, &partial[4], 4);
  std::memcpy(&data, &partial[40], 4);
  EXPECT_EQ(data, partial.size() - 44);
  EXPECT_EQ(riff, partial.size() - 8);
  EXPECT_TRUE(platform::Shutdown(&error)) << error;
  EXPECT_EQ(load(target).size(), 44u + 22050 / 4 * 4);
  EXPECT_TRUE(newFiles().empty());

  // A disk that fills up: the run fails with the reason, the target stays as it was.
  const std::string before = load(target);
  ASSERT_TRUE(start(target, &error)) << error;
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto previous = signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 8 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  play(500);
  error.clear();
  const bool finished = platform::Shutdown(&error);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, previous);
  EXPECT_FALSE(finished);
  EXPECT_EQ(error.rfind("VOREL_AUDIO: cannot write", 0), 0u) << error;
  EXPECT_EQ(load(target), before);
  EXPECT_TRUE(newFiles().empty());

  // A FIFO (which a blocking open would wait on for ever), a folder or a link to a device is refused.
  ASSERT_EQ(::mkfifo((temp.path() / "pipe.wav").c_str(), 0644), 0);
  fs::create_directory(temp.path() / "folder.wav");
  fs::create_symlink("/dev/null", temp.path() / "null.wav");
  for (const char* name : {"pipe.wav", "folder.wav", "null.wav"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(start(temp.path() / name, &error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  }
  EXPECT_TRUE(fs::is_fifo(temp.path() / "pipe.wav"));
  EXPECT_TRUE(fs::is_character_file(temp.path() / "null.wav"));
}

// A device that cannot be opened, as on a machine without sound.
class NoDeviceAudio : public platform::AudioDriver {
 public:
  const char* Name() const override { return "none"; }

 protected:
  bool OpenDevice(const platform::AudioFormat&, std::string* error) override {
    *error = "no sound device (none here)";
    return false;
  }
  void CloseDevice() override {}
};

TEST(AudioDriver, AMissingDeviceIsRefusedWithOneLineOnStderr) {
  NoDeviceAudio driver;
  std::string error;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(driver.Open({11025, 8, 2}, &error));
  EXPECT_FALSE(driver.Open({11025, 8, 2}, &error));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(error, "no sound device (none here)");
  EXPECT_FALSE(driver.IsOpen());
  EXPECT_EQ(driver.AllocateVoice(), 0u);
  // One line however often the game asks.
  EXPECT_EQ(said, "sound: no sound device (none here); the game runs without sound\n");
}

}  // namespace
