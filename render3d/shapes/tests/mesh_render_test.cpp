// Drawing meshes: facing, the vertices each draw works on, the near-plane cuts, the small-face
// outline, and a closed mesh drawn by the real rasterizer without holes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_mem_surface.h"
#include "gfx/gfx_palette.h"
#include "platform/trace.h"
#include "render3d/math/camera.h"
#include "render3d/shapes/light_set.h"
#include "render3d/shapes/material.h"
#include "render3d/shapes/mesh.h"
#include "render3d/shapes/render_context.h"
#include "render3d/shapes/shape_classes.h"
#include "render3d/shapes/tests/spy_surface.h"
#include "services/state_reset.h"

namespace {

// 640 x 480 over a window of -1..1 by 0.75..-0.75: screen x = 320 + 320 x / depth, y = 240 -
// 320 z / depth; at depth 320 a unit is a pixel.
class MeshRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramStateForTest();
    RegisterShapeClasses();
    camera.Update();
    camera.SetObjectTransform(Transform3{});
    list.materials[0]->type = QVMaterial::kPalette;
    list.materials[0]->colorIndex = 40;
    list.materials[0]->UpdateRasterMode();
    list.materials[1]->type = QVMaterial::kPalette;
    list.materials[1]->shading = QVMaterial::kSmooth;
    list.materials[1]->UpdateRasterMode();
    list.materials[2]->type = QVMaterial::kNull;
    rc.materialList = &list;
    rc.Activate();
  }
  void TearDown() override {
    rc.Deactivate();
    SetCurrentCamera(nullptr);
    ResetProgramStateForTest();
  }
  RasterVertex Screen(Vector3 p) const {
    ProjectedVertex v;
    camera.ProjectPoint(p, v);
    return {v.x, v.y, v.depth, v.invDepth};
  }
  QVPerspectiveCamera camera{ViewportRect{0, 0, 640, 480}, WindowRect{-1, 0.75f, 1, -0.75f}, 1, 1, 0};
  QVMaterialList list{3, 1};
  spy::SpySurface surface;
  RenderContext rc{&surface};
};

void ExpectAt(const RasterVertex& got, const RasterVertex& want, const char* what) {
  EXPECT_EQ(got.x, want.x) << what;
  EXPECT_EQ(got.y, want.y) << what;
}

// A mesh over the points: one face per index list (3 or 4), the reference vertex the first
// of each face with the given normal.
std::unique_ptr<QVMesh> Mesh(std::vector<Vector3> points, std::vector<std::vector<int32_t>> faces, Vector3 normal,
                             int32_t material = 0) {
  auto mesh = std::make_unique<QVMesh>();
  mesh->fRadius = 1000;
  for (const Vector3& p : points) mesh->vertices.push_back({p, normal});
  for (const auto& f : faces) {
    MeshFace face;
    for (int i = 0; i < 4; ++i) face.v[i] = f[size_t(i < int(f.size()) ? i : 2)];
    face.reference = f[0];
    face.material = material;
    mesh->faces.push_back(face);
  }
  return mesh;
}

TEST_F(MeshRenderTest, AQuadrilateralWithOneCornerBehindIsAQuadrilateralAndATriangleSharingTheFirstCut) {
  // A kite on the ground plane z = -1, seen from above; V0 at depth 0.5 is behind the near
  // plane at 1.
  auto mesh = Mesh({{0, 0.5f, -1}, {1, 2, -1}, {0, 4, -1}, {-1, 2, -1}}, {{0, 1, 2, 3}}, {0, 0, 1});
  mesh->Render(kClipUntested);
  ASSERT_EQ(surface.polygons.size(), 2u);
  const spy::Polygon& quad = surface.polygons[0];
  const spy::Polygon& tri = surface.polygons[1];
  ASSERT_EQ(quad.count, 4);
  ASSERT_EQ(tri.count, 3);
  // V0 -> V1 crosses depth 1 a third of the way, V3 -> V0 two thirds of the way.
  const RasterVertex cut01 = Screen({1.0f / 3, 1, -1}), cut30 = Screen({-1.0f / 3, 1, -1});
  ExpectAt(quad.at[0], cut01, "quad 0");
  ExpectAt(quad.at[1], Screen({1, 2, -1}), "quad 1");
  ExpectAt(quad.at[3], Screen({-1, 2, -1}), "quad 3");
  ExpectAt(tri.at[0], cut01, "triangle 0");
  ExpectAt(tri.at[1], Screen({-1, 2, -1}), "triangle 1");
  ExpectAt(tri.at[2], cut30, "triangle 2");
  EXPECT_EQ(LastMeshDraw().clippedFaces, 1);
  EXPECT_TRUE(surface.lines.empty());  // clipped faces get no outline

  // The trace line of the draw: one face of one, four corners transformed but none lit (an
  // unlit material), one face cut.
  platform::SetTraceTopics("mesh");
  mesh->fIDnumber = 12;
  testing::internal::CaptureStderr();
  mesh->Render(kClipUntested);
  const std::string trace = testing::internal::GetCapturedStderr();
  platform::SetTraceTopics("");
  EXPECT_NE(trace.find("mesh 12 faces 1/1 verts 0/4 clipped 1\n"), std::string::npos) << trace;
}

