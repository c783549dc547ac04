// The paint-scheme table "planesq.DAT": which squadrons (and aces, whose ids are their number
// plus 191) have a paint scheme of their own for a plane type. Read once at start, sorted by
// plane type, then squadron id.
#pragma once
#include <cstdint>

class StreamIO;

struct PlaneSquadronPair {
  int32_t planeType = 0;
  int32_t squadronId = 0;
};

// The 8 bytes of a stored pair, in file order.
template <class Io>
void Layout(Io& io, PlaneSquadronPair& p) {
  io.Field(p.planeType);
  io.Field(p.squadronId);
}

constexpr int32_t kPlaneSquadronRecordSize = 8;
// Plane types run below this.
constexpr int32_t kPlaneTypeCount = 44;

class PlaneSquadronTable {
 public:
  // Whether the pair is in the table (a binary search).
  static bool Contains(int32_t planeType, int32_t squadronId);
  // The first pair of a plane type, or null (none, or a type of 44 or more); FindNext then gives
  // the following pairs of that type, and null after the last.
  static const PlaneSquadronPair* FindFirst(int32_t planeType);
  static const PlaneSquadronPair* FindNext();
  static int32_t Count();
};

// Reads "planesq.DAT" through the locator; a missing or damaged file leaves an empty table (no
// pair is contained). False then.
bool LoadPlaneSquadronTable();
// The same from an open stream (a record file's header first).
bool LoadPlaneSquadronTable(StreamIO* stream);
void FreePlaneSquadronTable();
