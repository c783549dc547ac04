// The ground questions of the simulation: height and slope under a point, whether a point is at
// or below the ground, the terrain's height range and bounds. Every answer comes from the cell
// geometry of TerrainCellCorners. Without a terrain, or outside it, the ground is height 0 with
// the normal (0, 0, 1).
//
// The kind of ground under a point ("ground type" to the simulation, GetGroundTypeAt) is the
// surface class 0-4 read from the ground thumbnails, 4 being water; it needs the terrain's
// texture materials and is answered with them, not here.
#pragma once
#include <cstdint>

#include "render3d/math/vector3.h"
#include "render3d/terrain/terrain_data.h"

struct GroundCell {
  float height = 0.0f;
  Vector3 normal{0.0f, 0.0f, 1.0f};  // unnormalised; z is the cell's size
  // The cell's material: its index in the list of its block (kNoMaterial for none, and outside).
  const MaterialList* materials = nullptr;
  uint8_t material = kNoMaterial;
};

// The ground under the point, in the located cell when one is given (it must hold the point).
GroundCell QueryGround(TerrainData* terrain, int32_t x, int32_t y, const LocatedCell* located = nullptr);
// The cell's corners with the unstored ones filled from its parent, its size and origin.
struct TerrainCellCorners;
void LocatedCorners(const TerrainData& terrain, const LocatedCell& cell, TerrainCellCorners* corners, int64_t* originX,
                    int64_t* originY);

// Coordinates truncated toward zero; the height truncated to a whole unit. Points beyond the
// int32 range are outside.
int32_t GetGroundHeight(TerrainData* terrain, float x, float y);
int32_t GetGroundHeightAtIntPoint(TerrainData* terrain, int32_t x, int32_t y, int32_t z);
GroundCell GetGroundCell(TerrainData* terrain, int32_t x, int32_t y);
// The position's z := the ground height (not truncated); the angles keep their heading (z) and
// take the pitch and roll of the ground plane.
void PlaceOnGround(TerrainData* terrain, Vector3& position, Vector3& angles);
void PlaceOnGroundAtIntPoint(TerrainData* terrain, const int32_t position[3], Vector3& angles);
// The header's height range; 0 and 0 without a terrain.
int32_t GetTerrainMinHeight(const TerrainData* terrain);
int32_t GetTerrainMaxHeight(const TerrainData* terrain);
// Left, top, right, bottom; all 0 without a terrain.
void GetTerrainBounds(const TerrainData* terrain, int32_t out[4]);
// 1 when the ground under (x, y) is at least z high. A z above the terrain's highest height, or
// (with a located cell) above all four of its corners, gives 0 at once and leaves *height as it
// was; otherwise *height := the truncated ground height.
int32_t IsAtOrBelowGround(TerrainData* terrain, int32_t* height, const LocatedCell* located, int32_t x, int32_t y,
                          int32_t z);
