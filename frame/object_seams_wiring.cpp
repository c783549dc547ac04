#include "frame/object_seams_wiring.h"

#include <vector>

#include "render3d/face/render_face.h"
#include "render3d/objects/cloud_object.h"
#include "render3d/objects/display_factory.h"
#include "render3d/objects/object_seams.h"
#include "render3d/shapes/mesh.h"
#include "render3d/terrain/terrain_scene.h"
#include "render3d/terrain/terrain_seams.h"
#include "services/pref_table.h"
#include "world/obj_dat.h"
#include "world/sim_world.h"

namespace {

// A cloud's faces as the mesh keeps them: the reference vertex's normal and the face's first
// spare word, which the data tool fills with the plane offset.
int32_t MeshFacePlanes(QVPartBase* part, std::vector<Vector3>* normals, std::vector<uint32_t>* words) {
  auto* mesh = dynamic_cast<QVMesh*>(part);
  if (!mesh) return 0;
  normals->clear();
  words->clear();
  for (const MeshFace& face : mesh->faces) {
    if (face.reference < 0 || face.reference >= mesh->VertexCount()) continue;
    normals->push_back(mesh->vertices[static_cast<size_t>(face.reference)].normal);
    words->push_back(static_cast<uint32_t>(face.spare[0]));
  }
  return static_cast<int32_t>(normals->size());
}

}  // namespace

void WireDisplayObjectSeams() {
  ObjectSeams seams;
  seams.rangeWorld = [](uint32_t c, uint32_t t, int32_t column) { return GetObjDatRangeWorld(c, t, column); };
  seams.dotColor = [](uint32_t c, uint32_t t) { return GetObjDatDotColor(c, t); };
  seams.shadowKind = [](uint32_t c, uint32_t t) { return GetObjDatShadow(c, t); };
  seams.shadowBox = [](uint32_t c, uint32_t t) { return GetObjDatShadowBox(c, t); };
  seams.intersectRects = [](const ViewportRect& a, const ViewportRect& b, ViewportRect* out) {
    const int32_t ra[4] = {a.left, a.top, a.right, a.bottom}, rb[4] = {b.left, b.top, b.right, b.bottom};
    int32_t r[4] = {};
    if (!IntersectRects(ra, rb, r)) return false;
    if (out) *out = {r[0], r[1], r[2], r[3]};
    return true;
  };
  seams.random = [] { return SimWorld::Get().Random(); };
  seams.pref = [](int32_t index) { return GetPref(index); };
  // The aircraft's shadows meet the flight's terrain: no terrain, no shadow.
  seams.groundRay = &TraceSceneGround;
  seams.groundNormal = &SceneGroundNormal;
  // The objects fade with the terrain's haze of their depth.
  seams.hazeLevel = [](float depth) { return GetTerrainScene().GetHazeLevel(depth); };
  // Colours are matched against the palette set as loaded, which the light levels never touch.
  seams.palette = []() -> const GFXPalette* { return SimWorld::Get().paletteManager.ReferencePalette(); };
  SetObjectSeams(seams);
  // The ground's world lists bind their colours against the same palette.
  TerrainSeams terrain;
  terrain.palette = seams.palette;
  SetTerrainSeams(terrain);
  SetCloudFaceReader(&MeshFacePlanes);
}

void WireDisplayObjectFactory() {
  // The program's one factory: the face keeps a pointer, so it lives as long as the program.
  static ObjectDisplayFactory factory;
  RenderFace face = GetRenderFace();
  face.display = &factory;
  SetRenderFace(face);
}
