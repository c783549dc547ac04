/*
 * Builds, edits and saves block terrain in memory. Level data comes from a bitmap through
 * BuildBlockLevels or from a volume entry through ReadBlockLevels; both fill a local list of
 * levels and move it into the block once nothing more can fail. Cell edits then go to the bytes
 * the block owns and give the block a new stamp. The table in t.cache owns the blocks while t.root
 * merely points at one, so changing the root or a height table is followed by recomputing the
 * terrain's limits, and changing the root or origin by recomputing its bounds. SaveTerrainVolume
 * writes those stored values as they stand.
 */
#include "render3d/terrain/terrain_edit.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>

#include "services/volume_stream.h"
#include "gfx/gfx_bitmap.h"
#include "platform/file.h"

namespace {

// The level at `level` when the block owns its cells.
TerrainLevel* OwnedLevel(TerrainBlock& block, int32_t level) {
  TerrainLevel* l = block.Level(level);
  return l && l->owned ? l : nullptr;
}

// The level's nodes pointer aims into the grid's own cell vector. Moving the unique_ptr leaves
// that vector where it is, so the pointer stays valid, but resizing cells afterwards would leave
// it dangling.
TerrainLevel LevelFromGrid(std::unique_ptr<TerrainCellGrid> grid) {
  TerrainLevel l;
  l.nodes = grid->cells.data();
  l.nodeCount = grid->quadCount;
  l.widthLog2 = grid->xBits;
  l.heightLog2 = grid->yBits;
  // Comes last because the lines above still read through grid.
  l.owned = std::move(grid);
  return l;
}

// A dense cell's bytes inside an owned level, or null.
uint8_t* OwnedCellBytes(TerrainLevel& l, int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= l.Width() || y >= l.Height()) return nullptr;
  const size_t off = DenseCellOffset(x, y, l.widthLog2);
  // A level read from a volume can hold fewer nodes than its width and height imply, so
  // coordinates inside the level may still lie past the stored bytes.
  return off + kCellBytes <= l.owned->cells.size() ? &l.owned->cells[off] : nullptr;
}

// Root bounds for an origin: false when they leave the int32 range.
bool RootBounds(const TerrainData& t, const TerrainBlock* root, int32_t ox, int32_t oy, int32_t out[4]) {
  // Without a root the bounds shrink to an empty rectangle at the origin.
  if (!root) {
    out[0] = out[2] = ox;
    out[1] = out[3] = oy;
    return true;
  }
  const TerrainLevel* l = root->Level(root->topLevel);
  if (!l) return false;
  const int32_t s = t.baseShift + root->topLevel;
  // Keeps the int64 shifts below within 62 bits. The extra 1 is there because a level is 2^(log2 +
  // 1) cells across, two for each node.
  if (s < 0 || s + l->widthLog2 + 1 > 62 || s + l->heightLog2 + 1 > 62) return false;
  // Multiplies instead of shifting ox and oy, as an origin may be negative.
  const int64_t left = int64_t{ox} * (int64_t{1} << s), top = int64_t{oy} * (int64_t{1} << s);
  const int64_t right = left + (int64_t{1} << (s + l->widthLog2 + 1));
  const int64_t bottom = top + (int64_t{1} << (s + l->heightLog2 + 1));
  // The far edges must fit as well, so a root ending exactly at 2^31 is refused.
  for (int64_t v : {left, top, right, bottom})
    if (v < INT32_MIN || v > INT32_MAX) return false;
  out[0] = static_cast<int32_t>(left);
  out[1] = static_cast<int32_t>(top);
  out[2] = static_cast<int32_t>(right);
  out[3] = static_cast<int32_t>(bottom);
  return true;
}

}  // namespace

void SetBlockHeightTable(TerrainBlock& block, const int32_t table[256]) {
  block.sharedHeights = 0;
  block.heights.assign(table, table + 256);
  // Index 255 marks a corner without a height, so whatever the caller passed in table[255] is
  // overwritten.
  block.heights[255] = INT32_MAX;
  block.stamp = NewTerrainStamp();
  // Both scans stop before entry 255; otherwise highest would come out as INT32_MAX. They cover
  // the other 255 entries whether or not a cell uses them.
  block.lowest = *std::min_element(block.heights.begin(), block.heights.begin() + 255);
  block.highest = *std::max_element(block.heights.begin(), block.heights.begin() + 255);
}

