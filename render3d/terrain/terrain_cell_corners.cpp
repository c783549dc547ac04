/*
 * Works out the height, normal and segment hit of a cell from its four corner heights. SplitKind
 * picks the diagonal, and each query then uses the plane of one of the two triangles. NormalAt
 * divides the cell exactly as CellHeightAt does, points on the diagonal included, so height and
 * slope come from the same triangle. Unstored corners must be filled before any of these calls.
 */
#include "render3d/terrain/terrain_cell_corners.h"

#include <cmath>

#include "render3d/math/view_volume.h"

// Powers of two are exact in a float, so multiplying by an entry gives the same result as dividing
// by the size.
const float kInverseSizeTable[32] = {
    1.0f,        0x1p-1f,  0x1p-2f,  0x1p-3f,  0x1p-4f,  0x1p-5f,  0x1p-6f,  0x1p-7f,  0x1p-8f,  0x1p-9f,  0x1p-10f,
    0x1p-11f,    0x1p-12f, 0x1p-13f, 0x1p-14f, 0x1p-15f, 0x1p-16f, 0x1p-17f, 0x1p-18f, 0x1p-19f, 0x1p-20f, 0x1p-21f,
    0x1p-22f,    0x1p-23f, 0x1p-24f, 0x1p-25f, 0x1p-26f, 0x1p-27f, 0x1p-28f, 0x1p-29f, 0x1p-30f, 0x1p-31f,
};

float TerrainCellCorners::HeightAt(int32_t x, int32_t y) const { return CellHeightAt(h0, h1, h2, h3, level, x, y); }

namespace {

Vector3 Normal(int64_t nx, int64_t ny, int32_t s) {
  return {static_cast<float>(nx), static_cast<float>(ny), static_cast<float>(s)};
}

}  // namespace

Vector3 TerrainCellCorners::NormalAt(int32_t x, int32_t y) const {
  // With h0 = 0, h1 = 8, h2 = 0, h3 = 0, d is -8: points with y >= x get (8, -8, size), the others
  // (0, 0, size).
  switch (SplitKind()) {
    case 0:
      if (y >= x) return Normal(int64_t{h1} - h2, int64_t{h0} - h1, size);
      return Normal(int64_t{h0} - h3, int64_t{h3} - h2, size);
    case 1:
      if (y < size - x) return Normal(int64_t{h0} - h3, int64_t{h0} - h1, size);
      return Normal(int64_t{h1} - h2, int64_t{h3} - h2, size);
    default:
      return Normal(int64_t{h1} - h2, int64_t{h0} - h1, size);
  }
}

namespace {

// The crossing of the segment with the plane of normal n through q.
bool Cross(const Vector3& n, const Vector3& q, const Vector3& p0, const Vector3& p1, Vector3* c) {
  Plane plane;
  const float length = n.Length();
  // Written as a negation so that a NaN length is refused too.
  if (!(length > 0.0f)) return false;
  plane.normal = n * (1.0f / length);
  plane.d = -Dot(plane.normal, q);
  return SegmentPlaneIntersection(plane, p0, p1, *c) != 0;
}

// Clamped first, because casting a float beyond the int64 range is undefined.
int64_t Trunc(float v) { return std::isfinite(v) ? static_cast<int64_t>(std::fmax(std::fmin(v, 0x1p62f), -0x1p62f)) : 0; }

}  // namespace

int32_t TerrainCellCorners::SegmentHit(const Vector3& p0, const Vector3& p1, Vector3* out) const {
  const float s = static_cast<float>(size);
  // Each base lies on the diagonal it serves, so one point fixes both triangle planes.
  const Vector3 base0{0.0f, 0.0f, static_cast<float>(h0)}, base1{0.0f, s, static_cast<float>(h1)};
  Vector3 c;
  switch (SplitKind()) {
    case 0:
      if (Cross(Normal(int64_t{h1} - h2, int64_t{h0} - h1, size), base0, p0, p1, &c) && c.x > -2.0f && c.y < s + 2.0f &&
          Trunc(c.y) >= Trunc(c.x))
        break;
      // The truncated test alone misses a hit of this triangle in the diagonal's unit strip
      // (trunc y = trunc x with y < x), which the first triangle's test has refused.
      if (Cross(Normal(int64_t{h0} - h3, int64_t{h3} - h2, size), base0, p0, p1, &c) &&
          (Trunc(c.y) < Trunc(c.x) || c.y < c.x))
        break;
      return 0;
    case 1:
      if (Cross(Normal(int64_t{h0} - h3, int64_t{h0} - h1, size), base1, p0, p1, &c) && c.x > -2.0f && c.y > -2.0f &&
          Trunc(c.y) < size - Trunc(c.x))
        break;
      // For size 8, a crossing at (4.6, 3.6) fails the truncated test (3 < 4) but passes the exact
      // one (3.6 >= 3.4).
      if (Cross(Normal(int64_t{h1} - h2, int64_t{h3} - h2, size), base1, p0, p1, &c) &&
          (Trunc(c.y) >= size - Trunc(c.x) || c.y >= s - c.x))
        break;
      return 0;
    default:
      // Both triangles share this plane, so there is no diagonal to test.
      if (Cross(Normal(int64_t{h1} - h2, int64_t{h0} - h1, size), base0, p0, p1, &c)) break;
      return 0;
  }
  *out = c;
  return 1;
}
