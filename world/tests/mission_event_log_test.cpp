// The mission event log: its records on disk and back, the thinned flight path, the debriefing's
// comparisons, and what it does with damaged files and names.
#include "world/mission_event_log.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "services/record_layout.h"
#include "services/resource_locator.h"
#include "services/state_reset.h"
#include "services/stream_io.h"
#include "datakit/debrief_file.h"
#include "platform/settings.h"
#include "platform/tests/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Writes mission events through the log, then checks the bytes on disk, the records read back and
// the flight path kept in memory. The log's file name is relative, so the fixture makes a fresh
// temporary folder current before the resets, and resets the log before it leaves that folder.
// Sample numbers its events through x, so the list PathXs collects names the samples that became
// path points.
class EventLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp.path().empty());
    old = fs::current_path();
    fs::current_path(temp.path());
    ResetProgramStateForTest();
    ResetResourceLocatorForTest();
  }
  void TearDown() override {
    log.Reset();
    ResetProgramStateForTest();
    ResetResourceLocatorForTest();
    fs::current_path(old);
  }
  static MissionEvent Sample(int32_t n) {
    MissionEvent e;
    e.subjectKind = 0;
    e.code = MissionEvent::kPositionSample;
    e.x = n;
    e.y = 10 * n;
    e.z = 100 * n;
    return e;
  }
  std::vector<int32_t> PathXs() {
    std::vector<int32_t> xs;
    int32_t p[3];
    for (int ok = log.FirstPathPoint(p); ok; ok = log.NextPathPoint(p)) xs.push_back(p[0]);
    return xs;
  }
  TempFolder temp{"vorel_events"};
  fs::path old;
  MissionEventLog log;
};

TEST_F(EventLogTest, TenSamplesMakeThreeHundredBytesAndAPathOfEveryThird) {
  log.OpenForWriting();
  for (int i = 1; i <= 10; ++i) log.Write(Sample(i));
  EXPECT_EQ(log.CloseWriting(), 1);
  // The file is records only, with no header: 10 x 30 bytes.
  EXPECT_EQ(fs::file_size(temp.path() / "Debrief.Dat"), 300u);
  EXPECT_EQ(PathXs(), (std::vector<int32_t>{3, 6, 9}));  // the first sample is the head
  // The head stays for the run: the next flight counts from its first sample.
  log.OpenForWriting();
  for (int i = 1; i <= 10; ++i) log.Write(Sample(i));
  log.CloseWriting();
  // In the first flight sample 1 became the head, so counting began at sample 2 and the second one
  // counted, 3, was the first point. Here counting begins at sample 1, so the second is 2, and
  // every third follows: 5, 8. None of the first flight's points remain.
  EXPECT_EQ(PathXs(), (std::vector<int32_t>{2, 5, 8}));
  MissionEvent hit;
  hit.code = 27;
  log.OpenForWriting();
  log.Write(hit);  // not a sample: no path point
  log.CloseWriting();
  EXPECT_EQ(PathXs(), std::vector<int32_t>{});
}

