// The sanity harness on the sample records: the trim is a real equilibrium, and every type's
// full-model record shows period figures at both sub-steps.
#include "aircraft/fm_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "aircraft/aero_table.h"
#include "datakit/flight_models.h"
#include "render3d/math/flight_maths.h"
#include "services/state_reset.h"

namespace {

struct Destroy {
  void operator()(FlightModel* m) const { FlightModel::Destroy(m); }
};
using Model = std::unique_ptr<FlightModel, Destroy>;

class HarnessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramStateForTest();
    std::string error;
    ASSERT_TRUE(datakit::InstallSampleAeroTables(&error)) << error;
  }
  void TearDown() override { ResetProgramStateForTest(); }
  static const datakit::AircraftType& Type(int i) { return datakit::AircraftRoster()[size_t(i)]; }
};

TEST_F(HarnessTest, ATrimIsAnEquilibrium) {
  const FMParamRecord r = datakit::SampleFMRecord(24, true);
  fmh::TrimAsk ask;
  ask.altitude = 3000, ask.speed = 150, ask.freeThrottle = true;
  const fmh::Trim t = fmh::TrimModel(r, true, ask);
  ASSERT_TRUE(t.ok);
  EXPECT_GT(t.throttle, 0);
  EXPECT_LT(t.throttle, 100);
  Model m(fmh::PlaceTrimmed(r, true, 3000, t));
  for (int i = 0; i < 200; ++i) m->Step(0.05f, 3000);  // 10 s hands off
  EXPECT_NEAR(m->GetPosition().z, 3000, 5);
  EXPECT_NEAR(m->GetAirspeed(), 150, 1);
  // A climb asked of the trim comes out as the path angle that gives it.
  ask.freeThrottle = false, ask.freeGamma = true, ask.throttle = 100;
  const fmh::Trim c = fmh::TrimModel(r, true, ask);
  ASSERT_TRUE(c.ok);
  Model climb(fmh::PlaceTrimmed(r, true, 3000, c));
  for (int i = 0; i < 100; ++i) climb->Step(0.05f, 3000);
  EXPECT_NEAR(climb->GetPosition().z - 3000, 5 * 150 * std::sin(c.gamma * 0.0174533f), 10);
  EXPECT_GT(c.gamma, 2);
  // Beyond what the aircraft can do there is no trim.
  fmh::TrimAsk fast;
  fast.speed = 400, fast.freeThrottle = true;
  EXPECT_FALSE(fmh::TrimModel(r, true, fast).ok);
}

TEST_F(HarnessTest, ALevelTurnTrimTurnsSteadily) {
  for (int type : {24, 39}) {
    const FMParamRecord r = datakit::SampleFMRecord(type, true);
    fmh::TrimAsk ask;
    const float speed = type == 39 ? 120.0f : 150.0f;
    ask.altitude = 3000, ask.speed = speed, ask.freeThrottle = true, ask.bank = type == 39 ? 30.0f : 45.0f;
    const fmh::Trim t = fmh::TrimModel(r, true, ask);
    ASSERT_TRUE(t.ok) << type;
    EXPECT_NEAR(t.rate, kGravity * std::tan(ask.bank * 0.0174533f) / speed * 57.2958f, 1e-3f);
    Model m(fmh::PlaceTrimmed(r, true, 3000, t));
    const float heading = m->GetOrientation(0).x;
    for (int i = 0; i < 500; ++i) m->Step(0.01f, 3000);  // 5 s hands held
    EXPECT_NEAR(m->GetPosition().z, 3000, 10) << type;
    EXPECT_NEAR(m->GetOrientation(0).z, ask.bank, 2) << type;
    EXPECT_NEAR(std::remainder(m->GetOrientation(0).x - heading, 360.0f), 5 * t.rate, 0.05f * 5 * t.rate) << type;
    EXPECT_NEAR(m->GetAirspeed(), speed, 2) << type;
  }
}

TEST_F(HarnessTest, TheSimpleEngineRunsWherePowerMeetsThePropeller) {
  const FMParamRecord r = datakit::SampleFMRecord(20, false);
  fmh::TrimAsk ask;
  ask.altitude = 3000, ask.speed = 150, ask.freeThrottle = true;
  const fmh::Trim t = fmh::TrimModel(r, false, ask);
  ASSERT_TRUE(t.ok);
  EXPECT_GT(t.engine, 10);
  Model m(fmh::PlaceTrimmed(r, false, 3000, t));
  for (int i = 0; i < 200; ++i) m->Step(0.05f, 3000);
  EXPECT_NEAR(m->GetEngineSpeed(), t.engine, 0.5f);
  EXPECT_NEAR(m->GetAirspeed(), 150, 1.5f);
  EXPECT_NEAR(m->GetPosition().z, 3000, 10);
}

TEST_F(HarnessTest, FiguresAreKeptPerRecordAndTableSet) {
  FMParamRecord r = datakit::SampleFMRecord(24, true);
  const float stall = fmh::StallMph(r, true);
  EXPECT_EQ(fmh::StallMph(r, true), stall);
  // Another weight is another record; other tables are another set.
  r.P(208) *= 1.3f;
  EXPECT_GT(fmh::StallMph(r, true), stall * 1.05f);
  AeroTable wing = GetAeroTable(r.Table(0));
  for (AeroPoint& p : wing.lift) p.y *= 1.3f;
  ComputeAeroSlopes(wing.lift);
  ASSERT_TRUE(SetAeroTable(r.Table(0), wing));
  r.P(208) /= 1.3f;
  EXPECT_LT(fmh::StallMph(r, true), stall * 0.95f);
}