bool BuildBlockLevels(TerrainBlock& block, int32_t n, const GFXBitmap& bitmap) {
  auto grid = std::make_unique<TerrainCellGrid>();
  if (!grid->BuildFromBitmap(bitmap)) return false;
  // A negative n derives the count from the bitmap's grid: xBits = 3 gives 4 levels.
  if (n < 0) n = grid->xBits + 1;
  if (n < 1 || n > kMaxBlockLevels) return false;
  std::vector<TerrainLevel> levels;
  levels.push_back(LevelFromGrid(std::move(grid)));
  for (int32_t k = 1; k < n; ++k) {
    // Each level is built from the one before it. The reference is to the grid on the heap, not to
    // the vector element, so it does not depend on where the vector keeps its levels.
    const TerrainCellGrid& finer = *levels.back().owned;
    auto coarse = std::make_unique<TerrainCellGrid>();
    if (!coarse->BuildFromTerrain(finer.cells.data(), finer.quadCount, finer.xBits, finer.yBits)) return false;
    levels.push_back(LevelFromGrid(std::move(coarse)));
  }
  // The block changes from here on; the failure returns above leave it as it was.
  block.levels = std::move(levels);
  block.levelCount = n;
  block.firstLevel = 0;
  block.topLevel = n - 1;
  block.kept1 = block.kept2 = 0;
  block.mapped = false;
  block.sharedHeights = 1;
  block.inheritMaterials = 1;
  // Drops the block's own height table along with the flag set above, so SetBlockHeightTable has
  // to be called after the build, not before.
  block.heights.clear();
  block.stamp = NewTerrainStamp();
  block.materials = nullptr;
  return true;
}

bool BuildBlockLevelsFromFile(TerrainBlock& block, int32_t n, const char* fileName) {
  std::unique_ptr<GFXBitmap> bm(GFXBitmap::LoadFile(fileName, 0));
  return bm && BuildBlockLevels(block, n, *bm);
}

int32_t SetLevelMaterials(TerrainBlock& block, int32_t level, const GFXBitmap& bitmap) {
  TerrainLevel* l = OwnedLevel(block, level);
  if (!l) return -1;
  l->owned->SetTypesFromBitmap(bitmap);
  // The position counts from firstLevel, which BuildBlockLevels sets to 0, so for a freshly built
  // block it equals level.
  const int32_t position = level - block.firstLevel;
  if (block.kept2 < position) block.kept2 = level;
  return position;
}

int32_t SetLevelMaterialsFromFile(TerrainBlock& block, int32_t level, const char* fileName) {
  std::unique_ptr<GFXBitmap> bm(GFXBitmap::LoadFile(fileName, 0));
  return bm ? SetLevelMaterials(block, level, *bm) : -1;
}

bool SaveLevelHeights(const TerrainBlock& block, int32_t level, const char* fileName) {
  const TerrainLevel* l = block.Level(level);
  return l && l->owned && l->owned->SaveHeightsToBitmap(fileName);
}

bool SaveLevelMaterials(const TerrainBlock& block, int32_t level, const char* fileName) {
  const TerrainLevel* l = block.Level(level);
  return l && l->owned && l->owned->SaveTypesToBitmap(fileName);
}

