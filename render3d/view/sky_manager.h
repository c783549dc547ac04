// Everything of the flight's frame that is not terrain: the two colour bands above and below the
// horizon, the sun, moon and stars, the cloud layer overhead and the ring of horizon clouds, all
// chosen by the weather level; and the frame's pass over the queued display objects, split into
// far ones drawn at once and near ones handed to the terrain to be drawn with their tiles.
#pragma once
#include <cstdint>
#include <vector>

#include "gfx/raster_polygon.h"
#include "render3d/math/camera.h"
#include "render3d/math/view_volume.h"
#include "render3d/objects/base_object.h"

class GFXBitmap;
class QVCamera;
class TDBaseObject;
class WorldView;

// A growable pointer array whose storage stays from frame to frame.
class GrowArray {
 public:
  explicit GrowArray(int16_t step) : step_(step > 0 ? step : 1) {}
  ~GrowArray() { FreeStorage(); }
  GrowArray(const GrowArray&) = delete;
  GrowArray& operator=(const GrowArray&) = delete;

  // n <= 0 frees the storage; otherwise room for ceil(n / step) x step items. 0 when the
  // storage cannot be had (count and capacity are 0 then).
  int32_t SetCount(int32_t n);
  // False (and the array emptied) when it cannot grow.
  bool Append(void* item);
  void FreeStorage();
  void Empty() { count = 0; }

  int32_t count = 0;
  int32_t capacity = 0;
  void** items = nullptr;

 private:
  int16_t step_;
  int16_t owns_ = 0;
};

// A polygon of up to kMaxClipPoints vertices, its pointer tables and its light words, ready for
// the surface's polygon entry.
struct SkyPolygon {
  SkyPolygon();
  RasterVertex vertices[kMaxClipPoints];
  RasterTexCoord tex[kMaxClipPoints];
  RasterVertexColour light[kMaxClipPoints];
  const RasterVertex* vp[kMaxClipPoints];
  const RasterTexCoord* tp[kMaxClipPoints];
  const RasterVertexColour* lp[kMaxClipPoints];
  RasterPolygon record;
};

// The largest glare-grown radius of the cloud layer: 3,000,000 + 6.997 x 10^9.
constexpr float kCloudLayerBaseRadius = 3000000.0f;
constexpr float kCloudLayerMaxRadius = 3000000.0f + 6.997e9f;
// The layer's radius for a glare 0..1: base + g x 6.997 x 10^max(9g, 6). A glare outside 0..1
// is held to it (NaN gives the base), so the radius stays finite.
float CloudLayerRadius(float glare);

class CloudLayer {
 public:
  ~CloudLayer();
  void Drift(const WorldView& view, float seconds);
  void Draw(const WorldView& view, int32_t level, float glare);
  bool HasBitmap() const { return bitmap != nullptr; }

  GFXBitmap* bitmap = nullptr;
  int32_t loadedLevel = -1;
  int32_t altitude = 200000;
  float tileSize = 5280.0f;
  float period = 5280.0f * 256.0f;
  float driftX = 0, driftY = 0;
  float offsetX = 0, offsetY = 0;
  SkyPolygon polygon;
};

class HorizonClouds {
 public:
  HorizonClouds(int32_t level, const int32_t indices[16], float radius, float startAngle, float baseFactor);
  ~HorizonClouds();
  void Draw(int32_t level, float glare);
  bool HasBitmap() const { return bitmap != nullptr; }

  GFXBitmap* bitmap = nullptr;
  int32_t loadedLevel = -1;
  float radius = 300000.0f;
  float startAngle = 0.0f;
  float baseFactor = -0.1f;
  int32_t segments[16] = {};
  Vector3 ring[17];
  float bandHeight = 0;
  SkyPolygon polygon;
};

// Weather glare for levels 0-5.
constexpr float kWeatherGlare[6] = {1.0f, 1.0f, 0.5f, 0.0f, 0.0f, 0.0f};
// The palette set of a weather level: 2, 3 or 4 for those levels, else 1.
int32_t PaletteSetForWeather(int32_t level);

// The layers as the sky draws them, for a spy.
enum class SkyLayer : int32_t { kUpperBand, kCelestials, kLowerBand, kClouds, kHorizon, kFarObject, kTiles };
using SkyLayerSpy = void (*)(SkyLayer layer);
void SetSkyLayerSpy(SkyLayerSpy spy);

// What one frame of the sky did (the "sky" trace).
struct SkyFrameStats {
  int32_t weather = 0, palette = 0, celestial = 0, far = 0, near = 0, shadows = 0;
};

class SkyManager {
 public:
  static constexpr int32_t kDrawSky = 4;

  SkyManager();
  void SetFlag(int32_t bits, bool on) { flags = on ? flags | bits : flags & ~bits; }
  int32_t TestFlag(int32_t bits) const { return flags & bits; }
  // The frame pass.
  void Update(WorldView& view, float frameSeconds, int32_t paused);
  void DrawObjects(WorldView& view);
  // Bursts of radial streaks over the screen in weather 4 from the cockpit.
  void DrawWeatherStreaks(WorldView* view, float frameSeconds);

  CloudLayer cloudLayer;
  HorizonClouds horizon;
  SkyPolygon bands;
  float streakTimer = 0;
  int32_t streakFlag = 0;
  int32_t weatherLevel = 0;
  int32_t skyColour = 32, groundColour = 40;
  int32_t pendingPaletteSet = 0;
  GrowArray objects{5};
  GrowArray far{5};
  int32_t flags = kDrawSky;
  SkyFrameStats stats;

 private:
  void CollectObjects(WorldView& view);
  void DrawBand(const WorldView& view, bool upper, int32_t colour);

  // The objects' pass's depth and slot pairs, in room that grows only with the queue, and their
  // sort, deepest first, with its memory of the last frame's order.
  std::vector<PreparedObject> prepared_;
  PreparedOrder order_{PreparedOrder::Key::kDeepestFirst};
};

// Clips a world polygon to the current camera's volume out to `farDistance`, nearest at
// `nearDistance`, and projects what is left into the polygon's vertices; the clipped world points
// go to `world` when given. Returns the vertex count (0: nothing left).
int32_t ClipAndProject(const QVCamera& camera, const Vector3& eye, const Vector3* points, int32_t n, float farDistance,
                       float nearDistance, SkyPolygon& out, Vector3* world);
// Hands the polygon to the current render context's surface; false without one.
bool DrawSkyPolygon(SkyPolygon& polygon, int32_t n);
// The current context's shift (0 without one) and the flags of a layer drawn with it.
int32_t ContextShift();