TEST_F(EventLogTest, RecordsReadBackCutToTheirFileForm) {
  MissionEvent a;
  a.subjectKind = -1;
  a.code = 24;
  a.x = -123456;
  a.y = 7;
  a.z = 2000000000;
  a.subjectId = 42;
  a.otherClass = 9;
  a.otherType = 35;
  a.otherSide = 1;
  a.otherId = -9;
  a.state = 2;
  // The value is built from its bits because a signalling NaN may turn quiet when it passes
  // through float arithmetic or conversion.
  a.value = std::bit_cast<float>(0x7FA00001u);  // a signalling NaN keeps its bits
  MissionEvent b;  // a fresh record
  log.OpenForWriting();
  log.Write(a);
  log.Write(b);
  log.CloseWriting();
  // The file form, byte by byte, for the first record.
  std::ifstream in(temp.path() / "Debrief.Dat", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 60u);
  // The fields are packed without padding and low byte first: kind, code, x, y, z, subject id,
  // then one byte each for class, type and side, the other id, the state byte and the float. That
  // is 2 + 12 + 4 + 3 + 4 + 1 + 4 = 30 bytes. For example, x = -123456 is 0xFFFE1DC0, stored as C0
  // 1D FE FF.
  const std::vector<uint8_t> first{0xFF, 24, 0xC0, 0x1D, 0xFE, 0xFF, 7, 0, 0, 0, 0x00, 0x94, 0x35, 0x77, 42,
                                   0,    0,  0,    9,    35,   1,    0xF7, 0xFF, 0xFF, 0xFF, 2, 0x01, 0x00, 0xA0, 0x7F};
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 30), first);

  MissionEvent r;
  ASSERT_EQ(log.OpenForReading(&r), 1);
  EXPECT_EQ(r.subjectKind, 255);  // zero-extended
  EXPECT_EQ(r.code, 24);
  EXPECT_EQ(r.x, -123456);
  EXPECT_EQ(r.z, 2000000000);
  EXPECT_EQ(r.otherClass, 9);
  EXPECT_EQ(r.otherId, -9);
  // The byte check above found 2 in the file, so the change to 1 happens on reading, not on
  // writing.
  EXPECT_EQ(r.state, 1);  // a building's state 2 reads as 1
  // Bits are compared because a NaN never equals itself.
  EXPECT_EQ(std::bit_cast<uint32_t>(r.value), 0x7FA00001u);
  ASSERT_EQ(log.ReadNext(&r), 1);
  // The marks of a fresh record must survive their one-byte fields: a kind of -1 would come back
  // as 255.
  EXPECT_EQ(r.subjectKind, MissionEvent::kNoSubject);
  EXPECT_EQ(r.code, MissionEvent::kNoCode);
  EXPECT_EQ(r.otherSide, MissionEvent::kNoSide);
  EXPECT_EQ(log.ReadNext(&r), 0);
}

TEST_F(EventLogTest, AShortRecordEndsTheReadAndAMissingFileHasNone) {
  MissionEvent r;
  // A value other than the default shows that a failed open leaves the caller's record alone.
  r.code = 5;
  EXPECT_EQ(log.OpenForReading(&r), 0);
  EXPECT_EQ(r.code, 5);
  std::vector<uint8_t> bytes;
  AppendRecord(bytes, ToRecord(Sample(3)));
  bytes.resize(30 + 17, 0xAB);  // a whole record, then 17 bytes of one
  std::ofstream(temp.path() / "Debrief.Dat", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 47);
  ASSERT_EQ(log.OpenForReading(&r), 1);
  EXPECT_EQ(r.x, 3);
  EXPECT_EQ(log.ReadNext(&r), 0);
  EXPECT_EQ(r.x, 3);  // left as it was
  MemRWStream empty(0, nullptr);
  EXPECT_EQ(ReadMissionEvent(empty, &r), 0);
}

TEST_F(EventLogTest, TheDebriefingsComparisons) {
  MissionEvent a, b;
  a.subjectKind = b.subjectKind = 0;
  a.subjectId = b.subjectId = 3;
  a.otherClass = b.otherClass = 6;
  a.otherId = 1;
  b.otherId = 2;
  struct Case {
    int32_t code;
    bool same;
  };
  // The two events differ only in the other object's id, 1 against 2. Codes 27 and 23 take that id
  // into account, while 22 and 4 match without it.
  for (const Case& c : {Case{22, true}, Case{27, false}, Case{23, false}, Case{4, true}}) {
    a.code = b.code = c.code;
    EXPECT_EQ(a.SameEvent(b), c.same) << c.code;
  }
  EXPECT_TRUE(a.SameSubject(b));
  b.subjectId = 4;
  EXPECT_FALSE(a.SameSubject(b));
  // Buildings of types 16 and 34-38 count as one kind when the second is a building.
  a.otherClass = b.otherClass = 9;
  a.otherType = 16;
  b.otherType = 38;
  // The other ids still differ here, so for these buildings the match rests on class and type
  // group alone.
  EXPECT_TRUE(a.SameObject(b));
  b.otherType = 39;
  EXPECT_FALSE(a.SameObject(b));
  // Type 34 is in the group, but the second object is now of class 6, so the group does not apply.
  b.otherType = 34;
  b.otherClass = 6;
  EXPECT_FALSE(a.SameObject(b));
}

