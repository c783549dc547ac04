// The flight model: initialisation, the engines, ground effect, the loop flip, modifiers, units,
// the engine lag, the alternate records, control senses, the frame-rate mends and the guards of
// an empty or bad record.
#include "aircraft/flight_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "aircraft/aero_table.h"
#include "datakit/aero_tables.h"
#include "datakit/record_file_writer.h"
#include "gfx/chunk_file.h"
#include "platform/tests/temp_folder.h"
#include "render3d/math/flight_maths.h"
#include "services/record_layout.h"
#include "services/resource_locator.h"
#include "services/state_reset.h"

namespace {

// A small single-seat scout with hand-picked figures: 1,800 lb, 227 ft² of wing.
FMParamRecord Scout() {
  // P takes a byte offset into the record, so neighbouring float fields are 4 apart. Offsets not
  // set below keep the record's default. Offsets 200 and 204 mark the two engines: 1 means present
  // and -1 absent, so this scout has the first engine only.
  FMParamRecord r;
  auto set = [&r](int32_t offset, float v) { r.P(offset) = v; };
  set(0, 0), set(4, 26.9f), set(8, 1.5f), set(12, 3), set(16, 120), set(20, 107), set(24, 6), set(28, 5.5f);
  set(32, 0.25f), set(36, 15), set(40, 15);
  set(64, 1), set(68, -1), set(72, 10), set(76, 28), set(80, 15), set(84, 2.5f), set(88, 12), set(92, 12);
  set(96, 12), set(100, 4), set(104, 10), set(108, 1.5f), set(112, 16), set(116, 15), set(120, 15);
  set(124, 2), set(128, 3), set(132, 20), set(136, 2);
  set(140, 16), set(144, 4), set(148, 40), set(152, 0);
  set(164, 6.5f), set(168, 110), set(184, 330), set(188, 0.14f), set(192, 0.3f);
  set(200, 1), set(204, -1), set(208, 1800), set(212, 0.44f), set(216, 0.69f), set(220, 0.34f);
  set(224, 0.4f), set(228, 0.5f), set(232, 0.3f), set(236, 30), set(240, 1.5f);
  // the simple engine's figures
  set(160, 20), set(172, 520), set(176, 50), set(180, 1.07e5f);
  return r;
}

// The records name aero tables by number, so each test starts with all the sample tables
// installed. Models made through Make or added to models_ belong to the fixture, and tests must
// not destroy them.
class FlightModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramStateForTest();
    for (int32_t n = 0; n < kAeroTableCount; ++n) {
      AeroTable t;
      std::string error;
      // A fatal failure in SetUp keeps the test body from running, so no test flies on a
      // half-filled set of tables.
      ASSERT_TRUE(datakit::SampleAeroTable(n, t, &error)) << error;
      SetAeroTable(n, t);
    }
  }
  void TearDown() override {
    // The models go first, while the program state they were made under still stands.
    for (FlightModel* m : models_) FlightModel::Destroy(m);
    ResetProgramStateForTest();
  }
  FlightModel* Make(const FMParamRecord& r, bool full = true) {
    // The model is stored before any assertion can end the test, so TearDown frees it even after a
    // failure. Each one is made as type 5, whatever the record.
    models_.push_back(FlightModel::CreateFromRecord(5, full, r));
    return models_.back();
  }
  // Level at 3,000 ft heading north.
  FlightModel* Flying(const FMParamRecord& r, bool full = true, float knots = 90) {
    FlightModel* m = Make(r, full);
    m->Init({0, 0, 3000}, {0, 0, 0}, knots);
    return m;
  }
  std::vector<FlightModel*> models_;
};