// Moves a vertex by changing the corner index in the cells that meet there, first at level 0 and
// then at each coarser level that shares the vertex. The heights themselves stay in the block's
// table.
void SetVertexHeightIndex(TerrainBlock& block, int32_t x, int32_t y, uint8_t index) {
  if (block.levels.empty() || !block.levels[0].owned) return;
  const int32_t w0 = block.levels[0].widthLog2, h0 = block.levels[0].heightLog2;
  // There is one more vertex than cells along a side, so the upper limit is included: w0 = 2 means
  // 8 cells and x from 0 to 8.
  if (x < 0 || x > (1 << (w0 + 1)) || y < 0 || y > (1 << (h0 + 1))) return;
  for (size_t k = 0; k < block.levels.size() && k < 31; ++k) {
    const int32_t step = 1 << k;
    // A vertex missing from one level is missing from all coarser ones, so the loop can stop.
    // Vertex (12, 8) is edited at steps 1, 2 and 4, then stops at step 8 because 12 % 8 is 4.
    if (x % step != 0 || y % step != 0) break;
    TerrainLevel& l = block.levels[k];
    if (!l.owned) break;
    const int32_t X = x >> k, Y = y >> k, W = l.Width(), H = l.Height();
    auto edit = [&](int32_t cx, int32_t cy, int corner) {
      uint8_t* p = OwnedCellBytes(l, cx, cy);
      if (!p) return;
      TerrainCell c = DecodeCell(p);
      if (c.corner[corner] == kNoHeight) return;  // an unstored corner stays unstored
      c.corner[corner] = index;
      // Has to run between the corner change and EncodeCell, so that the updated cell is what gets
      // stored.
      UpdateCellTopIndex(c);
      EncodeCell(p, c);
      block.stamp = NewTerrainStamp();
    };
    // The vertex is the origin corner of cell (X, Y), the +y corner of the cell below it in y, the
    // +x corner of the cell before it in x, and the far corner of the diagonal one. The conditions
    // drop neighbours beyond the edge: at vertex (8, 8) of an 8 by 8 level just cell (7, 7) is
    // edited.
    if (X < W && Y < H) edit(X, Y, 0);
    if (X < W && Y > 0) edit(X, Y - 1, 1);
    if (X > 0 && Y < H) edit(X - 1, Y, 3);
    if (X > 0 && Y > 0) edit(X - 1, Y - 1, 2);
  }
}

bool GetLevelCell(const TerrainBlock& block, int32_t level, int32_t x, int32_t y, TerrainCell* out) {
  // The const_cast lets the lookup be shared with the editing functions; the bytes are only read
  // here.
  TerrainLevel* l = OwnedLevel(const_cast<TerrainBlock&>(block), level);
  const uint8_t* p = l ? OwnedCellBytes(*l, x, y) : nullptr;
  if (!p) return false;
  *out = DecodeCell(p);
  return true;
}

bool SetLevelCell(TerrainBlock& block, int32_t level, int32_t x, int32_t y, const TerrainCell& cell) {
  TerrainLevel* l = OwnedLevel(block, level);
  uint8_t* p = l ? OwnedCellBytes(*l, x, y) : nullptr;
  if (!p) return false;
  // The cell is encoded as passed, without the UpdateCellTopIndex call that SetVertexHeightIndex
  // makes, so the caller must supply a top that suits the corners.
  EncodeCell(p, cell);
  block.stamp = NewTerrainStamp();
  return true;
}

// The block's levelKey and levelCount must already be filled in, as they choose the entry and say
// how many records to expect.
int ReadBlockLevels(TerrainBlock& block, VolumeStream& volume) {
  const uint32_t key = static_cast<uint32_t>(block.levelKey) | kTerrainLevelEntryBit;
  if (!volume.OpenEntryById(key) || volume.GetStatus() != StreamStatus::Ok) return 0;
  const int64_t size = volume.GetEntrySizeById(key);
  auto finish = [&](int result) {
    volume.Close();
    return result;
  };
  if (block.levelCount < 1 || block.levelCount > kMaxBlockLevels) return finish(0);
  // Running total of the bytes the entry must hold: the leading word, the records, then each
  // level's nodes. Two levels need 4 + 48 = 52 bytes before any node.
  int64_t used = 4 + int64_t{block.levelCount} * kLevelRecordBytes;
  if (size < used) return finish(0);
  uint8_t word[4];
  if (!volume.Read(4, word)) return finish(0);
  std::vector<LevelRecordWords> records(static_cast<size_t>(block.levelCount));
  for (LevelRecordWords& r : records) {
    uint8_t bytes[kLevelRecordBytes];
    if (!volume.Read(kLevelRecordBytes, bytes)) return finish(0);
    ReadRecord(bytes, sizeof bytes, r);
    if (r.nodeCount < 1 || r.widthLog2 < 0 || r.heightLog2 < 0 || r.widthLog2 > kMaxLevelSizeLog2 ||
        r.heightLog2 > kMaxLevelSizeLog2)
      return finish(0);
    used += int64_t{r.nodeCount} * kNodeBytes;
    // Checked before any node storage is allocated, so a node count too large for the entry is
    // refused without reserving memory for it.
    if (used > size) return finish(0);
  }
  // The coarsest level must be complete, with a node for each 2 by 2 group of cells: widthLog2 3
  // and heightLog2 2 need 32 nodes. Finer levels may hold fewer.
  if ((int64_t{1} << (records.back().widthLog2 + records.back().heightLog2)) > records.back().nodeCount)
    return finish(0);
  std::vector<TerrainLevel> levels;
  for (const LevelRecordWords& r : records) {
    auto grid = std::make_unique<TerrainCellGrid>();
    grid->cells.resize(static_cast<size_t>(r.nodeCount) * kNodeBytes);
    const int32_t n = static_cast<int32_t>(grid->cells.size());
    if (!volume.Read(n, grid->cells.data())) return finish(0);
    grid->quadCount = r.nodeCount;
    grid->xBits = r.widthLog2;
    grid->yBits = r.heightLog2;
    grid->rowCells = 1 << (r.widthLog2 + 2);
    TerrainLevel l = LevelFromGrid(std::move(grid));
    // Carried along unchanged so that LevelBytes writes the same two words back.
    l.word4 = r.word4;
    l.word5 = r.word5;
    levels.push_back(std::move(l));
  }
  block.levels = std::move(levels);
  block.mapped = false;
  block.stamp = NewTerrainStamp();
  return finish(1);
}

