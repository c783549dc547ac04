// The title screen as a tester sees it: the installed game, headless, with the sample data.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "frame/tests/installed_game.h"
#include "platform/png_image.h"

namespace {

class TitleScreen : public InstalledGame {
 protected:
  void SetUp() override {
    Install("vorel_title", {"vorel"});
    MarkIntroShown();
  }

  int Run(const std::string& env, const std::string& args) {
    return RunProgram("vorel", "VOREL_PLATFORM=headless " + env, args);
  }
  static uint32_t Checksum(const platform::RgbImage& img) {
    uint32_t h = 2166136261u;
    for (uint8_t b : img.rgb) h = (h ^ b) * 16777619u;
    return h;
  }
};

TEST_F(TitleScreen, FirstFramesShowTheTitleArtInItsPalette) {
  const std::string snap = (dir_ / "title.png").string();
  ASSERT_EQ(Run("VOREL_FRAMES=" + AfterIntro(6) + " VOREL_TRACE=display VOREL_SNAPSHOT=" + snap, "WINDOW"), 0) << stderr_;
  EXPECT_EQ(stderr_, "display 640x480 window\n");
  platform::RgbImage img;
  ASSERT_TRUE(platform::ReadPng(snap, &img));
  ASSERT_EQ(img.width, 640);
  ASSERT_EQ(img.height, 480);
  // Not a black screen: the title is there, in many colours.
  int dark = 0;
  for (size_t i = 0; i < img.rgb.size(); i += 3) dark += img.rgb[i] + img.rgb[i + 1] + img.rgb[i + 2] < 24;
  EXPECT_LT(dark, 640 * 480 / 4);
  // By frame 6 the start room has handed over to the main menu, which shows its own art.
  EXPECT_EQ(Checksum(img), 3742264396u) << "the main menu's picture changed; look at " << snap;
  // The picture the checksum stands for is kept beside this test, so a reviewer can look at it;
  // VOREL_UPDATE_GOLDEN=1 writes it again, and a frame that differs is left beside it.
  const std::filesystem::path golden = std::filesystem::path(VOREL_SOURCE_DIR) / "frame/tests/golden";
  const std::filesystem::path kept = golden / "main_menu_first_frames.png", now = golden / "main_menu_first_frames.actual.png";
  if (const char* update = std::getenv("VOREL_UPDATE_GOLDEN"); update && *update == '1') {
    std::filesystem::create_directories(golden);
    std::filesystem::copy_file(snap, kept, std::filesystem::copy_options::overwrite_existing);
  }
  platform::RgbImage keptImage;
  ASSERT_TRUE(platform::ReadPng(kept.string(), &keptImage)) << kept;
  if (keptImage.width == img.width && keptImage.rgb == img.rgb) {
    std::filesystem::remove(now);
  } else {
    std::filesystem::copy_file(snap, now, std::filesystem::copy_options::overwrite_existing);
    ADD_FAILURE() << "the main menu differs from " << kept << "; the frame is in " << now;
  }
  // The art comes from the shell volume the start room mounted in slot 1.
  ASSERT_EQ(Run("VOREL_FRAMES=" + AfterIntro(3) + " VOREL_TRACE=files", "WINDOW"), 0);
  for (const char* name : {"title.bmp", "title.pal"})
    EXPECT_NE(stderr_.find("\"" + std::string(name) + "\" found in volume slot 1"), std::string::npos) << stderr_;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "game" / "data" / "title.bmp"));
}

TEST_F(TitleScreen, AltEnterSwitchesToFullScreenAndBack) {
  const std::string snap = (dir_ / "full.png").string();
  const std::string script = Script(AfterIntro(10) + " syskey down 13\n" + AfterIntro(11) + " syskey up 13\n" +
                                    AfterIntro(20) + " syskey down 13\n" + AfterIntro(21) + " syskey up 13\n");
  ASSERT_EQ(Run("VOREL_FRAMES=" + AfterIntro(30) + " VOREL_TRACE=display VOREL_INPUT=" + script + " VOREL_SNAPSHOT=" + snap, "WINDOW"), 0);
  EXPECT_EQ(stderr_, "display 640x480 window\ndisplay 640x480 full screen\ndisplay 640x480 window\n");
  // The choice is saved: started without WINDOW, the game comes back in the kind it was left in.
  const std::string once = Script(AfterIntro(10) + " syskey up 13\n");
  ASSERT_EQ(Run("VOREL_FRAMES=" + AfterIntro(20) + " VOREL_TRACE=display VOREL_INPUT=" + once, ""), 0);
  EXPECT_EQ(stderr_, "display 640x480 window\ndisplay 640x480 full screen\n");
  ASSERT_EQ(Run("VOREL_FRAMES=" + AfterIntro(5) + " VOREL_TRACE=display", ""), 0);
  EXPECT_EQ(stderr_, "display 640x480 window\ndisplay 640x480 full screen\n");
}

TEST_F(TitleScreen, F1AsksForHelpAtTheRoomsTopic) {
  const std::string script = Script(AfterIntro(10) + " key down 112\n" + AfterIntro(11) + " key up 112\n");
  ASSERT_EQ(Run("VOREL_FRAMES=" + AfterIntro(20) + " VOREL_TRACE=help VOREL_INPUT=" + script, "WINDOW"), 0) << stderr_;
  // The main menu's topic.
  EXPECT_NE(stderr_.find("vo2.hlp topic 43\n"), std::string::npos) << stderr_;
  // A key other than F1 asks for nothing.
  const std::string other = Script(AfterIntro(10) + " key down 113\n" + AfterIntro(11) + " key up 113\n");
  ASSERT_EQ(Run("VOREL_FRAMES=" + AfterIntro(20) + " VOREL_TRACE=help VOREL_INPUT=" + other, "WINDOW"), 0) << stderr_;
  EXPECT_EQ(stderr_.find("help "), std::string::npos) << stderr_;
}

}  // namespace
