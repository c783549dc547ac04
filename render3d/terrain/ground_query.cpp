#include "render3d/terrain/ground_query.h"

#include <cmath>

#include "render3d/math/transform.h"
#include "render3d/terrain/terrain_cell_corners.h"

void LocatedCorners(const TerrainData& t, const LocatedCell& c, TerrainCellCorners* k, int64_t* ox, int64_t* oy) {
  k->SetLevel(t.baseShift + c.level);
  k->Gather(c.cell, c.heights);
  // Only an unstored corner reads the parent.
  const bool unstored = k->h0 == kUnstoredCorner || k->h1 == kUnstoredCorner || k->h2 == kUnstoredCorner ||
                        k->h3 == kUnstoredCorner;
  if (c.hasParent && unstored) {
    int32_t p[4];
    CellCornerHeights(c.heights, c.parent, p);
    k->FillMissing(c.x, p);
  }
  *ox = int64_t{c.x} << k->level;
  *oy = int64_t{c.y} << k->level;
}

GroundCell QueryGround(TerrainData* t, int32_t x, int32_t y, const LocatedCell* located) {
  GroundCell g;
  if (!t) return g;
  LocatedCell found;
  if (!located) {
    if (!LocateCell(*t, x, y, &found)) return g;
    located = &found;
  }
  TerrainCellCorners k;
  int64_t ox = 0, oy = 0;
  LocatedCorners(*t, *located, &k, &ox, &oy);
  const int32_t dx = static_cast<int32_t>(x - ox), dy = static_cast<int32_t>(y - oy);
  g.height = k.HeightAt(dx, dy);
  g.normal = k.NormalAt(dx, dy);
  g.materials = located->materials;
  g.material = located->cell.material;
  return g;
}

namespace {

// QueryGround's height alone, where the walk-start table cannot answer with a cell's stored
// corners.
float WalkedGroundHeight(TerrainData* t, int32_t x, int32_t y) {
  TableCell b;
  const int fromTable = LocateCellBytes(*t, x, y, 0, &b);
  if (fromTable == 0) return 0.0f;
  if (fromTable == 1) {
    // LocatedCorners on the cell's bytes, the corners kept in registers.
    const int32_t level = t->baseShift + b.level;  // 0..30 for a table to exist
    int32_t h0 = b.heights[b.cell[2]], h1 = b.heights[b.cell[3]], h2 = b.heights[b.cell[4]], h3 = b.heights[b.cell[5]];
    const int32_t cx = x >> level, cy = y >> level;
    if (h0 == kUnstoredCorner || h1 == kUnstoredCorner || h2 == kUnstoredCorner || h3 == kUnstoredCorner) {
      TerrainCellCorners k;
      k.SetLevel(level);
      k.h0 = h0;
      k.h1 = h1;
      k.h2 = h2;
      k.h3 = h3;
      int32_t p[4];
      CellCornerHeights(b.heights, DecodeCell(TableCellParent(*t, b)), p);
      k.FillMissing(cx, p);
      h0 = k.h0;
      h1 = k.h1;
      h2 = k.h2;
      h3 = k.h3;
    }
    return CellHeightAt(h0, h1, h2, h3, level, static_cast<int32_t>(x - (int64_t{cx} << level)),
                        static_cast<int32_t>(y - (int64_t{cy} << level)));
  }
  LocatedCell c;
  if (!LocateCell(*t, x, y, &c)) return 0.0f;
  TerrainCellCorners k;
  int64_t ox = 0, oy = 0;
  LocatedCorners(*t, c, &k, &ox, &oy);
  return k.HeightAt(static_cast<int32_t>(x - ox), static_cast<int32_t>(y - oy));
}

bool ToInt(float v, int32_t* out) {
  if (!(std::fabs(v) < 2147483648.0f)) return false;  // NaN too
  *out = static_cast<int32_t>(v);
  return true;
}

int32_t TruncHeight(float h) {
  int32_t v = 0;
  return ToInt(h, &v) ? v : (h > 0 ? INT32_MAX : INT32_MIN);
}

// The walk's answer, truncated; out of line, so that the table's answer stays a short leaf
// that hands the rest on as its last step.
[[gnu::noinline]] int32_t WalkedTruncHeight(TerrainData* t, int32_t x, int32_t y) {
  return TruncHeight(WalkedGroundHeight(t, x, y));
}

// The walk-start table made again after the terrain or its root changed, then the height.
[[gnu::noinline]] int32_t RebuiltTruncHeight(TerrainData* t, int32_t x, int32_t y);

// QueryGround's height alone, truncated: a cell of the root's finest level with its four corners
// stored reads them from one word of the table (its four heights, or else its four indices into
// the height table), the rest walks.
inline int32_t GroundTruncHeight(TerrainData* t, int32_t x, int32_t y) {
  if (!t) return 0;
  const WalkStartTable& w = t->walkStart;
  // (Corners are kept when the table's level is 0.)
  if (!w.corners.empty() && w.root == t->root && t->Contains(x, y)) {
    if (t->stamp != w.terrainStamp || t->root->stamp != w.rootStamp) return RebuiltTruncHeight(t, x, y);
    const int32_t s = w.baseShift;  // + the table's level, 0; the terrain's while the stamps hold
    const int64_t cx = (x >> s) - w.baseX, cy = (y >> s) - w.baseY;
    if (static_cast<uint64_t>(cx) < static_cast<uint64_t>(w.across) &&
        static_cast<uint64_t>(cy) < static_cast<uint64_t>(w.down)) {
      const size_t i = static_cast<size_t>(cy) * static_cast<size_t>(w.across) + static_cast<size_t>(cx);
      int32_t h0 = 0, h1 = 0, h2 = 0, h3 = 0;
      bool direct = false;
      if (!w.cornerHeights.empty()) {
        const uint64_t e = w.cornerHeights[i];
        h0 = static_cast<int16_t>(e);
        h1 = static_cast<int16_t>(e >> 16);
        h2 = static_cast<int16_t>(e >> 32);
        h3 = static_cast<int16_t>(e >> 48);
        direct = e != WalkStartTable::kNoHeights;
      } else {
        const uint32_t e = w.corners[i];
        const int32_t* heights = t->root->heights.empty() ? ZeroHeights() : t->root->heights.data();
        h0 = heights[e & 0xFF];
        h1 = heights[(e >> 8) & 0xFF];
        h2 = heights[(e >> 16) & 0xFF];
        h3 = heights[e >> 24];
        // A table entry may hold the unstored value itself; the walk fills it from the parent.
        direct = e != WalkStartTable::kNoCorners && ((h0 == kUnstoredCorner) | (h1 == kUnstoredCorner) |
                                                     (h2 == kUnstoredCorner) | (h3 == kUnstoredCorner)) == 0;
      }
      const int32_t mask = static_cast<int32_t>((uint32_t{1} << s) - 1);
      if (direct) return TruncHeight(CellHeightAt(h0, h1, h2, h3, s, x & mask, y & mask));
    }
  }
  return WalkedTruncHeight(t, x, y);
}

int32_t RebuiltTruncHeight(TerrainData* t, int32_t x, int32_t y) {
  BuildWalkStartTable(*t);
  return GroundTruncHeight(t, x, y);
}

}  // namespace

