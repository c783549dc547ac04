/*
 * Runs the table and aero commands on a small table file written to a temporary folder, and
 * compares their printed lines and exit codes. The fixture builds the file anew for each test and
 * clears program-wide state on both sides of it, so no test sees a table loaded by another.
 */
#include "fmlab/aero_commands.h"

#include <gtest/gtest.h>

#include <sstream>

#include "aircraft/aero_table.h"
#include "services/state_reset.h"
#include "gfx/chunk_file.h"
#include "platform/tests/temp_folder.h"

namespace {

class FmlabAero : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramStateForTest();
    AeroTable t;
    const float h[7] = {8, -8, 0, 1, 1, 0.5f, 0.01f};
    std::copy(h, h + 7, t.h);
    // Each row is an angle, a value and a slope. The slopes start at 0 and are filled in below,
    // before the file's bytes are built from the table: (0.2 + 0.6) / 10 = 0.08, (0.9 - 0.2) / 10
    // = 0.07, and 0 for the last point.
    t.lift = {{-10, -0.6f, 0}, {0, 0.2f, 0}, {10, 0.9f, 0}};
    t.moment = {{0, -0.1f, 0}};
    ComputeAeroSlopes(t.lift);
    bytes = BuildAeroTableFile(t);
    path = (folder.path() / "T.DAT").string();
    ASSERT_TRUE(chunkio::WriteWholeFile(path.c_str(), bytes));
  }
  void TearDown() override { ResetProgramStateForTest(); }
  // Feeds input as the command's stdin and replaces output with what it printed, so one string can
  // serve several runs.
  int Run(int (*command)(const std::vector<std::string>&, std::istream&, std::ostream&),
          const std::vector<std::string>& args, const std::string& input, std::string& output) {
    std::istringstream in(input);
    std::ostringstream out;
    const int code = command(args, in, out);
    output = out.str();
    return code;
  }
  TempFolder folder{"vorel_fmlab_aero"};
  std::vector<uint8_t> bytes;
  std::string path;
};

TEST_F(FmlabAero, TablePrintsTheCurvesOrTheRefusal) {
  std::string out;
  ASSERT_EQ(Run(fmlab::TableCommand, {path}, "", out), 0);
  EXPECT_EQ(out,
            "table h 8 -8 0 1 1 0.5 0.00999999978 lift 3 moment 1\n"
            "lift -10 -0.600000024 0\nlift 0 0.200000003 0.0799999982\nlift 10 0.899999976 0.0700000003\n"
            "moment 0 -0.100000001 0\n");
  // Two bytes fewer leave the last row incomplete, which the command reports on its output with
  // code 1.
  bytes.resize(bytes.size() - 2);
  ASSERT_TRUE(chunkio::WriteWholeFile(path.c_str(), bytes));
  EXPECT_EQ(Run(fmlab::TableCommand, {path}, "", out), 1);
  EXPECT_EQ(out, "refused short\n");
}

TEST_F(FmlabAero, AeroAnswersEachKindOfLine) {
  std::string out;
  ASSERT_EQ(Run(fmlab::AeroCommand, {path, "--full"},
                "coeff 5\ncoeff -10.5\ndrag 0.5 30 10 100\nelement 0 0 30 200 50 0 0 5 0\nmach 0.9 0.1 0.05 1 1.054 10\n",
                out),
            0);
  // Between points the value follows the slope: at 5 degrees the lift is 0.2 + 5 × 0.07 = 0.55.
  // The angle -10.5 lies outside the curve, so the full model goes over to sines.
  EXPECT_EQ(out,
            "coeff 0.550000012 0.0435778685\n"  // the moment's one point lies at 0: 0.5 sin 5°
            "coeff -0.35836795 -0.091117762\n"  // sin(2 × -10.5°), 0.5 sin(-10.5°)
            "drag 0.50999999\n"             // stalled: 0.01 + |sin 30°|
            "element 0 0 0\n"
            "mach 2.09623623 0.365862221 0\n");  // 4αr/√(M² − 1), 4αr²/√(M² − 1)
  // The simple model holds the end point's value instead: -10.5 gives the lift at -10, and the
  // moment's single point serves for any angle asked here.
  ASSERT_EQ(Run(fmlab::AeroCommand, {path, "--simple"}, "coeff -10.5\n", out), 0);
  EXPECT_EQ(out, "coeff -0.600000024 -0.100000001\n");
  // A missing number, too few numbers, a last element field of 2 and an unknown word must each
  // stop the run with the line's number.
  for (const char* bad : {"coeff\n", "element 1 2 3\n", "element 0 0 30 200 50 0 0 5 2\n", "lift 3\n"}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run(fmlab::AeroCommand, {path, "--full"}, bad, out), 2) << bad;
    EXPECT_NE(testing::internal::GetCapturedStderr().find("line 1: expected"), std::string::npos);
  }
  testing::internal::CaptureStderr();
  // The model must be named by an option, and the table file must exist. Capturing stderr keeps
  // the expected messages out of the test's output.
  EXPECT_EQ(Run(fmlab::AeroCommand, {path}, "", out), 2);
  EXPECT_EQ(Run(fmlab::AeroCommand, {path + ".missing", "--full"}, "", out), 2);
  testing::internal::GetCapturedStderr();
}

}  // namespace
