/*
 * Answers the simulation's ground questions from the terrain scene. WireGroundQueries places one
 * adapter object in the render face, and each question fetches the terrain data anew, so terrain
 * loaded later is used without wiring again. Cell and surface lookups work on whole coordinates,
 * while heights at a point use its float position.
 */
#include "frame/ground_wiring.h"

#include "render3d/face/render_face.h"
#include "render3d/terrain/ground_info.h"
#include "render3d/terrain/ground_query.h"
#include "render3d/terrain/terrain_scene.h"

namespace {

// Points beyond the int32 range, or not numbers, are outside the terrain.
bool ToCell(float v, int32_t* out) {
  // Written as a negated range test because comparisons with NaN are false, so NaN is refused too.
  // The upper bound is exclusive: 2147483648 is one past the largest int32, and casting it would
  // be undefined.
  if (!(v >= -2147483648.0f && v < 2147483648.0f)) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

class SceneGroundQueries final : public GroundQueries {
 public:
  float GetGroundHeight(float x, float y) override { return static_cast<float>(::GetGroundHeight(Terrain(), x, y)); }
  float GetGroundHeightAtIntPoint(int32_t x, int32_t y) override {
    return static_cast<float>(::GetGroundHeightAtIntPoint(Terrain(), x, y, 0));
  }
  GroundSample GetGroundCell(const Vector3& point) override {
    GroundSample s;
    int32_t x = 0, y = 0;
    // An unusable coordinate returns the sample with its default values, before the terrain is
    // asked.
    if (!ToCell(point.x, &x) || !ToCell(point.y, &y)) return s;
    const GroundCell cell = ::GetGroundCell(Terrain(), x, y);
    s.height = static_cast<float>(::GetGroundHeight(Terrain(), point.x, point.y));
    const float length = cell.normal.Length();
    // Scaled to unit length, so (0, 0, 4) becomes (0, 0, 1); a zero normal keeps the sample's
    // default instead of dividing by zero.
    if (length > 0) s.normal = cell.normal * (1.0f / length);
    s.kind = Kind(x, y);
    s.friction = GroundFactorOfClass(s.kind);
    return s;
  }
  int32_t GetGroundTypeAt(const Vector3& point) override {
    int32_t x = 0, y = 0;
    return ToCell(point.x, &x) && ToCell(point.y, &y) ? Kind(x, y) : 0;
  }
  Vector3 PlaceOnGround(Vector3* position, const Vector3& angles) override {
    // The caller's angles are const, so a copy is handed on and returned.
    Vector3 placed = angles;
    ::PlaceOnGround(Terrain(), *position, placed);
    return placed;
  }
  float GetTerrainMaxHeight() override { return static_cast<float>(::GetTerrainMaxHeight(Terrain())); }
  float GetTerrainMinHeight() override { return static_cast<float>(::GetTerrainMinHeight(Terrain())); }
  TerrainExtents GetTerrainExtents() override {
    int32_t b[4] = {};
    ::GetTerrainBounds(Terrain(), b);
    return TerrainExtents{static_cast<float>(b[0]), static_cast<float>(b[1]), static_cast<float>(b[2]),
                          static_cast<float>(b[3])};
  }

 private:
  static TerrainData* Terrain() { return GetTerrainScene().GetTerrainData(); }
  // The surface class 0-4 (4 water) of the ground's texture; 0 without a terrain.
  static int32_t Kind(int32_t x, int32_t y) {
    TerrainData* terrain = Terrain();
    return terrain ? ::GetGroundTypeAt(terrain, GetTerrainScene().groundInfo, x, y) : 0;
  }
};

}  // namespace

void WireGroundQueries() {
  static SceneGroundQueries queries;  // the face keeps a pointer: it lives as long as the program
  // The face is read, changed in one piece and written back, which keeps what earlier wiring put
  // in it.
  RenderFace face = GetRenderFace();
  face.ground = &queries;
  SetRenderFace(face);
}