int32_t GetGroundHeight(TerrainData* t, float x, float y) {
  int32_t ix = 0, iy = 0;
  if (!ToInt(x, &ix) || !ToInt(y, &iy)) return 0;
  return GroundTruncHeight(t, ix, iy);
}

int32_t GetGroundHeightAtIntPoint(TerrainData* t, int32_t x, int32_t y, int32_t) { return GroundTruncHeight(t, x, y); }

GroundCell GetGroundCell(TerrainData* t, int32_t x, int32_t y) { return QueryGround(t, x, y); }

void PlaceOnGround(TerrainData* t, Vector3& position, Vector3& angles) {
  int32_t ix = 0, iy = 0;
  GroundCell g;
  if (ToInt(position.x, &ix) && ToInt(position.y, &iy)) g = QueryGround(t, ix, iy);
  position.z = g.height;
  const float p = std::atan2(-g.normal.y, g.normal.z), r = std::atan2(g.normal.x, g.normal.z);
  Transform3 heading, tilt, both;
  TransformFromEuler(Vector3{0.0f, 0.0f, angles.z}, heading);
  TransformFromEuler(Vector3{p, r, 0.0f}, tilt);
  MultiplyTransforms(heading, tilt, both);  // the heading first, then the ground's tilt
  GetEulerAngles(angles, both.rotation);
}

void PlaceOnGroundAtIntPoint(TerrainData* t, const int32_t position[3], Vector3& angles) {
  Vector3 p{static_cast<float>(position[0]), static_cast<float>(position[1]), static_cast<float>(position[2])};
  PlaceOnGround(t, p, angles);
}

int32_t GetTerrainMinHeight(const TerrainData* t) { return t && t->root ? t->lowest : 0; }
int32_t GetTerrainMaxHeight(const TerrainData* t) { return t && t->root ? t->highest : 0; }

void GetTerrainBounds(const TerrainData* t, int32_t out[4]) {
  const bool have = t && t->root;
  out[0] = have ? t->left : 0;
  out[1] = have ? t->top : 0;
  out[2] = have ? t->right : 0;
  out[3] = have ? t->bottom : 0;
}

int32_t IsAtOrBelowGround(TerrainData* t, int32_t* height, const LocatedCell* located, int32_t x, int32_t y,
                          int32_t z) {
  if (z > GetTerrainMaxHeight(t)) return 0;
  int32_t h = 0;
  if (located) {
    int32_t corners[4];
    CellCornerHeights(located->heights, located->cell, corners);
    if (corners[0] < z && corners[1] < z && corners[2] < z && corners[3] < z) return 0;
    h = TruncHeight(QueryGround(t, x, y, located).height);
  } else {
    h = GetGroundHeightAtIntPoint(t, x, y, z);
  }
  if (height) *height = h;
  return h >= z ? 1 : 0;
}
