/*
 * Checks the wave header reader and writer on bytes in memory, then the sound driver and its
 * samples on wave files written to a temporary folder. Each driver test starts from a reset driver
 * with its output open, creates samples by file name and lets time pass by advancing the
 * platform's audio. A sample holds the values set on it; Update3D derives the effective pan,
 * volume and rate from them and the listener, and Play hands the parameters to a voice. Driver,
 * listener and resource cache are shared by all samples, which is why several tests check global
 * counts.
 */
#include "services/sound_driver.h"

#include <gtest/gtest.h>

#include "services/tests/sound_test_folder.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "services/resource_cache.h"
#include "services/resource_locator.h"
#include "services/state_reset.h"
#include "services/wave_file.h"
#include "platform/audio.h"
#include "platform/path_resolver.h"
#include "platform/platform.h"
#include "platform/tests/temp_folder.h"
#include "platform/trace.h"

namespace fs = std::filesystem;

namespace {

// A sine that stays within plus and minus level; the frames count is really a count of samples, so
// stereo files made from it hold half as many frames.
std::vector<float> Tone(int frames, float level = 0.5f) {
  std::vector<float> s(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) s[i] = level * std::sin(i * 0.3f);
  return s;
}

class SoundDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnterSoundFolder(root, &old);
    // A fatal assertion in EnterSoundFolder returns from that function only, so without this check
    // the driver would be opened in the wrong folder.
    if (HasFatalFailure()) return;
    SoundDriver().ResetForTest();
    ASSERT_TRUE(SoundDriver().Open(kGameOutputFormat));
  }
  // Runs after the samples local to a test body are destroyed, so none of them outlives the driver
  // state that is reset here.
  void TearDown() override {
    SoundDriver().ResetForTest();
    LeaveSoundFolder(old);
  }
  // The assertion ends only this helper. A test goes on after a failed write and then fails where
  // it creates the sample.
  void Put(const char* name, const std::vector<uint8_t>& bytes) { ASSERT_TRUE(WriteWave(root / name, bytes)); }
  // The caller owns the sample, and the pointer is null when the driver refuses the file. The
  // flags also matter for finding it: the music test passes 0x11 for its files in shellsnd.
  std::unique_ptr<SfxSample> Create(const char* name, uint32_t flags = 0x21) {
    return std::unique_ptr<SfxSample>(SoundDriver().CreateSample(name, flags));
  }

  // temp has to be declared before root, because members are initialised in order and root takes
  // its path from temp.
  TempFolder temp{"vorel_sound"};
  fs::path root = temp.path(), old;
};

