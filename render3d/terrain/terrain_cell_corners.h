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

// HeightAt on corner values (level 0..31), inline for the ground query, which holds them in
// registers.
inline float CellHeightAt(int32_t h0, int32_t h1, int32_t h2, int32_t h3, int32_t level, int32_t x, int32_t y) {
  // Each triangle's height is base + (m (p - base) + n (q - base)) / size, the products summed as
  // integers and scaled by the level's inverse size. A split along h0-h2 is the split along h1-h3
  // of the cell mirrored north-south (h0 <-> h1, h3 <-> h2, y -> size - y); then both triangles'
  // sums are formed and the point's taken. The picks are masks, not branches, which random points
  // would mispredict; the terms and so the answers are the triangles' own.
  const int64_t size = int64_t{1} << level, X = x;
  int64_t Y = y, a = h0, b = h1, c = h2, e = h3;
  const int64_t d = a + c - b - e;
  const int64_t mirror = d >> 63;  // all ones along h0-h2
  int64_t t = (a ^ b) & mirror;
  a ^= t;
  b ^= t;
  t = (e ^ c) & mirror;
  e ^= t;
  c ^= t;
  Y ^= (Y ^ (size - Y)) & mirror;
  // (h0, h1, h3) south-west of the h1-h3 diagonal; (h1, h2, h3) from it on, which on a split
  // along h0-h2 is the side below y = x, so the diagonal stays with the first; none on a plane.
  const int64_t first = Y * (b - a) + X * (e - a), second = (size - Y) * (e - c) + (size - X) * (b - c);
  const int64_t past = X + Y - size + mirror;
  const int64_t pick = -static_cast<int64_t>((d != 0) & (past >= 0));
  const int64_t sum = first ^ ((first ^ second) & pick), base = a ^ ((a ^ c) & pick);
  return static_cast<float>(static_cast<int32_t>(base)) + static_cast<float>(sum) * kInverseSizeTable[level];
}
