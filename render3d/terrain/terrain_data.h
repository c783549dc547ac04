// The loaded terrain of a map: the header of its volume, the block table and the root block,
// and the walk that finds the cell under a point.
#pragma once
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "render3d/terrain/block_table.h"

class VolumeRStream;

// Where the walk stands inside the root at one of its finer levels, for every cell of that level,
// so that a point's walk starts there instead of at the top. Built from mapped levels only, whose
// bytes never change, and used only while the root, its origin, base shift and those levels are
// the ones it was built from: an edited or replaced root walks from the top again.
struct WalkStartTable {
  const TerrainBlock* root = nullptr;
  int32_t baseShift = 0, originX = 0, originY = 0;
  int32_t level = 0;  // the level a walk resumes at
  int32_t firstLevel = 0, topLevel = 0;  // the root's
  int32_t across = 0, down = 0;  // cells of that level
  int64_t baseX = 0, baseY = 0;  // the root's origin in cells of that level
  const TerrainLevel* levels = nullptr;  // the root's levels as built
  size_t levelCount = 0;
  const TerrainLevel* levelsEnd = nullptr;  // levels + levelCount
  const TerrainLevel* tableLevel = nullptr;  // levels + (level - firstLevel)
  std::vector<const uint8_t*> nodes;  // the root's levels `level`..top as built
  const uint8_t* tableNodes = nullptr;  // nodes[0], nodes[1]
  const uint8_t* parentNodes = nullptr;
  int32_t widthLog2 = 0, parentWidthLog2 = 0;  // of the levels `level` and `level` + 1
  // Per cell, row by row: the node holding the cell, and the parent's node << 16 (in a dense top
  // level, the node its position gives); kFromTop where the way down is not a plain chain of
  // subdivided cells.
  std::vector<uint32_t> start;
  // One bit per cell: its node and its parent's are the ones their positions give in dense
  // levels, as the editor lays them out; the table's entry is then not read.
  std::vector<uint64_t> inPlace;
  static constexpr uint32_t kFromTop = ~uint32_t{0};
  // Per cell, row by row, for the ground height (walks down to level 0): the cell's four corner
  // indices (bytes 2-5 of its record, c0 in the low byte) when the walk stops at it with all four
  // stored, so that the height reads one word here and four of the height table; kNoCorners
  // elsewhere (no cell, a reference, a finer cell, a corner taken from the parent). Empty unless
  // the table's level is 0.
  std::vector<uint32_t> corners;
  static constexpr uint32_t kNoCorners = ~uint32_t{0};
  // When every height of the root fits 16 bits: the same cells' four corner heights, c0 in the
  // low 16 bits; kNoHeights where `corners` has kNoCorners.
  std::vector<uint64_t> cornerHeights;
  // The stamps of the terrain and the root these two tables were made from: the ground height
  // compares them, not the pointers WalkStartHolds compares, and makes the table again when they
  // differ.
  uint64_t terrainStamp = 0, rootStamp = 0;
  static constexpr uint64_t kNoHeights = 0x8000800080008000;  // -32768 four times, never stored
};

class TerrainData {
 public:
  TerrainData();
  ~TerrainData();
  TerrainData(const TerrainData&) = delete;
  TerrainData& operator=(const TerrainData&) = delete;

  int32_t version = 0;
  int32_t headerValue = 500;
  int32_t baseShift = 0;
  TerrainBlock* root = nullptr;  // owned by its table entry
  BlockTable cache;
  int32_t originX = 0, originY = 0;  // in top-level cells of the root
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t levelLimit1 = 0, levelLimit2 = 0;
  int32_t lowest = 0, highest = 0;
  bool loaded = false;
  std::unique_ptr<VolumeRStream> volume;
  WalkStartTable walkStart;
  // A number no other state of the terrain had, renewed by everything that sets its root, base
  // shift or origin (opening, closing, the editor's terrain operations); set them through those.
  uint64_t stamp = NewTerrainStamp();

  // Releases every block and closes the volume.
  void Close();
  bool Contains(int32_t x, int32_t y) const { return left <= x && x < right && top <= y && y < bottom; }
  // The block of a table entry, loaded on first use; null when unknown or unreadable.
  TerrainBlock* GetBlock(int32_t blockId);
};

// 1 after reading the header (version 100, base shift 0..30), the block directory and the root
// block 300 (pinned); 0 otherwise, with nothing kept.
int OpenTerrainVolume(TerrainData& terrain, std::string_view fileName);

// Builds the terrain's walk-start table from its root; an empty table when the root's levels are
// not mapped views or too small to gain from one. OpenTerrainVolume calls it.
void BuildWalkStartTable(TerrainData& terrain);
// Takes the corner heights from the root's height table (none when a height does not fit 16
// bits); BuildWalkStartTable calls it. The ground height builds the table again once the stamps
// are old (so a ground height may change the table, as a walk may load blocks).
void RefreshCornerHeights(TerrainData& terrain);