TEST_F(MeshRenderTest, NearPlaneCutsOfTrianglesAndQuadrilaterals) {
  struct Case {
    const char* what;
    std::vector<Vector3> points;
    std::vector<int32_t> face;
    std::vector<int32_t> counts;  // the polygons submitted
  } cases[] = {
      {"triangle, one behind", {{0, 0.5f, -1}, {1, 3, -1}, {-1, 3, -1}}, {0, 1, 2}, {4}},
      {"triangle, two behind", {{0, 3, -1}, {1, 0.5f, -1}, {-1, 0.5f, -1}}, {0, 1, 2}, {3}},
      {"triangle, all behind", {{0, 0.5f, -1}, {1, 0.2f, -1}, {-1, 0.5f, -1}}, {0, 1, 2}, {}},
      {"quadrilateral, two behind", {{-1, 0.5f, -1}, {1, 0.5f, -1}, {1, 3, -1}, {-1, 3, -1}}, {0, 1, 2, 3}, {4}},
      {"quadrilateral, three behind", {{-1, 0.5f, -1}, {1, 0.5f, -1}, {1, 3, -1}, {-1, 0.2f, -1}}, {0, 1, 2, 3}, {3}},
      // Opposite corners behind (mask 5) cannot come from a flat convex face.
      {"quadrilateral, opposite corners", {{0, 0.5f, -1}, {1, 2, -1}, {0, 0.5f, -1}, {-1, 2, -1}}, {0, 1, 2, 3}, {}},
  };
  for (const Case& c : cases) {
    surface.polygons.clear();
    auto mesh = Mesh(c.points, {c.face}, {0, 0, 1});
    mesh->faces[0].reference = c.face.back();
    mesh->Render(kClipUntested);
    std::vector<int32_t> counts;
    for (const auto& p : surface.polygons) counts.push_back(p.count);
    EXPECT_EQ(counts, c.counts) << c.what;
  }
  // A cut lies on the near plane: the triangle with two behind keeps its apex and cuts a
  // fifth of the way down each side from V1 and V2.
  surface.polygons.clear();
  auto mesh = Mesh({{0, 3, -1}, {1, 0.5f, -1}, {-1, 0.5f, -1}}, {{0, 1, 2}}, {0, 0, 1});
  mesh->Render(kClipUntested);
  ASSERT_EQ(surface.polygons.size(), 1u);
  ExpectAt(surface.polygons[0].at[0], Screen({0, 3, -1}), "apex");
  ExpectAt(surface.polygons[0].at[1], Screen({0.8f, 1, -1}), "cut on V0-V1");
  ExpectAt(surface.polygons[0].at[2], Screen({-0.8f, 1, -1}), "cut on V2-V0");
}

TEST_F(MeshRenderTest, AFaceBelowTwiceArea20IsOutlinedBeforeItIsFilled) {
  // Screen A (320, 240), B (320, 239), C (320 + w, 240): twice the area is w.
  for (int32_t w : {19, 20}) {
    surface.polygons.clear();
    surface.lines.clear();
    auto mesh = Mesh({{0, 320, 0}, {0, 320, 1}, {float(w), 320, 0}}, {{0, 1, 2}}, {0, -1, 0});
    mesh->Render(kClipInside);
    ASSERT_EQ(surface.polygons.size(), 1u) << w;
    EXPECT_EQ(surface.lines.size(), w == 19 ? 3u : 0u) << w;
    if (w == 19) {
      EXPECT_EQ(surface.lines[0].colour, 40);  // no shade table: the material's colour
      EXPECT_EQ(surface.lines[0].a.x, 320);
      EXPECT_EQ(surface.lines[0].b.y, 239);
    }
  }
  // Display objects move the threshold.
  MeshOutlineSettings().threshold = 25;
  surface.lines.clear();
  Mesh({{0, 320, 0}, {0, 320, 1}, {20, 320, 0}}, {{0, 1, 2}}, {0, -1, 0})->Render(kClipInside);
  EXPECT_EQ(surface.lines.size(), 3u);
}

TEST_F(MeshRenderTest, TheOutlineTakesTheMiddleShadeOfTheHazeRowOrTheIndexWhereThereIsNone) {
  // Four shades and two haze levels: rows 0-7, each entry distinct.
  std::vector<uint8_t> table(8 * 256);
  for (size_t i = 0; i < table.size(); ++i) table[i] = uint8_t(i * 7 + i / 256);
  GFXPalette palette;
  palette.shadeBits = 2;
  palette.hazeBits = 1;
  palette.shadeTable = table.data();
  surface.palette = &palette;
  struct Case {
    int32_t hazeLevel, colour, want;
  } cases[] = {
      {0, 40, table[1 * 256 + 40]},  // middle shade of haze 0: row 1
      {1, 40, table[5 * 256 + 40]},  // of haze 1: row 5
      {1, 0, table[5 * 256]},
      {2, 40, 40},        // row 9 lies past the table: the index itself
      {0, 300, 300 & 0xFF},  // an index outside the palette is cut to a byte
  };
  for (const Case& c : cases) {
    palette.hazeLevel = c.hazeLevel;
    list.materials[0]->colorIndex = c.colour;
    surface.lines.clear();
    Mesh({{0, 320, 0}, {0, 320, 1}, {10, 320, 0}}, {{0, 1, 2}}, {0, -1, 0})->Render(kClipInside);
    ASSERT_EQ(surface.lines.size(), 3u) << c.hazeLevel << " " << c.colour;
    for (const auto& line : surface.lines) EXPECT_EQ(line.colour, c.want) << c.hazeLevel << " " << c.colour;
  }
  palette.shadeTable = nullptr;
  surface.palette = nullptr;
}

