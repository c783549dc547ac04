/*
 * Paints a frame back to front: a flat band above the horizon, the celestial bodies, a flat band
 * below it, the cloud sheet, the ring of horizon clouds, then the queued objects together with the
 * terrain. Sky shapes are built in world space around the viewer, clipped and projected, and
 * passed to the surface's polygon entry in one reusable record per layer. Update drives this order
 * from the weather level, which also picks the palette set and how far glare thins the clouds.
 * Objects within the terrain's view distance go into the terrain grid and are drawn with the
 * tiles, while farther ones are drawn before the tiles. The drawing helpers work on the current
 * camera and render context, so both have to be set up before Update runs.
 */
#include "render3d/view/sky_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gfx/draw_table.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"
#include "gfx/gfx_surface.h"
#include "gfx/draw_polygon.h"
#include "gfx/raster_clip.h"
#include "gfx/screen.h"
#include "platform/trace.h"
#include "services/resource_stream.h"
#include "render3d/math/near_clip.h"
#include "render3d/objects/base_object.h"
#include "render3d/objects/shadows.h"
#include "render3d/shapes/render_context.h"
#include "render3d/terrain/terrain_scene.h"
#include "render3d/view/celestial.h"
#include "render3d/view/view_seams.h"
#include "render3d/view/world_view.h"

namespace {

constexpr float kPi = 3.14159265358979f;
SkyLayerSpy g_spy = nullptr;

void Spy(SkyLayer layer) {
  if (g_spy) g_spy(layer);
}

// These two adapters give items and shadows the callback shape that TerrainObject stores; the
// untyped pointer must be exactly the type cast to here.
void DrawItem(void* user, int32_t argument) { static_cast<TDShapeItem*>(user)->Render(argument); }
void DrawShadow(void* user, int32_t) { static_cast<ObjShadow*>(user)->Render(); }

// A sky bitmap: 8 bits, 256 x 256 (the rasterizer reads its texels as a whole page), colour 0
// transparent. Anything else is left out as a missing one is. Read whole: a reduced texture
// would no longer fill the page.
GFXBitmap* LoadSkyBitmap(const char* name) {
  // The caller owns the returned bitmap; the two cloud classes delete theirs on a level change and
  // in their destructors.
  ResourceStream stream;
  if (!stream.Open(name)) return nullptr;
  GFXBitmap* b = GFXBitmap::Load(stream, 0);
  stream.Close();
  if (!b) return nullptr;
  if (b->bitsPerPixel != 8 || !b->pixels || b->width != 256 || b->height != 256 || b->stride != 256) {
    delete b;
    return nullptr;
  }
  b->flags = (b->flags & ~GFXBitmap::kAttributeMask) | GFXBitmap::kTransparent;
  return b;
}

float ViewHeading(const WorldView& view) { return view.angles.z; }

// The camera's own volume out to farDistance, its near plane at nearDistance, in world axes.
ViewVolume VolumeOf(const QVCamera& camera, const Vector3& eye, float farDistance, float nearDistance) {
  ViewVolume v;
  if (const auto* p = dynamic_cast<const QVPerspectiveCamera*>(&camera)) {
    v = ViewVolume(*p, eye, farDistance, 0.0f);
  } else {
    v.eye = eye;
    v.farDistance = farDistance;
  }
  // The transposed rotation undoes worldToCamera, turning camera axes (x right, y depth, z up)
  // into world axes. The plane points are not moved by the eye, which is kept apart in v.eye.
  const Rotation3& toCamera = camera.worldToCamera.rotation;
  auto c = [&](const Vector3& d) {
    Vector3 out;
    return RotateByTransposed(d, toCamera, out);
  };
  // This replaces the near plane in the perspective case too, so that DrawBand can ask for 20
  // whatever the camera's own near distance is.
  Plane::FromNormalAndPoint(v.planes[ViewVolume::kNear], c({0, nearDistance, 0}), c({0, 1, 0}));
  if (const auto* o = dynamic_cast<const QVOrthogonalCamera*>(&camera)) {
    // Window edges are divided by the inverse scale to get world lengths: at 0.5 an edge of 320
    // lies 640 away. A zero scale counts as 1 to avoid the division. The normals all point into
    // the volume.
    const float s = o->inverseScale != 0.0f ? 1.0f / o->inverseScale : 1.0f;
    const WindowRect& w = camera.window;
    Plane::FromNormalAndPoint(v.planes[ViewVolume::kFar], c({0, farDistance, 0}), c({0, -1, 0}));
    Plane::FromNormalAndPoint(v.planes[ViewVolume::kLeft], c({w.left * s, 0, 0}), c({1, 0, 0}));
    Plane::FromNormalAndPoint(v.planes[ViewVolume::kRight], c({w.right * s, 0, 0}), c({-1, 0, 0}));
    Plane::FromNormalAndPoint(v.planes[ViewVolume::kTop], c({0, 0, w.top * s}), c({0, 0, -1}));
    Plane::FromNormalAndPoint(v.planes[ViewVolume::kBottom], c({0, 0, w.bottom * s}), c({0, 0, 1}));
  }
  return v;
}

// Solves for the world point that worldToCamera takes to the camera's origin: the negated
// translation, turned back by the transposed rotation.
Vector3 CameraWorldPosition(const QVCamera& camera) {
  const Vector3 t = camera.worldToCamera.translation;
  Vector3 out;
  RotateByTransposed({-t.x, -t.y, -t.z}, camera.worldToCamera.rotation, out);
  return out;
}

// A hundred times the distance that DrawObjects uses unscaled, so the sky polygons reach far past
// the point where terrain ends.
float TerrainFar() { return static_cast<float>(GetTerrainScene().GetTerrainViewDistance()) * 100.0f; }

// Whether the polygon lies wholly beyond one side of the pixels the surface lets it reach (its
// clip rectangle, when it clips, within its own), under either reading of its positions: the
// surface's forced and allowed flags decide whether they carry fraction bits.
bool WhollyOffSurface(const GFXSurface& s, const RasterPolygon& p) {
  // A shift outside 0-15 is not judged here; answering false hands the polygon on instead of
  // dropping it.
  if (p.subPixelShift < 0 || p.subPixelShift > 15) return false;
  ScreenRect r;
  if (!DrawRegion(&s, &r)) return true;  // no pixel to reach: the entry would draw nothing
  return PolygonBeyondBounds(PolygonRejectBoundsEitherWay(r, p.subPixelShift), p.positions, p.count);
}

// With no current context the shift reads as 0, which selects the second set.
uint32_t LayerFlags(uint32_t withShift, uint32_t without) { return ContextShift() > 0 ? withShift : without; }

}  // namespace