TEST(WaveHeader, OnlyTheCanonicalLayoutOfPlainPcmIsTaken) {
  const std::vector<uint8_t> good = MakeWave({22050, 16, 2}, Tone(100));
  WaveInfo w;
  ASSERT_TRUE(ParseWaveHeader(good.data(), good.size(), &w));
  EXPECT_EQ(w.rate, 22050);
  EXPECT_EQ(w.sampleType, 3);
  EXPECT_EQ(w.sampleTypeFlags, 1);
  EXPECT_EQ(w.dataSize, 200u);  // 100 samples of 16 bits: 50 stereo frames

  struct Case {
    const char* what;
    size_t offset;
    std::vector<uint8_t> bytes;
    const char* error;  // names the field
  };
  // Each case overwrites one field of a good header at its byte offset, so the error can come from
  // that field alone. Numbers are little-endian: 01 EE 02 00 is 192001, one above the highest rate
  // taken.
  const Case refused[] = {
      {"18-byte fmt chunk", 16, {18, 0, 0, 0}, "fmt size: is 18, not 16"},
      {"not RIFF", 0, {'R', 'I', 'F', 'X'}, "RIFF tag: is not \"RIFF\""},
      {"no data tag", 36, {'f', 'a', 'c', 't'}, "data tag: is not \"data\""},
      {"compressed", 20, {2, 0}, "format: is not PCM (1)"},
      {"three channels", 22, {3, 0}, "channels: is not 1 or 2"},
      {"24 bits", 34, {24, 0}, "bits: is not 8 or 16"},
      {"rate 0", 24, {0, 0, 0, 0}, "rate: is not 1 to 192000 Hz"},
      {"rate 192001", 24, {0x01, 0xEE, 0x02, 0}, "rate: is not 1 to 192000 Hz"},
      {"no data", 40, {0, 0, 0, 0}, "data size: not one whole frame of samples"},
  };
  for (const Case& c : refused) {
    std::vector<uint8_t> bad = good;
    std::memcpy(bad.data() + c.offset, c.bytes.data(), c.bytes.size());
    std::string error;
    EXPECT_FALSE(ParseWaveHeader(bad.data(), bad.size(), &w, &error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
  // A data size past the end of the file is cut to the whole frames the file holds.
  std::vector<uint8_t> lying = good;
  lying[40] = 0xff;
  lying[41] = 0xff;
  // 241 bytes remain, of which 197 follow the 44-byte header. A frame of 16-bit stereo takes 4
  // bytes, so 49 whole frames or 196 bytes count, whatever the header claims.
  lying.resize(lying.size() - 3);
  ASSERT_TRUE(ParseWaveHeader(lying.data(), lying.size(), &w));
  EXPECT_EQ(w.dataSize, 196u);
  // One byte short of the 44-byte header, so there is nothing to parse even though the fields
  // before it are good.
  EXPECT_FALSE(ParseWaveHeader(good.data(), 43, &w));
}

TEST(WaveHeader, TheWriterStatesEveryFormatItTakesAndRefusesTheRest) {
  // By hand: 3 samples of 16-bit stereo at 192 kHz: 6 data bytes, 768000 bytes a second.
  const std::vector<uint8_t> file = MakeWave({192000, 16, 2}, {1.0f, -1.0f, 0.0f});
  ASSERT_EQ(file.size(), 50u);
  // The RIFF size is 42 because it leaves out its own tag and size field: 50 - 8. The 768000 bytes
  // a second are 192000 frames of 4 bytes, stored as 00 B8 0B 00.
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 44),
            (std::vector<uint8_t>{'R', 'I', 'F', 'F', 42, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0,
                                  0x00, 0xEE, 0x02, 0, 0x00, 0xB8, 0x0B, 0, 4, 0, 16, 0, 'd', 'a', 't', 'a', 6, 0, 0, 0}));
  // Full scale is 32767 both ways, so -1.0 becomes -32767 (01 80) and not -32768.
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 44, file.end()), (std::vector<uint8_t>{0xFF, 0x7F, 0x01, 0x80, 0, 0}));
  for (const WaveSpec spec : {WaveSpec{1, 8, 1}, WaveSpec{192000, 8, 2}, WaveSpec{22050, 16, 1}}) {
    WaveInfo w;
    const auto bytes = MakeWave(spec, std::vector<float>(4, 0.5f));
    ASSERT_TRUE(ParseWaveHeader(bytes.data(), bytes.size(), &w));
    EXPECT_EQ(w.rate, spec.rate);
    EXPECT_EQ(w.bits, spec.bits);
    EXPECT_EQ(w.channels, spec.channels);
    // The writer takes a flat list of samples, so the size does not depend on the channel count:
    // four samples are 4 bytes at 8 bits and 8 bytes at 16 bits.
    EXPECT_EQ(w.dataSize, 4u * static_cast<uint32_t>(spec.bits / 8));
  }
  const std::pair<WaveSpec, const char*> refused[] = {
      {{0, 8, 1}, "rate: is not 1 to 192000 Hz"},
      {{192001, 8, 1}, "rate: is not 1 to 192000 Hz"},
      {{11025, 24, 1}, "bits: is not 8 or 16"},
      {{11025, 8, 3}, "channels: is not 1 or 2"},
  };
  for (const auto& [spec, why] : refused) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_FALSE(EncodeWave(spec, {0.0f}, &out, &error)) << why;
    EXPECT_EQ(error, why);
    EXPECT_TRUE(out.empty());
  }
}

