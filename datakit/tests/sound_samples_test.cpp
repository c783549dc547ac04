/*
 * Checks the synthesized effects, the note notation and the shell music. Effects are made as float
 * samples, measured for length and level, then passed through the wave encoder and the header
 * parser. Tracks are first examined as verses and parts, then rendered to interleaved stereo and
 * measured. One helper gives the level of a signal and another builds on it to compare the
 * channels, so the tests can judge a sound without expecting exact samples.
 */
#include <gtest/gtest.h>

#include <algorithm>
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
  // Without the empty check the mean would divide by zero; no samples count as silence.
  return s.empty() ? 0 : std::sqrt(sum / s.size());
}

TEST(SoundSamples, EveryEffectIsAShortAudibleWaveTheGameReads) {
  const std::vector<std::string> names = datakit::GameSoundFiles();
  ASSERT_EQ(names.size(), 76u);
  EXPECT_EQ(names[5], "80050000.wav");
  // The two digits after "80" are the sound id in hex: id 74 is 4a.
  EXPECT_EQ(names[74], "804a0000.wav");
  EXPECT_EQ(names[75], "Start.Wav");
  // In a failure message, an index below 75 is a sound id, 75 is the start sound, and higher ones
  // are the shell effects in the order of their file list.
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
    // One channel of 8 bits takes one byte a sample, so the data size equals the sample count.
    EXPECT_EQ(w.dataSize, s.size());
  }
  // Different sounds, not one sound many times.
  std::set<size_t> lengths;
  for (const auto& s : all) lengths.insert(s.size());
  EXPECT_GT(lengths.size(), 20u);
  EXPECT_TRUE(datakit::SynthesizeShellEffect("other.wav").empty());
}

TEST(SoundSamples, NotesReadAsKeysBeatsAndChords) {
  // The second argument is the beat the line starts on. A4 takes beats 1 to 2, the rest moves on
  // to 2.5 without making a note, C#5 and E5 both start at 2.5 and last 2 beats, and Bb3 follows
  // at 4.5.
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

// How far apart the two channels are: the level of their difference beside their sum's.
double StereoSpread(const std::vector<float>& s) {
  // Samples alternate left and right. Equal channels give 0, and one silent channel gives 1,
  // because the difference and the sum are then equally loud. The floor under the divisor covers a
  // silent track.
  std::vector<float> diff, sum;
  for (size_t i = 0; i + 1 < s.size(); i += 2) {
    diff.push_back(s[i] - s[i + 1]);
    sum.push_back(s[i] + s[i + 1]);
  }
  return Rms(diff) / std::max(1e-9, Rms(sum));
}

TEST(SoundSamples, EachTrackIsAMinuteOfVersesScoredDifferentlyWithABreathBetween) {
  const auto& tracks = datakit::ShellMusicTracks();
  ASSERT_EQ(tracks.size(), 6u);
  const char* files[] = {"menu1.wav", "menu2.wav", "menu3.wav", "brief1.wav", "brief2.wav", "debrief.wav"};
  for (size_t i = 0; i < 6; ++i) {
    const datakit::MusicTrack& t = tracks[i];
    EXPECT_STREQ(t.file, files[i]);
    EXPECT_GE(t.Seconds(), 60.0) << files[i];
    EXPECT_LT(t.Seconds(), 120.0) << files[i];
    ASSERT_GE(t.verses.size(), 2u) << files[i];
    // A multiset, because two parts may play the same program; drum parts count as -1 whatever
    // their program is.
    std::vector<std::multiset<int>> bands(t.verses.size());
    std::vector<std::vector<int>> pans(t.verses.size());
    for (size_t v = 0; v < t.verses.size(); ++v) {
      // A verse runs until the next one starts; 1e9 leaves the last one open-ended.
      const double from = t.verses[v], to = v + 1 < t.verses.size() ? t.verses[v + 1] : 1e9;
      double lastEnd = 0;
      for (const datakit::TrackPart& p : t.parts) {
        // A part belongs to the verse in which its first note starts, so a part without notes
        // belongs to none.
        if (p.notes.empty() || p.notes[0].start < from || p.notes[0].start >= to) continue;
        bands[v].insert(p.drums ? -1 : p.program);
        if (!p.drums) pans[v].push_back(p.pan);
        for (const datakit::TrackNote& n : p.notes) lastEnd = std::max(lastEnd, n.start + n.length);
      }
      EXPECT_GE(bands[v].size(), 3u) << files[i] << " verse " << v;  // three parts at least
      // The parts stand apart: the tune's players on one side, the inner parts on the other.
      ASSERT_FALSE(pans[v].empty());
      const auto [lo, hi] = std::minmax_element(pans[v].begin(), pans[v].end());
      EXPECT_GE(*hi - *lo, 40) << files[i] << " verse " << v;
      if (v + 1 < t.verses.size()) {
        // If the next verse starts at beat 32, the last note must end after 30.5 and no later than
        // 31.
        EXPECT_LE(lastEnd, to - 1 + 1e-9) << files[i] << ": a beat's breath before verse " << v + 1;
        EXPECT_GT(lastEnd, to - 1.5) << files[i] << ": the verse holds its last note until the breath";
      }
      for (size_t u = 0; u < v; ++u) EXPECT_NE(bands[u], bands[v]) << files[i] << " verses " << u << " and " << v;
    }
  }
}

TEST(SoundSamples, TracksRenderInStereoWithOrWithoutASoundfont) {
  const auto& tracks = datakit::ShellMusicTracks();
  const datakit::MusicTrack& hymn = tracks[3];
  auto expectTrack = [](const datakit::MusicTrack& t, const std::vector<float>& s, const char* how) {
    EXPECT_EQ(s.size() % 2, 0u) << how;
    // Two samples a frame, for the track's length plus 1.2 seconds; the tolerance of 4 samples
    // absorbs rounding.
    EXPECT_NEAR(static_cast<double>(s.size()), 2 * (t.Seconds() + 1.2) * datakit::kMusicRate, 4) << how;
    EXPECT_GT(Rms(s), 0.05) << how;
    EXPECT_GT(StereoSpread(s), 0.1) << how << ": the parts are placed apart";
    EXPECT_LE(*std::max_element(s.begin(), s.end()), 0.81f) << how;
    EXPECT_NEAR(s[s.size() - 1], 0.0f, 1e-3) << how << ": faded at the end";
  };
  // The built-in voice stands in when no soundfont is installed.
  expectTrack(hymn, datakit::RenderTrack(hymn, ""), "built-in");
  // A part placed hard left sounds in the left channel only.
  datakit::MusicTrack one{"x.wav", "x", 120, {}, {0}};
  datakit::TrackPart left;
  left.pan = 0;
  left.notes = datakit::ParseNotes("C4:2 E4:2");
  one.parts.push_back(left);
  const std::vector<float> s = datakit::RenderTrack(one, "");
  double l = 0, r = 0;
  for (size_t i = 0; i + 1 < s.size(); i += 2) l += std::fabs(s[i]), r += std::fabs(s[i + 1]);
  // The added 1 makes a silent render fail too, where both sums would be 0.
  EXPECT_GT(l, 100 * r + 1);

  const std::string font = datakit::FindSoundFont();
  // The skip ends the test here, after the checks of the built-in voice have already run.
  if (font.empty()) GTEST_SKIP() << "no General MIDI soundfont installed";
  expectTrack(tracks[2], datakit::RenderTrack(tracks[2], font), "soundfont");
}

}  // namespace