void SetSkyLayerSpy(SkyLayerSpy spy) { g_spy = spy; }

int32_t ContextShift() {
  RenderContext* rc = RenderContext::Current();
  return rc ? rc->shift : 0;
}

// ---- GrowArray

int32_t GrowArray::SetCount(int32_t n) {
  if (n <= 0) {
    FreeStorage();
    count = capacity = 0;
    return 1;
  }
  const int64_t size = (static_cast<int64_t>(n) + step_ - 1) / step_ * step_;
  if (size != capacity || !items) {
    // Only a block this array owns may go to realloc; borrowed storage is left alone and its
    // contents are not carried over.
    void* grown = std::realloc(owns_ ? items : nullptr, static_cast<size_t>(size) * sizeof(void*));
    if (!grown) {
      // A failed realloc leaves the old block allocated, so it is released here and the array ends
      // up empty.
      FreeStorage();
      count = capacity = 0;
      return 0;
    }
    items = static_cast<void**>(grown);
    owns_ = 1;
  }
  count = n;
  capacity = static_cast<int32_t>(size);
  return 1;
}

bool GrowArray::Append(void* item) {
  if (count + 1 > capacity) {
    const int32_t keep = count;
    if (!SetCount(count + 1)) return false;
    count = keep + 1;
  } else {
    ++count;
  }
  items[count - 1] = item;
  return true;
}

// Frees the pointer table only, never the things pointed to; a borrowed table is just let go.
void GrowArray::FreeStorage() {
  if (items && owns_) std::free(items);
  items = nullptr;
  owns_ = 0;
  count = capacity = 0;
}

// ---- polygons

SkyPolygon::SkyPolygon() {
  for (int32_t i = 0; i < kMaxClipPoints; ++i) {
    vp[i] = &vertices[i];
    tp[i] = &tex[i];
    lp[i] = &light[i];
    light[i].red = light[i].green = light[i].blue = 0x8000;
  }
  record.positions = vp;
  record.colours = lp;
}