TEST_F(SoundDriverTest, SamplesLoadTheirFileAndRefuseBadOnes) {
  Put("good.wav", MakeWave({11025, 8, 1}, Tone(500)));
  std::vector<uint8_t> eighteen = MakeWave({11025, 8, 1}, Tone(500));
  eighteen[16] = 18;
  // The two extra bytes really are present after the format fields, so the chunk agrees with its
  // stated size of 18. It is refused all the same, as the reader expects the data tag at offset
  // 36.
  eighteen.insert(eighteen.begin() + 36, {0, 0});
  Put("fmt18.wav", eighteen);
  auto s = Create("good.wav");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->NativeRate(), 11025);
  EXPECT_EQ(s->BaseRate(), 11025.0f);
  EXPECT_EQ(s->Flags(), 0x21u | kSampleStopped);
  EXPECT_FALSE(Create("fmt18.wav"));
  EXPECT_FALSE(Create("missing.wav"));
  // Only the good sample is counted; the two refused creations leave nothing behind.
  EXPECT_EQ(LiveSampleCount(), 1);
  // Without an output no sample is made.
  SoundDriver().Close();
  EXPECT_FALSE(Create("good.wav"));
}

TEST_F(SoundDriverTest, SamplesOfOneFileShareItsDataUntilTheLastGoes) {
  Put("shared.wav", MakeWave({11025, 8, 1}, Tone(2000)));
  auto a = Create("shared.wav");
  auto b = Create("data\\..\\SHARED.WAV");  // another path to the same base name
  ASSERT_TRUE(a && b);
  auto* da = static_cast<AilDigitalSample*>(a.get());
  auto* db = static_cast<AilDigitalSample*>(b.get());
  // Equal pointers prove that the data is shared and not merely equal. The cache goes by base name
  // without regard to case, so the folder part of the path makes no second entry.
  EXPECT_EQ(da->Data(), db->Data());
  EXPECT_EQ(CachedResourceCount(), 1);
  a.reset();
  EXPECT_EQ(CachedResourceCount(), 1);
  b->Play();
  platform::Audio().Advance(20);
  EXPECT_TRUE(b->IsPlaying());
  EXPECT_GT(b->GetPosition(), 0);
  // Destroying a sample that still plays must also take it out of the playing count, and as the
  // last user it frees the cached data.
  b.reset();
  EXPECT_EQ(CachedResourceCount(), 0);
  EXPECT_EQ(PlayingSampleCount(), 0);
}

TEST_F(SoundDriverTest, MusicMapsItsPlainFile) {
  fs::create_directories(root / "shellsnd");
  ASSERT_TRUE(WriteWave(root / "shellsnd" / "menu1.wav", MakeWave({22050, 16, 2}, Tone(4000))));
  auto s = Create("shellsnd\\menu1.wav", 0x11);
  ASSERT_TRUE(s);
  EXPECT_EQ(static_cast<AilDigitalSample*>(s.get())->SampleType(), 3);
  EXPECT_FALSE(Create("shellsnd\\menu9.wav", 0x11));
}

TEST_F(SoundDriverTest, TheEndOfASampleStopsItAndLoopCountTwoPlaysTwice) {
  Put("short.wav", MakeWave({11025, 8, 1}, Tone(2205)));  // 200 ms
  auto s = Create("short.wav");
  ASSERT_TRUE(s);
  s->SetLoopCount(2);
  s->Play();
  EXPECT_EQ(PlayingSampleCount(), 1);
  // Two passes of 200 ms end at 400 ms. The checks at 380 and 420 ms lie on either side of that,
  // so a sample that played once or three times would fail one of them.
  platform::Audio().Advance(380);
  EXPECT_TRUE(s->IsPlaying());
  platform::Audio().Advance(40);
  EXPECT_FALSE(s->IsPlaying());
  EXPECT_EQ(s->Flags() & kSampleStateMask, kSampleStopped);
  EXPECT_EQ(PlayingSampleCount(), 0);
}

