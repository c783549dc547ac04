// The two five-slot tables that give aircraft of a type and squadron a custom paint scheme: the
// player's table paints only the player's own aircraft and cockpit, the squadron's table every
// aircraft of that type in the squadron. The display objects look a pair up in the player's table
// first (for the player's aircraft), then in the squadron's. Until the campaign save object
// exists the tables live here for the run, empty at program start.
#pragma once
#include <cstdint>

#include "render3d/objects/paint_scheme.h"

class PaintAssignTable {
 public:
  static constexpr int32_t kSlots = 5;

  // Every slot free; the flag word as given (1 for the player's table, 0 for the squadron's).
  explicit PaintAssignTable(int32_t flagWord = 0);

  // The slot of the pair, 0-4, or -1 when it has none.
  int32_t Find(int32_t aircraftId, int32_t squadronId) const;
  // A copy of the scheme in the pair's slot, else in the lowest free one: 0 when stored,
  // non-zero (nothing changed) when the five slots belong to other pairs. A free pair (-1) is
  // never stored.
  int32_t Assign(int32_t aircraftId, int32_t squadronId, const PaintScheme& scheme);
  // Frees the pair's slot (its scheme cleared, the magic kept); nothing when it has none.
  void Clear(int32_t aircraftId, int32_t squadronId);
  // The scheme of a used slot; null for a free one or an index outside 0-4.
  const PaintScheme* SchemeAt(int32_t slot) const;
  // The pair's scheme, or null.
  const PaintScheme* SchemeFor(int32_t aircraftId, int32_t squadronId) const { return SchemeAt(Find(aircraftId, squadronId)); }
  // Frees every slot and sets the flag word.
  void Reset(int32_t flagWord);

  int32_t aircraft[kSlots];
  int32_t squadron[kSlots];
  PaintScheme schemes[kSlots];
  int32_t flagWord = 0;
};

// The player's table (flag word 1) and the squadron's (0).
PaintAssignTable& PlayerPaintTable();
PaintAssignTable& SquadronPaintTable();
