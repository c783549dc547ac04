/*
 * Checks the stored bytes of a terrain block and turns them into a header, a height table and
 * levels that point into those bytes. LoadTerrainBlock finds the two volume entries and runs
 * ReadBlockHeader before MapBlockLevels, which takes its level count from the header. Both readers
 * finish their checks before they write, so a refused entry leaves the block as it was, and both
 * renew the stamp on success. Nodes are not copied, so the volume's mapping must outlive the
 * block.
 */
#include "render3d/terrain/terrain_block.h"

#include <algorithm>
#include <atomic>
#include <climits>

#include "services/volume_stream.h"

bool TerrainLevel::DenseCell(int32_t x, int32_t y, TerrainCell* out) const {
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return false;
  const size_t off = DenseCellOffset(x, y, widthLog2);
  // The offset divided by the node size is the node's index; a level may store fewer nodes than
  // its grid has places.
  if (off / kNodeBytes >= static_cast<size_t>(nodeCount)) return false;
  *out = DecodeCell(nodes + off);
  return true;
}

int32_t TerrainBlock::SetMaterialList(const MaterialList* list) {
  materials = list;
  inheritMaterials = list == nullptr ? 1 : 0;
  return inheritMaterials;
}

uint64_t NewTerrainStamp() {
  static std::atomic<uint64_t> next{1};
  // Relaxed order is enough, since the numbers need only be distinct. Counting starts at 1.
  return next.fetch_add(1, std::memory_order_relaxed);
}

bool ReadBlockHeader(TerrainBlock& block, const uint8_t* bytes, size_t size, int32_t baseShift) {
  if (!bytes) return false;
  BlockHeaderRecord h;
  if (!ReadRecord(bytes, size, h)) return false;
  // First level 2 with 3 levels must give top level 4. The sums are 64-bit so that extreme header
  // values cannot overflow past the test.
  if (h.levelCount < 1 || h.levelCount > kMaxBlockLevels || h.firstLevel < 0 ||
      int64_t{h.firstLevel} + h.levelCount - 1 != h.topLevel || int64_t{baseShift} + h.topLevel > kMaxBaseShift)
    return false;
  block.headerWord0 = h.unused;
  block.levelKey = h.levelKey;
  block.kept1 = h.kept1;
  block.kept2 = h.kept2;
  block.firstLevel = h.firstLevel;
  block.topLevel = h.topLevel;
  block.lowest = h.lowest;
  block.highest = h.highest;
  block.sharedHeights = h.sharedHeights == 0 ? 0 : 1;
  block.heights.clear();
  if (h.sharedHeights == 0) {
    block.heights.assign(h.heights.begin(), h.heights.end());
    // Index 255 thus reads as kUnstoredCorner, which FillMissing replaces from the parent cell.
    block.heights[255] = INT32_MAX;
  }
  block.stamp = NewTerrainStamp();
  block.inheritMaterials = h.inheritMaterials;
  block.levelCount = h.levelCount;
  block.materials = nullptr;
  return true;
}

bool MapBlockLevels(TerrainBlock& block, const uint8_t* bytes, size_t size) {
  if (!bytes || block.levelCount < 1) return false;
  const size_t records = 4 + static_cast<size_t>(block.levelCount) * kLevelRecordBytes;
  if (size < records) return false;
  std::vector<TerrainLevel> levels(static_cast<size_t>(block.levelCount));
  size_t at = records;
  for (int32_t k = 0; k < block.levelCount; ++k) {
    LevelRecordWords r;
    ReadRecord(bytes + 4 + static_cast<size_t>(k) * kLevelRecordBytes, kLevelRecordBytes, r);
    if (r.nodeCount < 1 || r.widthLog2 < 0 || r.heightLog2 < 0 || r.widthLog2 > kMaxLevelSizeLog2 ||
        r.heightLog2 > kMaxLevelSizeLog2)
      return false;
    const size_t nodeBytes = static_cast<size_t>(r.nodeCount) * kNodeBytes;
    // Tested against the bytes left: at never passes size, so the subtraction cannot wrap.
    if (nodeBytes > size - at) return false;
    // The top level is reached by position, so it must hold its whole grid.
    if (k == block.levelCount - 1 && (int64_t{1} << (r.widthLog2 + r.heightLog2)) > r.nodeCount) return false;
    TerrainLevel& l = levels[static_cast<size_t>(k)];
    l.nodes = bytes + at;
    l.nodeCount = r.nodeCount;
    l.widthLog2 = r.widthLog2;
    l.heightLog2 = r.heightLog2;
    l.word4 = r.word4;
    l.word5 = r.word5;
    at += nodeBytes;
  }
  block.levels = std::move(levels);
  block.mapped = true;
  block.stamp = NewTerrainStamp();
  return true;
}

std::unique_ptr<TerrainBlock> LoadTerrainBlock(VolumeStream& volume, int32_t id, int32_t baseShift) {
  const VolumeEntry* he = volume.FindEntryById(static_cast<uint32_t>(id));
  const uint8_t* header = volume.GetEntryDataById(static_cast<uint32_t>(id));
  // The bytes are parsed in place, so an entry with any other storage is refused.
  if (!he || !header || he->storage != VolumeStorage::Stored) return nullptr;
  auto block = std::make_unique<TerrainBlock>();
  if (!ReadBlockHeader(*block, header, he->size, baseShift)) return nullptr;
  // The level entry's id comes from the header's levelKey, so the header must be read first.
  const uint32_t key = static_cast<uint32_t>(block->levelKey) | kTerrainLevelEntryBit;
  const VolumeEntry* le = volume.FindEntryById(key);
  const uint8_t* levels = volume.GetEntryDataById(key);
  if (!le || !levels || le->storage != VolumeStorage::Stored || !MapBlockLevels(*block, levels, le->size)) return nullptr;
  return block;
}