TEST_F(FlightModelTest, InitStartsTheEnginesOnlyWhenMoving) {
  FMParamRecord r = Scout();
  r.P(204) = 1;  // a second engine
  struct Case {
    // The threshold for moving lies between 0.001 and 0.002 knots. Above it both engines start at
    // 95, however fast the aircraft is.
    float knots, e1, e2;
  } cases[] = {{0, 0, 0}, {0.001f, 0, 0}, {0.002f, 95, 95}, {80, 95, 95}};
  for (const Case& c : cases) {
    FlightModel* m = Make(r);
    m->Init({0, 0, 100}, {0, 0, 0}, c.knots);
    EXPECT_EQ(m->GetEngineSpeed(), c.e1) << c.knots;
    EXPECT_EQ(m->GetEngine2Speed(), c.e2) << c.knots;
  }
  // A marked-absent engine stays stopped.
  FlightModel* m = Flying(Scout());
  EXPECT_EQ(m->GetEngine2Speed(), 0);
  EXPECT_FALSE(m->HasEngine2());
  // The first step sees the aircraft moving: 90 knots forward, level, no angle of attack.
  EXPECT_NEAR(m->GetBodyVelocity(0).y, 90 * 1.6877778f, 1e-3);
  // Airspeed is in feet per second: 90 knots × 1.6877778 = 151.9.
  EXPECT_NEAR(m->GetAirspeed(), 151.9f, 0.01f);
  EXPECT_EQ(m->GetAltitude(), 3000);
  // Mass is the weight in pounds turned into slugs: 1800 × 0.031080997 is about 55.95.
  EXPECT_NEAR(m->GetMass(), 1800 * 0.031080997f, 1e-4);
}

TEST_F(FlightModelTest, AnAbsentEngineGivesNoThrustAndKeepsItsSpeed) {
  FMParamRecord r = Scout();
  r.P(200) = -1;
  for (bool full : {true, false}) {
    FlightModel* open = Flying(r, full);
    FlightModel* shut = Flying(r, full);
    // The two models differ only in throttle, so equal forward acceleration shows that the
    // throttle adds no thrust. Starting from 50 rather than 0 would expose an engine speed that
    // drifts.
    open->SetEngineSpeed(50), shut->SetEngineSpeed(50);
    open->SetControls(0, 0, 100, 0);
    open->Step(0.05f, 3000), shut->Step(0.05f, 3000);
    EXPECT_EQ(open->GetEngineSpeed(), 50) << full;
    EXPECT_EQ(open->GetTorque(), 0) << full;
    EXPECT_EQ(open->GetBodyAcceleration(0).y, shut->GetBodyAcceleration(0).y) << full;
  }
  // With the engine, full throttle pushes.
  FlightModel* m = Flying(Scout());
  FlightModel* idle = Flying(Scout());
  m->SetControls(0, 0, 100, 0);
  // A step of 0 works out the forces without moving anything, so both models are compared in the
  // very same state.
  m->Step(0, 3000), idle->Step(0, 3000);
  EXPECT_GT(m->GetBodyAcceleration(0).y, idle->GetBodyAcceleration(0).y + 5);
  EXPECT_GT(m->GetTorque(), 0);
}

TEST_F(FlightModelTest, GroundEffectRaisesLiftBelow22Feet) {
  struct Case {
    // The factor is 1 + 0.005 × (22 - h) below 22 ft and 1 from there up: h = 10 gives 1 + 0.005 ×
    // 12 = 1.06, and h = 0 gives 1.11.
    float h, factor;
  } cases[] = {{10, 1.06f}, {0, 1.11f}, {21, 1.005f}, {22, 1}, {500, 1}};
  FlightModel* ref = Flying(Scout());
  ref->Step(0, 1000);
  // Acceleration already includes gravity, so adding it back leaves the lift per unit of mass. The
  // reference is taken at 1,000 ft, well clear of ground effect.
  const float lift = ref->GetAcceleration(0).z + kGravity;
  ASSERT_GT(lift, 5);
  for (const Case& c : cases) {
    FlightModel* m = Flying(Scout());
    // The height handed to Step decides the ground effect; the model's own altitude is 3,000 ft in
    // every case.
    m->Step(0, c.h);
    EXPECT_NEAR((m->GetAcceleration(0).z + kGravity) / lift, c.factor, 1e-4) << c.h;
  }
}