TEST_F(SoundDriverTest, The129thPlayIsRefusedAndReplayKeepsTheCount) {
  Put("many.wav", MakeWave({11025, 8, 1}, Tone(100)));
  std::vector<std::unique_ptr<SfxSample>> samples;
  for (int i = 0; i < 129; ++i) {
    samples.push_back(Create("many.wav"));
    ASSERT_TRUE(samples.back()) << i;
    samples.back()->Play();
  }
  // At most 128 samples play at once. The 129th is still created and Play returns normally, so a
  // caller learns of the refusal only through IsPlaying.
  EXPECT_EQ(PlayingSampleCount(), 128);
  EXPECT_FALSE(samples[128]->IsPlaying());
  samples[0]->Play();
  EXPECT_EQ(PlayingSampleCount(), 128);
  EXPECT_TRUE(samples[0]->IsPlaying());
  // A paused sample gives up its place, which sample 128 then takes. Resume has to compete for a
  // place like Play, and when it gets none the sample stays paused.
  samples[1]->Pause();
  samples[128]->Play();
  EXPECT_TRUE(samples[128]->IsPlaying());
  samples[1]->Resume();  // the 129th again
  EXPECT_TRUE(samples[1]->IsPaused());
  samples.clear();
  EXPECT_EQ(PlayingSampleCount(), 0);
  EXPECT_EQ(LiveSampleCount(), 0);
}

TEST_F(SoundDriverTest, ThreeDPanAttenuationAndDopplerFollowTheListener) {
  Put("pos.wav", MakeWave({11025, 8, 1}, Tone(1000)));
  SetSoundListener({}, {}, {});
  EXPECT_FLOAT_EQ(GetSoundListener().leftAxis.x, -1.0f);
  auto s = Create("pos.wav");
  ASSERT_TRUE(s);
  s->SetFlagBits(kSample3DMask, true);
  s->SetRange(100.0f);  // feet: audible to 800 world units

  struct Case {
    SoundVec3 at;
    float volume;
    float pan, effective;
  };
  const float d10 = std::tan(10.0f * 3.14159265f / 180.0f);
  // The volumes fit (volume - distance / 800) squared, with a negative difference held at 0. At
  // 600 units and volume 0.5 the difference is -0.25, which would be heard again as 0.0625 if it
  // were squared unclamped. An effective value of -1 means that the volume is not checked.
  const Case cases[] = {
      {{0, 0, 0}, 0.5f, 0.5f, 0.25f},           // at the listener: centred, the volume squared
      {{-400, 0, 0}, 1.0f, 0.0f, 0.25f},        // on the left axis, half the range
      {{-400, 400 * d10, 0}, 1.0f, 0.0f, -1},   // 10 degrees off the left axis: still 0
      {{400, 0, 0}, 1.0f, 1.0f, 0.25f},         // right
      {{0, 400, 0}, 1.0f, 0.5f, 0.25f},         // ahead
      {{0, 800, 0}, 1.0f, 0.5f, 0.0f},          // exactly eight times the range: (1 - 1) squared
      {{0, 800, 0}, 0.5f, 0.5f, 0.0f},          // quieter sounds do not come back past their end
      {{0, 600, 0}, 0.5f, 0.5f, 0.0f},
      {{0, 801, 0}, 1.0f, 0.5f, 0.0f},          // beyond: silent
  };
  for (const Case& c : cases) {
    s->SetVolume(c.volume);
    s->SetPosition(c.at);
    s->Update3D();
    EXPECT_NEAR(s->EffectivePan(), c.pan, 1e-5) << c.at.x << "," << c.at.y;
    if (c.effective >= 0) {
      EXPECT_NEAR(s->EffectiveVolume(), c.effective, 1e-5) << c.at.x << "," << c.at.y;
    }
  }

  // Doppler: a source closing on the listener sounds higher; one closing at twice the native rate
  // (the divisor 0) keeps its rate.
  s->SetPositionVelocity({0, 400, 0}, {0, -2000, 0});
  s->Update3D();
  // The speed counts at half its value in world units, so 2000 becomes 1000 and the rate is 11025
  // / 10025 * 11025, cut to 12124. At 22050 the divisor would be 0.
  EXPECT_EQ(s->EffectiveRate(), std::trunc(std::fabs(11025.0f / (11025.0f - 1000.0f)) * 11025.0f));
  s->SetPositionVelocity({0, 400, 0}, {0, -22050, 0});
  s->Update3D();
  EXPECT_EQ(s->EffectiveRate(), 11025.0f);
  s->SetPositionVelocity({0, 0, 0}, {0, -2000, 0});
  s->Update3D();
  EXPECT_EQ(s->EffectiveRate(), 11025.0f);  // at distance 0 no shift
  // Without the 3D bits the set values pass through.
  s->SetFlagBits(kSample3DMask, false);
  s->SetPan(0.2f);
  s->SetVolume(0.7f);
  s->Update3D();
  EXPECT_FLOAT_EQ(s->EffectivePan(), 0.2f);
  EXPECT_FLOAT_EQ(s->EffectiveVolume(), 0.7f);
}