bool NewTerrainFromBitmap(TerrainData& t, int32_t n, const GFXBitmap& bitmap) {
  auto block = std::make_unique<TerrainBlock>();
  if (!BuildBlockLevels(*block, n, bitmap)) return false;
  const int32_t oldShift = t.baseShift;
  // Makes a level-0 cell 512 units wide. RootBounds reads the shift from t, so it is set before
  // the check and restored if the check fails.
  t.baseShift = 9;
  int32_t bounds[4];
  if (!RootBounds(t, block.get(), 0, 0, bounds)) {
    t.baseShift = oldShift;
    return false;
  }
  // The origin must be reset before SetTerrainRootBlock, which computes the bounds from it. The
  // check above used the same origin.
  t.originX = t.originY = 0;
  t.stamp = NewTerrainStamp();
  return SetTerrainRootBlock(t, std::move(block));
}

bool NewTerrainFromBitmap(TerrainData& t, int32_t n, const char* fileName) {
  std::unique_ptr<GFXBitmap> bm(GFXBitmap::LoadFile(fileName, 0));
  return bm && NewTerrainFromBitmap(t, n, *bm);
}

// Takes ownership in either case: a refused block is destroyed on return, with the terrain
// unchanged.
bool SetTerrainRootBlock(TerrainData& t, std::unique_ptr<TerrainBlock> block) {
  int32_t bounds[4];
  if (!block || !RootBounds(t, block.get(), t.originX, t.originY, bounds)) return false;
  block->levelKey = kTerrainRootBlockId;
  // Taken before the block is moved into the table. The entry owns the block, so root would dangle
  // if that entry dropped or replaced it without updating root.
  t.root = block.get();
  t.stamp = NewTerrainStamp();
  if (BlockTableEntry* e = t.cache.Find(kTerrainRootBlockId)) {
    // Destroys the block the entry held before, so pointers to the old root end here.
    e->block = std::move(block);
    BlockTable::Refresh(*e);
  } else {
    t.cache.Add(std::move(block));
  }
  t.cache.Pin(kTerrainRootBlockId);
  UpdateTerrainLimits(t);
  UpdateTerrainBounds(t);
  return true;
}

bool SetTerrainRootOrigin(TerrainData& t, int32_t x, int32_t y) {
  int32_t bounds[4];
  if (!RootBounds(t, t.root, x, y, bounds)) return false;
  t.originX = x;
  t.originY = y;
  t.stamp = NewTerrainStamp();
  UpdateTerrainBounds(t);
  return true;
}

void UpdateTerrainBounds(TerrainData& t) {
  int32_t b[4];
  if (!RootBounds(t, t.root, t.originX, t.originY, b)) return;  // the setters refuse such roots
  t.left = b[0];
  t.top = b[1];
  t.right = b[2];
  t.bottom = b[3];
}