// Clips in world space first and projects afterwards, so no corner nearer than nearDistance
// reaches the projection. Returns the corner count, or 0 if nothing drawable remains. When world
// is given it receives the clipped corners, index for index with the projected ones, which lets
// the cloud sheet derive its texture from position.
int32_t ClipAndProject(const QVCamera& camera, const Vector3& eye, const Vector3* points, int32_t n, float farDistance,
                       float nearDistance, SkyPolygon& out, Vector3* world) {
  const ViewVolume volume = VolumeOf(camera, eye, farDistance, nearDistance);
  Vector3 in[kMaxClipPoints], clipped[kMaxClipPoints];
  if (n < 3 || n > kMaxClipPoints) return 0;
  std::copy(points, points + n, in);
  PointList from{n, in}, to{0, clipped};
  if (!ClipPolygonToVolume(volume, from, to) || to.count < 3) return 0;
  // Each clipping plane can add a corner to a convex shape, so the count is held to what a polygon
  // record may carry.
  const int32_t m = std::min<int32_t>(to.count, kMaxPolygonVertices);
  for (int32_t i = 0; i < m; ++i) {
    Vector3 c;
    TransformPoint(clipped[i], camera.worldToCamera, c);
    ProjectedVertex p;
    camera.ProjectPoint(c, p);
    out.vertices[i] = {p.x, p.y, p.depth, p.invDepth};
    if (world) world[i] = clipped[i];
  }
  return m;
}

// True means the polygon was valid and there was a surface to take it, not that pixels changed:
// one lying wholly off the surface is skipped and still reports true, so the spy hears of its
// layer.
bool DrawSkyPolygon(SkyPolygon& polygon, int32_t n) {
  RenderContext* rc = RenderContext::Current();
  if (!rc || !rc->surface || n < 3) return false;
  const DrawTable* table = rc->surface->GetDrawTable();
  if (!table || !table->polygon) return false;
  polygon.record.count = n;
  polygon.record.subPixelShift = rc->shift;
  // Most of the horizon ring lies off the screen: what would draw nothing is not handed over.
  if (!WhollyOffSurface(*rc->surface, polygon.record)) table->polygon(rc->surface, &polygon.record);
  return true;
}

float CloudLayerRadius(float glare) {
  if (!(glare >= 0.0f)) return kCloudLayerBaseRadius;  // NaN too
  const float g = std::min(glare, 1.0f);
  // The exponent stays at 6 until glare passes 2/3, then climbs to 9. A glare of 0.5 adds
  // 3,498,500 to the base, while 1 adds 6.997 thousand million, before the cap is applied.
  const float r = kCloudLayerBaseRadius + g * 6.997f * std::pow(10.0f, std::max(9.0f * g, 6.0f));
  return std::min(r, kCloudLayerMaxRadius);
}

// Levels 2, 3 and 4 have a set of their own; everything else, including -1 and the one-frame 5,
// uses set 1.
int32_t PaletteSetForWeather(int32_t level) { return level >= 2 && level <= 4 ? level : 1; }

// ---- cloud layer

CloudLayer::~CloudLayer() { delete bitmap; }

void CloudLayer::Drift(const WorldView& view, float seconds) {
  if (!bitmap) return;
  const int64_t p = static_cast<int64_t>(period);
  float wx, wy;
  ViewCloudDrift(&wx, &wy);
  // Keeps the drift to whole units within one period, so it never grows large enough to lose float
  // precision. With a period of 1,351,680, a drift of 1,351,000 moved by 1,000 becomes 320. A
  // non-finite result restarts at 0, because converting it to an integer would be undefined.
  auto step = [&](float drift, float wind) {
    const double moved = static_cast<double>(drift) + static_cast<double>(seconds) * wind;
    if (!std::isfinite(moved) || p <= 0) return 0.0f;
    return static_cast<float>(static_cast<int64_t>(std::fmod(std::trunc(moved), static_cast<double>(p))));
  };
  driftX = step(driftX, wx);
  driftY = step(driftY, wy);
  offsetX = (view.position.x / period) * period + driftX;
  offsetY = (view.position.y / period) * period + driftY;
}

