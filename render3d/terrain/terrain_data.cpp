/*
 * Opens a terrain volume into a TerrainData and finds the cell under a point. Opening checks the
 * header and block directory, loads and pins the root block, then builds a table that lets later
 * walks start deep inside the root. LocateCell asks that table first and falls back to Walk, which
 * descends from the root through subdivided cells and into referenced blocks, carrying the heights
 * and materials in force. Blocks and the table hold raw pointers into the mapped volume, so all of
 * them must go before it closes. Stamps renewed on opening and closing mark tables made from an
 * earlier state.
 */
#include "render3d/terrain/terrain_data.h"

#include <algorithm>
#include <climits>

#include "services/volume_stream.h"

// The table of a block that shares heights with nothing: every index reads 0.
const int32_t* ZeroHeights() {
  // Built on the first call and kept for the whole run, so the returned pointer stays valid and
  // can be shared by many callers. Entry 255 is INT32_MAX, the same value CellCornerHeights gives
  // for a corner with no height.
  static const std::vector<int32_t> table = [] {
    std::vector<int32_t> t(256, 0);
    t[255] = INT32_MAX;
    return t;
  }();
  return table.data();
}

TerrainData::TerrainData() = default;
TerrainData::~TerrainData() { Close(); }

void TerrainData::Close() {
  // Blocks point into the mapping: release them before the volume.
  root = nullptr;
  // The table holds raw pointers to the root's levels and their mapped nodes, so it is emptied
  // together with the root.
  walkStart = WalkStartTable{};
  stamp = NewTerrainStamp();
  cache.Clear();
  if (volume) volume->CloseVolume();
  volume.reset();
  loaded = false;
}

TerrainBlock* TerrainData::GetBlock(int32_t blockId) { return cache.GetBlock(blockId, volume.get(), baseShift); }

int OpenTerrainVolume(TerrainData& t, std::string_view fileName) {
  // The old terrain goes first, so each later failure leaves the object closed. Header and
  // directory are read into locals and moved in only once both have passed.
  t.Close();
  auto v = std::make_unique<VolumeRStream>();
  if (!v->OpenVolume(fileName)) return 0;
  const VolumeEntry* he = v->FindEntryById(kTerrainHeaderEntry);
  TerrainHeaderRecord h;
  const uint8_t* headerBytes = v->GetEntryDataById(kTerrainHeaderEntry);
  if (!he || !headerBytes || he->storage != VolumeStorage::Stored || !ReadRecord(headerBytes, he->size, h)) return 0;
  if (h.version != kTerrainVersion || h.baseShift < 0 || h.baseShift > kMaxBaseShift) return 0;
  BlockTable table;
  // The new directory carries on from the old stamp counter, so block stamps do not start over
  // when another volume is opened.
  table.nextStamp = t.cache.nextStamp;
  if (!table.Read(*v)) return 0;
  t.version = h.version;
  t.headerValue = h.headerValue;
  t.baseShift = h.baseShift;
  t.originX = h.originX;
  t.originY = h.originY;
  t.left = h.left;
  t.top = h.top;
  t.right = h.right;
  t.bottom = h.bottom;
  t.levelLimit1 = h.levelLimit1;
  t.levelLimit2 = h.levelLimit2;
  t.lowest = h.lowest;
  t.highest = h.highest;
  t.cache = std::move(table);
  t.volume = std::move(v);
  // GetBlock uses the cache, the volume and baseShift, so all three must be in place by now.
  t.root = t.GetBlock(kTerrainRootBlockId);
  if (!t.root) {
    t.Close();
    return 0;
  }
  t.cache.Pin(kTerrainRootBlockId);
  t.loaded = true;
  // Must precede the table build, which copies this stamp into terrainStamp.
  t.stamp = NewTerrainStamp();
  BuildWalkStartTable(t);
  return 1;
}

namespace {

// Down to the finest level on a sector of 256 x 256 cells; 4 bytes a cell.
constexpr int64_t kMaxWalkStartCells = int64_t{1} << 16;

}  // namespace

