/*
 * Keeps the settings that decide which terrain levels are drawn and works out, for each view, the
 * rows of cells in sight. The setters store bands, haze, ramp and requested levels. A Begin call
 * settles the level range, then finds the camera's cell per level, then turns the view's ground
 * footprint into first-level spans, from which BuildCoarserLevels derives the rest. That order
 * matters, because coarser spans are computed from the camera cells of two neighbouring levels.
 * With a negative levelShift the Begin calls stop before any spans are built.
 */
#include "render3d/terrain/terrain_render_context.h"

#include <algorithm>
#include <cmath>

#include "render3d/math/view_volume.h"

void TerrainRenderContext::SetBandDistances(int32_t count, const int32_t* distances) {
  count = std::clamp(count, 0, kTerrainLevels);
  // With no distances even band 0 starts unused, which SetDetailDistance takes as the sign that no
  // bands are set; the distances pointer is then not read.
  int32_t start = count == 0 ? kUnusedBand : 0;
  for (int32_t i = 0; i < kTerrainLevels; ++i) {
    TerrainBand& b = bands[i];
    b.distanceStart = start;
    b.distanceEnd = i < count ? distances[i] : kUnusedBand;
    start = i < count ? b.distanceEnd : kUnusedBand;
  }
}

void TerrainRenderContext::SetBandHeights(int32_t count, const int32_t* heights) {
  // count needs no clamp: the loop stops at kTerrainLevels, and a negative count marks every band
  // unused.
  for (int32_t i = 0; i < kTerrainLevels; ++i) bands[i].height = i < count ? heights[i] : kUnusedBand;
}

void TerrainRenderContext::SetLevelRange(int32_t first, int32_t last) {
  requestedFirst = std::clamp(first, 0, kTerrainLevels - 1);
  requestedLast = std::clamp(last, 0, kTerrainLevels - 1);
  // minimumLastLevel overrides a lower request. It is not clamped itself, hence the cap when
  // lastLevel is stored.
  const int32_t f = requestedFirst, l = std::max(requestedLast, minimumLastLevel);
  if (f != firstLevel || l != lastLevel) {
    firstLevel = f;
    lastLevel = std::min(l, kTerrainLevels - 1);
    // Camera cells are kept only for levels in the range, so levels that have just entered it need
    // theirs filled in.
    UpdateCameraCells();
  }
}

// Changes only the requested last level; the next perspective view applies it, while an orthogonal
// view replaces it with minimumLastLevel.
void TerrainRenderContext::SetDetailDistance(int32_t distance) {
  detailDistance = distance;
  if (bands[0].distanceStart == kUnusedBand) return;
  requestedLast = 0;
  for (int32_t i = 0; i < kTerrainLevels; ++i)
    if (bands[i].distanceEnd >= distance) {
      // The first band reaching the distance wins: with ends 100, 300 and 900, a distance of 250
      // picks level 1. If none reaches it, level 0 stays.
      requestedLast = i;
      break;
    }
}

void TerrainRenderContext::SetHaze(int32_t nearDistance, int32_t farDistance) {
  hazeNear = nearDistance;
  hazeFar = farDistance;
  // Near 100 and far 355 give a scale of 257, so HazeOf(110) is 2570. The 64-bit difference cannot
  // overflow.
  hazeScale = farDistance > nearDistance ? 65535.0f / static_cast<float>(int64_t{farDistance} - nearDistance) : 65535.0f;
}

void TerrainRenderContext::SetDetailRamp(int32_t steps, int32_t start, int32_t end) {
  rampSteps = steps;
  rampStart = start;
  rampEnd = end;
}

int32_t TerrainRenderContext::RampStep(int32_t d) const {
  if (d < rampStart) return 0;
  // An end not beyond the start turns the ramp into a single step, which also keeps the division
  // below from dividing by zero.
  if (d > rampEnd || rampEnd <= rampStart) return std::max(0, rampSteps - 1);
  // With 5 steps from 100 to 300, a distance of 250 gives 4 x 150 / 200 = 3; the last step, 4, is
  // reached at 300.
  return static_cast<int32_t>(int64_t{rampSteps - 1} * (int64_t{d} - rampStart) / (int64_t{rampEnd} - rampStart));
}

