// The game's sound as testers hear it: a headless run through the start room, captured to a file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "frame/tests/installed_game.h"

namespace {

// Runs the installed game past its intro and judges the captured sound file by its header, its
// loudness and its repeatability.
class SoundRun : public InstalledGame {
 protected:
  void SetUp() override {
    Install("vorel_sound_run", {"vorel"});
    MarkIntroShown();
  }
};

TEST_F(SoundRun, TheStartRoomPlaysMenuMusicIntoTheCaptureFile) {
  const std::string wav = (dir_ / "run.wav").string();
  ASSERT_EQ(RunProgram("vorel", "VOREL_FRAMES=" + AfterIntro(400) + " VOREL_TRACE=sound VOREL_AUDIO=" + wav, ""), 0) << stderr_;
  EXPECT_NE(stderr_.find("sound start shellsnd\\menu1.wav\n"), std::string::npos) << stderr_;
  std::ifstream in(wav, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 44u);
  // The fixed offsets hold only for a plain 44-byte WAV header with the data chunk last; memcpy
  // reads them without alignment trouble.
  uint16_t channels, bits;
  uint32_t rate, size;
  std::memcpy(&channels, &bytes[22], 2);
  std::memcpy(&rate, &bytes[24], 4);
  std::memcpy(&bits, &bytes[34], 2);
  std::memcpy(&size, &bytes[40], 4);
  EXPECT_EQ(channels, 2);
  EXPECT_EQ(bits, 16);
  EXPECT_EQ(rate, 11025u);
  ASSERT_EQ(size, bytes.size() - 44);
  // Music, not silence: every second captured has some loudness in both channels.
  const size_t frames = size / 4;
  // The loop below leaves out the last whole second, so two are needed for it to check anything:
  // 22050 frames give second 0 only.
  ASSERT_GE(frames, 2 * rate);
  for (size_t second = 0; second + 1 < frames / rate; ++second) {
    double sum[2] = {0, 0};
    for (size_t i = second * rate; i < (second + 1) * rate; ++i)
      for (int c = 0; c < 2; ++c) {
        int16_t v;
        // A frame is 4 bytes, left sample then right: frame 1, channel 1 is at byte 44 + 4 + 2 =
        // 50.
        std::memcpy(&v, &bytes[44 + 4 * i + 2 * c], 2);
        sum[c] += double(v) * v;
      }
    // Root mean square over the second, on the 16-bit scale that peaks at 32767.
    for (int c = 0; c < 2; ++c) EXPECT_GT(std::sqrt(sum[c] / rate), 500.0) << "second " << second << " channel " << c;
  }
  // A second run captures exactly the same frames.
  std::vector<char> first = bytes;
  ASSERT_EQ(RunProgram("vorel", "VOREL_FRAMES=" + AfterIntro(400) + " VOREL_AUDIO=" + wav, ""), 0) << stderr_;
  std::ifstream again(wav, std::ios::binary);
  std::vector<char> second((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  // Compares header and samples byte for byte; EXPECT_TRUE keeps a mismatch from printing the
  // vectors.
  EXPECT_TRUE(first == second);
}

}  // namespace
