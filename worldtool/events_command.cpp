// worldtool events [--work D]: the mission event log driven by stdin lines: records written,
// closed and read back, the flight path kept, and the debriefing's comparisons of written events.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "world/sim_world.h"
#include "worldtool/worldtool.h"

namespace {

void PrintEvent(const MissionEvent& e) {
  std::printf("event %d %d %d %d %d %d %d %u %u %d %u %.9g\n", e.subjectKind, e.code, e.x, e.y, e.z, e.subjectId,
              e.otherClass, e.otherType, e.otherSide, e.otherId, e.state, static_cast<double>(e.value));
}

// Carries out one command line. False means an unknown command, a wrong word count or a bad value,
// and Events then prints the line and stops. Each event written is also copied to written, which
// "same" uses later without reading the file.
bool Line(MissionEventLog& log, std::vector<MissionEvent>& written, const std::vector<std::string>& w) {
  const std::string& c = w[0];
  if (c == "write" && w.size() == 13) {
    int32_t v[11];
    for (int i = 0; i < 11; ++i)
      if (!worldtool::ParseInt(w[i + 1], &v[i])) return false;
    MissionEvent e;
    if (!worldtool::ParseFloat(w[12], &e.value)) return false;
    // These three go into uint8_t fields, where 256 would turn into 0, so they are refused before
    // the log is touched.
    for (int i : {7, 8, 10})
      if (v[i] < 0 || v[i] > 255) return false;
    e.subjectKind = v[0];
    e.code = v[1];
    e.x = v[2];
    e.y = v[3];
    e.z = v[4];
    e.subjectId = v[5];
    e.otherClass = v[6];
    e.otherType = static_cast<uint8_t>(v[7]);
    e.otherSide = static_cast<uint8_t>(v[8]);
    e.otherId = v[9];
    e.state = static_cast<uint8_t>(v[10]);
    // Opened on the first write, and again on a write that follows "close", so there is no command
    // for opening.
    if (!log.IsWriting()) log.OpenForWriting();
    log.Write(e);
    written.push_back(e);
    return true;
  }
  if (c == "close" && w.size() == 1) {
    log.CloseWriting();
    return true;
  }
  if (c == "read" && w.size() <= 2) {
    // "read FILE" points the log at another file only for the reading. The old name is put back
    // below so that later commands use the log's own file.
    const std::string name = log.FileName();
    if (w.size() == 2 && log.SetFileName(w[1]) != static_cast<int32_t>(w[1].size()) + 1) return false;
    MissionEvent e;
    int32_t n = 0;
    // Opening already delivers the first event, so ReadNext is called only after that one is
    // printed. If the opening gives none, the output is just "end 0".
    for (int ok = log.OpenForReading(&e); ok; ok = log.ReadNext(&e)) {
      PrintEvent(e);
      ++n;
    }
    std::printf("end %d\n", n);
    log.SetFileName(name);
    return true;
  }
  if (c == "path" && w.size() == 1) {
    int32_t p[3];
    for (int ok = log.FirstPathPoint(p); ok; ok = log.NextPathPoint(p)) std::printf("path %d %d %d\n", p[0], p[1], p[2]);
    return true;
  }
  if (c == "same" && w.size() == 3) {
    int32_t i = 0, j = 0;
    if (!worldtool::ParseInt(w[1], &i) || !worldtool::ParseInt(w[2], &j)) return false;
    // The numbers count from 1 in the order written: "same 1 2" compares written[0] with
    // written[1]. The range is checked before the references are taken.
    if (i < 1 || j < 1 || i > static_cast<int32_t>(written.size()) || j > static_cast<int32_t>(written.size())) return false;
    const MissionEvent &a = written[i - 1], &b = written[j - 1];
    std::printf("same %d %d %d\n", a.SameSubject(b), a.SameObject(b), a.SameEvent(b));
    return true;
  }
  return false;
}

int Events(const std::vector<std::string>& args) {
  if (args.size() == 2 && args[0] == "--work") {
    // Entered before the log is used, so files opened by relative name land in the given folder.
    if (::chdir(args[1].c_str()) != 0) return worldtool::Fail("events: cannot enter " + args[1]);
  } else if (!args.empty()) {
    return worldtool::Fail("usage: worldtool events [--work D]");
  }
  MissionEventLog& log = SimWorld::Get().eventLog;
  std::vector<MissionEvent> written;
  for (std::string line; std::getline(std::cin, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> w = worldtool::Words(line);
    if (w.empty()) continue;
    if (!Line(log, written, w)) {
      std::printf("error %s\n", line.c_str());
      return 2;
    }
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

WORLDTOOL_COMMAND("events", "events [--work D] < lines (write <12 fields>, close, read [FILE], path, same i j)", Events);