TEST_F(MeshRenderTest, FacesWhollyBeyondOneSideOfTheClipRectangleAreNotHandedToTheRasterizer) {
  // At depth 320 a unit is a pixel: screen x = 320 + x, y = 240 - z. Each face by the screen
  // position of its first corner and whether it reaches the rasterizer.
  struct Face {
    Vector3 a, b, c;
    bool drawn;
  } faces[] = {
      {{-400, 320, 0}, {-400, 320, 20}, {-330, 320, 0}, false},     // left of the screen
      {{330, 320, 0}, {330, 320, 20}, {400, 320, 0}, false},        // right
      {{0, 320, 250}, {0, 320, 300}, {40, 320, 250}, false},        // above
      {{0, 320, -250}, {0, 320, -242}, {40, 320, -250}, false},     // below
      {{-400, 320, 0}, {-400, 320, 1}, {-390, 320, 0}, false},      // small, left of the screen
      {{-321, 320, 0}, {-321, 320, 1}, {-329, 320, 0}, true},       // small, within a pixel of the edge
      {{-10, 320, 0}, {-10, 320, 20}, {30, 320, 0}, true},          // inside
      {{-360, 320, -10}, {-360, 320, 10}, {-300, 320, 0}, true},    // across the left edge
      {{-2000, 320, -1000}, {0, 320, 2000}, {2000, 320, -1000}, true},  // corners on all sides, over the screen
  };
  std::vector<Vector3> points;
  std::vector<std::vector<int32_t>> indices;
  for (const Face& f : faces) {
    const int32_t first = int32_t(points.size());
    points.insert(points.end(), {f.a, f.b, f.c});
    indices.push_back({first, first + 1, first + 2});
  }
  // A sphere that crosses the sides only (the direct draw) and one about the eye (the near-plane
  // path), with the surface's clipping on in both.
  for (float radius : {400.0f, 1000.0f}) {
    surface.polygons.clear();
    surface.lines.clear();
    auto mesh = Mesh(points, indices, {0, -1, 0});
    mesh->fRadius = radius;
    mesh->fCenter = radius < 500 ? Vector3{0, 320, 0} : Vector3{0, 0, 0};
    mesh->Render(kClipUntested);
    std::vector<int32_t> want;
    for (const Face& f : faces)
      if (f.drawn) want.push_back(Screen(f.a).x);
    std::vector<int32_t> got;
    for (const spy::Polygon& p : surface.polygons) got.push_back(p.at.empty() ? -1 : p.at[0].x);
    EXPECT_EQ(got, want) << radius;
    EXPECT_EQ(LastMeshDraw().visibleFaces, int32_t(std::size(faces))) << radius;
    // The small faces still draw their edges first, beyond the screen too: the line entry clips
    // its own.
    EXPECT_EQ(surface.lines.size(), 6u) << radius;
  }
}

TEST_F(MeshRenderTest, OnlyFacesTurnedToTheCameraWithADrawnMaterialAreLitAndDrawnEachVertexOnce) {
  // A cube of side 2 at depth 10, its centre straight ahead, smooth: from the front only the
  // face at y = 9 faces the camera; from up and to the right three faces and seven corners.
  std::vector<Vector3> corners;
  for (int i = 0; i < 8; ++i) corners.push_back({i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f});
  auto cube = std::make_unique<QVMesh>();
  cube->fRadius = 2;
  for (const Vector3& c : corners) cube->vertices.push_back({c, {0, 0, 0}});
  struct Side {
    int32_t v[4];
    Vector3 normal;
  } sides[] = {{{0, 1, 5, 4}, {0, -1, 0}}, {{2, 6, 7, 3}, {0, 1, 0}}, {{0, 4, 6, 2}, {-1, 0, 0}},
               {{1, 3, 7, 5}, {1, 0, 0}},  {{0, 2, 3, 1}, {0, 0, -1}}, {{4, 5, 7, 6}, {0, 0, 1}}};
  for (const Side& s : sides) {
    // The reference vertex: an extra vertex at the face's centre with its normal.
    cube->vertices.push_back({s.normal, s.normal});
    MeshFace f;
    for (int i = 0; i < 4; ++i) f.v[i] = s.v[i];
    f.reference = cube->VertexCount() - 1;
    f.material = 1;
    cube->faces.push_back(f);
  }
  Transform3 at;
  at.translation = {0, 10, 0};
  camera.SetObjectTransform(at);
  cube->Render(kClipUntested);
  EXPECT_EQ(surface.polygons.size(), 1u);
  EXPECT_EQ(LastMeshDraw().visibleFaces, 1);
  EXPECT_EQ(LastMeshDraw().litVertices, 4);
  EXPECT_EQ(LastMeshDraw().faces, 6);

  surface.polygons.clear();
  at.translation = {-4, 10, -4};  // the camera sees the cube's -y, +x and +z sides
  camera.SetObjectTransform(at);
  cube->Render(kClipUntested);
  EXPECT_EQ(surface.polygons.size(), 3u);
  EXPECT_EQ(LastMeshDraw().litVertices, 7);
  ASSERT_FALSE(surface.polygons.empty());
  EXPECT_EQ(surface.polygons[0].lights.size(), 4u);  // smooth: one light per corner

  // The same faces with a Null material are neither lit nor drawn; outside the view nothing is.
  for (MeshFace& f : cube->faces) f.material = 2;
  surface.polygons.clear();
  cube->Render(kClipUntested);
  EXPECT_TRUE(surface.polygons.empty());
  EXPECT_EQ(LastMeshDraw().litVertices, 0);
  for (MeshFace& f : cube->faces) f.material = 1;
  at.translation = {0, -10, 0};
  camera.SetObjectTransform(at);
  cube->Render(kClipUntested);
  EXPECT_TRUE(surface.polygons.empty());
}

