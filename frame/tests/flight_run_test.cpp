// A headless flight as testers start it: straight into the flight room on the sample data.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "frame/tests/installed_game.h"
#include "platform/png_image.h"

namespace {

class FlightRun : public InstalledGame {
 protected:
  void SetUp() override {
    Install("vorel_flight", {"vorel"});
    MarkIntroShown();
  }
};

struct Rgb {
  int r, g, b;
  bool operator<(const Rgb& o) const { return r != o.r ? r < o.r : g != o.g ? g < o.g : b < o.b; }
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

// With no mission before it the flight flies the quick mission: its hour of preference 48
// (13:00) under a summer sun, over the front sector's ground.
TEST_F(FlightRun, AFlightWithNoMissionShowsGroundUnderADaylightSky) {
  const std::string snap = (dir_ / "flight.png").string();
  ASSERT_EQ(RunProgram("vorel", "VOREL_ROOM=5 VOREL_TRACE=daylight VOREL_FRAMES=" + AfterIntro(40) + " VOREL_SNAPSHOT=" + snap, ""), 0)
      << stderr_;
  float elevation = -90, light = 0;
  int stars = -1;
  const size_t at = stderr_.find("daylight sun ");
  ASSERT_NE(at, std::string::npos) << stderr_;
  ASSERT_EQ(std::sscanf(stderr_.c_str() + at, "daylight sun %f light %f ambient %*f twilight %*f stars %d", &elevation,
                        &light, &stars),
            3)
      << stderr_;
  EXPECT_GT(elevation, 30.0f);  // early afternoon in July
  EXPECT_GT(light, 0.75f);
  EXPECT_EQ(stars, 0);

  platform::RgbImage img;
  std::string error;
  ASSERT_TRUE(platform::ReadPng(snap, &img, &error)) << error;
  ASSERT_EQ(img.width, 640);
  ASSERT_EQ(img.height, 480);
  auto pixel = [&](int x, int y) {
    const uint8_t* p = &img.rgb[(static_cast<size_t>(y) * 640 + x) * 3];
    return Rgb{p[0], p[1], p[2]};
  };
  // The sky above the horizon (the middle row, the view being level) is lit.
  for (int y : {10, 120, 200}) {
    const Rgb sky = pixel(320, y);
    EXPECT_GT(sky.r + sky.g + sky.b, 3 * 120) << "row " << y;
  }
  // Below it the ground: fields of many colours, filling the bottom rows edge to edge, none of
  // them the empty screen's black.
  std::set<Rgb> colours;
  int black = 0;
  for (int y = 440; y < 480; ++y)
    for (int x = 0; x < 639; ++x) {
      const Rgb c = pixel(x, y);
      colours.insert(c);
      black += c == Rgb{0, 0, 0};
    }
  EXPECT_GT(colours.size(), 20u);
  EXPECT_EQ(black, 0);
  EXPECT_FALSE(pixel(320, 470) == pixel(320, 200));
}

}  // namespace
