#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "services/wave_file.h"
#include "datakit/shell_music_tracks.h"
#include "datakit/sound_effects.h"
#include "services/wave_file.h"

namespace {

double Rms(const std::vector<float>& s) {
  double sum = 0;
  for (float v : s) sum += double(v) * v;
  return s.empty() ? 0 : std::sqrt(sum / s.size());
}

TEST(SoundSamples, EveryEffectIsAShortAudibleWaveTheGameReads) {
  const std::vector<std::string> names = datakit::GameSoundFiles();
  ASSERT_EQ(names.size(), 76u);
  EXPECT_EQ(names[5], "80050000.wav");
  EXPECT_EQ(names[74], "804a0000.wav");
  EXPECT_EQ(names[75], "Start.Wav");
  std::vector<std::vector<float>> all;
  for (int id = 0; id < 75; ++id) all.push_back(datakit::SynthesizeSoundId(id));
  all.push_back(datakit::SynthesizeStartSound());
  for (const std::string& name : datakit::ShellEffectFiles()) all.push_back(datakit::SynthesizeShellEffect(name));
  for (size_t i = 0; i < all.size(); ++i) {
    const std::vector<float>& s = all[i];
    EXPECT_GT(s.size(), 200u) << i;
    EXPECT_LT(s.size(), 3u * datakit::kEffectRate) << i;  // a few seconds at most
    EXPECT_GT(Rms(s), 0.03) << i;
    std::vector<uint8_t> wave;
    std::string error;
    ASSERT_TRUE(EncodeWave({datakit::kEffectRate, 8, 1}, s, &wave, &error)) << error;
    WaveInfo w;
    ASSERT_TRUE(ParseWaveHeader(wave.data(), wave.size(), &w)) << i;
    EXPECT_EQ(w.dataSize, s.size());
  }
  // Different sounds, not one sound many times.
  std::set<size_t> lengths;
  for (const auto& s : all) lengths.insert(s.size());
  EXPECT_GT(lengths.size(), 20u);
  EXPECT_TRUE(datakit::SynthesizeShellEffect("other.wav").empty());
}

TEST(SoundSamples, NotesReadAsKeysBeatsAndChords) {
  const auto notes = datakit::ParseNotes("A4:1 R:0.5 C#5+E5:2 Bb3:0.25", 1.0);
  ASSERT_EQ(notes.size(), 4u);
  EXPECT_EQ(notes[0].key, 69);
  EXPECT_EQ(notes[0].start, 1.0);
  EXPECT_EQ(notes[1].key, 73);
  EXPECT_EQ(notes[1].start, 2.5);
  EXPECT_EQ(notes[2].key, 76);
  EXPECT_EQ(notes[2].length, 2.0);
  EXPECT_EQ(notes[3].key, 58);
  EXPECT_EQ(notes[3].start, 4.5);
}

TEST(SoundSamples, TheSixTracksAreShortAndRenderWithOrWithoutASoundfont) {
  const auto& tracks = datakit::ShellMusicTracks();
  ASSERT_EQ(tracks.size(), 6u);
  const char* files[] = {"menu1.wav", "menu2.wav", "menu3.wav", "brief1.wav", "brief2.wav", "debrief.wav"};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_STREQ(tracks[i].file, files[i]);
    const double seconds = tracks[i].Beats() * 60.0 / tracks[i].tempo;
    EXPECT_GT(seconds, 4.0) << files[i];
    EXPECT_LT(seconds, 16.0) << files[i];
  }
  // The built-in voice stands in when no soundfont is installed.
  const std::vector<float> plain = datakit::RenderTrack(tracks[0], "");
  EXPECT_GT(Rms(plain), 0.05);
  const std::string font = datakit::FindSoundFont();
  if (font.empty()) GTEST_SKIP() << "no General MIDI soundfont installed";
  const std::vector<float> rendered = datakit::RenderTrack(tracks[2], font);
  EXPECT_GT(Rms(rendered), 0.05);
  EXPECT_NEAR(rendered.size(), (tracks[2].Beats() * 0.5 + 1.2) * datakit::kMusicRate, 2);
}

}  // namespace
