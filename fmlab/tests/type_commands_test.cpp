/*
 * Drives the specs command through fmlab::RunCommand against a spec file built in a temporary
 * folder. Good arguments must give exit code 0 and the expected record and station lines; bad ones
 * must give exit code 2 and a prefixed message on stderr.
 */
#include <gtest/gtest.h>

#include "services/state_reset.h"
#include "datakit/aircraft_roster.h"
#include "fmlab/fmlab.h"
#include "gfx/chunk_file.h"
#include "platform/tests/temp_folder.h"

namespace {

TEST(FmlabSpecs, PrintsARecordAndItsStationsFromAFile) {
  ResetProgramStateForTest();
  TempFolder folder("vorel_fmlab_specs");
  const std::string path = (folder.path() / "ACSpecs2.dat").string();
  ASSERT_TRUE(chunkio::WriteWholeFile(path.c_str(), datakit::BuildSpecFile(false)));
  testing::internal::CaptureStdout();
  ASSERT_EQ(fmlab::RunCommand({"specs", "--file", path, "20"}), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  // The S.E.5a: a fighter that strafes, a Vickers and the Lewis on its upper wing.
  EXPECT_NE(out.find("spec 20 gmax 6 gmin -3 class 3 "), std::string::npos) << out;
  EXPECT_NE(out.find("station 1 gun 1 rounds 388 at 0 2 4\n"), std::string::npos) << out;
  EXPECT_NE(out.find("station 3 gun 4 rounds 0 at 0 0 0\n"), std::string::npos) << out;

  // Each list fails at a different check: no whole record for type 43, a word ParseType rejects,
  // neither --file nor --game, a folder that cannot be entered, and no type named.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"specs", "--file", path, "43"}, {"specs", "--file", path, "x"}, {"specs", "20"},
        {"specs", "--game", "/nonexistent/place", "1"}, {"specs", "--file", path}}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(fmlab::RunCommand(bad), 2) << bad.back();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("fmlab: specs: "), std::string::npos);
  }
  ResetProgramStateForTest();
}

}  // namespace