TEST_F(MeshRenderTest, FacesTurnedAwayOrWithoutADrawnMaterialDropOutAndTheRestKeepTheirOrder) {
  // A row of triangles at depth 10 across the screen, each turned to the camera or away, each with a material
  // that draws (0 flat colour, 1 smooth), is Null (2) or lies outside the row (3 of 3, and -1).
  struct Face {
    bool towards;
    int32_t material;
  } faces[] = {{true, 0},  {false, 0}, {true, 2}, {true, 1},  {true, 3}, {false, 1}, {true, -1},
               {true, 0},  {true, 1},  {false, 2}, {true, 1}, {true, 0}, {false, 3}};
  QVMesh mesh;
  mesh.fRadius = 100;
  std::vector<int32_t> want;
  int32_t smoothCorners = 0;
  for (int32_t k = 0; k < int32_t(std::size(faces)); ++k) {
    const float x = 1.5f * float(k) - 9.5f;  // on the screen: 16 to 592 pixels across
    const Vector3 normal{0, faces[k].towards ? -1.0f : 1.0f, 0};
    for (const Vector3& p : {Vector3{x, 10, 0}, Vector3{x + 1, 10, 0}, Vector3{x, 10, -1}})
      mesh.vertices.push_back({p, normal});
    MeshFace f;
    f.v[0] = 3 * k, f.v[1] = 3 * k + 1, f.v[2] = f.v[3] = 3 * k + 2;
    f.reference = 3 * k;
    f.material = faces[k].material;
    mesh.faces.push_back(f);
    if (faces[k].towards && (faces[k].material == 0 || faces[k].material == 1)) {
      want.push_back(k);
      if (faces[k].material == 1) smoothCorners += 3;
    }
  }
  mesh.Render(kClipUntested);
  ASSERT_EQ(surface.polygons.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i)
    ExpectAt(surface.polygons[i].at[0], Screen(mesh.vertices[size_t(3 * want[i])].position), "first corner");
  EXPECT_EQ(LastMeshDraw().visibleFaces, int32_t(want.size()));
  EXPECT_EQ(LastMeshDraw().litVertices, smoothCorners);
}

// The plain perspective camera's own loops in the mesh draw against the camera's calls (which a
// camera of a derived class gets): the same faces, the same screen vertices to the bit, and each
// lit corner exactly the light the set gives that vertex alone.
class DerivedCamera : public QVPerspectiveCamera {
 public:
  using QVPerspectiveCamera::QVPerspectiveCamera;
};

