// The sample flight-model records: both files whole and the same every time, records the loader
// takes, and the geometry and inertia rules worked by hand for one type.
#include "datakit/flight_models.h"

#include <gtest/gtest.h>

#include "datakit/aircraft_roster.h"
#include "services/record_layout.h"
#include "services/state_reset.h"

namespace {

class FlightModelDataTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProgramStateForTest(); }
  void TearDown() override { ResetProgramStateForTest(); }
};

TEST_F(FlightModelDataTest, TheFilesAreWholeAndTheSameEachTime) {
  std::vector<uint8_t> full, simple, full2, simple2;
  std::string error;
  ASSERT_TRUE(datakit::BuildFlightModelFiles(full, simple, &error)) << error;
  EXPECT_EQ(full.size(), 100u + 45u * 244u);
  EXPECT_EQ(simple.size(), 100u + 43u * 244u);
  // Made afresh, not from the run's memo.
  for (int i = 0; i < 3; ++i) {
    const datakit::AircraftType& t = datakit::AircraftRoster()[size_t(i * 20)];
    std::vector<uint8_t> one;
    AppendRecord(one, datakit::MakeFMRecord(t, true));
    EXPECT_TRUE(std::equal(one.begin(), one.end(), full.begin() + 100 + 244 * t.type)) << t.name;
  }
  ASSERT_TRUE(datakit::BuildFlightModelFiles(full2, simple2, &error));
  EXPECT_EQ(full, full2);
  EXPECT_EQ(simple, simple2);
  for (size_t at = 100; at + 244 <= full.size(); at += 244) {
    FMParamRecord r;
    ASSERT_TRUE(ReadRecord(full.data() + at, 244, r));
    EXPECT_EQ(CheckFMRecord(r), FMRecordProblem::None) << at;
    EXPECT_GT(r.P(168), 0) << at;
  }
}

TEST_F(FlightModelDataTest, GeometryAndInertiaFollowTheRules) {
  std::string error;
  ASSERT_TRUE(datakit::InstallSampleAeroTables(&error)) << error;
  // SPAD S.XIII: 1,800 lb, span 26.3 ft, 227 sq ft, a biplane; length 0.78 × span = 20.514 ft.
  const FMParamRecord r = datakit::MakeFMRecord(datakit::AircraftRoster()[24], true);
  EXPECT_FLOAT_EQ(r.P(208), 1800);
  EXPECT_NEAR(r.P(24), 0.45f * 13.15f, 1e-4);
  EXPECT_NEAR(r.P(220), 5.26f * 5.26f / 57.2958f, 1e-4);             // roll: 0.2 span
  EXPECT_NEAR(r.P(212), 6.1542f * 6.1542f / 57.2958f, 1e-3);         // pitch: 0.3 length
  EXPECT_NEAR(r.P(216), 8.19245f * 8.19245f / 57.2958f, 1e-3);       // yaw: 0.35 × (26.3 + 20.514) / 2
  // Tail volume 0.4: area × arm = 0.4 × 227 × chord (227 / 52.6).
  EXPECT_NEAR(r.P(76) * r.P(80), 0.4f * 227 * (227 / 52.6f), 0.05f);
  EXPECT_NEAR(r.P(104) * r.P(80), 0.03f * 227 * 26.3f, 0.05f);       // fin volume 0.03
  EXPECT_EQ(r.P(152), 0);
  EXPECT_EQ(r.P(204), -1);  // one engine
  EXPECT_EQ(datakit::MakeFMRecord(datakit::AircraftRoster()[39], true).P(204), 1);
  // Hands off at 90 mph.
  fmh::TrimAsk ask;
  ask.speed = 132, ask.freeThrottle = true;
  const fmh::Trim t = fmh::TrimModel(r, true, ask);
  ASSERT_TRUE(t.ok);
  EXPECT_NEAR(t.elevator, 0, 0.5f);
}

// The build's check names the first figure out of its band; an open figure does not stop it.
TEST_F(FlightModelDataTest, TheBuildRefusesARecordOutOfItsBands) {
  const datakit::AircraftType& spad = datakit::AircraftRoster()[24];
  std::string error;
  EXPECT_TRUE(datakit::CheckFlightModelRecord(spad, true, datakit::SampleFMRecord(24, true), &error)) << error;
  FMParamRecord slow = datakit::SampleFMRecord(24, true);
  slow.P(168) *= 0.8f;  // less thrust: slower than 2 % under the tuned top speed
  ASSERT_FALSE(datakit::CheckFlightModelRecord(spad, true, slow, &error));
  EXPECT_EQ(error.rfind("fm 24 top ", 0), 0u) << error;
  EXPECT_NE(error.find(" outside 132.300003..137.699997"), std::string::npos) << error;  // 135 +- 2 %
  // The simple model's figures carry its prefix.
  FMParamRecord heavy = datakit::SampleFMRecord(24, false);
  heavy.P(208) *= 1.6f;
  ASSERT_FALSE(datakit::CheckFlightModelRecord(spad, false, heavy, &error));
  EXPECT_EQ(error.rfind("fm 24 simple/", 0), 0u) << error;
  // The Farman F.40's stall is open: the check passes it.
  const datakit::AircraftType& farman = datakit::AircraftRoster()[29];
  EXPECT_TRUE(datakit::CheckFlightModelRecord(farman, true, datakit::SampleFMRecord(29, true), &error)) << error;
}

// The type records' speeds and climb come from the model each file's types fly: every type the
// full one with "ACSpecs.dat", class 2 the simple one with "ACSpecs2.dat".
TEST_F(FlightModelDataTest, TypeRecordSpeedsComeFromTheModelFlown) {
  for (int type : {23, 24, 39}) {
    const datakit::AircraftType& t = datakit::AircraftRoster()[size_t(type)];
    for (bool first : {true, false}) {
      const bool full = datakit::FliesFullModel(t, first);
      EXPECT_EQ(full, first || t.aircraftClass != kClassFighter);
      const FMParamRecord& r = datakit::SampleFMRecord(type, full);
      const float stall = fmh::StallMph(r, full);
      ASSERT_GT(stall, 30) << type;
      const ACSpecRecord spec = datakit::MakeSpecRecord(t, full);
      EXPECT_FLOAT_EQ(spec.speedFigure, 1.7f * stall) << type;
      EXPECT_FLOAT_EQ(spec.takeOffSpeed, 1.15f * stall) << type;
      EXPECT_FLOAT_EQ(spec.climbFigure, fmh::BestClimbFpm(r, full)) << type;
    }
  }
  // The SPAD S.VII is class 2 (the simple model in the second file), so its files differ there.
  const datakit::AircraftType& spad = datakit::AircraftRoster()[23];
  ASSERT_EQ(spad.aircraftClass, kClassFighter);
  EXPECT_NE(datakit::MakeSpecRecord(spad, true).speedFigure, datakit::MakeSpecRecord(spad, false).speedFigure);
}

}  // namespace
