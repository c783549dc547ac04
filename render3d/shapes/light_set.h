// Per-vertex lighting: a light set holds an ambient colour and up to ten lights; the active set
// learns each object's frame from the camera, prepares its lights for each part, and colours
// vertices as ambient plus every light's share, on a 0-65535 scale per channel.
#pragma once
#include <cstddef>
#include <cstdint>

#include "render3d/math/transform.h"
#include "render3d/math/vector3.h"
#include "render3d/shapes/render_context.h"

struct Colour3 {
  float r = 0.0f, g = 0.0f, b = 0.0f;
};

// A vertex for lighting, in the object's frame.
struct LightVertex {
  Vector3 position;
  Vector3 normal;
};

class LightSet;
class QVLight;

using PreparePartFn = void (*)(QVLight& light, const LightSet& set, const Vector3& centre, float radius);
using LightVertexFn = void (*)(QVLight& light, const LightVertex& vertex, Colour3& colour);
using LightPointFn = void (*)(QVLight& light, const Vector3& point, Colour3& colour);

// An optional intensity map over the world's x-y plane (0 dark, 255 full): the cell of (x, y) is
// row ((y - originY) x scale) & mask, column ((x - originX) x scale) & mask, at
// (row << shift) + column.
struct IntensityMap {
  const uint8_t* bytes = nullptr;  // not owned
  size_t size = 0;
  int32_t mask = 0;
  int32_t shift = 0;
  float scale = 1.0f;
  float originX = 0.0f, originY = 0.0f;
};

class QVLight {
 public:
  enum Type : int32_t { kDirectional = 1, kPoint = 2 };
  enum Mode : int32_t { kOutOfRange = 0, kPerVertex = 1, kWholePart = 2 };

  virtual ~QVLight() = default;
  // Installs the callbacks of the type (none for another type), active 1, transformed 0,
  // intensity 1.
  virtual void Prepare();
  // False (no map kept) when the map's bytes cannot hold every cell its mask and shift reach.
  bool SetIntensityMap(const IntensityMap& map);
  bool HasMap() const { return map.bytes != nullptr; }
  // The map value at world (x, y): truncated map coordinates, or rounded to nearest.
  int32_t MapValue(float x, float y, bool roundToNearest) const;

  int32_t active = 0;
  int32_t transformed = 0;
  PreparePartFn preparePart = nullptr;
  LightVertexFn lightVertex = nullptr;
  LightVertexFn lightMappedVertex = nullptr;
  LightPointFn lightPoint = nullptr;
  LightPointFn lightMappedPoint = nullptr;
  int32_t type = 0;
  Colour3 colour;             // 1.0 full strength
  Vector3 work;               // the direction in the object's frame, or of the last lit point
  float intensity = 1.0f;     // directional
  int32_t mode = kOutOfRange;  // point
  float attenuation = 0.0f;   // point
  Vector3 objectPosition;     // point
  float c0 = 1.0f, c1 = 0.0f, c2 = 0.0f;  // point: constant, linear, quadratic attenuation
  float range = 0.0f;         // point
  Vector3 worldPosition;      // point
  Vector3 worldDirection;     // directional: where the light travels
  IntensityMap map;
};

constexpr int32_t kMaxLights = 10;

class LightSet {
 public:
  // Prepares every light, takes the camera's object frame and becomes the active set.
  void Activate();
  // Every light inactive and without callbacks; no set is active.
  void Deactivate();
  // False (nothing added) when the set already holds ten lights.
  bool AddLight(QVLight* light);
  void RemoveLight(QVLight* light);
  // The current camera's object frame: the inverse of its object-to-world transform, or not
  // valid without a current camera or an object transform. The cameras call it for the active
  // set whenever they load an object transform.
  void SetObjectTransform();
  void SetObjectTransform(const Transform3* objectToWorld);
  void PreparePart(const Vector3& centre, float radius);
  // True when PreparePart leaves every light as it would for any other part: stock directional
  // lights without an intensity map (the part's place does not count for them).
  bool SameForEveryPart() const;

  // Ambient plus each light's share, clamped. Without an active set (a caller's fault, caught
  // in debug builds) the ambient colour alone.
  void LightVertex(const ::LightVertex& vertex, VertexLight& out) const;
  // The same for n vertices into n colours: with stock lights four vertices at a time, with
  // the colours LightVertex gives each.
  void LightVertices(const ::LightVertex* vertices, int32_t n, VertexLight* out) const;
  void LightIndexedVertex(const Vector3& position, int32_t normalIndex, VertexLight& out) const;
  void LightMappedVertex(const ::LightVertex& vertex, VertexLight& out) const;
  void LightPoint(const Vector3& point, VertexLight& out) const;
  void LightMappedPoint(const Vector3& point, VertexLight& out) const;

  static LightSet* Active();
  // The active set's first directional light (the world view's sun); straight down without one.
  static Vector3 ActiveSunDirection();

  // The ambient colour as given (1.0 full light), and `ambient`, where each vertex's sum starts,
  // at 65536 times it.
  void SetAmbient(const Colour3& level) {
    ambientLevel = level;
    ambient = {level.r * 65536.0f, level.g * 65536.0f, level.b * 65536.0f};
  }

  Transform3 worldToObject;
  Colour3 ambient;
  Colour3 ambientLevel;
  int32_t count = 0;
  QVLight* lights[kMaxLights] = {};
  int32_t transformValid = 0;
  int32_t prepared = 0;
};

// Each channel rounded to nearest; above 65534 becomes 65535. No lower clamp.
void ClampColour(const Colour3& in, VertexLight& out);

// The table entry nearest to the vector: strictly closer wins, so ties go to the lower index;
// -1 when none is closer than 10.
int32_t FindNearestNormal(const Vector3& v);
// The same over any table (the normal table's search).
int32_t FindNearestEntry(const float (*table)[3], int32_t count, const Vector3& v);
// A zero vector (no diffuse light) for an index outside the table.
Vector3 GetNormal(int32_t index);

// No active set, and the cameras no longer tell one (tests).
void ResetLightingForTest();
// Vertex lighting takes its AVX build where the processor has one; false keeps to the plain
// build until the next reset (tests check both).
void AllowAvxLightingForTest(bool allowed);