TEST_F(MeshRenderTest, ThePerspectiveCamerasOwnLoopsDrawWhatTheCamerasCallsDraw) {
  QVLight sun;
  sun.type = QVLight::kDirectional;
  sun.worldDirection = {0.3f, -0.5f, -0.8f};
  sun.colour = {0.7f, 0.6f, 0.5f};
  QVLight lamp;
  lamp.type = QVLight::kPoint;
  lamp.worldPosition = {2, 6, 3};
  lamp.range = 50;
  lamp.colour = {0.4f, 0.4f, 0.9f};
  LightSet set;
  set.ambient = {3000, 2500, 2000};
  set.AddLight(&sun);
  set.AddLight(&lamp);
  set.Activate();
  list.materials[0]->shading = QVMaterial::kFlat;
  list.materials[0]->UpdateRasterMode();
  // A lumpy ball: corners at uneven radii with uneven normals, triangles and quadrilaterals,
  // flat and smooth faces, each face's reference vertex its own.
  QVMesh mesh;
  mesh.fRadius = 8;
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<float>((seed >> 8) & 0xFFFF) / 65536.0f;
  };
  constexpr int kRings = 6, kAround = 9;
  for (int r = 0; r < kRings; ++r)
    for (int a = 0; a < kAround; ++a) {
      const float lat = 3.14159f * (float(r) + 0.5f) / kRings - 1.5708f, lon = 6.28318f * float(a) / kAround;
      const float radius = 3 + 2 * next();
      const Vector3 d{std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
      mesh.vertices.push_back({d * radius, Vector3{d.x + 0.3f * next(), d.y - 0.2f * next(), d.z + 0.1f * next()}});
    }
  for (int r = 0; r + 1 < kRings; ++r)
    for (int a = 0; a < kAround; ++a) {
      const int32_t v0 = r * kAround + a, v1 = r * kAround + (a + 1) % kAround;
      const int32_t v2 = v1 + kAround, v3 = v0 + kAround;
      const Vector3 centre = (mesh.vertices[size_t(v0)].position + mesh.vertices[size_t(v2)].position) * 0.5f;
      mesh.vertices.push_back({centre, centre});
      MeshFace f;
      const bool triangle = (r + a) % 3 == 0;
      f.v[0] = v0, f.v[1] = v3, f.v[2] = v2, f.v[3] = triangle ? v2 : v1;
      f.reference = mesh.VertexCount() - 1;
      f.material = (r + a) % 2;
      mesh.faces.push_back(f);
    }
  DerivedCamera derived{ViewportRect{0, 0, 640, 480}, WindowRect{-1, 0.75f, 1, -0.75f}, 1, 1, 0};
  struct Pose {
    Vector3 angles, at;
  } poses[] = {{{0, 0, 0}, {0, 20, 0}},       {{0.4f, 0.3f, 0.9f}, {-3, 14, 2}},
               {{-1.1f, 2.0f, 0.2f}, {5, 30, -4}}, {{0.7f, -0.5f, 2.5f}, {1.5f, 9.25f, 0.75f}}};
  for (const Pose& pose : poses) {
    Transform3 t;
    TransformFromEuler(pose.angles, t);
    t.translation = pose.at;
    std::vector<spy::Polygon> drawn[2];
    int32_t lit[2] = {};
    for (int k = 0; k < 2; ++k) {
      QVPerspectiveCamera& cam = k == 0 ? camera : derived;
      cam.Update();
      cam.SetObjectTransform(t);
      surface.polygons.clear();
      mesh.Render(kClipUntested);
      drawn[k] = surface.polygons;
      lit[k] = LastMeshDraw().litVertices;
    }
    ASSERT_EQ(drawn[0].size(), drawn[1].size()) << pose.at.y;
    ASSERT_GT(drawn[0].size(), 5u) << pose.at.y;
    EXPECT_EQ(lit[0], lit[1]);
    for (size_t i = 0; i < drawn[0].size(); ++i) {
      const spy::Polygon &a = drawn[0][i], &b = drawn[1][i];
      ASSERT_EQ(a.count, b.count);
      for (int32_t c = 0; c < a.count; ++c) {
        EXPECT_EQ(a.at[size_t(c)].x, b.at[size_t(c)].x);
        EXPECT_EQ(a.at[size_t(c)].y, b.at[size_t(c)].y);
        EXPECT_EQ(a.at[size_t(c)].z, b.at[size_t(c)].z);
        EXPECT_EQ(std::memcmp(&a.at[size_t(c)].w, &b.at[size_t(c)].w, sizeof(float)), 0);
      }
      // A flat face hands one light; the records after it are whatever the last face left.
      ASSERT_EQ(a.flags, b.flags);
      const size_t lights = a.flags & kPolyFlatLit ? 1 : size_t(a.count);
      ASSERT_GE(a.lights.size(), lights);
      ASSERT_GE(b.lights.size(), lights);
      for (size_t c = 0; c < lights; ++c) {
        EXPECT_EQ(a.lights[c].red, b.lights[c].red);
        EXPECT_EQ(a.lights[c].green, b.lights[c].green);
        EXPECT_EQ(a.lights[c].blue, b.lights[c].blue);
      }
    }
    // Each smooth face's corners carry the light of that corner alone (the set is still prepared
    // for this part), which catches a light landing on the wrong vertex.
    camera.Update();
    camera.SetObjectTransform(t);
    surface.polygons.clear();
    mesh.Render(kClipUntested);
    size_t smooth = 0, next_face = 0;
    for (const MeshFace& f : mesh.faces) {
      const MeshVertex& ref = mesh.vertices[size_t(f.reference)];
      if (camera.FaceOrientation(FacePlane{ref.position, ref.normal}) != kFaceTowards) continue;
      ASSERT_LT(next_face, surface.polygons.size());
      const spy::Polygon& p = surface.polygons[next_face++];
      if (f.material != 1) continue;
      ++smooth;
      ASSERT_EQ(p.lights.size(), size_t(p.count));
      for (int32_t c = 0; c < p.count; ++c) {
        const MeshVertex& v = mesh.vertices[size_t(f.v[c])];
        VertexLight alone;
        set.LightVertex(LightVertex{v.position, v.normal}, alone);
        EXPECT_EQ(p.lights[size_t(c)].red, alone.red);
        EXPECT_EQ(p.lights[size_t(c)].green, alone.green);
        EXPECT_EQ(p.lights[size_t(c)].blue, alone.blue);
      }
    }
    EXPECT_EQ(next_face, surface.polygons.size());
    EXPECT_GT(smooth, 2u);
  }
}

