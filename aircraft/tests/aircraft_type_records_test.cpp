// Spec records: the cache, the file preference 56 chooses, and damaged files.
#include "aircraft/aircraft_type_records.h"
#include "aircraft/flight_preferences.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "services/pref_table.h"
#include "services/record_layout.h"
#include "services/resource_locator.h"
#include "services/state_reset.h"
#include "datakit/aircraft_roster.h"
#include "datakit/record_file_writer.h"
#include "gfx/chunk_file.h"
#include "platform/tests/temp_folder.h"
#include "platform/trace.h"

namespace {

// Checks the spec record cache through real files: the cache tests write a record table into a
// temporary folder that the resource locator searches, then read it back through ACSpecs handles
// and the free getter functions. A type's record is loaded at its first use and kept until
// FreeACSpecs, so a test that changes the preference or the file must free the cache before it can
// see the difference. All of this state is program-wide, hence the resets around each fixture
// test. The roster test needs no file: it checks the sample aircraft data from which the last test
// builds its table.
class ACSpecsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is registered last, so that neither reset can undo it.
    ResetProgramStateForTest();
    ResetResourceLocatorForTest();
    SetExtraSearchDir(folder.path().string().c_str());
  }
  void TearDown() override {
    // Trace topics are program-wide and would stay on for later tests. The folder member is
    // destroyed only after TearDown, so the search path lets go of it here first.
    platform::SetTraceTopics("");
    SetExtraSearchDir("");
    ResetProgramStateForTest();
  }
  void Write(const char* name, const std::vector<uint8_t>& bytes) {
    // A failed ASSERT returns from Write only; the calling test runs on with the failure recorded.
    ASSERT_TRUE(chunkio::WriteWholeFile((folder.path() / name).string().c_str(), bytes));
  }
  static ACSpecRecord Sample(int32_t cls, float range) {
    // Fields not set below keep their defaults, and the tests lean on that: station 1 must read as
    // kNoGun and gain 4 as 0.
    ACSpecRecord r;
    r.gMax = 6, r.gMin = -3, r.aircraftClass = cls, r.rangeMiles = range, r.speedFigure = 100;
    r.climbFigure = 900, r.torqueClass = 3, r.gains[2] = 0.25f, r.takeOffSpeed = 55;
    r.stations[0].gunType = 2, r.stations[0].rounds = 500, r.stations[0].muzzle[1] = 3;
    // 0x104 has a low byte of 4, so the whole count and StoreCountALow give different answers.
    r.storeCountA = 0x104, r.storeCountB = 2;
    return r;
  }
  TempFolder folder{"vorel_acspecs"};
};

TEST_F(ACSpecsTest, HandlesShareOneRecordReadOncePerType) {
  // A record's place in the table is its aircraft type: type 0 gets range 150 and type 1 gets
  // range 500.
  Write("ACSpecs2.dat", datakit::BuildRecordTable(std::vector{Sample(2, 150), Sample(0, 500)}, kACSpecRecordSize));
  EXPECT_EQ(StoredRecordSize<ACSpecRecord>(), size_t(kACSpecRecordSize));
  platform::SetTraceTopics("files");
  // The capture must start before the first handle, because that is when the file is opened and
  // traced.
  testing::internal::CaptureStderr();
  const ACSpecs a(1), b(1);
  EXPECT_EQ(&a.Record(), &b.Record());
  EXPECT_EQ(ACSpecsClass(1), kClassBomber);
  const std::string trace = testing::internal::GetCapturedStderr();
  size_t opens = 0;
  for (size_t at = trace.find("files: \"ACSpecs2.dat\""); at != std::string::npos;
       at = trace.find("files: \"ACSpecs2.dat\"", at + 1))
    ++opens;
  EXPECT_EQ(opens, 1u) << trace;

  const ACSpecRecord& r = a.Record();
  EXPECT_EQ(r.rangeMiles, 500.0f);
  EXPECT_EQ(ACSpecsRangeMiles(0), 150.0f);
  // Sample stores no 70, so this figure is worked out by the getter and compared with a float
  // tolerance; the stored figures are compared exactly.
  EXPECT_FLOAT_EQ(ACSpecsMinimumSpeed(0), 70.0f);
  EXPECT_EQ(ACSpecsClimbFigure(0), 900.0f);
  EXPECT_EQ(ACSpecsTorqueClass(0), 3);
  EXPECT_EQ(ACSpecsGain(0, 2), 0.25f);
  EXPECT_EQ(ACSpecsGain(0, 4), 0.0f);
  EXPECT_EQ(ACSpecsTakeOffSpeed(0), 55.0f);
  EXPECT_EQ(r.stations[0].gunType, 2);
  EXPECT_EQ(r.stations[0].muzzle[1], 3.0f);
  EXPECT_EQ(r.stations[1].gunType, kNoGun);  // an empty station
  EXPECT_EQ(a.StoreCountA(), 0x104);
  EXPECT_EQ(a.StoreCountALow(), 4);
  EXPECT_EQ(a.StoreCountB(), 2);
  EXPECT_EQ(ACSpecs::RouteRateConstant(), 0.06685f);
}