// Starts from an empty table, so each early return leaves one that WalkStartRootHolds rejects
// because its root is null. The fields are filled only after every level has been checked.
void BuildWalkStartTable(TerrainData& t) {
  WalkStartTable& w = t.walkStart;
  w = WalkStartTable{};
  const TerrainBlock* root = t.root;
  if (!root || !root->mapped) return;
  const int32_t top = root->topLevel;
  const TerrainLevel* topLv = root->Level(top);
  if (!topLv || t.baseShift + root->firstLevel < 0 || int64_t{t.baseShift} + top > kMaxBaseShift) return;
  int32_t level = top;
  while (level > root->firstLevel) {
    const int32_t k = top - level + 1;
    // Each finer level has four times the cells. A 4 x 4 top level can go down six levels, to 256
    // x 256 = 65536 cells, which is still allowed; a seventh ends the loop.
    if ((int64_t{topLv->Width()} << k) * (int64_t{topLv->Height()} << k) > kMaxWalkStartCells) break;
    --level;
  }
  // The table needs a level above its own to supply parents: nodes[1] is read below and by
  // TableCellParent.
  if (level == top) return;
  std::vector<const uint8_t*> nodes;
  for (int32_t l = level; l <= top; ++l) {
    const TerrainLevel* lv = root->Level(l);
    // An owned level's cells can be edited in place, which would make the stored entries stale, so
    // one such level rules out the whole table.
    if (!lv || lv->owned || !lv->nodes) return;
    nodes.push_back(lv->nodes);
  }
  const int32_t k = top - level;
  const int32_t across = topLv->Width() << k, down = topLv->Height() << k;
  std::vector<uint32_t> start(static_cast<size_t>(across) * static_cast<size_t>(down), WalkStartTable::kFromTop);
  std::vector<uint64_t> inPlace((start.size() + 63) / 64, 0);
  // The ground height walks down to level 0: a cell of the table's level is its answer when that
  // level is 0 (a subdivided cell there stops the walk too).
  std::vector<uint32_t> corners;
  if (level == 0) corners.assign(start.size(), WalkStartTable::kNoCorners);
  for (int32_t iy = 0; iy < down; ++iy) {
    for (int32_t ix = 0; ix < across; ++ix) {
      // The walk's way down from the top cell, as long as it only meets subdivided cells.
      TerrainCell c;
      if (!topLv->DenseCell(ix >> k, iy >> k, &c)) continue;
      uint32_t node = static_cast<uint32_t>(DenseCellOffset(ix >> k, iy >> k, topLv->widthLog2) / kNodeBytes), parent = 0;
      bool plain = true;
      for (int32_t l = top; l > level && plain; --l) {
        const TerrainLevel* finer = root->Level(l - 1);
        const int32_t link = CellLink(c.code);
        plain = IsSubdividedCell(c.code) && link < finer->nodeCount;
        if (!plain) break;
        // Bit b of the table position picks the child at level l - 1. With top 2 and level 0, ix =
        // 5 lies in top cell 1, then in child column (5 >> 1) & 1 = 0, then in column 5 & 1 = 1.
        const int32_t b = l - 1 - level;
        parent = node;
        node = static_cast<uint32_t>(link);
        c = finer->NodeCell(link, (ix >> b) & 1, (iy >> b) & 1);
      }
      if (!plain) continue;
      const size_t i = static_cast<size_t>(iy) * static_cast<size_t>(across) + static_cast<size_t>(ix);
      // A link has 14 bits and at least one step was taken, so the low half is at most 0x3FFF and
      // the entry can never equal kFromTop.
      start[i] = node | parent << 16;
      if (!corners.empty()) {
        const uint8_t* bytes = nodes[0] + node * size_t{kNodeBytes} + 8 * (ix & 1) + 16 * (iy & 1);
        const uint16_t code = LoadLe16(bytes);
        const bool stored = bytes[2] != kNoHeight && bytes[3] != kNoHeight && bytes[4] != kNoHeight && bytes[5] != kNoHeight;
        if (!IsEmptyCell(code) && !IsReferenceCell(code) && stored) corners[i] = LoadLe32(bytes + 2);
      }
      // Clearing the low bit of a position gives the first cell of its node. For cell (5, 3) with
      // widthLog2 2 that is (4, 2), node (1 << 2) | 2 = 6; with parentWidthLog2 1 the parent's
      // node is 1. The bit is set only when the links led to exactly these two nodes.
      if (node * size_t{kNodeBytes} == DenseCellOffset(ix & ~1, iy & ~1, root->Level(level)->widthLog2) &&
          parent * size_t{kNodeBytes} == DenseCellOffset((ix >> 1) & ~1, (iy >> 1) & ~1, root->Level(level + 1)->widthLog2))
        inPlace[i >> 6] |= uint64_t{1} << (i & 63);
    }
  }
  w.root = root;
  w.baseShift = t.baseShift;
  w.originX = t.originX;
  w.originY = t.originY;
  w.level = level;
  w.across = across;
  w.down = down;
  // The origin is counted in top-level cells, each 2^k table cells wide: an origin of -3 with k =
  // 2 becomes -12.
  w.baseX = int64_t{t.originX} * (int64_t{1} << k);
  w.baseY = int64_t{t.originY} * (int64_t{1} << k);
  w.nodes = std::move(nodes);
  w.levels = root->levels.data();
  w.levelCount = root->levels.size();
  w.levelsEnd = w.levels + w.levelCount;
  w.tableLevel = root->Level(level);
  w.tableNodes = w.nodes[0];
  w.parentNodes = w.nodes[1];
  w.firstLevel = root->firstLevel;
  w.topLevel = top;
  w.widthLog2 = root->Level(level)->widthLog2;
  w.parentWidthLog2 = root->Level(level + 1)->widthLog2;
  w.start = std::move(start);
  w.inPlace = std::move(inPlace);
  w.corners = std::move(corners);
  w.terrainStamp = t.stamp;
  w.rootStamp = root->stamp;
  // Comes last because it reads w.root and w.corners, which must already be set.
  RefreshCornerHeights(t);
}