TEST_F(EventLogTest, BadNamesKeepTheOldAndTheExitDeletesOnlyARegularFileItWrote) {
  // The result is the length of the name in force plus one: 9 + 1 = 10 for "Other.Dat". A refused
  // name returns the same 10, because the old name stays.
  EXPECT_EQ(log.SetFileName("Other.Dat"), 10);
  EXPECT_EQ(log.SetFileName(std::string(260, 'a')), 10);
  EXPECT_EQ(log.SetFileName("..\\escape.dat"), 10);
  EXPECT_EQ(log.SetFileName("/tmp/abs.dat"), 10);
  EXPECT_EQ(log.FileName(), "Other.Dat");
  // 259 characters is the longest name accepted; 260 was refused above.
  EXPECT_EQ(log.SetFileName(std::string(259, 'b')), 260);

  // A file an earlier run left is not this run's to delete.
  log.SetFileName("Debrief.Dat");
  std::ofstream(temp.path() / "Debrief.Dat") << "earlier";
  log.DeleteFile();
  EXPECT_TRUE(fs::exists(temp.path() / "Debrief.Dat"));
  log.OpenForWriting();
  log.Write(Sample(1));
  log.CloseWriting();
  log.DeleteFile();
  EXPECT_FALSE(fs::exists(temp.path() / "Debrief.Dat"));
  // A folder in its place stays.
  log.OpenForWriting();
  // Opening for writing makes the file this run's own, so ownership alone would now allow the
  // deletion. The folder put in its place is empty, and a plain fs::remove would delete it, so the
  // kind of entry has to be checked as well.
  log.CloseWriting();
  fs::remove(temp.path() / "Debrief.Dat");
  fs::create_directory(temp.path() / "Debrief.Dat");
  log.DeleteFile();
  EXPECT_TRUE(fs::is_directory(temp.path() / "Debrief.Dat"));
}

TEST_F(EventLogTest, TheDataToolWritesLogsTheGameReads) {
  std::vector<uint8_t> bytes;
  std::string error;
  // Each text line gives the twelve fields in file order, so the fifth is z: 3 in the first event.
  // The line starting with # makes no record, which leaves two records, 60 bytes.
  ASSERT_TRUE(datakit::BuildDebriefFile("# two events\n0 0 1 2 3 7 21 0 4 0 0 0\n-1 27 5 6 7 8 9 35 1 3 2 0.25\n", &bytes,
                                        &error))
      << error;
  ASSERT_EQ(bytes.size(), 60u);
  MemRWStream s(static_cast<int32_t>(bytes.size()), bytes.data());
  MissionEvent e;
  ASSERT_EQ(ReadMissionEvent(s, &e), 1);
  EXPECT_EQ(e.z, 3);
  ASSERT_EQ(ReadMissionEvent(s, &e), 1);
  EXPECT_EQ(e.subjectKind, 255);
  EXPECT_EQ(e.value, 0.25f);
  EXPECT_EQ(ReadMissionEvent(s, &e), 0);
  EXPECT_FALSE(datakit::BuildDebriefFile("0 0 1 2 3 7 21 0 4 0 0\n", &bytes, &error));
  EXPECT_EQ(error, "1: an event has 12 fields");
  EXPECT_FALSE(datakit::BuildDebriefFile("\n0 0 1 2 3 7 21 300 4 0 0 0\n", &bytes, &error));
  EXPECT_EQ(error, "2: field 8 \"300\" is out of range");
}

}  // namespace
