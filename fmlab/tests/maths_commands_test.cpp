/*
 * Gives the atmos, substeps and maths commands typed cases and checks the exact lines they print,
 * then checks that unreadable input ends with code 2 and a message that says what was expected.
 * The flight maths are reset around each test because they keep state between calls.
 */
#include "fmlab/maths_commands.h"

#include <gtest/gtest.h>

#include <sstream>

#include "render3d/math/flight_maths.h"

namespace {

// Puts strings in place of the standard streams; output is replaced on each call, and args is
// empty unless a test wants it refused.
int RunCase(int (*command)(const std::vector<std::string>&, std::istream&, std::ostream&), const std::string& input,
            std::string& output, const std::vector<std::string>& args = {}) {
  std::istringstream in(input);
  std::ostringstream out;
  const int code = command(args, in, out);
  output = out.str();
  return code;
}

class FmlabMaths : public ::testing::Test {
 protected:
  void SetUp() override { ResetFlightMaths(); }
  void TearDown() override { ResetFlightMaths(); }
};

TEST_F(FmlabMaths, AtmosSubstepsAndMathsPrintTheirLines) {
  std::string out;
  ASSERT_EQ(RunCase(fmlab::AtmosCommand, "0 0\n# comment\n35000 0\n", out), 0);
  EXPECT_EQ(out,
            "atmos 0 rho 0.00237699994 mach 0 temp 519\n"
            "atmos 35000 rho 0.000738290546 mach 0 temp 390\n");  // 0.002377 × 0.75395^4.14 = 0.00073829057
  // A frame of 0.05 still fits one step, 0.051 needs two, and 0.25 makes five of 0.05. A negative
  // frame gives one step of length 0.
  ASSERT_EQ(RunCase(fmlab::SubstepsCommand, "0.05\n0.051\n0.25\n-1\n", out), 0);
  EXPECT_EQ(out,
            "substeps 0.0500000007 n 1 dt 0.0500000007\n"
            "substeps 0.050999999 n 2 dt 0.0254999995\n"
            "substeps 0.25 n 5 dt 0.0500000007\n"
            "substeps -1 n 1 dt 0\n");
  // The latlon case is sector 2's own origin, so it maps to zero. The first segment runs from
  // (0,0,0) to (2,2,2) and meets the plane x = 1 at (1,1,1), inside the box; the second lies
  // wholly in that plane and counts as no crossing.
  ASSERT_EQ(RunCase(fmlab::MathsCommand,
                    "wrap -90\nwrap 360\nlatlon 2 48.335098 4.545242\n"
                    "face x 1 -1 -1 -1 3 3 3 0 0 0 2 2 2\nface x 1 -1 -1 -1 3 3 3 1 0 0 1 2 2\n",
                    out),
            0);
  EXPECT_EQ(out,
            "wrap 270\nwrap 0\nlatlon 0 0 0\n"
            "face 1 1 1 1\nface 0 1001 1000 1000\n");
}

TEST_F(FmlabMaths, RefusesWhatItCannotRead) {
  std::string out;
  // The 0.1 before "fast" is a good line, which shows that the message counts lines. The sectors
  // 1.5 and nan are numbers to the parser and are refused only by the whole-number check.
  const struct {
    int (*command)(const std::vector<std::string>&, std::istream&, std::ostream&);
    std::string input, message;
  } cases[] = {
      {fmlab::AtmosCommand, "100\n", "line 1: expected alt speed"},
      {fmlab::SubstepsCommand, "0.1\nfast\n", "line 2: expected"},
      {fmlab::MathsCommand, "wrap\n", "expected wrap a"},
      {fmlab::MathsCommand, "latlon 1.5 48 2\n", "expected latlon"},
      {fmlab::MathsCommand, "latlon nan 48 2\n", "expected latlon"},
      {fmlab::MathsCommand, "face w 1 -1 -1 -1 3 3 3 0 0 0 2 2 2\n", "line 1: expected"},
      {fmlab::MathsCommand, "spin 3\n", "line 1: expected"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunCase(c.command, c.input, out), 2) << c.input;
    EXPECT_NE(testing::internal::GetCapturedStderr().find(c.message), std::string::npos) << c.input;
  }
  testing::internal::CaptureStderr();
  // The input is empty, so the code 2 can come only from the argument.
  EXPECT_EQ(RunCase(fmlab::AtmosCommand, "", out, {"--x"}), 2);
  testing::internal::GetCapturedStderr();
}

}  // namespace
