// One terrain cell as geometry: its four corner heights, the diagonal they choose, and the
// height, normal and segment hit inside it. Every height query of the program goes through it
// (the ground under a point, line of sight, the tiles drawn).
#pragma once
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

  void SetLevel(int32_t l);
  // The heights at the cell's four corner indices (bytes 2-5 of its record).
  void Gather(const TerrainCell& cell, const int32_t* heights);
  // Each unstored corner := a mean of two reference corners, k = parity & 1 (the cell's column
  // index): h0 = (P[2k+1] + P0) / 2, h1 = (P[2k] + P1) / 2, h2 = (P[2k+1] + P2) / 2,
  // h3 = (P[2k] + P3) / 2. Only the column's parity counts, never the row's: the ground query
  // and the line of sight both have the rule so, and it is kept. Means truncate toward zero and
  // never overflow (an unstored parent corner is the largest int32).
  void FillMissing(int32_t parity, const int32_t reference[4]);
  // d = h0 + h2 - h1 - h3: 1 when d > 0 (split along h1-h3), 0 when d < 0 (split along h0-h2),
  // 2 when the cell is one plane.
  int32_t SplitKind() const;
  // At the local integer point (0..size).
  float HeightAt(int32_t x, int32_t y) const;
  // The unnormalised upward normal of the triangle holding the point; z is the size.
  Vector3 NormalAt(int32_t x, int32_t y) const;
  // Where the segment (local x, y; world z) first meets the cell's surface, as the two triangle
  // planes and their acceptance tests decide. 1 with the point, or 0.
  int32_t SegmentHit(const Vector3& p0, const Vector3& p1, Vector3* out) const;
};

// HeightAt on corner values (level 0..30), inline for the ground query, which holds them in
// registers.
inline float CellHeightAt(int32_t h0, int32_t h1, int32_t h2, int32_t h3, int32_t level, int32_t x, int32_t y) {
  // Each triangle's height is base + (m (p - base) + n (q - base)) / size, the products summed as
  // integers and scaled by the level's inverse size. Expanded, every triangle's sum is
  // y (west or east edge) + x (south or north edge) + size (t - base), t being h0 but for the
  // north-east triangle (h1 + h3 - h2): the edges, t and base are picked by masks rather than
  // branches, which random points would mispredict. The true sum fits 63 bits; the terms are
  // summed modulo 2^64, so the same sum comes out.
  const int64_t a = h0, b = h1, c = h2, e = h3, X = x, Y = y;
  const int64_t d = a + c - b - e;
  // Along h1-h3 (d >= 0) the second triangle (h1, h2, h3) starts on the diagonal (none on one
  // plane); along h0-h2 it is (h0, h3, h2), below y = x.
  const int64_t alongH0H2 = d >> 63;
  const int64_t second = -static_cast<int64_t>(((d > 0) & (X + Y >= int64_t{1} << level)) | ((d < 0) & (x > y)));
  auto pick = [](int64_t mask, int64_t yes, int64_t no) { return no ^ ((yes ^ no) & mask); };
  // The triangles with the west edge take its slope, the others the east one's; so for the south
  // and north edges.
  const int64_t west = pick(second, c - e, b - a);
  const int64_t south = pick(second ^ alongH0H2, c - b, e - a);
  const int64_t base = pick(alongH0H2, pick(second, e, b), pick(second, c, a));
  const int64_t t = pick(second & ~alongH0H2, b + e - c, a);
  const uint64_t sum = static_cast<uint64_t>(Y) * static_cast<uint64_t>(west) +
                       static_cast<uint64_t>(X) * static_cast<uint64_t>(south) + (static_cast<uint64_t>(t - base) << level);
  return static_cast<float>(static_cast<int32_t>(base)) + static_cast<float>(static_cast<int64_t>(sum)) * kInverseSizeTable[level];
}
