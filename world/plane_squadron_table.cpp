/*
 * Loads pairs of plane type and squadron id into one sorted global table and answers membership
 * and per-type queries by binary search. Both loaders empty the table first, then sort what they
 * read. FindFirst places a cursor that FindNext advances; all callers share it, so two walks
 * cannot be interleaved.
 */
#include "world/plane_squadron_table.h"

#include <algorithm>
#include <tuple>
#include <vector>

#include "services/record_file.h"
#include "services/record_layout.h"
#include "services/state_reset.h"
#include "services/stream_io.h"

namespace {

struct Table {
  std::vector<PlaneSquadronPair> pairs;
  size_t cursor = 0;  // the pair FindNext looks past; pairs.size() once the type has run out
};
Table g_table;
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(FreePlaneSquadronTable);

bool Less(const PlaneSquadronPair& a, const PlaneSquadronPair& b) {
  return std::tie(a.planeType, a.squadronId) < std::tie(b.planeType, b.squadronId);
}

bool ReadTable(RecordFile& file) {
  std::vector<PlaneSquadronPair> pairs = ReadRecordTable<PlaneSquadronPair>(file, kPlaneSquadronRecordSize);
  std::sort(pairs.begin(), pairs.end(), Less);
  g_table.pairs = std::move(pairs);
  // The cursor starts past the end, so FindNext gives null until FindFirst has found a type.
  g_table.cursor = g_table.pairs.size();
  return !g_table.pairs.empty();
}

}  // namespace

bool LoadPlaneSquadronTable() {
  FreePlaneSquadronTable();
  RecordFile file;
  return file.Open("planesq.DAT") != 0 && ReadTable(file);
}

bool LoadPlaneSquadronTable(StreamIO* stream) {
  FreePlaneSquadronTable();
  RecordFile file;
  return file.Open(stream) != 0 && ReadTable(file);
}

void FreePlaneSquadronTable() { g_table = Table{}; }

int32_t PlaneSquadronTable::Count() { return static_cast<int32_t>(g_table.pairs.size()); }

bool PlaneSquadronTable::Contains(int32_t planeType, int32_t squadronId) {
  return std::binary_search(g_table.pairs.begin(), g_table.pairs.end(), PlaneSquadronPair{planeType, squadronId}, Less);
}

const PlaneSquadronPair* PlaneSquadronTable::FindFirst(int32_t planeType) {
  std::vector<PlaneSquadronPair>& t = g_table.pairs;
  g_table.cursor = t.size();
  if (planeType >= kPlaneTypeCount) return nullptr;
  // INT32_MIN sorts before every other squadron id, so the search lands on the type's first pair.
  const auto it = std::lower_bound(t.begin(), t.end(), PlaneSquadronPair{planeType, INT32_MIN}, Less);
  if (it == t.end() || it->planeType != planeType) return nullptr;
  g_table.cursor = static_cast<size_t>(it - t.begin());
  return &*it;
}

const PlaneSquadronPair* PlaneSquadronTable::FindNext() {
  std::vector<PlaneSquadronPair>& t = g_table.pairs;
  const size_t next = g_table.cursor + 1;
  // With (3,5), (3,9), (4,1), FindFirst(3) sets the cursor to 0, one FindNext moves it to 1, and
  // the next sees type 4, parks it at 3 and returns null, as do further calls.
  if (g_table.cursor >= t.size() || next >= t.size() || t[next].planeType != t[g_table.cursor].planeType) {
    g_table.cursor = t.size();
    return nullptr;
  }
  g_table.cursor = next;
  return &t[next];
}
