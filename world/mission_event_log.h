// The mission event log: every notable event of a flight and the player's position every 5 s,
// written as 30-byte records to "Debrief.Dat" in the work folder for the debriefing, with a
// thinned-out flight path kept in memory for the cockpit map.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "services/file_stream.h"

class StreamIO;

struct MissionEvent {
  static constexpr int32_t kNoSubject = 21, kNoCode = 31, kNoClass = 21;
  static constexpr uint8_t kNoSide = 4;
  // Codes: 0 a position sample; 23 and above concern another object (collisions, hits, blasts).
  static constexpr int32_t kPositionSample = 0, kFirstObjectEvent = 23;

  int32_t subjectKind = kNoSubject;  // 0 the player's aircraft, 9 his flight, 1-8 others
  int32_t code = kNoCode;
  int32_t x = 0, y = 0, z = 0;  // world units
  int32_t subjectId = 0;
  int32_t otherClass = kNoClass;
  uint8_t otherType = 0;
  uint8_t otherSide = kNoSide;
  int32_t otherId = 0;
  uint8_t state = 0;   // the damage level of what was hit
  float value = 0;     // the damage done

  bool SameSubject(const MissionEvent& other) const;
  // Equal other object; the buildings of types 16 and 34-38 count as one kind.
  bool SameObject(const MissionEvent& other) const;
  bool SameEvent(const MissionEvent& other) const;
};

// The 30 bytes of one record as the file holds them.
struct MissionEventRecord {
  static constexpr size_t kSize = 30;
  uint8_t subjectKind = 0, code = 0;
  int32_t x = 0, y = 0, z = 0, subjectId = 0;
  uint8_t otherClass = 0, otherType = 0, otherSide = 0;
  int32_t otherId = 0;
  uint8_t state = 0;
  uint32_t valueBits = 0;  // the float, bit for bit
};

template <class Io>
void Layout(Io& io, MissionEventRecord& r) {
  io.Field(r.subjectKind);
  io.Field(r.code);
  io.Field(r.x);
  io.Field(r.y);
  io.Field(r.z);
  io.Field(r.subjectId);
  io.Field(r.otherClass);
  io.Field(r.otherType);
  io.Field(r.otherSide);
  io.Field(r.otherId);
  io.Field(r.state);
  io.Field(r.valueBits);
}

// The record of an event (wide fields cut to their low byte), and the event of a record (one-byte
// fields zero-extended; a building's state 2 read as 1).
MissionEventRecord ToRecord(const MissionEvent& e);
MissionEvent FromRecord(const MissionEventRecord& r);
// Reads the next 30 bytes of a stream into the event: 0 at the end, and also for a record that
// ends early (the event is then left as it was); else 1.
int ReadMissionEvent(StreamIO& stream, MissionEvent* event);

class MissionEventLog {
 public:
  static constexpr size_t kMaxNameLength = 259;

  MissionEventLog();
  // Deletes the file, when this run wrote it (see DeleteFile).
  ~MissionEventLog();
  MissionEventLog(const MissionEventLog&) = delete;
  MissionEventLog& operator=(const MissionEventLog&) = delete;

  // Returns the length + 1 of the name kept. A name over 259 characters, or one that would leave
  // the work folder, is refused and the old one kept.
  int32_t SetFileName(const std::string& name);
  const std::string& FileName() const { return name_; }

  // Starts a new file (the old one emptied); the sample counter restarts.
  void OpenForWriting();
  void Write(const MissionEvent& event);
  // The close result, 0 when it was not writing.
  int CloseWriting();
  // Closes both streams and drops the flight path but for its head, which stays for the run.
  void Close();
  int OpenForReading(MissionEvent* event);
  int ReadNext(MissionEvent* event);
  int FirstPathPoint(int32_t out[3]);
  int NextPathPoint(int32_t out[3]);

  // Deletes the file at program exit: only a regular file, and only once this run has written
  // one (a file left by an earlier run is the debriefing's until a flight replaces it).
  void DeleteFile();
  // Closes everything and forgets the run (tests; the file is deleted as at exit).
  void Reset();

  bool IsWriting() const { return writing_; }
  bool IsReading() const { return reading_; }

 private:
  std::string Path() const;

  std::string name_ = "Debrief.Dat";
  FileWStream writer_;
  FileRStream reader_;
  bool writing_ = false, reading_ = false;
  bool wroteFile_ = false;
  // The head (the first sample ever written) and every third sample after it.
  std::vector<std::array<int32_t, 3>> path_;
  size_t pathCursor_ = 1;
  uint8_t sampleCounter_ = 0;
};
