/*
 * Keeps paint schemes in parallel arrays, where one index describes one slot and aircraft id -1
 * marks it free. Assign, Clear and SchemeFor all locate a pair through Find. The two shared tables
 * are built on first use and emptied again by the registered state reset.
 */
#include "shell/paint_assign_table.h"

#include "services/state_reset.h"

namespace {

// A cleared scheme: no bitmaps, no name, no aircraft; the magic stays.
PaintScheme ClearedScheme() {
  PaintScheme s;
  s.aircraftId = static_cast<uint32_t>(-1);
  return s;
}

const bool kRegistered = RegisterStateReset([] {
  PlayerPaintTable().Reset(1);
  SquadronPaintTable().Reset(0);
});

}  // namespace

PaintAssignTable::PaintAssignTable(int32_t flag) { Reset(flag); }

void PaintAssignTable::Reset(int32_t flag) {
  for (int32_t s = 0; s < kSlots; ++s) {
    aircraft[s] = squadron[s] = -1;
    schemes[s] = ClearedScheme();
  }
  flagWord = flag;
}

int32_t PaintAssignTable::Find(int32_t aircraftId, int32_t squadronId) const {
  // Free slots hold -1 in both arrays, so without this test the pair (-1, -1) would match one.
  if (aircraftId == -1) return -1;
  for (int32_t s = 0; s < kSlots; ++s)
    if (aircraft[s] == aircraftId && squadron[s] == squadronId) return s;
  return -1;
}

int32_t PaintAssignTable::Assign(int32_t aircraftId, int32_t squadronId, const PaintScheme& scheme) {
  // Aircraft id -1 marks a free slot: such a pair cannot be stored.
  if (aircraftId == -1) return 1;
  // Looking for the pair first keeps it from taking two slots. A new pair goes to the lowest free
  // slot: with 0 and 2 used, to 1.
  int32_t slot = Find(aircraftId, squadronId);
  for (int32_t s = 0; slot < 0 && s < kSlots; ++s)
    if (aircraft[s] == -1) slot = s;
  if (slot < 0) return 1;
  aircraft[slot] = aircraftId;
  squadron[slot] = squadronId;
  schemes[slot] = scheme;
  return 0;
}

void PaintAssignTable::Clear(int32_t aircraftId, int32_t squadronId) {
  const int32_t slot = Find(aircraftId, squadronId);
  if (slot < 0) return;
  aircraft[slot] = squadron[slot] = -1;
  // Saved first, because the assignment below replaces the whole scheme, magic included.
  const uint32_t magic = schemes[slot].magic;
  schemes[slot] = ClearedScheme();
  schemes[slot].magic = magic;
}

const PaintScheme* PaintAssignTable::SchemeAt(int32_t slot) const {
  // Find's -1 for a missing pair ends here as null, which SchemeFor relies on.
  if (slot < 0 || slot >= kSlots || aircraft[slot] == -1) return nullptr;
  return &schemes[slot];
}

PaintAssignTable& PlayerPaintTable() {
  static PaintAssignTable table(1);
  return table;
}

PaintAssignTable& SquadronPaintTable() {
  static PaintAssignTable table(0);
  return table;
}
