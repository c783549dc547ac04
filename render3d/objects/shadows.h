// Ground shadows under the sun light: the swept shadow of a ground object's box, drawn in the
// object's frame on the plane of the box's bottom, and the textured outline of an aircraft thrown
// along the light onto the terrain and tilted to the ground there. The terrain answers the ray and
// the ground normals through the object seams, so the objects never see the terrain itself.
#pragma once
#include <cstdint>

#include "gfx/raster_polygon.h"
#include "render3d/math/transform.h"
#include "render3d/math/vector3.h"

class GFXBitmap;
struct TextureEntry;

class BoxShadow {
 public:
  BoxShadow();
  ~BoxShadow();
  BoxShadow(const BoxShadow&) = delete;
  BoxShadow& operator=(const BoxShadow&) = delete;

  // Takes the texture by name (from the game data, else through the texture loader); no texture,
  // nothing is drawn.
  void SetTexture(const char* name, int32_t translucency);
  // The six vertices for the box (x0, y0, z0, x1, y1, z1), the object's heading (radians) and the
  // light's direction.
  void Update(const float box[6], float heading, const Vector3& light);
  // With the object's transform loaded in the current camera.
  void Render();

  RasterTexCoord tex[6];
  Vector3 vertices[6];
  TextureEntry* texture = nullptr;
  int32_t translucent = 0;
  int32_t radius = 0;
  int32_t quadrant = 0;
  Vector3 offset;

 private:
  // The inputs of the last update: a standing object gives the same ones every frame.
  float lastBox_[6] = {};
  float lastHeading_ = 0.0f;
  Vector3 lastLight_;
  bool updated_ = false;
};

// The quadrant of a shadow offset: x not negative gives 0 (y not negative) or 3; x negative 1 or
// 2. A negative zero counts as not negative.
int32_t ShadowQuadrant(float x, float y);

class ObjShadow {
 public:
  static constexpr int32_t kRayLength = 100000;

  ObjShadow();
  ~ObjShadow();
  ObjShadow(const ObjShadow&) = delete;
  ObjShadow& operator=(const ObjShadow&) = delete;

  // Reads "sp%02x.bmp" and registers a private copy under a name no other shadow of the run has.
  // False (nothing drawn) when the bitmap is missing.
  bool Load(int32_t halfSize, int32_t shadowNumber, int32_t translucency);
  // Copies the bitmap into the shadow's texture again (undoing erased parts).
  void RefreshTexture();
  // Clears a rectangle of texture pixels (kept inside the texture's own rectangle).
  void EraseRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // Throws the shadow along the light from the position; invisible without a ground hit.
  void Update(const Vector3& position, const Vector3& angles, const Vector3& light);
  void Render();

  const Vector3& GroundPoint() const { return transform.translation; }
  const char* UniqueName() const { return uniqueName; }

  char fileName[16] = {};
  char uniqueName[24] = {};
  RasterTexCoord tex[4];
  int32_t rayLength = kRayLength;
  int32_t translucency = 0;
  int32_t loadedTranslucency = 0;
  int32_t halfSize = 0;
  int32_t number = 0;
  Transform3 transform;
  Vector3 halfExtent;
  int32_t visible = 0;
  int32_t mirror = 0;
  TextureEntry* texture = nullptr;
};

// The unique texture name of the n-th shadow loaded: "sp%02x%04x.bmp", more digits past 0xffff.
void ObjShadowName(int32_t shadowNumber, uint32_t counter, char out[24]);
// How many shadows have taken a name (tests).
uint32_t ObjShadowCounter();
