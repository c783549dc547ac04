// Line of sight over the terrain: a segment walked cell by cell along its ground track, its
// height compared with the ground on every cell edge it crosses, and on request the exact point
// where it first meets the ground with the ground's normal there. Integer world units on the
// walk; the per-cell geometry is TerrainCellCorners.
#pragma once
#include <cstdint>

#include "render3d/math/vector3.h"
#include "render3d/terrain/terrain_cell_corners.h"
#include "render3d/terrain/terrain_data.h"

// a x b / c with a 64-bit product; 0 when c is 0, and the result kept within int32.
int32_t ScaleByRatio(int32_t a, int32_t b, int32_t c);

class TerrainRay {
 public:
  // Edges of a cell, as the walk names them.
  enum Edge : int32_t { kWest = 0, kEast = 1, kNorth = 2, kSouth = 3 };

  // Which of the eight walks a ground track takes (1-8): by the signs of dx and dy, -0.0 not
  // negative, and the larger of |dx| and |dy|, equal going row-major (walks 2, 3, 6, 7).
  static int32_t ChooseWalk(float dx, float dy);

  void Init(TerrainData* terrain);
  // 1 when the segment meets the terrain. A level of 0 or more walks cells of 2^(base shift +
  // level) units and reports the walk alone; a negative level walks the finest cells and on a
  // hit also fills hitPoint and hitNormal. Segments with an end outside the int32 range, or not
  // finite, meet nothing.
  int32_t Trace(const Vector3& from, const Vector3& to, int32_t level);
  // The cell under the point at the extra level, its corners filled from its parent; 0 when there
  // is none (the loaded cell is then cleared).
  int32_t LoadCell(int32_t x, int32_t y);
  // 1 when the segment, at the integer point on the given edge of the loaded cell, is at or below
  // the ground there; 0 for a point off the edge's line.
  int32_t EdgeBlocks(int32_t x, int32_t y, int32_t z, int32_t edge) const;
  // The segment's hit inside the loaded cell, clamped into the cell (0 .. size - 1).
  int32_t ExactHit();

  TerrainData* terrain = nullptr;
  int32_t extraLevel = 0;
  int32_t walkLevel = 0;
  Vector3 start, end;
  float dydx = 1, dzdx = 1, dxdy = 1, dzdy = 1;
  int32_t column = 0, row = 0, endColumn = 0, endRow = 0;
  LocatedCell cell;
  bool cellLoaded = false;
  TerrainCellCorners corners;
  int64_t originX = 0, originY = 0;
  Vector3 hitPoint, hitNormal;

 private:
  int32_t Walk(bool columnMajor, int32_t majorStep, int32_t crossStep);
  int32_t WalkIncreasing(bool columnMajor, int32_t crossStep);
  int32_t WalkDecreasing(bool columnMajor, int32_t crossStep);
};