TEST_F(ACSpecsTest, PreferenceFiftySixChoosesTheFileAfterTheNextFree) {
  // The two files differ in range and class, so either getter shows which one was read.
  Write("ACSpecs2.dat", datakit::BuildRecordTable(std::vector{Sample(2, 150)}, kACSpecRecordSize));
  Write("ACSpecs.dat", datakit::BuildRecordTable(std::vector{Sample(3, 222)}, kACSpecRecordSize));
  EXPECT_STREQ(ACSpecsFileName(), "ACSpecs2.dat");
  EXPECT_EQ(ACSpecsRangeMiles(0), 150.0f);
  SetPref(pref::kFlightModelChoice, 1);
  EXPECT_EQ(ACSpecsRangeMiles(0), 150.0f);  // still cached
  FreeACSpecs();
  EXPECT_EQ(ACSpecsRangeMiles(0), 222.0f);
  EXPECT_EQ(ACSpecsClass(0), kClassFighterBomber);
}

TEST_F(ACSpecsTest, MissingRecordsReadAsZeroAndBadTypesNeverTouchTheCache) {
  // Both bad gun numbers, one above the table and one below it, must come back as kNoGun.
  ACSpecRecord odd = Sample(2, 99);
  odd.stations[1].gunType = 9;  // beyond the gun table
  odd.stations[2].gunType = -1;
  Write("ACSpecs2.dat", datakit::BuildRecordTable(std::vector{odd}, kACSpecRecordSize));
  EXPECT_EQ(ACSpecs(0).Record().stations[1].gunType, kNoGun);
  EXPECT_EQ(ACSpecs(0).Record().stations[2].gunType, kNoGun);
  struct Case {
    // The file holds type 0 only. Type 47 is a valid type without a record, while 48 and -1 lie
    // outside the range 0 to 47 and get another message.
    int32_t type;
    const char* said;
  } cases[] = {{47, "no whole record for aircraft type 47"}, {48, "aircraft type 48 has no spec"},
               {-1, "aircraft type -1 has no spec"}};
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    const ACSpecs h(c.type);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(c.said), std::string::npos) << c.type;
    EXPECT_EQ(h.Record().gMax, 0.0f);
    EXPECT_EQ(h.Record().aircraftClass, 0);
    EXPECT_EQ(h.StoreCountA(), 0);
  }
  // Reported once: the zeroed record stays cached.
  testing::internal::CaptureStderr();
  EXPECT_EQ(ACSpecsClass(47), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // A file of another record length, or one cut short, is not read.
  FreeACSpecs();
  // Type 0 is cached from the first file, so without the FreeACSpecs above the range would still
  // read 99.
  Write("ACSpecs2.dat", datakit::BuildRecordTable(std::vector{Sample(2, 99)}, 155));
  testing::internal::CaptureStderr();
  EXPECT_EQ(ACSpecsRangeMiles(0), 0.0f);
  testing::internal::GetCapturedStderr();
  FreeACSpecs();
  std::vector<uint8_t> cut = datakit::BuildRecordTable(std::vector{Sample(2, 99)}, kACSpecRecordSize);
  // One byte short leaves the only record incomplete, so the range reads 0 instead of 99.
  cut.resize(cut.size() - 1);
  Write("ACSpecs2.dat", cut);
  testing::internal::CaptureStderr();
  EXPECT_EQ(ACSpecsRangeMiles(0), 0.0f);
  testing::internal::GetCapturedStderr();
}

