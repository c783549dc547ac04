/*
 * Checks the project, sphere and clip commands from text to text: options go in as an argument
 * list, points, spheres or polygons as input lines, and the printed lines and exit code come back.
 * The cases share one square camera, so expected values can be worked out by hand. Exit code 0
 * goes with output to compare, 2 with refused options or input.
 */
#include "scene3d/camera_commands.h"

#include <gtest/gtest.h>

#include <sstream>

#include "render3d/math/camera.h"

namespace {

// The square camera of the maths tests: viewport 0..100, window -1..1 at distance 1, so both
// scales are 50 and both centres 50.
const std::vector<std::string> kSquare = {"--viewport", "0,0,100,100", "--window", "-1,1,1,-1",
                                          "--near",     "1",           "--dist",   "1",
                                          "--shift",    "0"};

// Takes the base list by value, so kSquare stays as it is and calls can be nested to add several
// options.
std::vector<std::string> With(std::vector<std::string> args, std::initializer_list<std::string> more) {
  args.insert(args.end(), more);
  return args;
}

// Replaces output with what the command wrote, even when it fails, so text from an earlier call
// cannot satisfy a later check.
int RunCase(int (*command)(const std::vector<std::string>&, std::istream&, std::ostream&),
        const std::vector<std::string>& args, const std::string& input, std::string& output) {
  std::istringstream in(input);
  std::ostringstream out;
  const int code = command(args, in, out);
  output = out.str();
  return code;
}

TEST(Scene3dProject, PrintsScreenPointDepthAndVisibility) {
  std::string out;
  ASSERT_EQ(RunCase(scene3d::ProjectCommand, kSquare, "0 10 0\n# a comment\n\n1 4 1\n0 0.5 0\nnan 10 0\n", out), 0);
  EXPECT_EQ(out,
            "point 50 50 10 0.1 vis 0\n"
            "point 62 38 4 0.25 vis 0\n"
            "point 50 50 0 2 vis 1\n"     // nearer than the near distance; 0.5 rounds to even
            "point 0 0 0 0 vis 1\n");  // NaN rounds to 0, and 1/depth is 0
  // Standing at (100, 0, 0) turned a quarter left, with two bits of sub-pixel: world (90, 3, 2)
  // is 10 ahead, 3 right and 2 up.
  ASSERT_EQ(RunCase(scene3d::ProjectCommand, With(With(kSquare, {"--pose", "100,0,0,0,0,1.5707963"}), {"--shift", "2"}),
                "90 3 2\n", out),
            0);
  EXPECT_EQ(out, "point 260 160 10 0.1 vis 0\n");
  // The parallel view divides by the given 2 and not by the depth: x is 50 + 50 * 1 / 2 = 75 and y
  // is 50 - 25 = 25, though the point is 5 away.
  ASSERT_EQ(RunCase(scene3d::ProjectCommand, With(kSquare, {"--ortho", "2"}), "1 5 1\n", out), 0);
  EXPECT_EQ(out, "point 75 25 5 1 vis 6\n");
  EXPECT_EQ(CurrentCamera(), nullptr);
}

TEST(Scene3dProject, RefusesBadOptionsAndLines) {
  std::string out;
  // 1e39 is too large for a float, the window 1,1,1,-1 has equal left and right edges, and --far
  // is refused here although the clip command takes it.
  const struct {
    std::vector<std::string> args;
    std::string input, message;
  } cases[] = {
      {With(kSquare, {"--pose", "nan,0,0,0,0,0"}), "", "--pose wants"},
      {With(kSquare, {"--pose", "1e39,0,0,0,0,0"}), "", "--pose wants"},
      {With(kSquare, {"--pose", "1,2,3"}), "", "--pose wants"},
      {With(kSquare, {"--window", "1,1,1,-1"}), "", "no width"},
      {With(kSquare, {"--viewport", "0,0,1.5,100"}), "", "whole pixels"},
      {With(kSquare, {"--shift", "17"}), "", "--shift wants"},
      {With(kSquare, {"--bogus", "1"}), "", "unknown option --bogus"},
      {With(kSquare, {"--far", "1"}), "", "unknown option --far"},
      {{"--viewport", "0,0,100,100"}, "", "are needed"},
      {With(kSquare, {"--near"}), "", "--near needs a value"},
      {kSquare, "1 2\n", "line 1: expected x y z"},
      {kSquare, "0 1 2\n1 2 3 4\n", "line 2: expected x y z"},
      {kSquare, "1 2 x\n", "line 1: expected x y z"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunCase(scene3d::ProjectCommand, c.args, c.input, out), 2) << c.message;
    EXPECT_NE(testing::internal::GetCapturedStderr().find(c.message), std::string::npos) << c.message;
  }
}

TEST(Scene3dSphere, PrintsTheCodes) {
  std::string out;
  // The second sphere reaches from 0.5 to 2.5, across the near distance 1; the fourth has its
  // centre on the side of the view, where x equals y. Codes 2 and 4 tell these crossings apart,
  // while 1 answers both the sphere behind the camera and the NaN radius.
  ASSERT_EQ(RunCase(scene3d::SphereCommand, kSquare, "0 10 0 1\n0 1.5 0 1\n0 -5 0 1\n10 10 0 0.5\n0 10 0 nan\n", out), 0);
  EXPECT_EQ(out, "sphere 0\nsphere 2\nsphere 1\nsphere 4\nsphere 1\n");
  EXPECT_EQ(RunCase(scene3d::SphereCommand, kSquare, "0 10 0\n", out), 2);
}

TEST(Scene3dClip, PrintsWhatIsLeftOfEachPolygon) {
  std::string out;
  // A triangle astride the far plane at 20, one wholly inside, one wholly behind.
  const std::string input =
      "-1 10 0\n1 10 0\n0 30 0\n\n"
      "-1 10 0\n1 10 0\n0 11 1\n\n"
      "0 -5 0\n1 -5 0\n0 -6 0\n";
  // The two edges to (0, 30, 0) pass 20 halfway, at x = -0.5 and 0.5, so the triangle gains a
  // corner. The printed order starts with the cut on the closing edge, from the last point back to
  // the first.
  ASSERT_EQ(RunCase(scene3d::ClipCommand, With(kSquare, {"--far", "20"}), input, out), 0);
  EXPECT_EQ(out,
            "clip 4\n-0.5 20 0\n-1 10 0\n1 10 0\n0.5 20 0\n"
            "clip 3\n-1 10 0\n1 10 0\n0 11 1\n"
            "clip 0\n");
  EXPECT_EQ(RunCase(scene3d::ClipCommand, With(kSquare, {"--ortho", "2"}), input, out), 2);
}

}  // namespace