void CloudLayer::Draw(const WorldView& view, int32_t level, float glare) {
  if (level != loadedLevel) {
    delete bitmap;
    bitmap = nullptr;
    // Recorded before the load is tried, so a missing bitmap is not looked for again every frame.
    // Level 0 loads nothing and leaves the layer empty.
    loadedLevel = level;
    if (level > 0) {
      char name[24];
      std::snprintf(name, sizeof name, "tl-cld%d.bmp", level);
      bitmap = LoadSkyBitmap(name);
    }
  }
  QVCamera* camera = CurrentCamera();
  if (!bitmap || !camera) return;
  LoadIdentityObjectTransform(*camera);
  const float r = CloudLayerRadius(glare);
  // Starting 45 degrees off the heading turns the square's sides, not its corners, towards the
  // view. The radius is measured to the corners.
  const float h = ViewHeading(view) + kPi / 4;
  Vector3 square[4];
  for (int k = 0; k < 4; ++k) {
    const float a = h + static_cast<float>(k) * kPi / 2;
    square[k] = {view.position.x + r * std::cos(a), view.position.y + r * std::sin(a), static_cast<float>(altitude)};
  }
  Vector3 world[kMaxClipPoints];
  const int32_t n = ClipAndProject(*camera, view.position, square, 4, TerrainFar(), camera->nearDistance, polygon, world);
  if (n < 3) return;
  // One period spans the whole 256-texel page, so with the manager's settings a texel covers 5,280
  // world units. The clipped corners are used, which keeps the texture in place when the screen
  // edge cuts the square.
  for (int32_t i = 0; i < n; ++i) polygon.tex[i] = {(world[i].x - offsetX) / period, (world[i].y - offsetY) / period};
  polygon.record.flags = LayerFlags(0x808, 8) | 6;
  polygon.record.texture = bitmap;
  polygon.record.texCoords = polygon.tp;
  if (DrawSkyPolygon(polygon, n)) Spy(SkyLayer::kClouds);
}

// ---- horizon clouds

HorizonClouds::HorizonClouds(int32_t level, const int32_t indices[16], float radius, float startAngle, float baseFactor)
    : radius(radius), startAngle(startAngle), baseFactor(baseFactor) {
  std::copy(indices, indices + 16, segments);
  // Corners run round in steps of 22.5 degrees with falling angle, the first one step past
  // startAngle; ring[16] repeats ring[0] to close the circle. They are offsets, and Draw adds the
  // camera's position.
  for (int k = 0; k < 16; ++k) {
    const float a = startAngle - kPi / 8 - static_cast<float>(k) * kPi / 8;
    ring[k] = {radius * std::cos(a), radius * std::sin(a), 0};
  }
  ring[16] = ring[0];
  (void)level;
}

HorizonClouds::~HorizonClouds() { delete bitmap; }