// Corners on or behind the eye's plane, just in front of it (far beyond the screen, up to the
// int32 ends) and ordinary ones must come out of the plain camera's loops as the camera's own
// calls give them, in every lane of their batches and in the odd ones after: for a part its
// caller calls wholly inside (code 0, projected without a near-plane test) and for one whose
// sphere crosses the near plane (corners behind it are cut away).
TEST_F(MeshRenderTest, ThePerspectiveCamerasOwnProjectionMatchesTheCamerasFromBehindTheEyeToTheInt32Ends) {
  // A floor one unit below the eye, facing up, its rows of corners at these depths and across.
  const float depths[] = {-2, -1e-3f, 0, 1e-9f, 1e-4f, 0.01f, 0.5f, 3, 40};
  const float across[] = {-30, -13, -0.25f, 0.5f, 7, 30, 1e6f};
  QVMesh mesh;
  mesh.fRadius = 1000;
  constexpr int kAcross = int(std::size(across));
  for (float d : depths)
    for (float x : across) mesh.vertices.push_back({Vector3{x, d, -1}, Vector3{0, 0, 1}});
  for (int r = 0; r + 1 < int(std::size(depths)); ++r)
    for (int c = 0; c + 1 < kAcross; ++c) {
      MeshFace f;
      const int32_t v0 = r * kAcross + c, v1 = v0 + 1, v2 = v1 + kAcross, v3 = v0 + kAcross;
      const bool triangle = (r + c) % 3 == 0;
      f.v[0] = v0, f.v[1] = v3, f.v[2] = v2, f.v[3] = triangle ? v2 : v1;
      f.reference = v0;
      mesh.faces.push_back(f);
    }
  // And one face wider than any screen in front of the near plane, which no side rejects.
  const int32_t wide = mesh.VertexCount();
  for (const Vector3& p : {Vector3{-3e6f, 2, -1}, Vector3{-3e6f, 30, -1}, Vector3{3e6f, 30, -1}, Vector3{3e6f, 2, -1}})
    mesh.vertices.push_back({p, Vector3{0, 0, 1}});
  MeshFace broad;
  for (int i = 0; i < 4; ++i) broad.v[i] = wide + i;
  broad.reference = wide;
  mesh.faces.push_back(broad);
  DerivedCamera derived{ViewportRect{0, 0, 640, 480}, WindowRect{-1, 0.75f, 1, -0.75f}, 1, 1, 0};
  struct Case {
    int32_t code;
    Vector3 turn;
  } cases[] = {{0, {0, 0, 0}},  {0, {0.05f, 0, 0.3f}},  {0, {-0.2f, 0.1f, -1.0f}},
               {kClipUntested, {0, 0, 0}}, {kClipUntested, {0.05f, 0, 0.3f}}, {kClipUntested, {-0.2f, 0.1f, -1.0f}}};
  bool behind = false, beyondQuick = false, atEnd = false;
  for (const auto& [code, turn] : cases) {
    Transform3 t;
    TransformFromEuler(turn, t);
    std::vector<spy::Polygon> drawn[2];
    int32_t clipped[2] = {};
    for (int k = 0; k < 2; ++k) {
      QVPerspectiveCamera& cam = k == 0 ? camera : derived;
      cam.Update();
      cam.SetObjectTransform(t);
      surface.polygons.clear();
      mesh.Render(code);
      drawn[k] = surface.polygons;
      clipped[k] = LastMeshDraw().clippedFaces;
    }
    ASSERT_EQ(drawn[0].size(), drawn[1].size()) << turn.z;
    ASSERT_GT(drawn[0].size(), code == 0 ? 20u : 5u) << turn.z;
    EXPECT_EQ(clipped[0], clipped[1]);
    if (code != 0) {
      EXPECT_GT(clipped[0], 5) << turn.z;
    }
    for (size_t i = 0; i < drawn[0].size(); ++i) {
      const spy::Polygon &a = drawn[0][i], &b = drawn[1][i];
      ASSERT_EQ(a.count, b.count);
      for (int32_t c = 0; c < a.count; ++c) {
        const RasterVertex &va = a.at[size_t(c)], &vb = b.at[size_t(c)];
        EXPECT_EQ(va.x, vb.x) << turn.z << " face " << i << " corner " << c;
        EXPECT_EQ(va.y, vb.y) << turn.z << " face " << i << " corner " << c;
        EXPECT_EQ(va.z, vb.z) << turn.z << " face " << i << " corner " << c;
        EXPECT_EQ(std::memcmp(&va.w, &vb.w, sizeof(float)), 0) << turn.z << " face " << i << " corner " << c;
        behind |= va.w == 0.0f;
        beyondQuick |= std::abs(int64_t{va.x}) >= 4194304 || std::abs(int64_t{va.y}) >= 4194304;
        atEnd |= va.x == INT32_MAX || va.x == INT32_MIN || va.y == INT32_MAX || va.y == INT32_MIN;
      }
    }
  }
  // The floor reaches every kind of corner.
  EXPECT_TRUE(behind);
  EXPECT_TRUE(beyondQuick);
  EXPECT_TRUE(atEnd);
}

