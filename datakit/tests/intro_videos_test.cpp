// The intro videos as the player sees them: written, decoded and shown.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "datakit/intro_videos.h"
#include "platform/platform.h"
#include "platform/tests/temp_folder.h"
#include "platform/video.h"
#include "platform/video_player.h"
#include "platform/window.h"

namespace {

class IntroVideos : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp_.path().empty());
    for (const char* v : {"VOREL_INPUT", "VOREL_FRAMES", "VOREL_SNAPSHOT", "VOREL_TRACE", "VOREL_AUDIO"}) unsetenv(v);
    setenv("VOREL_PLATFORM", "headless", 1);
    std::string error;
    ASSERT_TRUE(platform::Init(&error)) << error;
    ASSERT_TRUE(platform::CreateMainWindow(640, 480, &error)) << error;
  }
  void TearDown() override { platform::Shutdown(nullptr); }
  TempFolder temp_{"vorel_intro_videos"};
};

// The logo stands on black from its first frame to its last: the edges of the picture, far from
// the propeller and the lettering, come out of the codec black in every stretch of the video.
TEST_F(IntroVideos, TheLogoBackgroundStaysBlackThroughout) {
  const std::vector<std::vector<uint32_t>> all = datakit::PublisherLogoFrames();
  ASSERT_GE(all.size(), 40u);
  const std::string path = (temp_.path() / "logo.avi").string();
  for (size_t shown : {size_t{8}, size_t{20}, size_t{31}, size_t{38}, all.size() - 10}) {
    SCOPED_TRACE("up to frame " + std::to_string(shown));
    // The video cut after the frame in question, so its last picture stays on screen.
    const std::vector<std::vector<uint32_t>> cut(all.begin(), all.begin() + static_cast<long>(shown));
    std::string error;
    ASSERT_TRUE(platform::WriteAviVideo(path, datakit::kIntroVideoWidth, datakit::kIntroVideoHeight,
                                        datakit::kIntroVideoRate, cut, &error))
        << error;
    platform::ClearPicture();
    ASSERT_TRUE(platform::PlayVideo(path, platform::kVideoNaturalSize, nullptr));
    const platform::ClientCanvas& c = platform::ShownPicture();
    // Natural size, centred in 640x480.
    const int x0 = (640 - datakit::kIntroVideoWidth) / 2, y0 = (480 - datakit::kIntroVideoHeight) / 2;
    int notBlack = 0;
    for (int y = 0; y < datakit::kIntroVideoHeight; ++y)
      for (int x = 0; x < datakit::kIntroVideoWidth; ++x) {
        const bool edge = x < 12 || x >= datakit::kIntroVideoWidth - 12 || y < 8 || y >= datakit::kIntroVideoHeight - 8;
        if (edge && c.pixels()[(y0 + y) * c.width() + x0 + x] != 0xff000000u) ++notBlack;
      }
    EXPECT_EQ(notBlack, 0);
  }
}

}  // namespace