void HorizonClouds::Draw(int32_t level, float glare) {
  if (level != loadedLevel) {
    delete bitmap;
    char name[24];
    std::snprintf(name, sizeof name, "hz-cld%d.bmp", level);
    bitmap = LoadSkyBitmap(name);
    loadedLevel = level;
  }
  QVCamera* camera = CurrentCamera();
  if (!bitmap || !camera) return;
  LoadIdentityObjectTransform(*camera);
  const auto* perspective = dynamic_cast<const QVPerspectiveCamera*>(camera);
  const float distance = perspective && perspective->projectionDistance > 0 ? perspective->projectionDistance : 1.0f;
  // A plain clamp would let NaN through, so non-finite glare counts as none.
  const float g = std::clamp(std::isfinite(glare) ? glare : 0.0f, 0.0f, 1.0f);
  // Radius over projection distance cancels the perspective, giving the band a fixed share of the
  // window: without glare 128 units in a window 480 high, or 256 in one 960 high. Full glare
  // flattens it to nothing.
  bandHeight = (1.0f - g) * radius * ((camera->window.top - camera->window.bottom) * (1.0f / 480.0f) * 128.0f / distance);
  const Vector3 c = CameraWorldPosition(*camera);
  // With the manager's factor of -0.1 the band starts a tenth of its height below eye level, so
  // its lower edge dips under the horizon.
  const float base = c.z + baseFactor * bandHeight;
  const uint32_t flags = LayerFlags(0x808, 8) | 2;
  // Corners bottom left, top left, top right, bottom right: the winding the rasterizer walks.
  static constexpr float kBaseTex[4][2] = {{0, 0}, {0, 0.5f}, {0.5f, 0.5f}, {0.5f, 0}};
  static constexpr float kAtlas[4][2] = {{0, 0}, {0.5f, 0}, {0, 0.5f}, {0.5f, 0.5f}};
  bool drawn = false;
  NearClipBuffer clip(20);  // one for the ring: each segment sets its own sources
  for (int i = 1; i <= 16; ++i) {
    // The modulo gives entry 0 to the closing segment, from ring[15] to ring[0], which is the one
    // that begins at startAngle. An entry of -1 leaves a gap.
    const int32_t entry = segments[i % 16];
    if (entry == -1) continue;
    const Vector3 a = c + ring[i - 1], b = c + ring[i];
    const Vector3 quad[4] = {{a.x, a.y, base}, {a.x, a.y, base + bandHeight}, {b.x, b.y, base + bandHeight},
                             {b.x, b.y, base}};
    ClipTexCoord uv[4];
    // The low two bits choose a quarter of the page: entry 2 shifts by (0, 0.5), so its top right
    // corner reads (0.5, 1).
    const float* shift = kAtlas[entry & 3];
    for (int k = 0; k < 4; ++k) uv[k] = {kBaseTex[k][0] + shift[0], kBaseTex[k][1] + shift[1]};
    clip.SetSources(4, quad, uv, nullptr);
    if (!clip.ProjectAll()) continue;
    const ProjectedVertex* v[kMaxClipPoints];
    const ClipTexCoord* t[kMaxClipPoints];
    const int32_t n = std::min<int32_t>(clip.ClipPolygon(4, nullptr, v, t, nullptr), kMaxPolygonVertices);
    if (n < 3) continue;
    for (int32_t k = 0; k < n; ++k) {
      polygon.vertices[k] = {v[k]->x, v[k]->y, v[k]->depth, v[k]->invDepth};
      polygon.tex[k] = {t[k]->u, t[k]->v};
    }
    polygon.record.flags = flags;
    polygon.record.texture = bitmap;
    polygon.record.texCoords = polygon.tp;
    // The bitwise form calls the drawing every time; a short-circuiting "or" would stop after the
    // first segment drawn.
    drawn |= DrawSkyPolygon(polygon, n);
  }
  if (drawn) Spy(SkyLayer::kHorizon);
}

// ---- the manager

namespace {
// The four quarters of the page repeat every 90 degrees, with no gaps in the ring.
constexpr int32_t kHorizonSegments[16] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};
}  // namespace

SkyManager::SkyManager() : horizon(0, kHorizonSegments, 300000.0f, 0.0f, -0.1f) {
  ViewPickWeather();
  weatherLevel = ViewWindLevel();
  // Left pending, not applied: the first Update that draws the sky hands it to the screen.
  pendingPaletteSet = PaletteSetForWeather(weatherLevel);
  skyColour = 32;
  groundColour = 40;
  cloudLayer.altitude = 200000;
  cloudLayer.tileSize = 5280.0f;
  cloudLayer.period = 5280.0f * 256.0f;
  flags = kDrawSky;
}

// Both bands share an eye-height edge, between the corners at 45 and 135 degrees from the heading,
// and that edge forms the horizon. The opposite edge is raised or lowered by 20,000, so the sheet
// passes 10,000 above or below the eye.
void SkyManager::DrawBand(const WorldView& view, bool upper, int32_t colour) {
  QVCamera* camera = CurrentCamera();
  if (!camera) return;
  LoadIdentityObjectTransform(*camera);
  const float h = ViewHeading(view) + kPi / 4;
  const Vector3 e = view.position;
  Vector3 points[4];
  for (int k = 0; k < 4; ++k) {
    // The lower band runs the other way round because it is seen from above and the upper one from
    // below; on screen both then wind alike.
    const float a = upper ? h + static_cast<float>(k) * kPi / 2 : h - static_cast<float>(k) * kPi / 2;
    const bool raised = upper ? k >= 2 : false;
    const bool lowered = upper ? false : (k == 1 || k == 2);
    points[k] = {e.x + 20000.0f * std::cos(a), e.y + 20000.0f * std::sin(a),
                 e.z + (raised ? 20000.0f : 0.0f) - (lowered ? 20000.0f : 0.0f)};
  }
  const int32_t n = ClipAndProject(*camera, e, points, 4, TerrainFar(), 20.0f, bands, nullptr);
  if (n < 3) return;
  bands.record.flags = LayerFlags(0x800, 0);
  bands.record.colour = colour;
  bands.record.texture = nullptr;
  bands.record.texCoords = nullptr;
  if (DrawSkyPolygon(bands, n)) Spy(upper ? SkyLayer::kUpperBand : SkyLayer::kLowerBand);
}