// --- animated meshes ---

std::unique_ptr<QVAnimMesh> Anim(std::vector<Vector3> points, std::vector<std::vector<int32_t>> faces,
                                 int32_t material = 0) {
  auto mesh = std::make_unique<QVAnimMesh>();
  mesh->fRadius = 1000;
  AnimKeyframe frame;
  for (const Vector3& p : points) frame.vertices.push_back({p, 0});
  EXPECT_TRUE(mesh->SetKeyframes(&frame, 1, static_cast<int32_t>(points.size())));
  for (const auto& f : faces) {
    AnimFace face;
    for (int i = 0; i < 3; ++i) face.v[i] = f[size_t(i)];
    face.material = material;
    mesh->faces.push_back(face);
  }
  return mesh;
}

TEST_F(MeshRenderTest, AnAnimatedMeshCullsByItsScreenWindingAndCutsByTheTable) {
  // Seen from the front, A up-left, B up-right... wound clockwise on the screen faces the camera.
  const std::vector<Vector3> front = {{0, 10, 1}, {1, 10, -1}, {-1, 10, -1}};
  auto away = Anim(front, {{0, 2, 1}});
  away->Render(kClipUntested);
  EXPECT_TRUE(surface.polygons.empty());
  EXPECT_EQ(LastMeshDraw().litVertices, 0);
  EXPECT_EQ(LastMeshDraw().visibleFaces, 0);

  auto towards = Anim(front, {{0, 1, 2}});
  towards->Render(kClipUntested);
  ASSERT_EQ(surface.polygons.size(), 1u);
  EXPECT_EQ(LastMeshDraw().litVertices, 3);
  ExpectAt(surface.polygons[0].at[1], Screen({1, 10, -1}), "B");

  struct Case {
    const char* what;
    std::vector<Vector3> points;
    std::vector<int32_t> counts;
  } cases[] = {
      // On the ground plane z = -1, seen from above, wound clockwise from above.
      {"A behind", {{0, 0.5f, -1}, {-1, 3, -1}, {1, 3, -1}}, {4}},
      {"B behind", {{1, 3, -1}, {0, 0.5f, -1}, {-1, 3, -1}}, {4}},
      {"C behind", {{-1, 3, -1}, {1, 3, -1}, {0, 0.5f, -1}}, {4}},
      {"A and B behind", {{1, 0.5f, -1}, {-1, 0.5f, -1}, {0, 3, -1}}, {3}},
      {"B and C behind", {{0, 3, -1}, {1, 0.5f, -1}, {-1, 0.5f, -1}}, {3}},
      {"A and C behind", {{-1, 0.5f, -1}, {0, 3, -1}, {1, 0.5f, -1}}, {3}},
      {"all behind", {{1, 0.5f, -1}, {0, 0.2f, -1}, {-1, 0.5f, -1}}, {}},
      {"wound away, A behind", {{0, 0.5f, -1}, {1, 3, -1}, {-1, 3, -1}}, {}},
  };
  for (const Case& c : cases) {
    surface.polygons.clear();
    Anim(c.points, {{0, 1, 2}})->Render(kClipUntested);
    std::vector<int32_t> counts;
    for (const auto& p : surface.polygons) counts.push_back(p.count);
    EXPECT_EQ(counts, c.counts) << c.what;
  }
  // Code 3 sends cut(B->C), C, cut(A->C): A (1, 0.5) and B (-1, 0.5) behind, C (0, 3) ahead;
  // the cuts lie a fifth of the way from each towards C.
  surface.polygons.clear();
  Anim({{1, 0.5f, -1}, {-1, 0.5f, -1}, {0, 3, -1}}, {{0, 1, 2}})->Render(kClipUntested);
  ASSERT_EQ(surface.polygons.size(), 1u);
  ExpectAt(surface.polygons[0].at[0], Screen({-0.8f, 1, -1}), "cut B->C");
  ExpectAt(surface.polygons[0].at[1], Screen({0, 3, -1}), "C");
  ExpectAt(surface.polygons[0].at[2], Screen({0.8f, 1, -1}), "cut A->C");
}