TEST_F(SoundDriverTest, AFixedSampleFollowsEveryChangeOfTheListenerAndOfItsOwnSettings) {
  Put("still.wav", MakeWave({11025, 8, 1}, Tone(1000)));
  SetSoundListener({}, {}, {});
  auto s = Create("still.wav");
  ASSERT_TRUE(s);
  auto* a = static_cast<AilDigitalSample*>(s.get());
  s->SetFlagBits(kSample3DMask, true);
  s->SetRange(100.0f);
  s->SetPosition({-400, 0, 0});
  s->Play();
  platform::AudioDriver& audio = platform::Audio();
  // Puts all derived values and the voice's own pan into one string, so a single comparison with
  // left shows whether every one of them came back to its first state.
  auto update = [&] {
    s->Update3D();
    return std::to_string(s->EffectivePan()) + " " + std::to_string(s->EffectiveVolume()) + " " +
           std::to_string(s->EffectiveRate()) + " voice " + std::to_string(audio.VoicePan(a->Voice()));
  };
  const std::string left = update();
  EXPECT_EQ(update(), left);  // nothing changed
  SetSoundListener({-800, 0, 0}, {}, {});  // moved past it: now on the right
  // Moving the listener does not touch the samples: the old pan stands until the next Update3D.
  EXPECT_NEAR(s->EffectivePan(), 0.0f, 1e-6);
  update();
  EXPECT_NEAR(s->EffectivePan(), 1.0f, 1e-6);
  EXPECT_EQ(audio.VoicePan(a->Voice()), 127);
  // Half a turn about z points the left axis along +x, so the source at x = -400 is now on the
  // right without having moved.
  SetSoundListener({}, {0, 0, 3.14159265f}, {});  // back, turned round
  update();
  EXPECT_NEAR(s->EffectivePan(), 1.0f, 1e-5);
  SetSoundListener({}, {}, {0, 0, 0});
  EXPECT_EQ(update(), left);
  SetSoundListener({}, {}, {2000, 0, 0});  // flying away from it: lower
  update();
  EXPECT_LT(s->EffectiveRate(), 11025.0f);
  SetSoundListener({}, {}, {});
  EXPECT_EQ(update(), left);
  // 50 feet reach 400 world units, exactly the distance of the source, so the volume falls to 0.
  s->SetRange(50.0f);  // its own settings count as well
  update();
  EXPECT_NEAR(s->EffectiveVolume(), 0.0f, 1e-6);
  s->SetRange(100.0f);
  EXPECT_EQ(update(), left);
}

