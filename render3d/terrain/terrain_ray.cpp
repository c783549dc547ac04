/*
 * Finds whether a segment dips to or below the terrain by stepping from cell boundary to cell
 * boundary along its ground track. Trace stores the segment and its slopes, turns both ends into
 * cell indices and lets ChooseWalk pick WalkIncreasing or WalkDecreasing. The walks load corners
 * with LoadCell and compare heights with EdgeBlocks. A hit comes back through shared members:
 * column and row name a cell, and cellLoaded tells whether the corners held already belong to it.
 * For a negative level Trace then loads that cell if needed and ExactHit has the last word. Init
 * must come first, since Trace returns 0 without a terrain.
 */
#include "render3d/terrain/terrain_ray.h"

#include <algorithm>
#include <cmath>

#include "render3d/terrain/ground_query.h"

int32_t ScaleByRatio(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return 0;
  // Widened before the product, so it cannot overflow; the quotient loses its fraction toward
  // zero, 7 x -3 / 2 giving -10.
  const int64_t v = int64_t{a} * b / c;
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

namespace {

// Truncation toward zero, kept within what the walk's 64-bit sums can carry.
int64_t Trunc(float v) {
  // NaN is the one value unequal to itself. It becomes 0, because casting it, or a value beyond
  // int64, is undefined.
  if (!(v == v)) return 0;
  return static_cast<int64_t>(std::fmax(std::fmin(v, 0x1p40f), -0x1p40f));
}

// Trace casts x and y straight to int32_t, so both must lie inside its range; NaN fails these
// comparisons too. z need only be finite, as the walks pass it through Trunc.
bool InRange(const Vector3& p) {
  return std::isfinite(p.z) && p.x > -2147483648.0f && p.x < 2147483648.0f && p.y > -2147483648.0f &&
         p.y < 2147483648.0f;
}

int32_t Narrow(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

void TerrainRay::Init(TerrainData* t) {
  terrain = t;
  cellLoaded = false;
}

int32_t TerrainRay::LoadCell(int32_t x, int32_t y) {
  // Cleared first, so that after a failed lookup EdgeBlocks and ExactHit do not take the previous
  // cell's corners for this one's.
  cellLoaded = false;
  if (!terrain || !LocateCell(*terrain, x, y, &cell, extraLevel)) return 0;
  LocatedCorners(*terrain, cell, &corners, &originX, &originY);
  cellLoaded = true;
  return 1;
}

int32_t TerrainRay::EdgeBlocks(int32_t x, int32_t y, int32_t z, int32_t edge) const {
  if (!cellLoaded) return 0;
  const int64_t s = corners.size;
  // a is the height at the edge's low end, b at its high end, and t the distance from a. The
  // corners run h0 south-west, h1 north-west, h2 north-east, h3 south-east.
  int64_t a = 0, b = 0, t = 0;
  switch (edge) {
    case kWest:
      if (x != originX) return 0;
      a = corners.h0, b = corners.h1, t = y - originY;
      break;
    case kEast:
      if (x != originX + s) return 0;
      a = corners.h3, b = corners.h2, t = y - originY;
      break;
    case kNorth:
      if (y != originY + s) return 0;
      a = corners.h1, b = corners.h2, t = x - originX;
      break;
    case kSouth:
      if (y != originY) return 0;
      a = corners.h0, b = corners.h3, t = x - originX;
      break;
    default:
      return 0;
  }
  // Outside the two end heights no interpolation is needed: with a = 10 and b = 30, z = 31 passes
  // and z = 10 is blocked. Touching the ground counts as blocked.
  if (z > std::max(a, b)) return 0;
  if (z <= std::min(a, b)) return 1;
  const float h = static_cast<float>(a) + static_cast<float>(b - a) * kInverseSizeTable[corners.level] * static_cast<float>(t);
  return h >= static_cast<float>(z) ? 1 : 0;
}

int32_t TerrainRay::ExactHit() {
  if (!cellLoaded) return 0;
  // The corners work in cell-local coordinates, so both ends are shifted by the cell's origin and
  // the hit is shifted back.
  const float ox = static_cast<float>(originX), oy = static_cast<float>(originY);
  const Vector3 p0{start.x - ox, start.y - oy, start.z}, p1{end.x - ox, end.y - oy, end.z};
  Vector3 c;
  if (!corners.SegmentHit(p0, p1, &c)) return 0;
  const float last = static_cast<float>(corners.size - 1);
  // In a cell of size 16, 16.0 becomes 15 while 15.7 stays, so NormalAt gets whole indices from 0
  // to 15.
  c.x = c.x < 0.0f ? 0.0f : c.x >= static_cast<float>(corners.size) ? last : c.x;
  c.y = c.y < 0.0f ? 0.0f : c.y >= static_cast<float>(corners.size) ? last : c.y;
  hitNormal = corners.NormalAt(static_cast<int32_t>(c.x), static_cast<int32_t>(c.y));
  hitPoint = {c.x + ox, c.y + oy, c.z};
  return 1;
}

// The walk along the major axis (x for column-major walks, y for row-major ones); the cross index
// steps by crossStep when the segment passes the next cross boundary. Increasing walks test the
// cross crossing on the cell just left, decreasing ones on the cell beyond it; both test every
// major boundary against the low edge (west or south) of the cell east or north of it.
int32_t TerrainRay::WalkIncreasing(bool cm, int32_t cs) {
  const int64_t s = int64_t{1} << walkLevel;
  // M stands for the major axis and C for the cross axis; cm decides which of them is x, and the
  // lambdas swap them back.
  int64_t iM = cm ? column : row, iC = cm ? row : column;
  const int64_t eM = cm ? endColumn : endRow;
  const float m0 = cm ? start.x : start.y, c0 = cm ? start.y : start.x, z0 = start.z, c1 = cm ? end.y : end.x;
  const float dCdM = cm ? dydx : dxdy, dZdM = cm ? dzdx : dzdy, dMdC = cm ? dxdy : dydx, dZdC = cm ? dzdy : dzdx;
  const int32_t majorEdge = cm ? kWest : kSouth;
  const int32_t crossEdge = cs > 0 ? (cm ? kNorth : kEast) : (cm ? kSouth : kWest);
  auto save = [&](int64_t m) {
    (cm ? column : row) = Narrow(m);
    (cm ? row : column) = Narrow(iC);
  };
  auto load = [&](int64_t M, int64_t C) { return cm ? LoadCell(Narrow(M), Narrow(C)) : LoadCell(Narrow(C), Narrow(M)); };
  auto blocks = [&](int64_t M, int64_t C, int64_t Z, int32_t edge) {
    return cm ? EdgeBlocks(Narrow(M), Narrow(C), Narrow(Z), edge) : EdgeBlocks(Narrow(C), Narrow(M), Narrow(Z), edge);
  };
  auto reaches = [&](int64_t v, int64_t b) { return cs > 0 ? v >= b : v < b; };
  auto crossBlocks = [&](int64_t b) {
    const float d = static_cast<float>(b) - c0;
    return blocks(Trunc(m0 + d * dMdC), b, Trunc(z0 + d * dZdC), crossEdge);
  };

  // X starts on the low boundary of the start cell, with Y and Z taken from the line extended back
  // to it. B is the next cross boundary.
  int64_t X = iM * s;
  int64_t Y = Trunc(c0 + (static_cast<float>(X) - m0) * dCdM), Z = Trunc(z0 + (static_cast<float>(X) - m0) * dZdM);
  const int64_t dY = Trunc(static_cast<float>(s) * dCdM), dZ = Trunc(static_cast<float>(s) * dZdM);
  int64_t B = cs > 0 ? (iC + 1) * s : iC * s;
  // The start cell's corners are needed when a cross boundary comes before the next major one;
  // column-major walks with a falling row load them regardless.
  if (reaches(Y + dY, B) || (cm && cs < 0)) load(X, Y);
  for (;;) {
    ++iM;
    if (iM > eM) break;
    X += s;
    Y += dY;
    Z += dZ;
    // This must precede the load below, which replaces the corners of the cell being left.
    if (reaches(Y, B)) {
      if (cellLoaded && crossBlocks(B)) {
        cellLoaded = false;
        save(iM - 1);
        return 1;
      }
      iC += cs;
      B += cs * s;
    }
    if (load(X, Y) && blocks(X, Y, Z, majorEdge)) {
      // The loaded cell lies beyond the boundary, but the segment went under before reaching it.
      // Clearing the flag makes Trace load the saved cell, iM - 1, instead.
      cellLoaded = false;
      save(iM - 1);
      return 1;
    }
  }
  // The end may lie past one more cross boundary without reaching another major one.
  const bool crossesAtEnd = cs > 0 ? static_cast<float>(B) <= c1 : static_cast<float>(B) > c1;
  if (crossesAtEnd && cellLoaded && crossBlocks(B)) {
    cellLoaded = false;
    save(iM - 1);
    return 1;
  }
  save(iM - 1);
  return 0;
}

int32_t TerrainRay::WalkDecreasing(bool cm, int32_t cs) {
  const int64_t s = int64_t{1} << walkLevel;
  int64_t iM = cm ? column : row, iC = cm ? row : column;
  const int64_t eM = cm ? endColumn : endRow;
  const float m0 = cm ? start.x : start.y, c0 = cm ? start.y : start.x, z0 = start.z, c1 = cm ? end.y : end.x;
  const float dCdM = cm ? dydx : dxdy, dZdM = cm ? dzdx : dzdy, dMdC = cm ? dxdy : dydx, dZdC = cm ? dzdy : dzdx;
  const int32_t majorEdge = cm ? kWest : kSouth;
  const int32_t crossEdge = cs > 0 ? (cm ? kSouth : kWest) : (cm ? kNorth : kEast);
  auto save = [&] {
    (cm ? column : row) = Narrow(iM);
    (cm ? row : column) = Narrow(iC);
  };
  auto load = [&](int64_t M, int64_t C) { return cm ? LoadCell(Narrow(M), Narrow(C)) : LoadCell(Narrow(C), Narrow(M)); };
  auto blocks = [&](int64_t M, int64_t C, int64_t Z, int32_t edge) {
    return cm ? EdgeBlocks(Narrow(M), Narrow(C), Narrow(Z), edge) : EdgeBlocks(Narrow(C), Narrow(M), Narrow(Z), edge);
  };
  auto reaches = [&](int64_t v, int64_t b) { return cs > 0 ? v >= b : v < b; };
  auto crossBlocks = [&](int64_t b) {
    const float d = static_cast<float>(b) - c0;
    return blocks(Trunc(m0 + d * dMdC), b, Trunc(z0 + d * dZdC), crossEdge);
  };

  // One boundary too high on purpose: the loop steps down before testing, so its first test is on
  // the start cell's low edge.
  int64_t X = (iM + 1) * s;
  int64_t Y = Trunc(c0 + (static_cast<float>(X) - m0) * dCdM), Z = Trunc(z0 + (static_cast<float>(X) - m0) * dZdM);
  const int64_t dY = Trunc(-static_cast<float>(s) * dCdM), dZ = Trunc(-static_cast<float>(s) * dZdM);
  int64_t B = cs > 0 ? (iC + 1) * s : iC * s;
  cellLoaded = false;
  // Only boundaries the segment reaches: a walk that ends in its start column tests none.
  while (iM > eM) {
    X -= s;
    Y += dY;
    Z += dZ;
    load(X, Y);
    if (reaches(Y, B)) {
      if (cellLoaded && crossBlocks(B)) {
        // The loaded cell is the one beyond the crossing; iC has not moved yet, so the saved
        // indices name the cell before it.
        cellLoaded = false;
        save();
        return 1;
      }
      iC += cs;
      B += cs * s;
    }
    if (cellLoaded && blocks(X, Y, Z, majorEdge)) {
      // cellLoaded stays set here: the blocking low edge belongs to the cell the segment has just
      // passed through, so Trace can use these corners as they are.
      save();
      return 1;
    }
    --iM;
  }
  save();
  const bool crossesAtEnd = cs > 0 ? static_cast<float>(B) <= c1 : static_cast<float>(B) > c1;
  if (!crossesAtEnd) return 0;
  // The loop stops before the end's column or row, so the cell beyond the last crossing is loaded
  // here.
  if (!LoadCell(Narrow(Trunc(end.x)), Narrow(Trunc(end.y)))) return 0;
  if (crossBlocks(B)) {
    cellLoaded = false;
    return 1;
  }
  return 0;
}

// For example, dx = 3, dy = -5 gives 7, falling rows with rising columns; dx = -4, dy = 2 gives 4,
// falling columns with rising rows.
int32_t TerrainRay::ChooseWalk(float dx, float dy) {
  if (dx >= 0.0f) {
    if (dy >= 0.0f) return dy < dx ? 1 : 2;
    return -dy >= dx ? 7 : 8;
  }
  if (dy >= 0.0f) return dy >= -dx ? 3 : 4;
  return dy > dx ? 5 : 6;
}

int32_t TerrainRay::Trace(const Vector3& from, const Vector3& to, int32_t level) {
  start = from;
  end = to;
  cellLoaded = false;
  extraLevel = std::max(level, 0);
  if (!terrain || !terrain->root || !InRange(from) || !InRange(to)) return 0;
  walkLevel = extraLevel + terrain->baseShift;
  if (walkLevel > kMaxBaseShift) return 0;
  // The shift rounds negative coordinates down, so -20 >> 4 is cell -2.
  column = static_cast<int32_t>(from.x) >> walkLevel;
  row = static_cast<int32_t>(from.y) >> walkLevel;
  endColumn = static_cast<int32_t>(to.x) >> walkLevel;
  endRow = static_cast<int32_t>(to.y) >> walkLevel;
  int32_t found = 0;
  // Ends in one cell cross no boundary, so nothing is walked and a level of 0 or more reports 0.
  if (column != endColumn || row != endRow) {
    const float dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
    // The 1 only avoids a division by zero. The walk's major delta is never zero here, and a track
    // with no cross movement reaches no cross boundary.
    dydx = dx != 0.0f ? dy / dx : 1.0f;
    dzdx = dx != 0.0f ? dz / dx : 1.0f;
    dxdy = dy != 0.0f ? dx / dy : 1.0f;
    dzdy = dy != 0.0f ? dz / dy : 1.0f;
    switch (ChooseWalk(dx, dy)) {
      case 1: found = WalkIncreasing(true, 1); break;
      case 2: found = WalkIncreasing(false, 1); break;
      case 3: found = WalkIncreasing(false, -1); break;
      case 4: found = WalkDecreasing(true, 1); break;
      case 5: found = WalkDecreasing(true, -1); break;
      case 6: found = WalkDecreasing(false, -1); break;
      case 7: found = WalkDecreasing(false, 1); break;
      default: found = WalkIncreasing(true, -1); break;
    }
  }
  if (level >= 0) return found;
  if (found) {
    if (!cellLoaded && !LoadCell(Narrow(int64_t{column} << walkLevel), Narrow(int64_t{row} << walkLevel))) return 0;
    return ExactHit();
  }
  // No edge blocked the segment, yet its end can still lie under the ground inside the last cell.
  if (!LoadCell(static_cast<int32_t>(to.x), static_cast<int32_t>(to.y))) return 0;
  const int32_t lx = static_cast<int32_t>(static_cast<int32_t>(to.x) - originX);
  const int32_t ly = static_cast<int32_t>(static_cast<int32_t>(to.y) - originY);
  if (corners.HeightAt(lx, ly) >= to.z) return ExactHit();
  return 0;
}