TEST_F(MeshRenderTest, AnimatedFacesOfDrawKind0AreLitButNotDrawnAndTheFirstKeyFrameDraws) {
  auto hidden = Anim({{0, 10, 1}, {1, 10, -1}, {-1, 10, -1}}, {{0, 1, 2}}, 2);
  hidden->Render(kClipUntested);
  EXPECT_TRUE(surface.polygons.empty());
  EXPECT_EQ(LastMeshDraw().litVertices, 3);
  EXPECT_EQ(LastMeshDraw().visibleFaces, 1);

  // Two key frames, the second moved 1 to the right: the first draws.
  auto flag = Anim({{0, 10, 1}, {1, 10, -1}, {-1, 10, -1}}, {{0, 1, 2}});
  AnimKeyframe frames[2];
  for (int k = 0; k < 2; ++k)
    for (const Vector3& p : {Vector3{0, 10, 1}, Vector3{1, 10, -1}, Vector3{-1, 10, -1}})
      frames[k].vertices.push_back({Vector3{p.x + float(k), p.y, p.z}, 0});
  ASSERT_TRUE(flag->SetKeyframes(frames, 2, 3));
  flag->Render(kClipUntested);
  ASSERT_EQ(surface.polygons.size(), 1u);
  ExpectAt(surface.polygons[0].at[0], Screen({0, 10, 1}), "first frame's A");
}

// --- the real rasterizer ---

// A closed convex mesh (an octahedron stretched along y), drawn in palette colour 7 onto
// colour 0: every pixel well inside the outline of its projected corners is covered.
TEST_F(MeshRenderTest, AClosedMeshFromOutsideLeavesNoBackgroundInsideItsSilhouette) {
  std::unique_ptr<GFXMemSurface> mem(GFXMemSurface::CreateWithBitmap(160, 120, 8));
  ASSERT_NE(mem, nullptr);
  GFXBitmap* bitmap = GFXMemSurface::GetBitmap(mem.get());
  QVPerspectiveCamera small{ViewportRect{0, 0, 160, 120}, WindowRect{-1, 0.75f, 1, -0.75f}, 1, 1, 0};
  small.Update();
  RenderContext real(mem.get());
  list.materials[0]->colorIndex = 7;
  real.materialList = &list;
  rc.Deactivate();
  real.Activate();
  const Vector3 tips[6] = {{3, 0, 0}, {-3, 0, 0}, {0, 5, 0}, {0, -5, 0}, {0, 0, 2}, {0, 0, -2}};
  QVMesh mesh;
  mesh.fRadius = 5;
  for (const Vector3& t : tips) mesh.vertices.push_back({t, {0, 0, 0}});
  for (int sx = 0; sx < 2; ++sx)
    for (int sy = 0; sy < 2; ++sy)
      for (int sz = 0; sz < 2; ++sz) {
        int32_t a = sx, b = 2 + sy, c = 4 + sz;
        const Vector3 n{tips[a].x / 9, tips[b].y / 25, tips[c].z / 4};  // outward: the plane x/3 + y/5 + z/2 = 1
        // Clockwise seen from outside.
        if (Dot(Cross(tips[c] - tips[a], tips[b] - tips[a]), n) < 0) std::swap(b, c);
        mesh.vertices.push_back({(tips[a] + tips[b] + tips[c]) * (1.0f / 3), n});
        MeshFace f;
        f.v[0] = a, f.v[1] = b, f.v[2] = c, f.v[3] = c;
        f.reference = mesh.VertexCount() - 1;
        mesh.faces.push_back(f);
      }
  struct Pose {
    Vector3 angles;
    float depth;
  } poses[] = {{{0, 0, 0}, 14}, {{0.4f, 0.3f, 0.9f}, 12}, {{-1.1f, 2.0f, 0.2f}, 16}, {{0.7f, -0.5f, 2.5f}, 11}};
  for (const Pose& pose : poses) {
    std::memset(bitmap->pixels, 0, size_t(bitmap->stride) * 120);
    Transform3 t;
    TransformFromEuler(pose.angles, t);
    t.translation = {0, pose.depth, 0};
    small.SetObjectTransform(t);
    mesh.Render(kClipUntested);
    // The silhouette: the convex hull of the projected corners; test points 1.5 pixels inside
    // every hull edge.
    std::vector<std::pair<float, float>> p;
    for (const Vector3& tip : tips) {
      ProjectedVertex v;
      small.TransformProjectPoint(tip, v);
      p.push_back({float(v.x), float(v.y)});
    }
    int32_t inside = 0, holes = 0;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 160; ++x) {
        // Inside the hull with margin: on the inner side of every edge through two corners
        // that has all corners on one side.
        bool in = true;
        for (size_t i = 0; i < p.size() && in; ++i)
          for (size_t j = 0; j < p.size() && in; ++j) {
            if (i == j) continue;
            const float ex = p[j].first - p[i].first, ey = p[j].second - p[i].second;
            const float len = std::sqrt(ex * ex + ey * ey);
            if (len < 1e-3f) continue;
            bool hullEdge = true;
            for (const auto& q : p)
              if (ex * (q.second - p[i].second) - ey * (q.first - p[i].first) < -1e-3f) hullEdge = false;
            if (!hullEdge) continue;
            const float side = (ex * (float(y) + 0.5f - p[i].second) - ey * (float(x) + 0.5f - p[i].first)) / len;
            if (side < 1.5f) in = false;
          }
        if (!in) continue;
        ++inside;
        if (bitmap->pixels[size_t(y) * size_t(bitmap->stride) + size_t(x)] == 0) ++holes;
      }
    EXPECT_GT(inside, 200) << pose.depth;
    EXPECT_EQ(holes, 0) << pose.depth;
  }
  real.Deactivate();
}

}  // namespace
