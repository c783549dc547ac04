/*
 * Turns mission events into fixed-size records, writes them to a file in the work folder, reads
 * them back, and thins the position samples into a path held in memory. An event goes out through
 * ToRecord and the writer, and comes back through ReadMissionEvent and FromRecord. Opening in
 * either direction runs Close first, so writing and reading do not overlap and the path shrinks to
 * its head. The wroteFile_ flag outlives the streams and tells DeleteFile whether there is a file
 * of this object's own to remove.
 */
#include "world/mission_event_log.h"

#include <bit>
#include <filesystem>
#include <system_error>

#include "services/record_layout.h"
#include "services/resource_locator.h"
#include "services/stream_io.h"
#include "platform/path_resolver.h"

namespace {
constexpr int32_t kBuildingClass = 9;

bool CountsAsOneBuilding(uint8_t type) { return type == 16 || (type >= 34 && type <= 38); }
}  // namespace

bool MissionEvent::SameSubject(const MissionEvent& o) const { return subjectKind == o.subjectKind && subjectId == o.subjectId; }

bool MissionEvent::SameObject(const MissionEvent& o) const {
  if (otherClass == o.otherClass && otherId == o.otherId && otherType == o.otherType && otherSide == o.otherSide) return true;
  return o.otherClass == kBuildingClass && CountsAsOneBuilding(otherType) && CountsAsOneBuilding(o.otherType);
}

bool MissionEvent::SameEvent(const MissionEvent& o) const {
  if (subjectKind != o.subjectKind || code != o.code || subjectId != o.subjectId) return false;
  // Codes below 23 ignore the other-object fields, so two such events match whatever those hold.
  // Position, state and value are not compared for any code.
  return code < kFirstObjectEvent || SameObject(o);
}

MissionEventRecord ToRecord(const MissionEvent& e) {
  MissionEventRecord r;
  r.subjectKind = static_cast<uint8_t>(e.subjectKind);
  r.code = static_cast<uint8_t>(e.code);
  r.x = e.x;
  r.y = e.y;
  r.z = e.z;
  r.subjectId = e.subjectId;
  r.otherClass = static_cast<uint8_t>(e.otherClass);
  r.otherType = e.otherType;
  r.otherSide = e.otherSide;
  r.otherId = e.otherId;
  r.state = e.state;
  r.valueBits = std::bit_cast<uint32_t>(e.value);
  return r;
}

MissionEvent FromRecord(const MissionEventRecord& r) {
  MissionEvent e;
  // The bytes come back zero-extended, so a value outside 0-255 does not survive the round trip: a
  // kind of -1 is stored as 255 and read as 255.
  e.subjectKind = r.subjectKind;
  e.code = r.code;
  e.x = r.x;
  e.y = r.y;
  e.z = r.z;
  e.subjectId = r.subjectId;
  e.otherClass = r.otherClass;
  e.otherType = r.otherType;
  e.otherSide = r.otherSide;
  e.otherId = r.otherId;
  e.state = r.state;
  if (e.otherClass == kBuildingClass && e.state == 2) e.state = 1;
  // Bit for bit: a float load and store could quieten a signalling NaN.
  e.value = std::bit_cast<float>(r.valueBits);
  return e;
}

int ReadMissionEvent(StreamIO& stream, MissionEvent* event) {
  uint8_t bytes[MissionEventRecord::kSize];
  if (!stream.Read(static_cast<int32_t>(sizeof bytes), bytes)) return 0;
  MissionEventRecord r;
  if (!ReadRecord(bytes, sizeof bytes, r)) return 0;
  *event = FromRecord(r);
  return 1;
}

MissionEventLog::MissionEventLog() = default;

MissionEventLog::~MissionEventLog() { DeleteFile(); }

int32_t MissionEventLog::SetFileName(const std::string& name) {
  // A refusal shows only in the result, which describes the name still held: with "Debrief.Dat"
  // kept it is 11 + 1 = 12.
  if (name.size() <= kMaxNameLength && platform::IsContainedName(name)) name_ = name;
  return static_cast<int32_t>(name_.size()) + 1;
}

std::string MissionEventLog::Path() const { return GetWorkDir() + name_; }

void MissionEventLog::OpenForWriting() {
  Close();
  // A file that cannot be made leaves the stream failed: the writes then fail and the flight goes on.
  writer_.Open(Path());
  writing_ = true;
  wroteFile_ = true;
  sampleCounter_ = 0;
}

void MissionEventLog::Write(const MissionEvent& e) {
  std::vector<uint8_t> bytes;
  AppendRecord(bytes, ToRecord(e));
  if (writing_) writer_.Write(static_cast<int32_t>(bytes.size()), bytes.data());
  if (e.code != MissionEvent::kPositionSample) return;
  // The first sample becomes the head without touching the counter. After it the counter runs 1,
  // 2, 0, so samples 3, 6, 9 are kept. On a later flight the head is already there, so samples 2,
  // 5, 8 are kept instead.
  if (path_.empty()) {
    path_.push_back({e.x, e.y, e.z});
    return;
  }
  sampleCounter_ = static_cast<uint8_t>((sampleCounter_ + 1) % 3);
  if (sampleCounter_ == 2) path_.push_back({e.x, e.y, e.z});
}

int MissionEventLog::CloseWriting() {
  if (!writing_) return 0;
  // The flush comes before the status check so that a failure to write buffered bytes counts in
  // the result.
  writer_.Flush();
  const bool ok = writer_.GetStatus() == StreamStatus::Ok;
  writer_.Close();
  writing_ = false;
  return ok ? 1 : 0;
}

void MissionEventLog::Close() {
  CloseWriting();
  if (reading_) reader_.Close();
  reading_ = false;
  if (path_.size() > 1) path_.erase(path_.begin() + 1, path_.end());
  pathCursor_ = 1;
}

int MissionEventLog::OpenForReading(MissionEvent* event) {
  Close();
  std::string host;
  if (platform::ResolvePath(Path(), &host) == platform::PathKind::File) reader_.Open(Path());
  // Set even when no file was opened; ReadNext then finds no handle and returns 0.
  reading_ = true;
  return ReadNext(event);
}

int MissionEventLog::ReadNext(MissionEvent* event) {
  if (!reading_ || reader_.handle == platform::kNoFile) return 0;
  return ReadMissionEvent(reader_, event);
}

int MissionEventLog::FirstPathPoint(int32_t out[3]) {
  // Index 0 is the head, which outlives each flight, so the walk starts at 1.
  pathCursor_ = 1;
  return NextPathPoint(out);
}

int MissionEventLog::NextPathPoint(int32_t out[3]) {
  if (pathCursor_ >= path_.size()) return 0;
  for (int i = 0; i < 3; ++i) out[i] = path_[pathCursor_][i];
  ++pathCursor_;
  return 1;
}

void MissionEventLog::DeleteFile() {
  // The streams are closed before the removal, and this happens even when there is nothing to
  // delete.
  Close();
  if (!wroteFile_) return;
  wroteFile_ = false;
  std::string host;
  if (platform::ResolvePath(Path(), &host) != platform::PathKind::File) return;
  std::error_code ec;
  // symlink_status does not follow links, so a symbolic link under this name is left alone. The
  // error_code forms report failure without throwing, which matters because the destructor comes
  // through here.
  if (std::filesystem::symlink_status(host, ec).type() == std::filesystem::file_type::regular) std::filesystem::remove(host, ec);
}

void MissionEventLog::Reset() {
  DeleteFile();
  path_.clear();
  pathCursor_ = 1;
  sampleCounter_ = 0;
  name_ = "Debrief.Dat";
}