// What the walk finds under a point.
struct LocatedCell {
  const TerrainBlock* block = nullptr;
  const int32_t* heights = nullptr;  // 256 entries: the block's own or the one it shares
  const MaterialList* materials = nullptr;  // the block's own or the one it inherits
  TerrainCell cell;
  bool hasParent = false;
  TerrainCell parent;
  int32_t x = 0, y = 0;  // the cell's grid position at its level: point >> (base shift + level)
  int32_t level = 0;
};

// The cell under the point down to level `finest` (a subdivided cell at or below it stops the
// walk). False outside the bounds, on an empty cell, and where the data cannot be followed: a
// child index past its level, a block that cannot be loaded or that reaches itself again.
bool LocateCell(TerrainData& terrain, int32_t x, int32_t y, LocatedCell* out, int32_t finest = 0);
// LocateCell's answer from the walk-start table, as bytes: 1 with the cell (in the root, with a
// parent, at the table's level), 0 for no cell, -1 where LocateCell has to walk.
struct TableCell {
  const uint8_t* cell = nullptr;
  const int32_t* heights = nullptr;
  int32_t level = 0;
  int32_t cellX = 0, cellY = 0;  // in the table
  uint32_t parentNode = 0;  // kFromTop: where its position puts it
};
// The table of a block that shares heights with nothing: every index reads 0 (255 the largest int32).
const int32_t* ZeroHeights();
// True when the walk-start table was built from the terrain's root as it is now and serves walks
// that go down to `finest`. Mapped levels never change in place and a block's levels are only
// replaced as a whole vector, so the same mapped vector with the same views at the two levels
// read is the root the table was built from (an owned level's cells never lie in the mapping).
// Without the level test: the ground height's corner table asks it once a query.
inline bool WalkStartRootHolds(const TerrainData& t) {
  const WalkStartTable& w = t.walkStart;
  const TerrainBlock* root = t.root;
  // The end pointer rather than the size, which would divide; with the same start they agree.
  if (w.root != root || !root || w.baseShift != t.baseShift || w.originX != t.originX || w.originY != t.originY ||
      !root->mapped || root->levels.data() != w.levels || std::to_address(root->levels.end()) != w.levelsEnd ||
      root->firstLevel != w.firstLevel || root->topLevel != w.topLevel)
    return false;
  return w.tableLevel[0].nodes == w.tableNodes && w.tableLevel[1].nodes == w.parentNodes;
}
inline bool WalkStartHolds(const TerrainData& t, int32_t finest) { return finest <= t.walkStart.level && WalkStartRootHolds(t); }
// Inline: the ground height calls it once a query.
inline int LocateCellBytes(const TerrainData& t, int32_t px, int32_t py, int32_t finest, TableCell* out) {
  if (!WalkStartHolds(t, finest) || !t.Contains(px, py)) return -1;
  const WalkStartTable& w = t.walkStart;
  const int32_t s = t.baseShift + w.level;
  // Counted from the origin, the bits of a node's cells in a dense top level come out right too.
  const int64_t cx = (px >> s) - w.baseX, cy = (py >> s) - w.baseY;
  if (cx < 0 || cy < 0 || cx >= w.across || cy >= w.down) return -1;
  const size_t i = static_cast<size_t>(cy) * static_cast<size_t>(w.across) + static_cast<size_t>(cx);
  const uint8_t* bytes = nullptr;
  uint32_t parentNode = 0;
  if ((w.inPlace[i >> 6] >> (i & 63)) & 1) {
    bytes = w.nodes[0] + DenseCellOffset(static_cast<int32_t>(cx), static_cast<int32_t>(cy), w.widthLog2);
    parentNode = WalkStartTable::kFromTop;
  } else {
    const uint32_t e = w.start[i];
    if (e == WalkStartTable::kFromTop) return -1;
    bytes = w.nodes[0] + (e & 0xFFFF) * size_t{kNodeBytes} + 8 * (cx & 1) + 16 * (cy & 1);
    parentNode = e >> 16;
  }
  const uint16_t code = LoadLe16(bytes);
  if (IsEmptyCell(code)) return 0;
  if (IsReferenceCell(code) || (!IsLeafCell(code) && w.level > finest)) return -1;
  out->cell = bytes;
  out->heights = t.root->heights.empty() ? ZeroHeights() : t.root->heights.data();
  out->cellX = static_cast<int32_t>(cx);
  out->cellY = static_cast<int32_t>(cy);
  out->parentNode = parentNode;
  out->level = w.level;
  return 1;
}
// The bytes of the cell's parent.
const uint8_t* TableCellParent(const TerrainData& terrain, const TableCell& cell);
// Every cell from the root's top level down to the leaf (empty when the point has no cell).
std::vector<LocatedCell> CollectCellPath(TerrainData& terrain, int32_t x, int32_t y);
// The height-table values at the cell's corners c0..c3, no parent fill (255 gives INT32_MAX).
void CellCornerHeights(const int32_t* heights, const TerrainCell& cell, int32_t out[4]);

// The root block's list, used by every block that inherits.
void SetWorldMaterialList(TerrainData& terrain, const MaterialList* list);
// Stores the list in the block's table entry and gives it to the block when it is loaded.
bool SetBlockMaterialList(TerrainData& terrain, int32_t blockId, const MaterialList* list);
