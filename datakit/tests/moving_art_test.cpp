#include "datakit/moving_art.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include <memory>

#include "datakit/game_palette.h"
#include "gfx/flic_player.h"
#include "gfx/gfx_palette.h"

namespace {

// The writer's file; a refusal fails the test with its reason.
std::vector<uint8_t> EncodedFlic(int32_t w, int32_t h, int32_t delay, const std::vector<flic::Frame>& frames) {
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_TRUE(flic::Encode(w, h, delay, frames, &out, &error)) << error;
  return out;
}

TEST(MovingArt, MainMenuAnimationPlaysBackFrameForFrameAndLoops) {
  std::unique_ptr<GFXPalette> palette(datakit::MakeGamePaletteEntries());
  const auto frames = datakit::MainMenuFlicFrames(*palette);
  ASSERT_GT(frames.size(), 10u);
  const auto file = EncodedFlic(datakit::kMainMenuFlicWidth, datakit::kMainMenuFlicHeight,
                                        datakit::kMainMenuFlicDelay, frames);
  const int fd = memfd_create("rmmain", 0);
  ASSERT_EQ(write(fd, file.data(), file.size()), static_cast<ssize_t>(file.size()));
  std::vector<uint8_t> pixels(frames[0].pixels.size());
  FlicPlayer player;
  player.SetDestination(pixels.data(), datakit::kMainMenuFlicWidth, datakit::kMainMenuFlicWidth,
                        datakit::kMainMenuFlicHeight);
  ASSERT_EQ(player.OpenMapped(fd), 1);
  player.loop = 1;
  ASSERT_EQ(player.Start(0), static_cast<int32_t>(frames.size()));
  for (size_t k = 0; k < 2 * frames.size() + 1; ++k) {
    ASSERT_TRUE(player.Advance(0)) << k;
    // After the last frame the ring frame shows the first again, then play goes on from frame 2.
    const size_t shown = k < frames.size() ? k : (k - frames.size()) % frames.size();
    ASSERT_EQ(pixels, frames[shown].pixels) << k;
  }
  for (int i = 10; i < 246; ++i) EXPECT_EQ(player.palette.entries[i].green, palette->entries[i].green) << i;
  // The picture moves: no two neighbouring frames are alike.
  for (size_t k = 1; k < frames.size(); ++k) EXPECT_NE(frames[k].pixels, frames[k - 1].pixels) << k;
  player.Close();
  close(fd);
}

}  // namespace