void RefreshCornerHeights(TerrainData& t) {
  WalkStartTable& w = t.walkStart;
  w.cornerHeights.clear();
  if (w.corners.empty() || !t.root || t.root != w.root) return;
  const int32_t* heights = t.root->heights.empty() ? ZeroHeights() : t.root->heights.data();
  // Index 255 is left out because no stored corner uses it. -32768 is refused although it fits 16
  // bits, since four of them make kNoHeights. On a refusal cornerHeights stays empty.
  for (int i = 0; i < 255; ++i)
    if (heights[i] < -32767 || heights[i] > 32767) return;
  w.cornerHeights.resize(w.corners.size());
  for (size_t i = 0; i < w.corners.size(); ++i) {
    const uint32_t e = w.corners[i];
    uint64_t packed = WalkStartTable::kNoHeights;
    if (e != WalkStartTable::kNoCorners) {
      packed = 0;
      // The cast to uint16_t keeps a negative height from spreading its sign over the higher
      // corners: c0 = 100 and c1 = -2 give 0xFFFE0064 in the low 32 bits.
      for (int k = 0; k < 4; ++k) packed |= uint64_t{static_cast<uint16_t>(heights[(e >> (8 * k)) & 0xFF])} << (16 * k);
    }
    w.cornerHeights[i] = packed;
  }
}

void CellCornerHeights(const int32_t* heights, const TerrainCell& cell, int32_t out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = cell.corner[i] == kNoHeight ? INT32_MAX : heights[cell.corner[i]];
}

namespace {

// Walks from the root to the cell; `visit` sees every cell on the way (return false to stop).
template <typename Visit>
bool Walk(TerrainData& t, int32_t px, int32_t py, int32_t finest, LocatedCell* out, Visit visit) {
  // `out` is written only on success, when the walk stops at a leaf or at a subdivided cell at or
  // below `finest`. Cells already passed to `visit` may still belong to a walk that fails.
  if (!t.root || !t.Contains(px, py)) return false;
  const TerrainBlock* block = t.root;
  const int32_t* heights = block->heights.empty() ? ZeroHeights() : block->heights.data();
  const MaterialList* materials = block->materials;
  int32_t level = block->topLevel;
  const TerrainLevel* lv = block->Level(level);
  if (!lv) return false;
  int32_t s = t.baseShift + level;
  // Blocks read from a volume are held to this at load; an edited one may not be.
  auto shiftOk = [&] { return s >= 0 && s <= kMaxBaseShift; };
  if (!shiftOk()) return false;
  // Top-level cell inside the block's grid.
  int64_t lx = (px >> s) - int64_t{t.originX};
  // The subtraction is done in 64 bits so that an extreme origin cannot overflow; enterTop checks
  // the range before narrowing to 32 bits.
  int64_t ly = (py >> s) - int64_t{t.originY};
  // The blocks on the way; one met again is a cycle, and chains are kept short.
  constexpr int kMaxDepth = 32;
  int32_t visited[kMaxDepth];  // only the first `depth` are read
  visited[0] = kTerrainRootBlockId;
  int depth = 1;
  LocatedCell at;
  auto enterTop = [&]() -> bool {
    if (lx < 0 || ly < 0 || lx >= lv->Width() || ly >= lv->Height()) return false;
    return lv->DenseCell(static_cast<int32_t>(lx), static_cast<int32_t>(ly), &at.cell);
  };
  if (!enterTop()) return false;
  at.hasParent = false;
  for (;;) {
    at.block = block;
    at.heights = heights;
    at.materials = materials;
    at.level = level;
    at.x = px >> s;
    at.y = py >> s;
    const uint16_t code = at.cell.code;
    if (IsEmptyCell(code)) return false;
    // Called before a reference or subdivision is followed, so the visitor also sees the cells
    // that lead to the final one.
    if (!visit(at)) return false;
    if (IsReferenceCell(code)) {
      const int32_t id = CellLink(code);
      // The limit is tested first, which keeps the write to `visited` in bounds; the root counts
      // as one of the 32.
      if (depth == kMaxDepth || std::find(visited, visited + depth, id) != visited + depth) return false;
      visited[depth++] = id;
      const TerrainBlock* next = t.GetBlock(id);
      if (!next) return false;
      // The referenced block's top-level grid starts at this cell's origin.
      const int64_t ox = int64_t{at.x} << s, oy = int64_t{at.y} << s;
      // A block that shares heights, or has no table, leaves the current table in force, so
      // heights pass down through several references.
      if (!next->sharedHeights && !next->heights.empty()) heights = next->heights.data();
      if (!next->inheritMaterials) materials = next->materials;
      block = next;
      level = block->topLevel;
      lv = block->Level(level);
      if (!lv) return false;
      s = t.baseShift + level;
      if (!shiftOk()) return false;
      // The new level has its own shift. A referring cell at x = 3 with shift 6 starts at 192; a
      // point at 230 is 38 past it, which is column 2 in a grid with shift 4.
      lx = (px - ox) >> s;
      ly = (py - oy) >> s;
      if (!enterTop()) return false;
      // A parent always lies in the same block, so a cell in a referenced block's top level has
      // none.
      at.hasParent = false;
      continue;
    }
    if (IsLeafCell(code) || level <= finest) break;
    // Subdivided: one level finer, in the child node.
    const TerrainLevel* finer = block->Level(level - 1);
    const int32_t node = CellLink(code);
    if (!finer || node >= finer->nodeCount) return false;
    // Saved before at.cell is replaced by the child.
    at.parent = at.cell;
    at.hasParent = true;
    --level;
    --s;
    lv = finer;
    at.cell = finer->NodeCell(node, (px >> s) & 1, (py >> s) & 1);
  }
  *out = at;
  return true;
}

}  // namespace

