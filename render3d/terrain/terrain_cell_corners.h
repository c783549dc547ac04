// One terrain cell as geometry: its four corner heights, the diagonal they choose, and the
// height, normal and segment hit inside it. Every height query of the program goes through it
// (the ground under a point, line of sight, the tiles drawn).
#pragma once
#include <cstddef>
#include <cstdint>

#include "render3d/math/vector3.h"
#include "render3d/terrain/terrain_format.h"

// A corner the cell does not store.
constexpr int32_t kUnstoredCorner = INT32_MAX;

// 2^-n for the cell levels there can be; the interpolations multiply by it instead of dividing.
extern const float kInverseSizeTable[32];

struct TerrainCellCorners {
  // Local coordinates: x east, y north from the cell's south-west corner; h0 at (0, 0), h1 at
  // (0, size), h2 at (size, size), h3 at (size, 0). World units.
  int32_t h0 = 0, h1 = 0, h2 = 0, h3 = 0;
  int32_t level = 0;  // 0..31: the edge is 2^level units
  int32_t size = 1;

  void SetLevel(int32_t l) {
    level = l < 0 ? 0 : l > 30 ? 30 : l;
    size = 1 << level;
  }
  // The heights at the cell's four corner indices (bytes 2-5 of its record).
  // (Inline, as the few below: the walk and the ground query call them for every cell.)
  void Gather(const TerrainCell& cell, const int32_t* heights) {
    h0 = heights[cell.corner[0]];
    h1 = heights[cell.corner[1]];
    h2 = heights[cell.corner[2]];
    h3 = heights[cell.corner[3]];
  }
  // Each unstored corner := a mean of two reference corners, k = parity & 1 (the cell's column
  // index): h0 = (P[2k+1] + P0) / 2, h1 = (P[2k] + P1) / 2, h2 = (P[2k+1] + P2) / 2,
  // h3 = (P[2k] + P3) / 2. Only the column's parity counts, never the row's: the ground query
  // and the line of sight both have the rule so, and it is kept. Means truncate toward zero and
  // never overflow (an unstored parent corner is the largest int32).
  void FillMissing(int32_t parity, const int32_t reference[4]) {
    const int k = parity & 1;
    if (h0 == kUnstoredCorner) h0 = Mean(reference[2 * k + 1], reference[0]);
    if (h1 == kUnstoredCorner) h1 = Mean(reference[2 * k], reference[1]);
    if (h2 == kUnstoredCorner) h2 = Mean(reference[2 * k + 1], reference[2]);
    if (h3 == kUnstoredCorner) h3 = Mean(reference[2 * k], reference[3]);
  }
  // d = h0 + h2 - h1 - h3: 1 when d > 0 (split along h1-h3), 0 when d < 0 (split along h0-h2),
  // 2 when the cell is one plane.
  int32_t SplitKind() const {
    const int64_t d = int64_t{h0} + h2 - h1 - h3;
    return d > 0 ? 1 : d < 0 ? 0 : 2;
  }
  // At the local integer point (0..size).
  float HeightAt(int32_t x, int32_t y) const;
  // The unnormalised upward normal of the triangle holding the point; z is the size.
  Vector3 NormalAt(int32_t x, int32_t y) const;
  // Where the segment (local x, y; world z) first meets the cell's surface, as the two triangle
  // planes and their acceptance tests decide. 1 with the point, or 0.
  int32_t SegmentHit(const Vector3& p0, const Vector3& p1, Vector3* out) const;

 private:
  static int32_t Mean(int32_t a, int32_t b) { return static_cast<int32_t>((int64_t{a} + b) / 2); }
};

// HeightAt on corner values (level 0..30), always inline for the ground query, which holds them
// in registers (the compiler's own weighing sometimes keeps it a call).
[[gnu::always_inline]] inline float CellHeightAt(int32_t h0, int32_t h1, int32_t h2, int32_t h3, int32_t level, int32_t x, int32_t y) {
  // Each triangle is right-angled at a corner B, its legs along the cell's edges: its height is
  // hB + (dx (hX - hB) + dy (hY - hB)) / size, dx and dy the point's distances from B along the
  // legs and hX, hY the corners at their ends; the products summed as integers and scaled by the
  // level's inverse size. B is picked by two bits, east and north, rather than by branches, which
  // random points would mispredict; the terms and so the answers are the triangles' own.
  const int64_t d = int64_t{h0} + h2 - h1 - h3;
  const int64_t size = int64_t{1} << level, X = x, Y = y;
  // Along h1-h3 (d >= 0): B is h0, or h2 from the diagonal on (not on one plane). Along h0-h2:
  // B is h1, or h3 below y = x.
  const size_t second = ((d > 0) & (X + Y >= size)) | ((d < 0) & (x > y));
  const size_t east = second, north = second ^ static_cast<size_t>(d < 0);
  // Corners by (east, north): h0 (0, 0), h1 (0, 1), h2 (1, 1), h3 (1, 0), so 3 east ^ north; the
  // leg along x ends at the corner beside B east or west, the leg along y north or south.
  const int32_t corner[4] = {h0, h1, h2, h3};
  const size_t k = (3 * east) ^ north;
  const int64_t hB = corner[k], hX = corner[k ^ 3], hY = corner[k ^ 1];
  const int64_t eastMask = -static_cast<int64_t>(east), northMask = -static_cast<int64_t>(north);  // all ones or none
  const int64_t dx = X ^ ((X ^ (size - X)) & eastMask), dy = Y ^ ((Y ^ (size - Y)) & northMask);
  const int64_t sum = dx * (hX - hB) + dy * (hY - hB);
  return static_cast<float>(static_cast<int32_t>(hB)) + static_cast<float>(sum) * kInverseSizeTable[level];
}