TEST_F(FlightModelTest, AStepOfZeroMovesNothing) {
  FlightModel* m = Flying(Scout());
  m->SetControls(30, 40, 100, 20);
  m->Step(0, 3000);
  EXPECT_EQ(m->GetPosition().z, 3000);
  EXPECT_EQ(m->GetVelocity(0).y, Vector3::FromPolar(90 * 1.6877777777777778f, 0, 0).y);
  EXPECT_EQ(m->GetEngineSpeed(), 95);
  EXPECT_EQ(m->GetAngularVelocity(0).y, 0);
  EXPECT_NE(m->GetAngularAcceleration().y, 0);  // the elevator's moment is there to be read
  EXPECT_EQ(FlightModelTestMode(4), 0);         // the mode is back to "no step"
  // Two questions are needed to recognise "no step": after mode 0 is set, 4 also answers 0 but 3
  // answers 1, and after mode 1 is set, 4 answers 1.
  EXPECT_EQ(FlightModelTestMode(3), 0);
}

TEST_F(FlightModelTest, PitchPastTheVerticalFlipsHeadingAndRoll) {
  // No record: no forces, so only the rates move the angles.
  struct Case {
    // 88 + 100 × 0.05 = 93 is past the vertical, so pitch becomes 180 - 93 = 87, heading turns
    // from 10 to 190 and roll goes from 0 to 180. The second case mirrors this below the horizon.
    float pitch, q, wantPitch;
  } cases[] = {{88, 100, 87}, {-88, -100, -87}};
  for (const Case& c : cases) {
    FlightModel* m = Make(FMParamRecord{});
    m->Init({0, 0, 1000}, {10, c.pitch, 0}, 100);
    m->SetAngularVelocity({0, c.q, 0});
    m->Step(0.05f, 1000);  // pitch + 5 goes past ±90
    const Vector3 hpr = m->GetOrientation(0);
    EXPECT_NEAR(hpr.x, 190, 1e-3) << c.pitch;
    EXPECT_NEAR(hpr.y, c.wantPitch, 1e-3) << c.pitch;
    // 180 and -180 are the same attitude, so the sign is ignored.
    EXPECT_NEAR(std::fabs(hpr.z), 180, 1e-3) << c.pitch;
  }
  // Straight up stays finite.
  FlightModel* m = Flying(Scout());
  // At a pitch of 90 the usual equations for heading and roll rates divide by the cosine of the
  // pitch, which is 0, so this start is the one most likely to give infinities.
  m->Init({0, 0, 1000}, {0, 90, 0}, 100);
  m->SetAngularVelocity({20, 0, 10});
  for (int i = 0; i < 20; ++i) m->Step(0.05f, 1000);
  for (float f : {m->GetOrientation(0).x, m->GetOrientation(0).y, m->GetOrientation(0).z, m->GetPosition().z})
    EXPECT_TRUE(std::isfinite(f));
}

TEST_F(FlightModelTest, ModifiersCapAt100AndCutTheEngine) {
  FlightModel* m = Flying(Scout());
  m->AddModifier(10, 150);
  EXPECT_EQ(m->GetParam(10), 100);
  m->AddModifier(3, -20);  // no floor
  EXPECT_EQ(m->GetParam(3), -20);
  m->SetControls(0, 0, 100, 0);
  // Modifier 10 still stands at 100 here, so even full throttle must give no torque.
  m->Step(0.05f, 3000);
  EXPECT_EQ(m->GetTorque(), 0);
  // The parameter array: the flag, then the record in field order; nothing past it.
  EXPECT_EQ(m->GetParam(20), 1);
  // Index 20 is the full-model flag and the record's floats start at 21, so the weight at byte 208
  // is number 21 + 52 = 73. A record of 244 bytes holds 61 floats, which makes 81 the last index
  // and 82 the first to read as 0.
  EXPECT_EQ(m->GetParam(21 + 208 / 4), 1800);
  EXPECT_EQ(m->GetParam(82), 0);
  EXPECT_EQ(m->GetParam(-1), 0);
}

