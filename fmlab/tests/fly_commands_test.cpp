// The scripted flights of the archetypes against their stored lines, and fly's options and script.
#include "fmlab/fly_commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "services/state_reset.h"

namespace {

// Flights use program-wide state, so it is reset before and after each test to keep their order
// from mattering.
class FlyTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProgramStateForTest(); }
  void TearDown() override { ResetProgramStateForTest(); }
};

TEST_F(FlyTest, EveryArchetypeFliesItsStoredLines) {
  for (const std::string& name : fmlab::GoldenNames()) {
    std::ifstream in(std::string(VOREL_SOURCE_DIR) + "/aircraft/tests/golden/" + name + ".txt");
    ASSERT_TRUE(in) << name;
    std::vector<std::string> want, got;
    // Read without trimming or skipping, so a blank line in the stored file would count as a line
    // to match.
    for (std::string l; std::getline(in, l);) want.push_back(l);
    std::string error, why;
    ASSERT_TRUE(fmlab::GoldenFlight(name, got, error)) << error;
    EXPECT_EQ(got.size(), 121u) << name;  // a line each 0.5 s of 60, and the start
    EXPECT_TRUE(fmlab::GoldenLinesMatch(want, got, why)) << name << ": " << why;
  }
}

TEST_F(FlyTest, TheMatchHoldsItsTolerancesAndWrapsHeadings) {
  // The heading sits just under 360 so that the first case can cross north: 359.995 to 0.004 is a
  // turn of 0.009 degrees, inside the 0.01 allowed. Its 0.04 ft and 0.009 ft/s also pass. The
  // other cases each break one rule: 0.06 ft, 0.02 degrees, 0.02 ft/s, and a label that differs.
  const std::vector<std::string> want = {"t 1 pos 10 20 3000 hpr 359.995 5 0 vel 1 2 3 kt 90"};
  struct Case {
    const char* got;
    bool match;
  } cases[] = {
      {"t 1 pos 10.04 20 3000 hpr 0.004 5 0 vel 1 2 3.009 kt 90", true},
      {"t 1 pos 10.06 20 3000 hpr 359.995 5 0 vel 1 2 3 kt 90", false},
      {"t 1 pos 10 20 3000 hpr 359.995 5.02 0 vel 1 2 3 kt 90", false},
      {"t 1 pos 10 20 3000 hpr 359.995 5 0 vel 1 2.02 3 kt 90", false},
      {"t 1 pos 10 20 3000 hpr 359.995 5 0 vel 1 2 3 kn 90", false},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(fmlab::GoldenLinesMatch(want, {c.got}, why), c.match) << c.got << " " << why;
  }
}

TEST_F(FlyTest, OptionsAndScriptsAreChecked) {
  fmlab::FlyOptions o;
  std::string error;
  EXPECT_TRUE(fmlab::ParseFlyOptions({"--type", "24", "--at", "1,2,3", "--knots", "80", "--dt", "0.05", "--time", "1"},
                                     o, error))
      << error;
  EXPECT_EQ(o.at[2], 3);
  // In turn: a type out of range, a start with two coordinates, a step of zero, a record other
  // than 43 or 44, and an option with no value.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"--type", "43"}, {"--type", "1", "--at", "1,2"}, {"--type", "1", "--dt", "0"},
        {"--type", "1", "--record", "42"}, {"--type", "1", "--knots"}}) {
    // Fresh options for each case, so that nothing parsed from an earlier one can hide a failure.
    fmlab::FlyOptions b;
    EXPECT_FALSE(fmlab::ParseFlyOptions(bad, b, error)) << bad[bad.size() - 1];
  }
  o.scriptText = "0 t 100\n0.5 x 3\n";
  std::vector<std::string> lines;
  EXPECT_FALSE(fmlab::Fly(o, lines, error));
  EXPECT_NE(error.find("line 2"), std::string::npos) << error;
  // Full throttle climbs away from the same start that idles down.
  o.scriptText = "0 t 100\n", o.time = 20, o.every = 400;
  // 20 s at 0.05 s a step is 400 steps, so with a line every 400 each flight gives two: the start
  // and the end. Type, start and speed are still those parsed at the top of the test.
  std::vector<std::string> up, down;
  ASSERT_TRUE(fmlab::Fly(o, up, error)) << error;
  o.scriptText = "0 t 0\n";
  ASSERT_TRUE(fmlab::Fly(o, down, error)) << error;
  ASSERT_EQ(up.size(), 2u);
  // Takes the third number after "pos ", the height; the line must hold that label.
  auto z = [](const std::string& l) {
    std::istringstream in(l.substr(l.find("pos ") + 4));
    float x, y, zz;
    in >> x >> y >> zz;
    return zz;
  };
  // The margin of 100 ft makes the throttle the cause, not a small difference between the flights.
  EXPECT_GT(z(up[1]), z(down[1]) + 100);
}

}  // namespace