TEST_F(ACSpecsTest, ForceFeedbackFollowsPreferenceEighteen) {
  SetPref(pref::kForceFeedback, 0);
  EXPECT_FALSE(IsForceFeedbackOn());
  SetPref(pref::kForceFeedback, 1);
  EXPECT_TRUE(IsForceFeedbackOn());
}

TEST(AircraftRoster, KeepsTheGamesTypeRules) {
  const auto& roster = datakit::AircraftRoster();
  ASSERT_EQ(roster.size(), 43u);
  std::set<std::string> names;
  for (size_t i = 0; i < roster.size(); ++i) {
    const datakit::AircraftType& t = roster[i];
    SCOPED_TRACE(t.name);
    EXPECT_EQ(t.type, int32_t(i));
    EXPECT_TRUE(names.insert(t.name).second);
    // Types 0 to 18 are on one side and 19 to 42 are Allied.
    EXPECT_EQ(t.side == datakit::Side::Allied, t.type > 18);
    EXPECT_EQ(t.wings == datakit::Wings::Monoplane, t.type == 0 || t.type == 19);
    EXPECT_EQ(t.wings == datakit::Wings::Triplane, t.type == 10 || t.type == 34);
    EXPECT_EQ(t.engine == datakit::EngineKind::Twin, t.type == 9 || t.type == 39);
    if (t.type == 10 || t.type == 28 || t.type == 36) {
      EXPECT_EQ(t.engine, datakit::EngineKind::Rotary);
    }
    EXPECT_EQ(t.upperWingGun, t.type == 20 ? 1 : t.type == 37 ? 0 : -1);
    EXPECT_GE(t.year, 1915);
    EXPECT_LE(t.year, 1918);
    EXPECT_GT(t.topSpeed, t.landingSpeed);
    // Bombers and the two-seaters after the unarmed scouts of 1915 carry a gunner.
    if (t.aircraftClass == kClassBomber || (t.aircraftClass == kClassTwoSeater && t.year > 1915)) {
      EXPECT_GE(t.flexibleGuns, 1);
    }

    const ACSpecRecord r = datakit::MakeSpecRecord(t, true);
    // The comparison relies on the order of the class numbers: every class from kClassFighter
    // upwards gets 6.
    const float gMax = t.aircraftClass >= kClassFighter ? 6.0f : t.aircraftClass == kClassTwoSeater ? 5.0f : 3.5f;
    EXPECT_EQ(r.gMax, gMax);
    for (int s = 0; s < 4; ++s) {
      // Stations 0 and 1 belong to the fixed guns, 2 and 3 to the flexible ones. One fixed and two
      // flexible guns arm stations 0, 2 and 3.
      const bool armed = s < 2 ? s < t.fixedGuns : s - 2 < t.flexibleGuns;
      EXPECT_EQ(r.stations[s].gunType != kNoGun, armed) << "station " << s;
    }
  }
}

TEST_F(ACSpecsTest, TheSampleFileReadsBackFieldForField) {
  Write("ACSpecs2.dat", datakit::BuildSpecFile(false));
  const auto& roster = datakit::AircraftRoster();
  for (const datakit::AircraftType& t : roster) {
    const ACSpecRecord want = datakit::MakeSpecRecord(t, datakit::FliesFullModel(t, false));
    std::vector<uint8_t> a, b;
    // Comparing the serialised bytes covers every stored field at once and leaves out any padding
    // in the struct.
    AppendRecord(a, want);
    AppendRecord(b, ACSpecs(t.type).Record());
    EXPECT_EQ(a, b) << t.name;
  }
}

}  // namespace