void SkyManager::Update(WorldView& view, float frameSeconds, int32_t paused) {
  stats = SkyFrameStats{};
  int32_t level = ViewWindLevel();
  // Weather 5 shows for one frame; the next frames are 4.
  if (level == 5) ViewSetWindLevel(4);
  if (level != weatherLevel) {
    weatherLevel = level;
    pendingPaletteSet = PaletteSetForWeather(level);
  }
  stats.weather = level;
  stats.palette = PaletteSetForWeather(level);
  // The map view draws none of this, so the set stays pending until the first sky frame after it.
  if (ViewCockpitMode() == kMapViewMode) {
    pendingPaletteSet = PaletteSetForWeather(level);
  } else {
    CollectObjects(view);
    DrawBand(view, true, skyColour);
    if (flags & kDrawSky) {
      if (pendingPaletteSet != 0) {
        Screen().SetPendingPaletteSet(pendingPaletteSet);
        pendingPaletteSet = 0;
      }
      // Heavier weather hides the bodies entirely.
      if (level < 3) {
        DrawCelestialObjects();
        stats.celestial = 1;
        Spy(SkyLayer::kCelestials);
      }
      // Painted after the bodies so that it covers whatever part of them lies below the horizon.
      DrawBand(view, false, groundColour);
      if (level != -1) {
        const int32_t index = std::clamp(level, 0, 5);
        float g = 0.0f;
        // Without a sun there is no glare. Once it is at or below the star limit, the full weather
        // factor applies, giving the widest cloud sheet and lowest horizon band that weather
        // allows.
        if (const Sun* sun = CurrentSun())
          g = kWeatherGlare[index] * (sun->IsBelowStarLimit() ? 1.0f : sun->GetGlareFactor());
        // A pause stops only the movement; the layer is still drawn.
        if (!paused) cloudLayer.Drift(view, frameSeconds);
        if (ViewPref(kPrefCloudLayer)) cloudLayer.Draw(view, level, g);
        horizon.Draw(level, g);
      }
    }
    DrawObjects(view);
  }
  // Runs in map mode too, where nothing was collected, so queued objects do not pile up into the
  // next frame.
  TDBaseObject::ClearDrawQueue();
  if (platform::TraceEnabled("sky"))
    platform::Trace("sky weather %d palette %d celestial %d far %d near %d shadows %d", stats.weather, stats.palette,
                    stats.celestial, stats.far, stats.near, stats.shadows);
}

void SkyManager::CollectObjects(WorldView& view) {
  // Emptied before the early returns, so a frame with no queue or camera cannot draw the last
  // frame's objects.
  objects.Empty();
  if (!TDBaseObject::DrawQueueHead()) return;
  QVCamera* camera = view.PassCamera();
  if (!camera) return;
  LoadIdentityObjectTransform(*camera);
  // The objects' batch pass; its depth and slot pairs sort as the objects did (deepest first),
  // into room that grows only with the queue.
  const size_t slots = static_cast<size_t>(TDBaseObject::QueueSlots());
  if (prepared_.size() < slots) prepared_.resize(slots);
  const int32_t n = TDBaseObject::PrepareDrawQueue(prepared_.data(), static_cast<int32_t>(slots));
  order_.Sort(prepared_.data(), n);
  for (int32_t i = 0; i < n; ++i)
    if (TDBaseObject* o = TDBaseObject::QueuedAt(prepared_[static_cast<size_t>(i)].slot))
      if (!objects.Append(o)) break;  // a failed growth leaves the list empty
}