TEST_F(FlightModelTest, GettersConvertUnits) {
  FlightModel* m = Flying(Scout());
  m->SetVelocity({1, 2, -3});
  m->SetOrientation({90, 30, -45});
  struct Case {
    // Units 0 are feet and degrees, 1 metres and radians, 2 eighths of a foot and radians. Any
    // other number gives zeros rather than the unconverted value.
    int32_t units;
    float feet, degrees;
  } cases[] = {{0, 1, 1}, {1, 0.3048f, 0.017453293f}, {2, 8, 0.017453293f}, {3, 0, 0}, {-1, 0, 0}};
  for (const Case& c : cases) {
    const Vector3 v = m->GetVelocity(c.units), o = m->GetOrientation(c.units);
    EXPECT_FLOAT_EQ(v.x, 1 * c.feet) << c.units;
    EXPECT_FLOAT_EQ(v.z, -3 * c.feet) << c.units;
    EXPECT_FLOAT_EQ(o.x, 90 * c.degrees) << c.units;
    EXPECT_FLOAT_EQ(o.z, -45 * c.degrees) << c.units;
  }
}

TEST_F(FlightModelTest, TheEngineLagNeverPassesItsTarget) {
  // The fixed seed makes a failing case come back on every run.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> speed(0, 220), step(0.001f, 0.2f);
  for (int i = 0; i < 20000; ++i) {
    const float target = speed(rng), current = speed(rng), dt = step(rng);
    const bool on = (i & 1) != 0;
    const float next = FlightModelEngineLag(on, target, current, 200, dt);
    // Speeds are drawn up to 220 but the engine's limit is 200, so some targets lie above the
    // limit and the lag must stop at 200 instead.
    const float capped = std::min(target, 200.0f);
    if (capped > current) {
      EXPECT_LE(next, capped);
      // A running engine on its way up is at least at the kick-start speed of 3, unless the target
      // itself is lower. With the engine off there is no kick, so the speed may merely not fall.
      EXPECT_GE(next, on ? std::min(3.0f, capped) : current);
    } else if (capped < current) {
      EXPECT_GE(next, capped);
      EXPECT_LT(next, current);
    } else {
      EXPECT_EQ(next, current);
    }
  }
  // A stopped engine with the throttle open is kicked to 3 first.
  EXPECT_FLOAT_EQ(FlightModelEngineLag(true, 100, 0, 200, 0.05f), 3 + 0.05f * 1.25f);
}