// Halving the table position gives the parent's position one level up. Its low bits choose the
// cell within the parent's node, whichever way that node was found.
const uint8_t* TableCellParent(const TerrainData& t, const TableCell& c) {
  const WalkStartTable& w = t.walkStart;
  const int32_t px = c.cellX >> 1, py = c.cellY >> 1;
  return w.nodes[1] + (c.parentNode == WalkStartTable::kFromTop
                           ? DenseCellOffset(px, py, w.parentWidthLog2)
                           : c.parentNode * size_t{kNodeBytes} + 8 * (px & 1) + 16 * (py & 1));
}

bool LocateCell(TerrainData& t, int32_t x, int32_t y, LocatedCell* out, int32_t finest) {
  TableCell b;
  const int fromTable = LocateCellBytes(t, x, y, finest, &b);
  if (fromTable == 0) return false;
  // The remaining answer, -1, means the table cannot decide, and the full walk below takes over.
  if (fromTable == 1) {
    if (out) {
      const int32_t s = t.baseShift + b.level;
      out->block = t.root;
      out->heights = b.heights;
      out->materials = t.root->materials;
      out->cell = DecodeCell(b.cell);
      out->hasParent = true;
      out->parent = DecodeCell(TableCellParent(t, b));
      out->x = x >> s;
      out->y = y >> s;
      out->level = b.level;
    }
    return true;
  }
  LocatedCell found;
  if (!Walk(t, x, y, finest, &found, [](const LocatedCell&) { return true; })) return false;
  if (out) *out = found;
  return true;
}

std::vector<LocatedCell> CollectCellPath(TerrainData& t, int32_t x, int32_t y) {
  std::vector<LocatedCell> path;
  LocatedCell found;
  // INT32_MIN as the finest level means only a leaf ends the walk. The path is cleared on failure
  // because it may already hold the cells met before the walk broke off.
  if (!Walk(t, x, y, INT32_MIN, &found, [&](const LocatedCell& c) {
        path.push_back(c);
        return true;
      }))
    path.clear();
  return path;
}

void SetWorldMaterialList(TerrainData& t, const MaterialList* list) {
  if (t.root) t.root->SetMaterialList(list);
}

bool SetBlockMaterialList(TerrainData& t, int32_t blockId, const MaterialList* list) {
  BlockTableEntry* e = t.cache.Find(blockId);
  if (!e) return false;
  // Find does not load the block, so the list can be set beforehand; a block already in memory is
  // updated directly.
  e->extra = list;
  if (e->block) e->block->SetMaterialList(list);
  return true;
}