void SkyManager::DrawObjects(WorldView& view) {
  TerrainScene& scene = GetTerrainScene();
  auto** list = reinterpret_cast<TDBaseObject**>(objects.items);
  for (int32_t i = 0; i < objects.count; ++i) {
    TDBaseObject* o = list[i];
    if (o->ClassCode() != 3 || !(o->flags & kObjDrawShadow)) continue;
    ObjShadow* s = o->GetObjShadow();
    if (!s || !s->visible) continue;
    // The grid gets bare pointers to shadows, and below to items, so these must stay alive until
    // the tiles are drawn at the end of this method.
    scene.InsertIntoTerrainGrid(s->GroundPoint().x, s->GroundPoint().y, s->halfSize, TerrainObject{&DrawShadow, s});
    ++stats.shadows;
  }
  const float viewDistance = static_cast<float>(scene.GetTerrainViewDistance());
  for (int32_t i = 0; i < objects.count; ++i) {
    TDBaseObject* o = list[i];
    // The camera's y is depth. An object exactly at the view distance counts as far.
    if (viewDistance > o->cameraPos.y) {
      if (TDShapeItem* item = o->GetCurrentItem()) {
        scene.InsertIntoTerrainGrid(o->position.x, o->position.y, o->GetRadius(), TerrainObject{&DrawItem, item});
        ++stats.near;
      }
    } else if (!far.Append(o)) {
      break;
    }
  }
  objects.Empty();
  auto** farList = reinterpret_cast<TDBaseObject**>(far.items);
  // Deepest first, so nearer objects paint over farther ones.
  std::sort(farList, farList + far.count,
            [](const TDBaseObject* a, const TDBaseObject* b) { return a->cameraPos.y > b->cameraPos.y; });
  for (int32_t i = 0; i < far.count; ++i)
    if (TDShapeItem* item = farList[i]->GetCurrentItem()) {
      item->Render(8);
      ++stats.far;
      Spy(SkyLayer::kFarObject);
    }
  Spy(SkyLayer::kTiles);
  // Has to follow the far objects, so that terrain in front of them covers them, and the
  // insertions above, which it draws among the tiles.
  scene.DrawTerrainTiles();
  far.Empty();
  (void)view;
}

void SkyManager::DrawWeatherStreaks(WorldView* view, float t) {
  if (ViewWindLevel() != 4 || !view || !view->controller || !view->controller->IsCockpitView()) return;
  streakTimer -= t;
  // Alternates 30 seconds of streaks with 90 without, taking t as seconds. The timer stands still
  // while the weather or view is wrong, and the negated test also restarts it after NaN.
  if (!(streakTimer > 0.0f)) {
    streakTimer = 30.0f;
    streakFlag ^= 1;
    if (streakFlag == 0) streakTimer = 90.0f;
  }
  if (streakFlag == 0) return;
  GFXSurface* surface = view->renderContext ? view->renderContext->surface : view->surface;
  if (!surface) return;
  const DrawTable* table = surface->GetDrawTable();
  if (!table || !table->line) return;
  // The number swells and fades over the spell: 5 lines with the timer at 30, 35 at 15, and back
  // to 5 near 0.
  const int32_t n = static_cast<int32_t>((15.0f - std::fabs(streakTimer - 15.0f)) * 2.0f + 5.0f);
  const int32_t colour = ViewSeason() == 2 ? 61 : 59;
  GFXPalette* palette = surface->palette;
  // The palette belongs to the surface, so its level is put back after the lines; otherwise later
  // drawing would inherit this one.
  const int32_t saved = palette ? palette->currentLevel : 0;
  if (palette) palette->SetTranslucencyLevel(3);
  const int32_t cx = surface->width / 2, cy = surface->height / 2;
  for (int32_t i = 0; i < n; ++i) {
    const float a = ViewRandom() * 360.0f * 0.017453292519444445f;
    // Each line points away from the centre and leaves the middle clear. A random value of 0.5 for
    // both lengths starts it at 225 pixels and ends it at 300. Fresh values on every call make the
    // streaks flicker.
    const int32_t r1 = static_cast<int32_t>(ViewRandom() * 151.0f + 150.0f);
    const int32_t r2 = r1 + static_cast<int32_t>(ViewRandom() * 51.0f + 50.0f);
    // The sine is negated because surface rows count downwards.
    const IntPoint from{cx + static_cast<int32_t>(static_cast<float>(r1) * std::cos(a)),
                        cy + static_cast<int32_t>(-(static_cast<float>(r1) * std::sin(a)))};
    const IntPoint to{cx + static_cast<int32_t>(static_cast<float>(r2) * std::cos(a)),
                      cy + static_cast<int32_t>(-(static_cast<float>(r2) * std::sin(a)))};
    table->line(surface, &from, &to, colour);
  }
  if (palette) palette->SetTranslucencyLevel(saved);
}