TEST_F(FlightModelTest, AlternateRecordsSwitchAsTheFlagsAllow) {
  TempFolder folder("vorel_fm");
  ResetResourceLocatorForTest();
  SetExtraSearchDir(folder.path().string().c_str());
  // The alternates are records 43 and 44, so the table needs at least 45 entries.
  std::vector<FMParamRecord> records(45, Scout());
  records[43].P(68) = -4;  // tell them apart by the tail incidence
  records[44].P(68) = -6;
  records[44].P(208) = 9000;
  ASSERT_TRUE(chunkio::WriteWholeFile((folder.path() / "FMParams.dat").string().c_str(),
                                      datakit::BuildRecordTable(records, kFMRecordSize)));
  EXPECT_EQ(StoredRecordSize<FMParamRecord>(), size_t(kFMRecordSize));

  FlightModel* simple = Make(Scout(), false);
  simple->UseAlternateRecord43(true);
  // A simple model refuses record 43 and keeps its own. AlternateState is 0 for the model's own
  // record, 1 for record 43 and 2 for record 44.
  EXPECT_EQ(simple->AlternateState(), 0);
  EXPECT_EQ(simple->Record().P(68), -1);

  simple->UseAlternateRecord44(true);
  EXPECT_EQ(simple->AlternateState(), 2);
  // Unlike 43, record 44 is open to a simple model and turns it into a full one until it is
  // switched off again.
  EXPECT_TRUE(simple->IsFull());
  EXPECT_EQ(simple->Record().P(68), -6);
  simple->Init({0, 0, 500}, {0, 0, 0}, 60);
  // Record 44 carries a weight of 9000, but Init must take the 1800 of the model's own record.
  EXPECT_EQ(simple->GetMass(), Scout().P(208) * 0.031080997f);  // its own weight
  simple->UseAlternateRecord44(false);
  EXPECT_EQ(simple->AlternateState(), 0);
  EXPECT_FALSE(simple->IsFull());
  EXPECT_EQ(simple->Record().P(68), -1);

  FlightModel* full = Make(Scout(), true);
  full->UseAlternateRecord43(true);
  EXPECT_EQ(full->AlternateState(), 1);
  EXPECT_EQ(full->Record().P(68), -4);
  full->UseAlternateRecord44(false);  // not in use: nothing changes
  EXPECT_EQ(full->AlternateState(), 1);
  full->UseAlternateRecord43(false);
  EXPECT_EQ(full->Record().P(68), -1);

  // Create reads the type's record at 100 + 244 × type.
  records[7].P(4) = 33;
  ASSERT_TRUE(chunkio::WriteWholeFile((folder.path() / "FMParams.dat").string().c_str(),
                                      datakit::BuildRecordTable(records, kFMRecordSize)));
  // The value 33 was not in the file when the alternates were read, so it shows that Create reads
  // the rewritten file and picks record 7.
  FlightModel* created = FlightModel::Create(7, true);
  models_.push_back(created);
  EXPECT_EQ(created->Record().P(4), 33);
  EXPECT_EQ(created->Record().Table(96), 12);
}

TEST_F(FlightModelTest, ControlsMoveTheAircraftTheRightWay) {
  struct Case {
    const char* what;
    float aileron, elevator, rudder;
    int axis;  // 0 heading, 1 pitch, 2 roll
  } cases[] = {{"aileron", 100, 0, 0, 2}, {"elevator", 0, 60, 0, 1}, {"rudder", 0, 0, 100, 0}};
  for (bool full : {true, false})
    for (const Case& c : cases) {
      FlightModel* m = Flying(Scout(), full);
      FlightModel* ref = Flying(Scout(), full);
      m->SetControls(c.aileron, c.elevator, 70, c.rudder);
      // The reference flies with the same throttle and centred controls, so subtracting it removes
      // torque and trim drift and leaves the effect of the one control. A positive input must give
      // a positive change on its own axis.
      ref->SetControls(0, 0, 70, 0);
      for (int i = 0; i < 10; ++i) m->Step(0.05f, 3000), ref->Step(0.05f, 3000);
      const Vector3 a = m->GetOrientation(0), b = ref->GetOrientation(0);
      const float moved[3] = {a.x - b.x, a.y - b.y, a.z - b.z};
      EXPECT_GT(moved[c.axis], 0.5f) << c.what << " full " << full;
    }
  // Losing the right-hand upper panel (modifier 0) drops the right wing.
  FlightModel* m = Flying(Scout());
  m->SetModifier(0, 100);
  for (int i = 0; i < 10; ++i) m->Step(0.05f, 3000);
  EXPECT_GT(m->GetOrientation(0).z, 1);
}

