/*
 * Checks the small requests passed between the flight and its menus: the end-of-mission request
 * with its kind, the end choice, and the options flag.
 */
#include "flight/flight_menu_request.h"

#include <gtest/gtest.h>

#include "services/state_reset.h"
#include "platform/trace.h"

namespace {

class FlightRequestsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProgramStateForTest(); }
  void TearDown() override {
    platform::SetTraceTopics("");
    ResetProgramStateForTest();
  }
};

TEST_F(FlightRequestsTest, TheEndRequestAndChoiceAndTheOneOptionsFlag) {
  platform::SetTraceTopics("endflight");
  ::testing::internal::CaptureStderr();
  RequestMissionEndDialog(1, kEndPilotKilled);
  RequestMissionEndDialog(0, 0);  // the page clears it: no line
  const std::string trace = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(trace, "endflight request 2\n");
  EXPECT_EQ(IsMissionEndDialogPending(), 0);
  EXPECT_EQ(GetMissionEndKind(), 0);
  // Only 3 lies within 0-4, so it is stored and the three later values leave it standing.
  for (int32_t c : {3, 5, -1, 42}) SetMissionEndChoice(c);
  EXPECT_EQ(GetMissionEndChoice(), kEndChoiceEnd);  // the ones outside 0-4 are refused
  SetMissionEndChoice(kEndChoiceFlyOn);
  EXPECT_EQ(GetMissionEndChoice(), 0);
  // Set through one name and cleared through the other: both pairs of functions work on a single
  // flag.
  SetOptionsRequested(1);
  EXPECT_EQ(GetFlightMenuRequest(), 1);
  RequestFlightMenu(0);
  EXPECT_EQ(IsOptionsRequested(), 0);
}

}  // namespace