// Every record of both models at both sub-steps: inside every band, but for the shared open
// list, whose every entry must still be out (a mended figure leaves the list).
TEST_F(HarnessTest, EveryRecordFliesInsideThePeriodBands) {
  size_t openSeen = 0;
  for (const datakit::AircraftType& t : datakit::AircraftRoster()) {
    for (bool full : {true, false})
      for (float dt : {0.05f, 0.01f})
        for (const fmh::Figure& f : datakit::RecordFigures(t, full, dt)) {
          SCOPED_TRACE(std::to_string(t.type) + " " + datakit::FigureName(f.name, full, dt));
          if (datakit::IsOpenFigure(t.type, full, f.name, dt)) {
            ++openSeen;
            EXPECT_FALSE(f.ok()) << f.value << " is inside " << f.lo << ".." << f.hi << ": off the open list";
          } else {
            EXPECT_TRUE(f.ok()) << f.value << " outside " << f.lo << ".." << f.hi;
          }
        }
  }
  size_t entries = 0;
  for (const datakit::OpenFigure& o : datakit::OpenFlightModelFigures()) entries += o.dt == 0.0f ? 2 : 1;
  EXPECT_EQ(openSeen, entries) << "an open entry names no figure";
}

// The shared take-off and landing records fly every type at its own mass: the heaviest and the
// lightest are the hard cases.
TEST_F(HarnessTest, TheSharedRecordsFlyTheHeaviestAndTheLightest) {
  const FMParamRecord takeOff = datakit::MakeTakeOffRecord(), landing = datakit::MakeLandingRecord();
  const datakit::AircraftType *heavy = &Type(0), *light = &Type(0);
  for (const datakit::AircraftType& t : datakit::AircraftRoster()) {
    if (t.weight > heavy->weight) heavy = &t;
    if (t.weight < light->weight) light = &t;
  }
  auto own = [](FMParamRecord r, const datakit::AircraftType& t) {
    r.P(208) = float(t.weight);  // as Init takes it from the type's own record
    return r;
  };
  // Take-off: the heaviest climbs at least 200 ft/min at 1.2 × its stall, a stall no faster than
  // its take-off speed.
  const FMParamRecord heavy43 = own(takeOff, *heavy);
  const float stall = fmh::StallMph(heavy43, true);
  ASSERT_GT(stall, 0);
  EXPECT_LE(stall, 1.15f * heavy->landingSpeed);
  fmh::TrimAsk climb;
  climb.speed = 1.2f * stall * fmh::kFpsPerMph, climb.freeGamma = true, climb.throttle = 100;
  const fmh::Trim c = fmh::TrimModel(heavy43, true, climb);
  ASSERT_TRUE(c.ok);
  EXPECT_GE(c.speed * std::sin(c.gamma * 0.0174533f) * 60, 200);
  // Landing: both trim the 3.1° approach (500 ft in 9,240 ft) at 110 mph or slower.
  for (const datakit::AircraftType* t : {heavy, light}) {
    bool found = false;
    for (float mph = 50; mph <= 110 && !found; mph += 5) {
      fmh::TrimAsk approach;
      approach.speed = mph * fmh::kFpsPerMph, approach.gamma = -3.1f, approach.freeThrottle = true;
      found = fmh::TrimModel(own(landing, *t), true, approach).ok;
    }
    EXPECT_TRUE(found) << t->name;
  }
  // The lightest stays damped under both.
  for (const FMParamRecord& r : {own(takeOff, *light), own(landing, *light)}) {
    float first, second;
    ASSERT_TRUE(fmh::PitchPulsePeaks(r, true, 0.05f, first, second));
    EXPECT_LE(second, 0.5f * first);
  }
}

TEST_F(HarnessTest, RandomControlsForTenMinutesStayFinite) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> stick(-100, 100), power(0, 100);
  for (int type : {0, 10, 24, 39}) {
    const FMParamRecord r = datakit::SampleFMRecord(type, true);
    Model m(FlightModel::CreateFromRecord(type, true, r));
    m->Init({0, 0, 20000}, {0, 0, 0}, 80);
    for (int i = 0; i < 12000; ++i) {
      if (i % 20 == 0) m->SetControls(stick(rng), stick(rng), power(rng), stick(rng));
      m->Step(0.05f, 20000);
    }
    for (float f : {m->GetPosition().x, m->GetPosition().z, m->GetAirspeed(), m->GetOrientation(0).y,
                    m->GetAngularVelocity(0).z})
      EXPECT_TRUE(std::isfinite(f)) << type;
  }
}

TEST_F(HarnessTest, WithoutThrustEnergyNeverRises) {
  for (int type : {0, 8, 26, 39}) {
    const FMParamRecord r = datakit::SampleFMRecord(type, true);
    Model m(FlightModel::CreateFromRecord(type, true, r));
    m->Init({0, 0, 6000}, {0, 10, 0}, 100);
    m->SetControls(20, 30, 0, 10);
    auto energy = [&] { return kGravity * m->GetPosition().z + 0.5f * m->GetAirspeed() * m->GetAirspeed(); };
    float second = energy();
    for (int i = 1; i <= 600; ++i) {
      m->Step(0.05f, 6000);
      if (i % 20 == 0) {
        const float now = energy();
        EXPECT_LE(now, second * 1.001f) << type << " at " << i * 0.05f << " s";
        second = now;
      }
    }
  }
}

}  // namespace
