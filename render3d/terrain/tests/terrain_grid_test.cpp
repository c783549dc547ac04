// The terrain grid and the renderer's split test: one vertex per grid point, the near-plane
// code, morphing, and objects filed under cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include "render3d/shapes/light_set.h"
#include "render3d/terrain/terrain_renderer.h"

namespace {

// Level 0 only, 16-unit cells, the camera at (8, 8, 10) looking along +y; five rows of cells
// from two behind the camera's to two ahead, each five cells wide.
struct GridFrame {
  GridFrame() : camera({0, 0, 639, 479}, {-1.0f, 0.75f, 1.0f, -0.75f}, 1.0f, 1.0f, 1) {
    context.levelShift = 4;
    context.cameraPosition = {8, 8, 10};
    context.SetHaze(0, 100);
    const int32_t bands[1] = {1000};
    context.SetBandDistances(1, bands);
    context.bands[0].firstRow = -2;
    context.bands[0].spans.assign(5, TerrainSpan{-2, 2});
    camera.context.position = context.cameraPosition;
    camera.Update();
    camera.SetObjectTransform(Transform3{});
  }
  // Four levels over a table whose corner is on no coarse grid point, partly at negative coordinates.
  void UseFourLevelsOffTheCoarseGrid() {
    context.firstLevel = 0;
    context.lastLevel = 3;
    for (int32_t l = 0; l < 4; ++l) {
      TerrainBand& b = context.bands[l];
      b.cameraX = b.cameraY = 0;
      b.firstRow = l == 0 ? -3 : 0;
      b.spans.assign(7, l == 0 ? TerrainSpan{-7, 3} : TerrainSpan{0, 3});
    }
  }
  TerrainRenderContext context;
  QVPerspectiveCamera camera;
  TerrainGrid grid{4, 3};  // small, so the store must grow during the frame
};

TEST(TerrainGridTest, VerticesAreSharedProjectedAndCodedBehindTheNearPlane) {
  GridFrame f;
  ASSERT_TRUE(f.grid.BeginFrame(f.context, f.camera));
  const int32_t corners[4] = {0, 0, 0, 0};
  f.grid.AddCellVertices(0, 0, 1, corners);  // the cell ahead: (0, 16)-(16, 32)
  f.grid.AddCellVertices(0, 0, 2, corners);  // shares its top edge
  EXPECT_EQ(f.grid.VertexCount(), 6u);
  GridVertex* ahead = f.grid.Slot(0, 0, 2, false);
  GridVertex* first = ahead;
  for (int i = 0; i < 40; ++i) f.grid.AddCellVertices(0, (i % 5) - 2, (i / 5) % 5 - 2, corners);
  EXPECT_EQ(f.grid.Slot(0, 0, 2, false), first);  // growing never moved a vertex
  EXPECT_EQ(ahead->clip & kGridBehind, 0);
  EXPECT_NEAR(ahead->distance, std::sqrt(8.0f * 8.0f + 24.0f * 24.0f + 10.0f * 10.0f), 1e-3f);
  GridVertex* behind = f.grid.Slot(0, 0, -1, false);  // (0, -16): behind the camera
  ASSERT_NE(behind, nullptr);
  EXPECT_EQ(behind->clip, kGridBehind);
  EXPECT_EQ(f.grid.Slot(0, 9, 9, true), nullptr);  // outside the table
  // The camera-space point, worked out again for near-plane clipping, is the one the vertex was
  // projected from, even after the camera has moved on.
  Vector3 expect;
  TransformPoint(ahead->world, f.camera.worldToCamera, expect);
  EXPECT_FLOAT_EQ(ahead->depth, 24.0f);
  for (const GridVertex* v : {ahead, behind}) {
    const Vector3 c = f.grid.CameraPoint(*v);
    EXPECT_EQ(c.y, v->depth);
  }
  f.camera.context.position = {100, 100, 100};
  f.camera.context.dirty = 1;
  f.camera.Update();
  const Vector3 kept = f.grid.CameraPoint(*ahead);
  EXPECT_EQ(kept.x, expect.x);
  EXPECT_EQ(kept.y, expect.y);
  EXPECT_EQ(kept.z, expect.z);
  Vector3 moved;
  TransformPoint(ahead->world, f.camera.worldToCamera, moved);
  EXPECT_NE(moved.y, kept.y);
}

// A grid vertex lands where its camera would put it: the plain perspective camera's projection
// (done inline) and a camera type that projects its own way (which must still be asked).
struct ShiftedCamera : QVPerspectiveCamera {
  using QVPerspectiveCamera::QVPerspectiveCamera;
  void ProjectPoint(const Vector3& p, ProjectedVertex& out) const override {
    QVPerspectiveCamera::ProjectPoint(p, out);
    out.x += 7;
  }
};

TEST(TerrainGridTest, VerticesProjectAsTheirCameraDoes) {
  GridFrame f;
  ShiftedCamera shifted({0, 0, 639, 479}, {-1.0f, 0.75f, 1.0f, -0.75f}, 1.0f, 1.0f, 1);
  shifted.context.position = f.context.cameraPosition;
  shifted.Update();
  for (const QVCamera* camera : {static_cast<const QVCamera*>(&f.camera), static_cast<const QVCamera*>(&shifted)}) {
    ASSERT_TRUE(f.grid.BeginFrame(f.context, *camera));
    const int32_t corners[4] = {3, -20, 41, 7};
    for (int64_t y = -2; y < 3; ++y)
      for (int64_t x = -2; x < 3; ++x) f.grid.AddCellVertices(0, x, y, corners);
    int32_t inFront = 0;
    for (int64_t y = -2; y < 4; ++y)
      for (int64_t x = -2; x < 4; ++x) {
        const GridVertex* v = f.grid.Slot(0, x, y, false);
        ASSERT_NE(v, nullptr);
        if (v->clip & kGridBehind) continue;
        ++inFront;
        ProjectedVertex want;
        camera->ProjectPoint(f.grid.CameraPoint(*v), want);
        EXPECT_EQ(v->screen.x, want.x) << x << "," << y;
        EXPECT_EQ(v->screen.y, want.y) << x << "," << y;
        EXPECT_EQ(v->screen.depth, want.depth);
        EXPECT_EQ(v->screen.invDepth, want.invDepth);
      }
    EXPECT_GT(inFront, 10);
  }
}

// Four levels over a table whose corner is not on any coarse grid point (and partly at negative
// coordinates): every grid point has one vertex, whichever level asks for it.
TEST(TerrainGridTest, EachPointHasOneVertexWhicheverLevelAsks) {
  GridFrame f;
  f.UseFourLevelsOffTheCoarseGrid();
  ASSERT_TRUE(f.grid.BeginFrame(f.context, f.camera));
  ASSERT_EQ(f.grid.tableX, -7);
  ASSERT_EQ(f.grid.tableY, -3);
  const int64_t x0 = f.grid.tableX, y0 = f.grid.tableY, x1 = x0 + f.grid.width, y1 = y0 + f.grid.rows;
  std::set<GridVertex*> seen;
  for (int64_t y = y0; y < y1; ++y)
    for (int64_t x = x0; x < x1; ++x) {
      GridVertex* v = f.grid.Slot(0, x, y, true);
      ASSERT_NE(v, nullptr) << x << "," << y;
      EXPECT_TRUE(seen.insert(v).second) << x << "," << y;
    }
  EXPECT_EQ(f.grid.VertexCount(), seen.size());
  for (int32_t l = 1; l < 4; ++l)
    for (int64_t y = y0 >> l; y <= (y1 - 1) >> l; ++y)
      for (int64_t x = x0 >> l; x <= (x1 - 1) >> l; ++x) {
        const bool inside = (x << l) >= x0 && (y << l) >= y0;
        EXPECT_EQ(f.grid.Slot(l, x, y, false), inside ? f.grid.Slot(0, x << l, y << l, false) : nullptr) << l;
      }
  GridVertex* c[4];
  f.grid.GetCellCorners(2, 1, 1, c);
  EXPECT_EQ(c[0], f.grid.Slot(0, 4, 4, false));
  EXPECT_EQ(c[1], f.grid.Slot(0, 4, 8, false));
  EXPECT_EQ(c[2], f.grid.Slot(0, 8, 8, false));
  EXPECT_EQ(c[3], f.grid.Slot(0, 8, 4, false));
  for (GridVertex* v : c) EXPECT_NE(v, nullptr);
  EXPECT_EQ(f.grid.Slot(0, x1, y0, false), nullptr);
  EXPECT_EQ(f.grid.Slot(0, x0 - 1, y0, false), nullptr);
  EXPECT_EQ(f.grid.Slot(0, x0, y1, false), nullptr);
}

// Split cells across a four-level table whose corner is on no coarse grid point, some at its
// edges: each hands back the vertices a lookup finds at its five points, and every cell's
// edge-midpoint bits tell which of its midpoints hold a vertex with a known height.
TEST(TerrainGridTest, SplitCellsShareTheirPointsAndCellsSeeTheirEdgeMidpoints) {
  GridFrame f;
  f.UseFourLevelsOffTheCoarseGrid();
  ASSERT_TRUE(f.grid.BeginFrame(f.context, f.camera));
  const int64_t x0 = f.grid.tableX, y0 = f.grid.tableY, x1 = x0 + f.grid.width, y1 = y0 + f.grid.rows;
  const int32_t corners[4] = {10, 20, 30, 40}, mid[5] = {1, 2, 3, 4, 5};
  struct Split {
    int32_t level;
    int64_t x, y;
  };
  // Inside the table, along its edges (some points outside), and beyond it.
  for (const Split& c : {Split{1, 0, 0}, Split{2, 0, 0}, Split{1, 2, 1}, Split{3, 0, 0}, Split{1, -4, -2},
                         Split{2, -2, -1}, Split{1, 1, 2}, Split{2, 1, 1}, Split{1, 4, 3}, Split{2, 5, 5}}) {
    GridVertex* out[5];
    f.grid.AddMorphedVertices(c.level, c.x, c.y, corners, mid, out);
    const int64_t X = 2 * c.x, Y = 2 * c.y;
    const int64_t px[5] = {X, X + 1, X + 2, X + 1, X + 1}, py[5] = {Y + 1, Y + 2, Y + 1, Y, Y + 1};
    for (int i = 0; i < 5; ++i) {
      const int64_t ax = px[i] << (c.level - 1), ay = py[i] << (c.level - 1);
      const bool in = ax >= x0 && ax < x1 && ay >= y0 && ay < y1;
      EXPECT_EQ(out[i], f.grid.Slot(c.level - 1, px[i], py[i], false)) << c.level << " " << c.x << "," << c.y << " " << i;
      EXPECT_EQ(out[i] != nullptr, in) << c.level << " " << c.x << "," << c.y << " " << i;
    }
  }
  // A point made without a height is no midpoint.
  GridVertex* unknown = f.grid.Slot(0, 3, 2, true);
  ASSERT_NE(unknown, nullptr);
  ASSERT_EQ(unknown->height, kUnknownHeight);
  int32_t withMidpoints = 0;
  for (int32_t l = 1; l < 4; ++l)
    for (int64_t y = y0 >> l; ((y + 1) << l) < y1; ++y)
      for (int64_t x = x0 >> l; ((x + 1) << l) < x1; ++x) {
        if ((x << l) < x0 || (y << l) < y0) continue;
        GridVertex* m[4];
        f.grid.GetCellMidpoints(l, x, y, m);
        uint32_t expect = 0;
        for (int i = 0; i < 4; ++i)
          if (m[i] && m[i]->height != kUnknownHeight) expect |= 1u << i;
        EXPECT_EQ(f.grid.EdgeMidpoints(l, x, y), expect) << l << " " << x << "," << y;
        withMidpoints += expect != 0;
      }
  EXPECT_GT(withMidpoints, 10);
}

TEST(TerrainGridTest, MorphBlendsByDistanceAndReachesTheTargetAtTheEnd) {
  GridFrame f;
  ASSERT_TRUE(f.grid.BeginFrame(f.context, f.camera));
  struct Case {
    float start, end;
    int32_t height, target, expected;
  };
  // The vertex (8, 40) at height 10 lies 32 from the camera.
  for (const Case& c : {Case{0, 32, 10, 50, 50}, Case{0, 64, 10, 50, 30}, Case{40, 64, 10, 50, 10},
                        Case{16, 48, 10, 60, 35}, Case{0, 0, 10, 50, 10}}) {
    GridVertex v;
    v.world = {8, 40, 0};
    v.height = c.height;
    f.grid.Project(v);
    ASSERT_FLOAT_EQ(v.distance, 32.0f);
    f.grid.Morph(v, c.target, {c.start, c.end});
    EXPECT_EQ(v.height, c.expected) << c.start << "-" << c.end;
  }
  GridVertex unknown;
  unknown.world = {8, 40, 0};
  f.grid.Morph(unknown, 77, {0, 1});
  EXPECT_EQ(unknown.height, 77);
}

// The frame's ranges blend by a kept inverse: the heights come out as the divided blend rounds
// them, at exact halves (the inverse of 24 is inexact), beside them and over a sweep of ranges.
TEST(TerrainGridTest, MorphByTheInverseRoundsAsTheDivision) {
  GridFrame f;
  ASSERT_TRUE(f.grid.BeginFrame(f.context, f.camera));
  struct Case {
    float start, end, distance;
    int32_t height, target;
  };
  std::vector<Case> cases = {{0, 24, 12, 10, 11},   {0, 24, 12, 10, 13},  {0, 24, 4, 10, 13},
                             {0, 24, 20, 10, 13},   {0, 24, 20, 10, 7},   {0, 24, 20, 11, 8},
                             {1, 25, 13, -5, -4},   {0, 3, 1.5f, 0, 1},   {0, 24, 12.000001f, 10, 11},
                             {0, 24, 11.999999f, 10, 11}, {-7, 93, 50, 2147483000, -2147483000}};
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (int i = 0; i < 4000; ++i) {
    const float start = static_cast<float>(next() % 2000), end = start + 1 + static_cast<float>(next() % 3000);
    const float d = start + static_cast<float>(next() % 1000000) / 1000000.0f * (end - start);
    const int32_t h = static_cast<int32_t>(next() % 20000) - 10000, t = h + static_cast<int32_t>(next() % 600) - 300;
    cases.push_back({start, end, d, h, t});
  }
  for (const Case& c : cases) {
    ASSERT_GT(c.distance, c.start);
    ASSERT_LT(c.distance, c.end);
    const double divided = c.height + (double{c.distance} - c.start) * (static_cast<double>(c.target) - c.height) /
                                          (double{c.end} - c.start);
    const int32_t expected = static_cast<int32_t>(std::nearbyint(divided));
    for (double inverse : {0.0, 1.0 / (double{c.end} - c.start)}) {
      GridVertex v;
      v.world = {8, 40, 0};
      v.height = c.height;
      v.distance = c.distance;
      f.grid.Morph(v, c.target, {c.start, c.end, inverse});
      ASSERT_EQ(v.height, expected) << c.start << "-" << c.end << " at " << c.distance << ": " << c.height << " to "
                                    << c.target << " inverse " << inverse;
    }
  }
}

TEST(TerrainGridTest, ObjectsGoToTheCellNearestTheCamera) {
  GridFrame f;
  ASSERT_TRUE(f.grid.BeginFrame(f.context, f.camera));
  const int32_t corners[4] = {0, 0, 0, 0};
  for (int y = -2; y <= 2; ++y)
    for (int x = -2; x <= 2; ++x) f.grid.AddCellVertices(0, x, y, corners);
  EXPECT_FALSE(f.grid.AttachObject(1000, 1000, 1010, 1010, {}));  // centre outside the table
  // Across cells (1, 1) and (1, 2) and (2, 1), (2, 2): the one nearest the camera's cell (0, 0).
  ASSERT_TRUE(f.grid.AttachObject(28, 28, 36, 36, {}));
  EXPECT_EQ(f.grid.Slot(0, 1, 1, false)->objects, 0);
  EXPECT_EQ(f.grid.Slot(0, 2, 2, false)->objects, -1);
  // Behind and left of the camera: the cell (-1, -1) toward it.
  ASSERT_TRUE(f.grid.AttachObject(-20, -20, -12, -12, {}));
  EXPECT_EQ(f.grid.Slot(0, -1, -1, false)->objects, 1);
  // Wholly inside one cell: that cell.
  ASSERT_TRUE(f.grid.AttachObject(20, 36, 24, 40, {}));
  EXPECT_EQ(f.grid.Slot(0, 1, 2, false)->objects, 2);
}

// A vertex's normal comes from its neighbours' heights (its own where one is missing), its
// colour from the active set's mapped-vertex light, once a frame; without a set, full light.
TEST(TerrainGridTest, VerticesAreLitFromTheirNeighboursOncePerFrame) {
  ResetLightingForTest();
  GridFrame f;
  ASSERT_TRUE(f.grid.BeginFrame(f.context, f.camera));
  for (int y = -2; y <= 2; ++y)
    for (int x = -2; x <= 2; ++x) {
      const int32_t h[4] = {8 * x, 8 * x, 8 * (x + 1), 8 * (x + 1)};  // rising 8 a cell along x
      f.grid.AddCellVertices(0, x, y, h);
    }
  GridVertex* unlit = f.grid.Slot(0, 1, 1, false);
  ASSERT_NE(unlit, nullptr);
  f.grid.LightVertex(*unlit, 1, 1, 1);
  EXPECT_EQ(unlit->colour.red, 65535);
  QVLight sun;
  sun.type = QVLight::kDirectional;
  sun.worldDirection = {0, 0, -1};
  sun.colour = {1, 1, 1};
  LightSet set;
  set.AddLight(&sun);
  set.Activate();
  static const Transform3 kWorld;
  set.SetObjectTransform(&kWorld);
  set.PreparePart({0, 0, 0}, 0);
  struct Case {
    int64_t x, y;
    float nx;  // normal (nx, 0, 16) before normalising
  };
  for (const Case& c : {Case{0, 0, -8}, Case{3, 0, -4}, Case{-2, 1, -4}}) {
    GridVertex* v = f.grid.Slot(0, c.x, c.y, false);
    ASSERT_NE(v, nullptr);
    f.grid.LightVertex(*v, c.x, c.y, 1);
    const int32_t want = static_cast<int32_t>(std::lround(65535.0 * 16.0 / std::sqrt(c.nx * c.nx + 256.0)));
    EXPECT_NEAR(v->colour.red, want, 1) << c.x << "," << c.y;
    EXPECT_EQ(v->colour.green, v->colour.red);
  }
  // Lit already: a second request keeps the colour of the first.
  GridVertex* v = f.grid.Slot(0, 0, 0, false);
  const int32_t before = v->colour.red;
  v->height = 1000;
  f.grid.LightVertex(*v, 0, 0, 1);
  EXPECT_EQ(v->colour.red, before);
  // A new frame forgets the colours.
  ASSERT_TRUE(f.grid.BeginFrame(f.context, f.camera));
  const int32_t flat[4] = {0, 0, 0, 0};
  f.grid.AddCellVertices(0, 0, 0, flat);
  EXPECT_EQ(f.grid.Slot(0, 0, 0, false)->colour.red, -1);
  set.Deactivate();
  ResetLightingForTest();
}

// A tile's flat lights: each triangle takes its own unit normal at its first corner, and a level
// one faces exactly up however large it is and wherever it lies, so it lights as the upward
// normal does anywhere (the draw lights a run's level tiles with that one normal).
TEST(TerrainRendererTest, FlatTilesTakeTheirTrianglesUnitNormals) {
  ResetLightingForTest();
  QVLight sun;
  sun.type = QVLight::kDirectional;
  const double dx = 0.3, dy = -0.4, dz = -std::sqrt(1 - 0.25);
  sun.worldDirection = {static_cast<float>(dx), static_cast<float>(dy), static_cast<float>(dz)};
  sun.colour = {0.75f, 0.5f, 0.25f};
  LightSet set;
  set.SetAmbient({0.125f, 0.125f, 0.125f});
  set.AddLight(&sun);
  set.Activate();
  static const Transform3 kWorld;
  set.SetObjectTransform(&kWorld);
  set.PreparePart({0, 0, 0}, 0);
  ASSERT_TRUE(set.SameForEveryPart());
  struct Case {
    float x, y, size;
    int32_t h[4];  // at (x, y), (x, y + size), (x + size, y + size), (x + size, y)
  };
  const Case cases[] = {
      {0, 0, 16, {0, 0, 0, 0}},
      {3012512, 2000240, 16, {250, 250, 250, 250}},
      {-4096, -8192, 1 << 20, {-500, -500, -500, -500}},
      {16777216, 16777216, 64, {30000, 30000, 30000, 30000}},
      {0, 0, 16, {0, 8, 16, 8}},            // rising along both axes
      {512, 256, 64, {100, 60, 60, 100}},   // falling northward
      {0, 0, 32, {10, 10, 42, 42}},         // rising eastward, 45 degrees
      {-64, 128, 16, {0, 16, 0, 16}},       // a saddle: the two triangles differ
  };
  const int triangles[4][3] = {{0, 3, 2}, {0, 2, 1}, {0, 3, 1}, {1, 3, 2}};
  for (const Case& c : cases) {
    GridVertex g[4];
    const float px[4] = {c.x, c.x, c.x + c.size, c.x + c.size}, py[4] = {c.y, c.y + c.size, c.y + c.size, c.y};
    for (int i = 0; i < 4; ++i) g[i].world = {px[i], py[i], static_cast<float>(c.h[i])};
    const bool level = c.h[0] == c.h[1] && c.h[0] == c.h[2] && c.h[0] == c.h[3];
    for (const auto& t : triangles) {
      const GridVertex &a = g[t[0]], &b = g[t[1]], &e = g[t[2]];
      const LightVertex v = TileFlatVertex(a, b, e);
      EXPECT_EQ(v.position.x, a.world.x);
      EXPECT_EQ(v.position.y, a.world.y);
      EXPECT_EQ(v.position.z, a.world.z);
      // The reference normal in double precision.
      const double ux = double{b.world.x} - a.world.x, uy = double{b.world.y} - a.world.y,
                   uz = double{b.world.z} - a.world.z;
      const double wx = double{e.world.x} - a.world.x, wy = double{e.world.y} - a.world.y,
                   wz = double{e.world.z} - a.world.z;
      double n[3] = {uy * wz - uz * wy, uz * wx - ux * wz, ux * wy - uy * wx};
      const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      for (double& k : n) k /= len;
      EXPECT_GT(n[2], 0.0);  // counter-clockwise from above faces up
      EXPECT_NEAR(v.normal.x, n[0], 1e-6) << c.x << " " << t[0] << t[1] << t[2];
      EXPECT_NEAR(v.normal.y, n[1], 1e-6) << c.x << " " << t[0] << t[1] << t[2];
      EXPECT_NEAR(v.normal.z, n[2], 1e-6) << c.x << " " << t[0] << t[1] << t[2];
      VertexLight lit;
      set.LightVertex(v, lit);
      // Ambient plus the sun's share where it faces the light.
      const double facing = std::max(0.0, -(dx * n[0] + dy * n[1] + dz * n[2]));
      EXPECT_NEAR(lit.red, 65536 * (0.125 + 0.75 * facing), 2.0);
      EXPECT_NEAR(lit.blue, 65536 * (0.125 + 0.25 * facing), 2.0);
      if (!level) continue;
      EXPECT_EQ(v.normal.x, 0.0f);
      EXPECT_EQ(v.normal.y, 0.0f);
      EXPECT_EQ(v.normal.z, 1.0f);
      VertexLight up;
      set.LightVertex({{-1e6f, 5e5f, -300.0f}, {0.0f, 0.0f, 1.0f}}, up);
      EXPECT_EQ(lit.red, up.red);
      EXPECT_EQ(lit.green, up.green);
      EXPECT_EQ(lit.blue, up.blue);
    }
  }
  set.Deactivate();
  ResetLightingForTest();
}

// Objects given by their square: filed as AttachObject files it; the pass no tile drew goes to
// the installed callback, and none brings back the default, which draws last to first.
std::vector<int32_t> g_drawn;
std::vector<int32_t> g_passes;
void Record(void* user, int32_t argument) {
  g_drawn.push_back(static_cast<int32_t>(reinterpret_cast<intptr_t>(user)));
  g_passes.push_back(argument);
}
void Collect(const TerrainObject* objects, int32_t count, int32_t argument) {
  g_passes.push_back(100 + argument);
  for (int32_t i = 0; i < count; ++i) g_drawn.push_back(static_cast<int32_t>(reinterpret_cast<intptr_t>(objects[i].user)));
}

TEST(TerrainRendererTest, ObjectRectanglesAndTheObjectCallback) {
  GridFrame f;
  TerrainRenderer r(&f.grid);
  auto frame = [&] {
    r.BeginFrame(&f.context, &f.camera);
    const int32_t corners[4] = {0, 0, 0, 0};
    for (int y = -2; y <= 2; ++y)
      for (int x = -2; x <= 2; ++x) f.grid.AddCellVertices(0, x, y, corners);
    // Across four cells: the one nearest the camera's; then one inside cell (1, 2); one outside.
    r.InsertObjectRect(28, 28, 36, 36, {&Record, reinterpret_cast<void*>(intptr_t{1})});
    r.InsertObjectRect(20, 36, 24, 40, {&Record, reinterpret_cast<void*>(intptr_t{2})});
    r.InsertObjectRect(1000, 1000, 1010, 1010, {&Record, reinterpret_cast<void*>(intptr_t{3})});
    r.InsertObject(22, 38, 2, {&Record, reinterpret_cast<void*>(intptr_t{4})});
    g_drawn.clear();
    g_passes.clear();
    r.Draw();
  };
  r.SetObjectCallback(&Collect);
  frame();
  EXPECT_EQ(f.grid.Slot(0, 1, 1, false)->objects, 0);
  EXPECT_EQ(f.grid.Slot(0, 2, 2, false)->objects, -1);
  EXPECT_EQ(f.grid.Slot(0, 1, 2, false)->objects, 2);  // the square and its centre-radius twin
  EXPECT_EQ(g_passes, (std::vector<int32_t>{101}));     // no tiles: one pass of the undrawn
  EXPECT_EQ(g_drawn, (std::vector<int32_t>{4, 2, 1}));  // last link first; the outside one never filed
  EXPECT_EQ(r.stats.objects, 3);
  r.SetObjectCallback(nullptr);
  frame();
  EXPECT_EQ(g_drawn, (std::vector<int32_t>{1, 2, 4}));
  EXPECT_EQ(g_passes, (std::vector<int32_t>{1, 1, 1}));
}

TEST(TerrainRendererTest, SplitTestByLevel) {
  TerrainRenderContext c;
  const int32_t d[3] = {100, 200, 300};
  c.SetBandDistances(3, d);
  c.firstLevel = 0;
  c.lastLevel = 3;
  struct Case {
    int32_t level;
    float mean;
    bool split;
  };
  for (const Case& k : {Case{0, 0.0f, false}, Case{4, 1e9f, true}, Case{9, 1e9f, true}, Case{1, 99.0f, true},
                        Case{1, 100.0f, false}, Case{3, 299.0f, true}, Case{3, 301.0f, false}})
    EXPECT_EQ(TerrainRenderer::SplitAt(c, k.level, k.mean), k.split) << k.level << " " << k.mean;
}

}  // namespace
