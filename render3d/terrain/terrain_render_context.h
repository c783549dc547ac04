// How much terrain is drawn and how it fades: the level range, a distance band per level, haze
// and the material-row ramp; and, each view, the rows of cells in view per level. The view's
// ground footprint is scan-converted into per-row cell spans at the first level; each coarser
// level derives its spans from the level below. Rows and cell x are relative to the camera's
// cell at their level.
//
// Two choices hold here:
// - The band after the last one given starts where that one ends: with three distances
//   d0 < d1 < d2 the four levels cover [0, d0), [d0, d1), [d1, d2) and [d2, unused), so the
//   coarsest level is drawn beyond d2 rather than never. The bands after it are wholly unused.
// - The eight-point footprint is a star (concave), and the span converter walks two edge chains
//   from the top point, which is right only for shapes with one span per row. The clipped
//   footprint's cells are therefore replaced by their convex hull first: every cell of the
//   footprint lies in the spans, at the price of a few cells in the star's notches.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "render3d/math/camera.h"
#include "render3d/math/vector3.h"

constexpr int32_t kTerrainLevels = 10;
constexpr int32_t kUnusedBand = 0x1fffffff;

// std::nearbyint in the default rounding mode (a zero's sign aside), without the library call the
// grid made for every vertex: below 2^22 (2^51) adding and taking away 1.5 x 2^23 (2^52) rounds
// to the nearest integer, halves to even, as the library does; the rest go to the library.
inline float NearestFloat(float x) {
  return std::fabs(x) < 0x1p22f ? (x + 0x1.8p23f) - 0x1.8p23f : std::nearbyint(x);
}
inline double NearestDouble(double x) {
  return std::fabs(x) < 0x1p51 ? (x + 0x1.8p52) - 0x1.8p52 : std::nearbyint(x);
}

struct TerrainSpan {
  int32_t left = 0, right = 0;  // cell x, both inclusive
};

struct TerrainBand {
  int32_t distanceStart = kUnusedBand, distanceEnd = kUnusedBand;
  int32_t height = INT32_MAX;
  int32_t cameraX = 0, cameraY = 0;  // the camera's cell at this level
  int32_t cameraBitX = 0, cameraBitY = 0;
  int32_t firstRow = 0;
  std::vector<TerrainSpan> spans;  // one per row from the first row down; capacity is kept
  int32_t Rows() const { return static_cast<int32_t>(spans.size()); }
};

// A footprint coordinate (relative to the camera) as a cell of 2^n units: rounded to the
// nearest cell from n = 2 on, truncated below.
int32_t FootprintCell(float v, int32_t n);

class TerrainRenderContext {
 public:
  TerrainRenderContext() = default;

  void SetBandDistances(int32_t count, const int32_t* distances);
  void SetBandHeights(int32_t count, const int32_t* heights);
  void SetLevelRange(int32_t first, int32_t last);
  void SetDetailDistance(int32_t distance);
  // A far distance not beyond the near one makes a step at the near distance.
  void SetHaze(int32_t nearDistance, int32_t farDistance);
  void SetDetailRamp(int32_t steps, int32_t start, int32_t end);
  // 0 below the start, steps - 1 beyond the end, else (steps - 1)(d - start) / (end - start).
  int32_t RampStep(int32_t distance) const;
  // (r - haze near) x haze scale, rounded and clamped to 0-65535.
  int32_t HazeOf(float distance) const {  // inline: the grid asks for every vertex
    const float h = NearestFloat((distance - static_cast<float>(hazeNear)) * hazeScale);
    return !(h > 0.0f) ? 0 : h >= 65535.0f ? 65535 : static_cast<int32_t>(h);
  }

  void BeginPerspectiveView(const QVPerspectiveCamera& camera, const Vector3& position, const Vector3& target);
  void BeginOrthogonalView(const QVOrthogonalCamera& camera, const Vector3& position);

  // Scan conversion of a polygon of first-level cells (x, y pairs) into the first level's spans.
  // Fewer than three points or a polygon of one row builds nothing (false), spans kept.
  bool BuildFirstLevelSpans(const int32_t* points, int32_t count);
  void BuildCoarserLevels();
  void UpdateCameraCells();

  int32_t firstLevel = 0, lastLevel = 0;
  int32_t requestedFirst = 0, requestedLast = 0;
  TerrainBand bands[kTerrainLevels];
  Vector3 cameraPosition, viewTarget;
  ViewportRect viewport;
  int32_t perspective = 0;
  int32_t levelShift = -1;
  int32_t lowestGround = 0, highestGround = 0;
  int32_t minimumFirstLevel = 0, minimumLastLevel = 0;
  int32_t detailDistance = 0;
  int32_t tileLimit = 0;  // nearer tiles draw their textures in perspective
  int32_t hazeNear = 0, hazeFar = 0;
  float hazeScale = 0.0f;
  int32_t rampStart = 0, rampEnd = 0, rampSteps = 1;

 private:
  void UpdateLevelsForHeight();
};