TEST_F(SoundDriverTest, ListenerAnglesTurnTheLeftAxis) {
  SetSoundListener({1, 2, 3}, {0, 0, 1.5707963f}, {4, 5, 6});
  // A reference to the live listener: the last check reads through it what the second
  // SetSoundListener call has set. Angles are in radians.
  const SoundListener& l = GetSoundListener();
  EXPECT_NEAR(l.leftAxis.x, 0.0f, 1e-6);
  EXPECT_NEAR(l.leftAxis.y, -1.0f, 1e-6);
  EXPECT_EQ(l.position.z, 3.0f);
  EXPECT_EQ(l.velocity.x, 4.0f);
  SetSoundListener({}, {0, 1.5707963f, 0}, {});  // about y: left turns to point up
  EXPECT_NEAR(l.leftAxis.z, 1.0f, 1e-6);
}

TEST_F(SoundDriverTest, CommitPushesTheDirtyParametersToTheVoice) {
  Put("mix.wav", MakeWave({22050, 8, 1}, Tone(1000)));
  auto s = Create("mix.wav");
  auto* a = static_cast<AilDigitalSample*>(s.get());
  s->SetVolume(0.5f);
  s->SetPan(1.0f);
  s->SetRate(16000.0f);
  // The setters only mark parameters as changed; Play passes them to the voice and clears the
  // marks.
  EXPECT_EQ(s->Dirty(), kDirtyAll);
  s->Play();
  EXPECT_EQ(s->Dirty(), 0u);
  platform::AudioDriver& audio = platform::Audio();
  // Voice levels are whole numbers up to 127, cut and not rounded: 0.5 * 127 = 63.5 gives 63. The
  // master volume below is scaled in the same way.
  EXPECT_EQ(audio.VoiceVolume(a->Voice()), 63);
  EXPECT_EQ(audio.VoicePan(a->Voice()), 127);
  EXPECT_EQ(audio.VoiceRate(a->Voice()), 16000);
  SoundDriver().SetOutputVolume(0.5f);
  EXPECT_EQ(audio.MasterVolume(), 63);
}

TEST_F(SoundDriverTest, TraceNamesEachSampleStartedAndStopped) {
  Put("trace.wav", MakeWave({11025, 8, 1}, Tone(100)));
  auto s = Create("trace.wav");
  platform::SetTraceTopics("sound");
  testing::internal::CaptureStderr();
  s->Play();
  s->Stop();
  const std::string said = testing::internal::GetCapturedStderr();
  // Topics are global, so they are cleared before the check to keep later tests quiet.
  platform::SetTraceTopics("");
  EXPECT_EQ(said, "sound start trace.wav\nsound stop trace.wav\n");
}

TEST_F(SoundDriverTest, OutputFormatsAndTheDeviceToggle) {
  int32_t rate, bits, channels;
  ASSERT_TRUE(DecodeOutputFormat(0x10004, &rate, &bits, &channels));
  EXPECT_EQ(rate, 11025);
  EXPECT_EQ(bits, 8);
  EXPECT_EQ(channels, 2);
  ASSERT_TRUE(DecodeOutputFormat(2048, &rate, &bits, &channels));
  EXPECT_EQ(rate, 44100);
  EXPECT_EQ(bits, 16);
  // The low part must name exactly one format: 3 has two bits set, and 0x10000 has none below the
  // high bit.
  EXPECT_FALSE(DecodeOutputFormat(3, &rate, &bits, &channels));
  EXPECT_FALSE(DecodeOutputFormat(0x10000, &rate, &bits, &channels));
  EXPECT_EQ(platform::Audio().Format().rate, 11025);
  EXPECT_EQ(SoundDriver().OpenFormatWord(), 0x10004u);
  // Passing 1 removes the 0x10000 bit from the open format and keeps the rest; passing 0
  // afterwards does not bring it back.
  SoundDriver().ToggleDirectSound(1);
  EXPECT_EQ(SoundDriver().OpenFormatWord(), 0x4u);
  SoundDriver().ToggleDirectSound(0);
  EXPECT_EQ(SoundDriver().OpenFormatWord(), 0x4u);
  EXPECT_TRUE(SoundDriver().QueryOutputFormats() & 0x10001u);
  // The driver ends up closed after these calls, so a check that needs an open output has to come
  // earlier.
  EXPECT_FALSE(SoundDriver().IsOpen());
}

}  // namespace
