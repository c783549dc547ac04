/*
 * Turns a text of mission events into the bytes of an event log. Each line is split into words,
 * the words are range-checked and stored in a MissionEvent, and its record is appended to the
 * output. The command reads the source, converts all of it and only then writes, so a bad line
 * leaves the output file untouched.
 */
#include "datakit/debrief_file.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "services/record_layout.h"
#include "datakit/datakit.h"
#include "datakit/string_table_writer.h"
#include "world/mission_event_log.h"

namespace datakit {

namespace {
// Parses the whole word as a decimal number within low and high; *out is set only on success.
// errno is cleared first because strtoll reports overflow there and doesn't reset it. The end
// check refuses "12x", and the empty test is needed because an empty word would otherwise pass as
// 0.
bool Whole(const std::string& w, long long low, long long high, long long* out) {
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(w.c_str(), &end, 10);
  if (w.empty() || errno != 0 || *end != '\0' || v < low || v > high) return false;
  *out = v;
  return true;
}
}  // namespace

bool BuildDebriefFile(std::string_view source, std::vector<uint8_t>* bytes, std::string* error) {
  std::istringstream in{std::string(source)};
  int line = 0;
  bytes->clear();
  for (std::string text; std::getline(in, text);) {
    ++line;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    std::istringstream words(text);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    // Skipped lines have already been counted, so the number in an error matches the source text.
    if (w.empty() || w[0][0] == '#') continue;
    auto bad = [&](const std::string& why) { return *error = std::to_string(line) + ": " + why, false; };
    if (w.size() != 12) return bad("an event has 12 fields");
    long long v[11];
    // The one-byte fields take 0-255 or, for the wide ones, any 32-bit value (cut when stored).
    const long long lows[11] = {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, 0, 0, INT32_MIN, 0};
    const long long highs[11] = {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 255, 255, INT32_MAX, 255};
    // Messages count fields from one: 300 as the type, index 7, is reported as field 8.
    for (int i = 0; i < 11; ++i)
      if (!Whole(w[i], lows[i], highs[i], &v[i])) return bad("field " + std::to_string(i + 1) + " \"" + w[i] + "\" is out of range");
    char* end = nullptr;
    const float value = std::strtof(w[11].c_str(), &end);
    if (*end != '\0') return bad("the value \"" + w[11] + "\" is no number");
    MissionEvent e;
    e.subjectKind = static_cast<int32_t>(v[0]);
    e.code = static_cast<int32_t>(v[1]);
    e.x = static_cast<int32_t>(v[2]);
    e.y = static_cast<int32_t>(v[3]);
    e.z = static_cast<int32_t>(v[4]);
    e.subjectId = static_cast<int32_t>(v[5]);
    e.otherClass = static_cast<int32_t>(v[6]);
    e.otherType = static_cast<uint8_t>(v[7]);
    e.otherSide = static_cast<uint8_t>(v[8]);
    e.otherId = static_cast<int32_t>(v[9]);
    e.state = static_cast<uint8_t>(v[10]);
    e.value = value;
    // Records follow the order of the source lines. After an error, bytes still holds the events
    // before the bad line.
    AppendRecord(*bytes, ToRecord(e));
  }
  return true;
}

namespace {
int Debrief(const std::vector<std::string>& args) {
  if (args.size() != 2) return Fail("usage: datakit debrief OUT SRC.txt");
  std::vector<uint8_t> source, bytes;
  std::string error;
  if (!ReadInputFile(args[1], &source, &error)) return Fail(error);
  // The error already starts with the line number, so the message reads like "SRC.txt:3: an event
  // has 12 fields".
  if (!BuildDebriefFile(std::string_view(reinterpret_cast<const char*>(source.data()), source.size()), &bytes, &error))
    return Fail(args[1] + ":" + error);
  if (!WriteFileBytes(args[0], bytes, &error)) return Fail(error);
  return 0;
}
}  // namespace

}  // namespace datakit

DATAKIT_COMMAND("debrief", "debrief OUT SRC.txt       a mission event log (\"Debrief.Dat\") from one event a line", datakit::Debrief);