void UpdateTerrainLimits(TerrainData& t) {
  // Starts from reversed extremes so the first entry replaces them. With an empty table they
  // remain, leaving lowest above highest.
  t.lowest = INT32_MAX;
  t.highest = INT32_MIN;
  t.levelLimit1 = INT32_MAX;
  t.levelLimit2 = INT32_MIN;
  for (BlockTableEntry& e : t.cache.entries) {
    // Comes first because the entry's summary, not the block, is read below.
    BlockTable::Refresh(e);
    t.lowest = std::min(t.lowest, e.lowest);
    t.highest = std::max(t.highest, e.highest);
    t.levelLimit1 = std::min(t.levelLimit1, e.firstLevel);
    t.levelLimit2 = std::max(t.levelLimit2, e.topLevel);
  }
}

void SetTerrainBlockHeights(TerrainData& t, TerrainBlock& block, const int32_t table[256]) {
  SetBlockHeightTable(block, table);
  UpdateTerrainLimits(t);
}

void SetTerrainHeights(TerrainData& t, const int32_t table[256]) {
  if (t.root) SetTerrainBlockHeights(t, *t.root, table);
}

// Takes x and y in terrain units measured from the block's corner; the terrain's origin is not
// subtracted. The shift rounds down to a vertex: with s = 9, x = 1300 becomes vertex 2, at 1024.
// Negative values stay negative and SetVertexHeightIndex rejects them.
void SetTerrainVertexHeight(TerrainData& t, TerrainBlock& block, int32_t x, int32_t y, uint8_t index) {
  const int32_t s = block.firstLevel + t.baseShift;
  if (s < 0 || s > 31) return;
  SetVertexHeightIndex(block, x >> s, y >> s, index);
}

bool SaveTerrainHeights(const TerrainData& t, int32_t level, const char* fileName) {
  return t.root && SaveLevelHeights(*t.root, level, fileName);
}

int32_t LoadTerrainMaterials(TerrainData& t, int32_t level, const char* fileName) {
  return t.root ? SetLevelMaterialsFromFile(*t.root, level, fileName) : -1;
}

bool SaveTerrainMaterials(const TerrainData& t, int32_t level, const char* fileName) {
  return t.root && SaveLevelMaterials(*t.root, level, fileName);
}

// The name is kept in the table entry, so it can be set even when the entry holds no block.
bool SetBlockName(TerrainData& t, int32_t blockId, const char* name) {
  BlockTableEntry* e = t.cache.Find(blockId);
  if (!e) return false;
  SetOwnedString(e->name, name);
  return true;
}

bool SetBlockMaterialListName(TerrainData& t, int32_t blockId, const char* fileName) {
  BlockTableEntry* e = t.cache.Find(blockId);
  if (!e) return false;
  SetOwnedString(e->listName, fileName);
  return true;
}

bool AddTerrainBlock(TerrainData& t, int32_t blockId, std::unique_ptr<TerrainBlock> block) {
  // Id 300 has to go through SetTerrainRootBlock, which also sets t.root and the bounds.
  if (!block || blockId == kTerrainRootBlockId || t.cache.Find(blockId)) return false;
  // Set before Add, which is handed no separate id.
  block->levelKey = blockId;
  t.cache.Add(std::move(block));
  UpdateTerrainLimits(t);
  return true;
}