void TerrainRenderContext::UpdateLevelsForHeight() {
  // Unless band 0's height is kUnusedBand, each view starts again from level 0, whatever first
  // level was requested.
  if (bands[0].height == kUnusedBand) return;
  requestedFirst = 0;
  if (requestedLast < 0) requestedLast = 0;
}

void TerrainRenderContext::UpdateCameraCells() {
  if (levelShift < 0) return;
  const int32_t cx = static_cast<int32_t>(cameraPosition.x), cy = static_cast<int32_t>(cameraPosition.y);
  for (int32_t i = firstLevel; i <= lastLevel; ++i) {
    // Shifting a 32-bit value by 32 or more is undefined; 31 already leaves just 0 or -1.
    const int32_t n = std::min(i + levelShift, 31);
    TerrainBand& b = bands[i];
    b.cameraX = cx >> n;
    b.cameraY = cy >> n;
    // The low bit tells which half of the next coarser cell the camera is in.
    b.cameraBitX = b.cameraX & 1;
    b.cameraBitY = b.cameraY & 1;
  }
}

int32_t FootprintCell(float v, int32_t n) {
  // Half a cell is added before the shift: with n = 3, 12 becomes 16 >> 3 = 2 and 11 becomes 15 >>
  // 3 = 1. The sum is 64-bit, so it cannot overflow near the limit.
  const int64_t c = n >= 2 ? int64_t{1} << (n - 1) : 0;
  const float limit = 2147483520.0f;  // the largest float below 2^31
  return static_cast<int32_t>((static_cast<int64_t>(std::clamp(v, -limit, limit)) + c) >> n);
}

