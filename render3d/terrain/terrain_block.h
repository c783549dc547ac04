// A terrain block: a height table, a material list and a stack of levels, finest first. Levels
// mapped from a volume are views into its mapping; levels built by the editor own their cells.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "render3d/terrain/terrain_cell_grid.h"

// Terrain blocks hold the shape library's material lists.
class QVMaterialList;
using MaterialList = QVMaterialList;
class VolumeStream;

struct TerrainLevel {
  const uint8_t* nodes = nullptr;  // nodeCount x 32 bytes
  int32_t nodeCount = 0;
  int32_t widthLog2 = 0, heightLog2 = 0;  // of the level in nodes
  int32_t word4 = 0, word5 = 0;
  std::unique_ptr<TerrainCellGrid> owned;  // the cells, when the level owns them

  int32_t Width() const { return 1 << (widthLog2 + 1); }  // in cells
  int32_t Height() const { return 1 << (heightLog2 + 1); }
  // Cell (x bit, y bit) of a node; the caller has checked the node index.
  TerrainCell NodeCell(int32_t node, int32_t xBit, int32_t yBit) const {
    return DecodeCell(nodes + static_cast<size_t>(node) * kNodeBytes + 8 * xBit + 16 * yBit);
  }
  // Cell (x, y) of a dense level (the top level of every block); false when outside.
  bool DenseCell(int32_t x, int32_t y, TerrainCell* out) const;
};

// A stamp never handed out before (thread-safe), for the states of blocks and terrains.
uint64_t NewTerrainStamp();

struct TerrainBlock {
  int32_t headerWord0 = 0;
  int32_t levelKey = 0;
  int32_t kept1 = 0, kept2 = 0;
  int32_t levelCount = 0;
  std::vector<TerrainLevel> levels;
  int32_t firstLevel = 0, topLevel = 0;
  bool mapped = false;  // the levels are views into the volume's mapping
  int32_t sharedHeights = 1, inheritMaterials = 1;
  int32_t lowest = 0, highest = 0;
  std::vector<int32_t> heights;  // 256 entries (255 = the largest int32) when not shared
  // A number no other state of the block had: the ground height's copies of its cells and
  // heights compare it. Every writer of the heights, the levels or their cells (ReadBlockHeader,
  // MapBlockLevels, the editor's block operations) renews it; write them through those.
  uint64_t stamp = NewTerrainStamp();
  const MaterialList* materials = nullptr;

  // The level of a level number, or null outside the block's levels.
  TerrainLevel* Level(int32_t number) {
    const int64_t k = int64_t{number} - firstLevel;
    return k >= 0 && k < static_cast<int64_t>(levels.size()) ? &levels[static_cast<size_t>(k)] : nullptr;
  }
  const TerrainLevel* Level(int32_t number) const { return const_cast<TerrainBlock*>(this)->Level(number); }
  // Stores the list; the inherit flag becomes 1 exactly when there is none. Returns the flag.
  int32_t SetMaterialList(const MaterialList* list);
};

// Reads a block header from its entry's bytes; false when short or when a count is not sane
// (levels outside 1..31, top level not first + count - 1, base shift + top level past 30).
bool ReadBlockHeader(TerrainBlock& block, const uint8_t* bytes, size_t size, int32_t baseShift);
// Points the block's levels at their nodes in the level entry's bytes (which must outlive the
// block); false when the records or nodes do not fit the entry or a top level is not dense.
bool MapBlockLevels(TerrainBlock& block, const uint8_t* bytes, size_t size);
// Header and levels of block `id` from a mapped volume; null when either cannot be read.
std::unique_ptr<TerrainBlock> LoadTerrainBlock(VolumeStream& volume, int32_t id, int32_t baseShift);
