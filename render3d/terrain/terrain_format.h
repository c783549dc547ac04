// The stored forms of a terrain volume (".ted"), described once for the reader and the writer.
// The volume is a numbered-entry volume archive: entry 100 the header, entry 200 the block
// directory, one header entry per block (its block id) and one level entry per block (its
// level-entry key OR 0x40000). Every integer is a 32-bit little-endian word except in cells.
#pragma once
#include <array>
#include <cstdint>

#include "services/record_layout.h"

constexpr uint32_t kTerrainHeaderEntry = 100;
constexpr uint32_t kTerrainDirectoryEntry = 200;
constexpr int32_t kTerrainRootBlockId = 300;
constexpr uint32_t kTerrainLevelEntryBit = 0x40000;
constexpr int32_t kTerrainVersion = 100;
constexpr int32_t kMaxBaseShift = 30;  // a level-0 cell of 2^30 units is as coarse as int32 allows
constexpr int32_t kMaxLevelSizeLog2 = 14;  // width/height log2 of a level: 2^15 cells a side
constexpr int32_t kMaxBlockLevels = 31;

// Entry 100.
struct TerrainHeaderRecord {
  int32_t version = kTerrainVersion;
  int32_t headerValue = 500;
  int32_t baseShift = 0;
  int32_t originX = 0, originY = 0;  // in top-level cells of the root block
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t levelLimit1 = 0, levelLimit2 = 0;
  int32_t lowest = 0, highest = 0;
};

template <class Io>
void Layout(Io& io, TerrainHeaderRecord& h) {
  io.Field(h.version);
  io.Field(h.headerValue);
  io.Field(h.baseShift);
  io.Field(h.originX);
  io.Field(h.originY);
  io.Field(h.left);
  io.Field(h.top);
  io.Field(h.right);
  io.Field(h.bottom);
  io.Field(h.levelLimit1);
  io.Field(h.levelLimit2);
  io.Field(h.lowest);
  io.Field(h.highest);
}

// Entry 200: an unused word and the record count, then the 48-byte records, then for each record
// in order its name string (when word 0 is non-zero) and its material-list name (word 10).
struct DirectoryHead {
  int32_t unused = 0;
  int32_t count = 0;
};

template <class Io>
void Layout(Io& io, DirectoryHead& d) {
  io.Field(d.unused);
  io.Field(d.count);
}

// One directory record as stored. Words 2 and 9 held pointers and word 11 the cache stamp; the
// reader ignores them. Words 3-8 are the block summary the editor keeps up to date.
struct DirectoryRecordWords {
  int32_t nameFlag = 0;
  int32_t blockId = 0;
  int32_t blockWord = 0;
  int32_t across = 0, down = 0;  // log2 of the finest level's cells across and down
  int32_t firstLevel = 0, topLevel = 0;
  int32_t lowest = 0, highest = 0;
  int32_t extraWord = 0;
  int32_t listFlag = 0;
  int32_t stamp = 0;
};

template <class Io>
void Layout(Io& io, DirectoryRecordWords& r) {
  io.Field(r.nameFlag);
  io.Field(r.blockId);
  io.Field(r.blockWord);
  io.Field(r.across);
  io.Field(r.down);
  io.Field(r.firstLevel);
  io.Field(r.topLevel);
  io.Field(r.lowest);
  io.Field(r.highest);
  io.Field(r.extraWord);
  io.Field(r.listFlag);
  io.Field(r.stamp);
}

constexpr int32_t kDirectoryRecordBytes = 48;

// A block's header entry. The height table is stored only when the block has its own heights.
struct BlockHeaderRecord {
  int32_t unused = 0;
  int32_t levelKey = 0;
  int32_t kept1 = 0, kept2 = 0;
  int32_t firstLevel = 0, topLevel = 0;
  int32_t lowest = 0, highest = 0;
  int32_t sharedHeights = 1;
  std::array<int32_t, 256> heights{};
  int32_t inheritMaterials = 1;
  int32_t levelCount = 0;
};

template <class Io>
void Layout(Io& io, BlockHeaderRecord& h) {
  io.Field(h.unused);
  io.Field(h.levelKey);
  io.Field(h.kept1);
  io.Field(h.kept2);
  io.Field(h.firstLevel);
  io.Field(h.topLevel);
  io.Field(h.lowest);
  io.Field(h.highest);
  io.Field(h.sharedHeights);
  if (h.sharedHeights == 0)
    for (int32_t& v : h.heights) io.Field(v);
  io.Field(h.inheritMaterials);
  io.Field(h.levelCount);
}

// A block's level entry: an unused word, levelCount of these, then each level's nodes
// (nodeCount x 32 bytes), finest level first. Word 0 held the node pointer.
struct LevelRecordWords {
  int32_t nodeWord = 0;
  int32_t nodeCount = 0;
  int32_t widthLog2 = 0, heightLog2 = 0;
  int32_t word4 = 0, word5 = 0;
};

template <class Io>
void Layout(Io& io, LevelRecordWords& l) {
  io.Field(l.nodeWord);
  io.Field(l.nodeCount);
  io.Field(l.widthLog2);
  io.Field(l.heightLog2);
  io.Field(l.word4);
  io.Field(l.word5);
}

constexpr int32_t kLevelRecordBytes = 24;

// A cell (8 bytes; four make a 32-byte node, the child at (x bit, y bit) at 8 x + 16 y).
// Code: 0x0000-0x3FFF leaf; 0x4000-0x7FFF subdivided (low 14 bits: child node in the next finer
// level); 0x8000-0xBFFF reference to block (low 14 bits); 0xC000-0xFFFF empty. Corners c0 at the
// cell origin, c1 +y, c2 +x +y, c3 +x, each an index into the block's height table (255 none).
struct TerrainCell {
  uint16_t code = 0;
  uint8_t corner[4] = {0, 0, 0, 0};
  uint8_t material = 255;
  uint8_t top = 0;
};

template <class Io>
void Layout(Io& io, TerrainCell& c) {
  io.Field(c.code);
  for (uint8_t& k : c.corner) io.Field(k);
  io.Field(c.material);
  io.Field(c.top);
}

constexpr int32_t kCellBytes = 8;
constexpr int32_t kNodeBytes = 32;