namespace {

std::vector<uint8_t> HeaderBytes(const TerrainData& t) {
  TerrainHeaderRecord h;
  h.version = kTerrainVersion;
  h.headerValue = t.headerValue;
  h.baseShift = t.baseShift;
  h.originX = t.originX;
  h.originY = t.originY;
  h.left = t.left;
  h.top = t.top;
  h.right = t.right;
  h.bottom = t.bottom;
  h.levelLimit1 = t.levelLimit1;
  h.levelLimit2 = t.levelLimit2;
  h.lowest = t.lowest;
  h.highest = t.highest;
  std::vector<uint8_t> out;
  AppendRecord(out, h);
  return out;
}

std::vector<uint8_t> BlockHeaderBytes(const TerrainBlock& b) {
  BlockHeaderRecord h;
  h.unused = b.headerWord0;
  h.levelKey = b.levelKey;
  h.kept1 = b.kept1;
  h.kept2 = b.kept2;
  h.firstLevel = b.firstLevel;
  h.topLevel = b.topLevel;
  h.lowest = b.lowest;
  h.highest = b.highest;
  // The flag alone is not enough: a table of another size is stored as shared. The layout writes
  // the 256 heights only when sharedHeights is 0, making the record 1068 bytes instead of 44.
  const bool own = !b.sharedHeights && b.heights.size() == 256;
  h.sharedHeights = own ? 0 : 1;
  if (own) std::copy(b.heights.begin(), b.heights.end(), h.heights.begin());
  h.inheritMaterials = b.inheritMaterials;
  // Counts the actual levels, so the header agrees with the records LevelBytes writes.
  h.levelCount = static_cast<int32_t>(b.levels.size());
  std::vector<uint8_t> out;
  AppendRecord(out, h);
  return out;
}

std::vector<uint8_t> LevelBytes(const TerrainBlock& b) {
  // The entry opens with an unused zero word. Two levels of 4 and 1 nodes give 4 + 48 + 128 + 32 =
  // 212 bytes.
  std::vector<uint8_t> out(4, 0);
  for (const TerrainLevel& l : b.levels) {
    LevelRecordWords r;
    r.nodeCount = l.nodeCount;
    r.widthLog2 = l.widthLog2;
    r.heightLog2 = l.heightLog2;
    r.word4 = l.word4;
    r.word5 = l.word5;
    AppendRecord(out, r);
  }
  // Copies through nodes rather than owned, so levels mapped from a volume are written too.
  for (const TerrainLevel& l : b.levels) out.insert(out.end(), l.nodes, l.nodes + static_cast<size_t>(l.nodeCount) * kNodeBytes);
  return out;
}

}  // namespace

bool SaveTerrainVolume(const TerrainData& t, const std::string& fileName, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (!t.root) return fail("the terrain has no root block");
  struct Item {
    uint32_t id;
    std::vector<uint8_t> bytes;
  };
  // The entries are all built in memory first, so a block that is not loaded fails the save before
  // a file is created.
  std::vector<Item> items;
  items.push_back({kTerrainHeaderEntry, HeaderBytes(t)});
  items.push_back({kTerrainDirectoryEntry, t.cache.Stored()});
  for (const BlockTableEntry& e : t.cache.entries) {
    if (!e.block) return fail("block " + std::to_string(e.blockId) + " is not loaded");
    if (e.block->levels.empty()) return fail("block " + std::to_string(e.blockId) + " has no levels");
    items.push_back({static_cast<uint32_t>(e.blockId), BlockHeaderBytes(*e.block)});
    // The bit keeps a block's two entries apart: for the root, 300 is the header and 0x4012C the
    // levels.
    items.push_back({static_cast<uint32_t>(e.block->levelKey) | kTerrainLevelEntryBit, LevelBytes(*e.block)});
  }
  const std::string part = fileName + ".part";
  VolumeRWStream vol;
  // Closes the volume before deleting the partial file, since Windows can refuse to remove an open
  // one. The error_code form of remove keeps a failed delete from throwing and hiding the real
  // reason.
  auto abandon = [&](const std::string& why) {
    vol.CloseVolume();
    std::error_code ec;
    std::filesystem::remove(part, ec);
    return fail(why);
  };
  if (!vol.Create(part, static_cast<int32_t>(items.size()), 0)) return abandon("cannot create " + part);
  for (const Item& it : items) {
    // Must precede the cast, because entry sizes are passed as int32.
    if (it.bytes.size() > 0x7FFF0000u) return abandon("entry " + std::to_string(it.id) + " is too large");
    const int32_t size = static_cast<int32_t>(it.bytes.size());
    if (!vol.AddEntryById(it.id, VolumeStorage::Stored, size) || !vol.Write(size, it.bytes.data()))
      return abandon("cannot write entry " + std::to_string(it.id));
    vol.Close();
  }
  // Closing can fail too, so it is checked before the existing file is replaced.
  if (!vol.CloseVolume()) return abandon("cannot finish " + part);
  if (!platform::CommitNewFile(part, fileName)) return abandon("cannot replace " + fileName);
  return true;
}