TEST_F(FlightModelTest, TorqueRollPerSecondIsTheSameAtAnySubStep) {
  float perSecond[2];
  const float dts[2] = {0.05f, 0.01f};
  for (int i = 0; i < 2; ++i) {
    FlightModel* m = Flying(Scout(), false);
    m->SetPlayersFlightModel(true);
    m->SetControls(0, 0, 100, 0);
    // ApplyTorqueRoll is given no time, so its effect has to scale with the step made just before:
    // after 0.05 s it must add five times the roll rate it adds after 0.01 s.
    m->Step(dts[i], 3000);
    // With no torque effect both rates would be 0 and the comparison below would pass without
    // testing anything.
    ASSERT_NE(m->GetTorqueEffect(), 0);
    const float before = m->GetAngularVelocity(0).z;
    m->ApplyTorqueRoll(50);
    perSecond[i] = (m->GetAngularVelocity(0).z - before) / dts[i];
  }
  EXPECT_NEAR(perSecond[0], perSecond[1], 1e-3f * std::fabs(perSecond[0]));
  // Only the player's simple model feels it.
  FlightModel* ai = Flying(Scout(), false);
  ai->SetControls(0, 0, 100, 0);
  ai->Step(0.05f, 3000);
  EXPECT_EQ(ai->GetTorqueEffect(), 0);
}

TEST_F(FlightModelTest, AnEmptyRecordFallsAndABadOneIsRefused) {
  for (bool full : {true, false}) {
    // An empty record has no weight, so a plain division by mass would spread infinities or NaN
    // through the position and angles.
    FlightModel* m = Flying(FMParamRecord{}, full);
    m->SetControls(50, 50, 100, 50);
    for (int i = 0; i < 100; ++i) m->Step(0.05f, 3000);
    EXPECT_TRUE(std::isfinite(m->GetPosition().z));
    // 100 steps of 0.05 s make 5 s, and ½ × 32 × 25 = 400 ft of fall. With 10 ft of slack the
    // aircraft must end below 2,610 ft.
    EXPECT_LT(m->GetPosition().z, 3000 - 0.5f * 32 * 25 + 10);  // 5 s of free fall
    EXPECT_TRUE(std::isfinite(m->GetOrientation(0).y));
  }
  struct Case {
    int32_t offset;
    float value;
    // Each case spoils a single field of a good record, so the answer can only come from that
    // field. Weight, at 208, is tried beyond both ends of its range.
    FMRecordProblem problem;
  } cases[] = {
      {4, std::numeric_limits<float>::quiet_NaN(), FMRecordProblem::Value},
      {100, std::numeric_limits<float>::infinity(), FMRecordProblem::Value},
      {64, 20, FMRecordProblem::Table},
      {140, -1, FMRecordProblem::Table},
      {208, 0, FMRecordProblem::Bounds},
      {208, 1e7f, FMRecordProblem::Bounds},
      {16, -5, FMRecordProblem::Bounds},
      {220, 0, FMRecordProblem::Bounds},
      {72, 5000, FMRecordProblem::Bounds},
  };
  EXPECT_EQ(CheckFMRecord(Scout()), FMRecordProblem::None);
  // An empty record is accepted as a whole, although a weight of 0 in an otherwise filled record
  // is refused below.
  EXPECT_EQ(CheckFMRecord(FMParamRecord{}), FMRecordProblem::None);
  for (const Case& c : cases) {
    FMParamRecord r = Scout();
    r.P(c.offset) = c.value;
    EXPECT_EQ(CheckFMRecord(r), c.problem) << c.offset;
  }
}

TEST_F(FlightModelTest, TheModeSwitchAnswersAsSet) {
  EXPECT_EQ(FlightModelTestMode(0), 1);
  // 0 and 1 set the mode, while 3 and 4 only ask about it and leave it as it was.
  EXPECT_EQ(FlightModelTestMode(3), 1);
  EXPECT_EQ(FlightModelTestMode(4), 0);
  EXPECT_EQ(FlightModelTestMode(1), 1);
  EXPECT_EQ(FlightModelTestMode(4), 1);
  // An unknown number answers 1 here and must not disturb the mode, which the next question
  // confirms.
  EXPECT_EQ(FlightModelTestMode(7), 1);
  EXPECT_EQ(FlightModelTestMode(4), 1);
}

}  // namespace
