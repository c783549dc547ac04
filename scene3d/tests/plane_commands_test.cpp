/*
 * Runs the plane and cockpit commands on art generated into a temporary folder and looks for
 * expected lines in what they print. One helper adds the data folder, picks the command from the
 * arguments, and collects both stdout and the trace of the chosen topics. The printed lines show
 * state such as propeller frames and shadow, while the trace shows which art file replaced which
 * texture name.
 */
#include "scene3d/plane_commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "datakit/aircraft_art.h"
#include "platform/trace.h"
#include "services/state_reset.h"

namespace {

namespace fs = std::filesystem;

class PlaneCommandTest : public ::testing::Test {
 protected:
  // The process id in the folder name keeps test processes that run at the same time out of each
  // other's files.
  void SetUp() override {
    ResetProgramStateForTest();
    root = fs::temp_directory_path() / ("scene3d_planes_" + std::to_string(getpid()));
    fs::create_directories(root);
    ASSERT_TRUE(datakit::BuildAircraftArt(root));
    ASSERT_TRUE(datakit::BuildCockpitArt(root));
  }
  void TearDown() override {
    // Run leaves its topics set when it returns, so they are cleared here before the next test.
    platform::SetTraceTopics("");
    platform::SetTraceStream(nullptr);
    std::error_code ec;
    fs::remove_all(root, ec);
    ResetProgramStateForTest();
  }
  // What the command printed on stdout and, for the traced topics, on the trace stream.
  int Run(std::vector<std::string> args, std::string* out, std::string* trace = nullptr, const char* topics = "") {
    args.push_back("--data");
    args.push_back((root / "data").string());
    platform::SetTraceTopics(topics);
    std::FILE* traced = std::tmpfile();
    platform::SetTraceStream(traced);
    testing::internal::CaptureStdout();
    // A test chooses the command through its arguments alone; WantsCockpit decides which of the
    // two gets them.
    const int rc = scene3d::WantsCockpit(args) ? scene3d::RenderCockpitCommand(args) : scene3d::RenderPlanesCommand(args);
    *out = testing::internal::GetCapturedStdout();
    // Detached before the fclose below, so that no later trace is written to a closed file.
    platform::SetTraceStream(nullptr);
    if (trace) {
      // The trace was written through this same handle, so it must go back to the start before it
      // can be read.
      std::rewind(traced);
      char line[512];
      trace->clear();
      while (std::fgets(line, sizeof line, traced)) *trace += line;
    }
    std::fclose(traced);
    return rc;
  }
  fs::path root;
};

TEST_F(PlaneCommandTest, APlanesPropellerTurnsAndItsPaintAndPropellerAreTraced) {
  std::string out, trace;
  // The two numbers of the spec come back in the id: 36 is 0x24 and 0x60 stays, giving 03240060.
  ASSERT_EQ(Run({"--plane", "36:0x60@0,60,0,0,0,0,prop=10", "--frames", "3", "--step", "0.025"}, &out, &trace,
                "paint,prop"),
            0);
  // Without an object table nothing is in range, but the propeller turns a frame each 25 ms.
  EXPECT_NE(out.find("frame 0 plane 03240060 depth 60.0 level 0 visible 0 prop 1-20 frame 1 shadow 0"), std::string::npos)
      << out;
  // Two steps of 0.025 s after frame 0, the propeller has gone from frame 1 to frame 3.
  EXPECT_NE(out.find("frame 2 plane 03240060 depth 60.0 level 0 visible 0 prop 1-20 frame 3 shadow 0"), std::string::npos)
      << out;
  EXPECT_NE(trace.find("paint 03240060 fus.bmp -> 03240060.bmp\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("paint 03240060 rud.bmp -> 03240760.bmp\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("prop 03240060 frames 1-20 frame 1 period 25\n"), std::string::npos) << trace;
}

TEST_F(PlaneCommandTest, AnotherSquadronWearsTheSidesPaintAndTheTwoSeatersTailShareItsTop) {
  std::string out, trace;
  ASSERT_EQ(Run({"--plane", "36:0x61@0,60,0,0,0,0", "--plane", "13:0x21@0,90,0,0,0,0,prop=11"}, &out, &trace, "paint,prop"),
            0);
  // The replacement ends in 04 and not in the plane's own 61, which is how the shared paint shows
  // in the file name.
  EXPECT_NE(trace.find("paint 03240061 uwt.bmp -> 03241104.bmp\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("paint 030d0021 elb.bmp -> 030d0921.bmp\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("prop 030d0021 frames 21-26 frame 21 period 114\n"), std::string::npos) << trace;
}

TEST_F(PlaneCommandTest, DamageCutsTheShadowAndAPaintSchemeRepaintsTheFuselage) {
  std::string out, trace;
  const std::string scheme = (root / "paint" / datakit::kSampleSchemeFolder / datakit::kSampleSchemeFile).string();
  // With two parts damaged the shadow value is 4, against 0 for the undamaged plane of the first
  // test; prop=5 gives the frame range 0-0, so no propeller frames are cycled.
  ASSERT_EQ(Run({"--plane", "13:0x21@0,60,0,0,0,0,damage=3:1,damage=0:1,prop=5,paint=" + scheme}, &out, &trace, "paint"), 0);
  EXPECT_NE(out.find("prop 0-0 frame 0 shadow 4"), std::string::npos) << out;
  EXPECT_NE(trace.find("paint 030d0021 fus.bmp -> rednose.bmp\n"), std::string::npos) << trace;
  // The scheme's rudder picks the squadron's art by its variant byte.
  EXPECT_NE(trace.find("paint 030d0021 rud.bmp -> 030d0721.bmp\n"), std::string::npos) << trace;
}

TEST_F(PlaneCommandTest, BadPlanesAreRefusedWithAReason) {
  // In order: no second number, three pose values in place of six, a second number over 255, a
  // damage part out of range, damage without an amount, an unknown key, and a propeller value that
  // is not a number.
  for (const char* spec : {"36@0,60,0,0,0,0", "36:0x60@0,60,0", "36:300@0,60,0,0,0,0", "36:1@0,60,0,0,0,0,damage=27:1",
                           "36:1@0,60,0,0,0,0,damage=3", "36:1@0,60,0,0,0,0,wings=2", "36:1@0,60,0,0,0,0,prop=fast"}) {
    std::string out;
    // Run captures stdout itself, so just stderr is captured around it.
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run({"--plane", spec}, &out), 2) << spec;
    EXPECT_NE(testing::internal::GetCapturedStderr().find("--plane"), std::string::npos) << spec;
  }
  std::string out;
  testing::internal::CaptureStderr();
  // The spec is well formed here; it is the unreadable scheme file that ends the command, with a
  // reason of its own.
  EXPECT_EQ(Run({"--plane", "36:1@0,60,0,0,0,0,paint=/nonexistent/x.cfg"}, &out), 2);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot read the paint scheme"), std::string::npos);
}

TEST_F(PlaneCommandTest, TheCockpitFollowsItsViewWithItsOwnArtAndPropeller) {
  struct Case {
    const char* view;
    const char* prop;
    const char* line;
  } cases[] = {
      {"3", "11", "frame 1 cockpit 03240060 view 3 active 1 palette 5 cpdata 1 group 1 draws 0 prop nothing 21"},
      {"0", "11", "frame 1 cockpit 03240060 view 0 active 1 palette 1 cpdata 1 group 1 draws 0 prop disc 21"},
      {"0", "5", "frame 1 cockpit 03240060 view 0 active 1 palette 1 cpdata 1 group 1 draws 0 prop blades 2"},
      {"7", "11", "frame 1 cockpit 03240060 view 7 active 1 palette 1 cpdata 1 group 1 draws 1 prop rim 21"},
      {"21", "11", "frame 1 cockpit 03240060 view 21 active 0 palette 0 cpdata 1 group 1 draws 0 prop nothing 21"},
  };
  // Two frames are drawn and the expected line is that of frame 1, so the state is checked after
  // one step of 0.05 s. View 0 appears with two propeller values: 11 gives the disc and 5 the
  // blades.
  for (const Case& c : cases) {
    std::string out;
    ASSERT_EQ(Run({"--cockpit", "36:0x60", "--view", c.view, "--prop", c.prop, "--frames", "2", "--step", "0.05"}, &out), 0);
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    EXPECT_NE(out.find("cockpit 03240060 palette id 03244501 textures 2 gunsight 26"), std::string::npos) << out;
  }
  // The two-seater's squadron is of the first nation group, its cockpit the second record's.
  std::string out;
  ASSERT_EQ(Run({"--cockpit", "13:0x21", "--view", "1"}, &out), 0);
  EXPECT_NE(out.find("cpdata 2 group 0"), std::string::npos) << out;
  EXPECT_EQ(Run({"--cockpit", "13", "--view", "1"}, &out), 2);
  // View 21 is accepted above, inactive but no error, and 22 is refused.
  EXPECT_EQ(Run({"--cockpit", "13:1", "--view", "22"}, &out), 2);
}

}  // namespace