namespace {

struct Cell {
  int32_t x, y;
};

// Positive when o, a, b turn counter-clockwise, zero when they lie on one line: (0,0), (1,0),
// (0,1) gives 1.
int64_t Cross(const Cell& o, const Cell& a, const Cell& b) {
  return (int64_t{a.x} - o.x) * (int64_t{b.y} - o.y) - (int64_t{a.y} - o.y) * (int64_t{b.x} - o.x);
}

// The convex hull of up to kMaxClipPoints cells, counter-clockwise; returns its point count.
int32_t ConvexHull(const int32_t* in, int32_t n, int32_t* out) {
  Cell p[kMaxClipPoints];
  for (int32_t i = 0; i < n; ++i) p[i] = {in[2 * i], in[2 * i + 1]};
  // Sorted by x, then y, so one pass rightward builds the lower side and one leftward the upper.
  // Both drop points that make no left turn, including duplicates, so points on one line leave
  // fewer than three.
  std::sort(p, p + n, [](const Cell& a, const Cell& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  Cell h[2 * kMaxClipPoints + 2];
  int32_t k = 0;
  for (int32_t i = 0; i < n; ++i) {
    while (k >= 2 && Cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  // lower keeps the second pass from removing points of the finished lower side.
  for (int32_t i = n - 2, lower = k + 1; i >= 0; --i) {
    while (k >= lower && Cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  if (k > 1) --k;  // the last point repeats the first
  for (int32_t i = 0; i < k; ++i) out[2 * i] = h[i].x, out[2 * i + 1] = h[i].y;
  return k;
}

// One edge chain of the scan conversion, walking the point list in one direction.
struct Chain {
  const int32_t* pts;
  int32_t n, dir, at;
  // Adding n keeps the remainder from going negative when dir is -1: from point 0 the walk goes to
  // n - 1.
  int32_t Next() const { return (at + dir + n) % n; }
  int32_t Y(int32_t i) const { return pts[2 * i + 1]; }
  int32_t X(int32_t i) const { return pts[2 * i]; }
  // The 16.16 x of row y on the edge that holds it; an edge's end row belongs to the next edge.
  int64_t XAt(int32_t y, int32_t bottom) {
    // at only moves forward, so rows must be asked for in rising order. The guard ends the search
    // after n points.
    for (int32_t guard = 0; guard < n; ++guard) {
      const int32_t nx = Next();
      if (Y(nx) < Y(at)) break;  // past the bottom: the chain goes up again
      // The bottom row stays on the edge that ends there, as no edge continues below it.
      if (Y(nx) < y || (Y(nx) == y && y < bottom)) {
        at = nx;
        continue;
      }
      break;
    }
    const int32_t nx = Next();
    const int32_t dy = Y(nx) - Y(at);
    // A flat edge has no slope to divide by, so its starting point gives the x.
    if (dy <= 0) return (int64_t{X(at)} << 16) + 0xffff;
    const int64_t step = ((int64_t{X(nx)} - X(at)) * 65536) / dy;
    // Adding 0xffff makes the later >> 16 round up: on an edge from (0,0) to (3,2), row 1 lies at
    // 1.5 and yields 2.
    return (int64_t{X(at)} << 16) + 0xffff + step * (int64_t{y} - Y(at));
  }
};

}  // namespace

bool TerrainRenderContext::BuildFirstLevelSpans(const int32_t* points, int32_t count) {
  if (count < 3 || count > kMaxClipPoints) return false;
  int32_t hull[2 * kMaxClipPoints];
  const int32_t n = ConvexHull(points, count, hull);
  if (n < 3) {
    // A degenerate hull (a line) still has its rows; fall back to the points' own order.
    int32_t top = points[1], bottom = points[1];
    for (int32_t i = 1; i < count; ++i) top = std::min(top, points[2 * i + 1]), bottom = std::max(bottom, points[2 * i + 1]);
    if (top == bottom) return false;
  }
  const int32_t* pts = n >= 3 ? hull : points;
  const int32_t m = n >= 3 ? n : count;
  int32_t topIndex = 0, bottom = pts[1];
  for (int32_t i = 1; i < m; ++i) {
    if (pts[2 * i + 1] < pts[2 * topIndex + 1]) topIndex = i;
    bottom = std::max(bottom, pts[2 * i + 1]);
  }
  const int32_t top = pts[2 * topIndex + 1];
  // Returns before the band is touched, so its earlier rows survive.
  if (top == bottom) return false;
  TerrainBand& band = bands[firstLevel];
  band.firstRow = top;
  band.spans.reserve(static_cast<size_t>(bottom - top + 2));
  band.spans.resize(static_cast<size_t>(bottom - top + 1));
  Chain forward{pts, m, 1, topIndex}, backward{pts, m, -1, topIndex};
  for (int32_t y = top; y <= bottom; ++y) {
    // The two chains leave the top point in opposite directions; which is left depends on the
    // point order, hence the min and max.
    const int64_t a = forward.XAt(y, bottom), b = backward.XAt(y, bottom);
    TerrainSpan& s = band.spans[static_cast<size_t>(y - top)];
    // Points are cell corners, so the cell left of the leftmost one is included: corners -2 to 2
    // give cells -3 to 2.
    s.left = static_cast<int32_t>(std::min(a, b) >> 16) - 1;
    s.right = static_cast<int32_t>(std::max(a, b) >> 16);
  }
  return true;
}

void TerrainRenderContext::BuildCoarserLevels() {
  for (int32_t level = firstLevel + 1; level <= lastLevel; ++level) {
    const TerrainBand& f = bands[level - 1];
    TerrainBand& l = bands[level];
    // Each is 0 or 1, the camera's half of its coarser cell; adding it before halving turns
    // camera-relative positions at one level into those of the next.
    const int32_t dy = f.cameraY - 2 * l.cameraY, dx = f.cameraX - 2 * l.cameraX;
    const int32_t rowsF = f.Rows();
    if (rowsF <= 0) {
      l.spans.clear();
      continue;
    }
    l.firstRow = (f.firstRow + dy) >> 1;
    // Fine rows -3 to 2 with dy = 1 become coarse rows -1 to 1, three in all.
    const int32_t rows = ((rowsF + f.firstRow + dy - 1) >> 1) - ((f.firstRow + dy) >> 1) + 1;
    l.spans.resize(static_cast<size_t>(std::max(rows, 0)));
    for (int32_t r = 0; r < rows; ++r) {
      // j is the first of the two fine rows under this coarse row. It can be -1, and j + 1 can
      // pass the last row, so both are checked.
      const int32_t j = 2 * (l.firstRow + r) - f.firstRow - dy;
      int32_t left = INT32_MAX, right = INT32_MIN;
      for (int32_t k = j; k <= j + 1; ++k)
        if (k >= 0 && k < rowsF) {
          left = std::min(left, f.spans[static_cast<size_t>(k)].left);
          right = std::max(right, f.spans[static_cast<size_t>(k)].right);
        }
      TerrainSpan& s = l.spans[static_cast<size_t>(r)];
      s.left = (dx + left) >> 1;
      // The extra 1 rounds the right side up, which can add one cell but loses none.
      s.right = (dx + right + 1) >> 1;
    }
  }
}

void TerrainRenderContext::BeginPerspectiveView(const QVPerspectiveCamera& camera, const Vector3& position,
                                                const Vector3& target) {
  cameraPosition = position;
  viewTarget = target;
  viewport = camera.viewport;
  perspective = 1;
  UpdateLevelsForHeight();
  firstLevel = requestedFirst;
  // The level range must be final before the camera cells are computed for it.
  lastLevel = std::max(requestedLast, minimumLastLevel);
  UpdateCameraCells();
  if (levelShift < 0) return;
  const float d = static_cast<float>(detailDistance), h = position.z, k = 1.414213f * d;
  // The star is relative to the camera, so its ground lies at -h and the volume is built around
  // the origin.
  Vector3 star[8] = {{-k, k, -h}, {0, d, -h}, {k, k, -h}, {d, 0, -h}, {k, -k, -h}, {0, -d, -h}, {-k, -k, -h}, {-d, 0, -h}};
  const int32_t n = std::min(firstLevel + levelShift, 30);
  ViewVolume volume(camera, Vector3{0, 0, 0}, d, static_cast<float>(int64_t{1} << (n + 1)));
  volume.planeFlags = kPlanesTerrain;
  Vector3 kept[kMaxClipPoints];
  PointList in{8, star}, out{0, kept};
  if (!ClipPolygonToVolumeWithMargins(volume, in, static_cast<float>(-int64_t{lowestGround}),
                                      static_cast<float>(highestGround), out) ||
      out.count < 3)
    return;
  int32_t cells[2 * kMaxClipPoints];
  for (int32_t i = 0; i < out.count; ++i) {
    cells[2 * i] = FootprintCell(kept[i].x, n);
    cells[2 * i + 1] = FootprintCell(kept[i].y, n);
  }
  // Coarser levels are rebuilt only from fresh first-level spans.
  if (BuildFirstLevelSpans(cells, out.count)) BuildCoarserLevels();
}

void TerrainRenderContext::BeginOrthogonalView(const QVOrthogonalCamera& camera, const Vector3& position) {
  cameraPosition = position;
  viewport = camera.viewport;
  perspective = 0;
  requestedLast = minimumLastLevel;
  UpdateLevelsForHeight();
  firstLevel = requestedFirst;
  lastLevel = std::max(requestedLast, minimumLastLevel);
  UpdateCameraCells();
  if (levelShift < 0) return;
  // The window is widened by one cell of size s on each side: with s = 16, edges -40 and 40 give
  // -3 and 3 after truncation.
  const float s = std::ldexp(1.0f, std::min(firstLevel + levelShift, 30));
  const WindowRect& w = camera.window;
  const int32_t l = static_cast<int32_t>((w.left - s) / s), r = static_cast<int32_t>((w.right + s) / s);
  const int32_t t = static_cast<int32_t>((w.top - s) / s), b = static_cast<int32_t>((w.bottom + s) / s);
  const int32_t quad[8] = {l, t, r, t, r, b, l, b};
  if (BuildFirstLevelSpans(quad, 4)) BuildCoarserLevels();
}
