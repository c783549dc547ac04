// The editing side of the terrain: blocks built from height bitmaps, height tables, vertex and
// material edits, bitmaps out, block names, and the bounds and limits kept up to date; and the
// writer of the volume the reader opens. The data tool builds the sample terrain through it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "render3d/terrain/terrain_data.h"

class GFXBitmap;
class VolumeStream;

// Block operations. Level numbers are checked: one outside the block's levels, or a level whose
// cells the block does not own (mapped from a volume), is refused and nothing changes.
void SetBlockHeightTable(TerrainBlock& block, const int32_t table[256]);
// Level 0 from the bitmap, then n - 1 coarser levels (n < 0: level 0's width log2 + 1). False,
// block unchanged, for a bad bitmap, n = 0, more than 31 levels, or a coarse level whose finer
// level holds more nodes than a 14-bit child index reaches (more than 16384).
bool BuildBlockLevels(TerrainBlock& block, int32_t n, const GFXBitmap& bitmap);
bool BuildBlockLevelsFromFile(TerrainBlock& block, int32_t n, const char* fileName);
// The level's materials from the bitmap (rows from the bottom); the level's position, or -1.
int32_t SetLevelMaterials(TerrainBlock& block, int32_t level, const GFXBitmap& bitmap);
int32_t SetLevelMaterialsFromFile(TerrainBlock& block, int32_t level, const char* fileName);
bool SaveLevelHeights(const TerrainBlock& block, int32_t level, const char* fileName);
bool SaveLevelMaterials(const TerrainBlock& block, int32_t level, const char* fileName);
// Vertex (x, y) of level 0 takes the index at every level where it is a vertex.
void SetVertexHeightIndex(TerrainBlock& block, int32_t x, int32_t y, uint8_t index);
// One cell of a dense level the block owns; false outside it. The tools use it to make
// references, holes and unstored corners.
bool GetLevelCell(const TerrainBlock& block, int32_t level, int32_t x, int32_t y, TerrainCell* out);
bool SetLevelCell(TerrainBlock& block, int32_t level, int32_t x, int32_t y, const TerrainCell& cell);
// The block's levels read into owned storage from the volume's level entry; 0 (nothing
// allocated) when the entry cannot be opened or does not hold the levels the header promises.
int ReadBlockLevels(TerrainBlock& block, VolumeStream& volume);

// Terrain operations. Directory ids are checked: an unknown id changes nothing (false).
bool NewTerrainFromBitmap(TerrainData& terrain, int32_t n, const char* fileName);
// The same from a bitmap in memory.
bool NewTerrainFromBitmap(TerrainData& terrain, int32_t n, const GFXBitmap& bitmap);
// The block becomes the root (id 300) and gets a table entry; false when its bounds overflow.
bool SetTerrainRootBlock(TerrainData& terrain, std::unique_ptr<TerrainBlock> block);
// False (nothing changed) when the root's bounds at that origin leave the int32 range.
bool SetTerrainRootOrigin(TerrainData& terrain, int32_t x, int32_t y);
void UpdateTerrainBounds(TerrainData& terrain);
void UpdateTerrainLimits(TerrainData& terrain);
void SetTerrainBlockHeights(TerrainData& terrain, TerrainBlock& block, const int32_t table[256]);
void SetTerrainHeights(TerrainData& terrain, const int32_t table[256]);
void SetTerrainVertexHeight(TerrainData& terrain, TerrainBlock& block, int32_t x, int32_t y, uint8_t index);
bool SaveTerrainHeights(const TerrainData& terrain, int32_t level, const char* fileName);
int32_t LoadTerrainMaterials(TerrainData& terrain, int32_t level, const char* fileName);
bool SaveTerrainMaterials(const TerrainData& terrain, int32_t level, const char* fileName);
bool SetBlockName(TerrainData& terrain, int32_t blockId, const char* name);
bool SetBlockMaterialListName(TerrainData& terrain, int32_t blockId, const char* fileName);
// Adds a block under its own id (its level-entry key); false when the id is taken or is 300.
bool AddTerrainBlock(TerrainData& terrain, int32_t blockId, std::unique_ptr<TerrainBlock> block);

// Writes the terrain as a volume: header, block table and every block's header and levels. Each
// table entry must hold a block. Written beside the file and renamed over it.
bool SaveTerrainVolume(const TerrainData& terrain, const std::string& fileName, std::string* error);
