/*
 * Builds a view with its two cameras, lights and render context, renders its frame, and holds it
 * in a set with room for one. RenderAll activates the view's context first, because the camera
 * updates in Render read the current one. Render then takes the controller's pose, draws the
 * cockpit's back layers, hands over to the terrain and the sky, and draws the front layers last.
 * The active light set, context and camera are shared state, cleared again at the end of a frame.
 * CollectDisplayObjects feeds the terrain grid by turning the draw queue into callbacks with a
 * plain pointer.
 */
#include "render3d/view/world_view.h"

#include <algorithm>
#include <cmath>

#include "gfx/gfx_palette.h"
#include "gfx/gfx_surface.h"
#include "gfx/screen.h"
#include "render3d/objects/base_object.h"
#include "render3d/objects/shadows.h"
#include "render3d/shapes/render_context.h"
#include "render3d/shapes/shape_instance.h"
#include "render3d/terrain/terrain_scene.h"
#include "render3d/view/sky_manager.h"
#include "services/state_reset.h"

namespace {

void NoHaze(GFXSurface* surface) {
  if (surface && surface->palette) surface->palette->hazeLevel = 0;
}

// The camera's update with the current context's shift, clipping the surface to its viewport.
void UpdateCamera(QVCamera& camera) { camera.Update(CurrentContextTarget()); }

// The pointer must be of the type that CollectDisplayObjects paired with this callback, since the
// cast is unchecked.
void DrawItem(void* user, int32_t argument) { static_cast<TDShapeItem*>(user)->Render(argument); }
void DrawShadow(void* user, int32_t) { static_cast<ObjShadow*>(user)->Render(); }

// The size of an array on the stack in CollectDisplayObjects and the limit passed to
// PrepareDrawQueue; raising it costs stack space.
constexpr int32_t kMaxCollected = 1500;

}  // namespace

WindowRect WorldView::WindowFor(const ViewportRect& r, float fov, uint32_t distance) {
  // A right edge of 0 would divide by zero, so the window is then square, with hh equal to hw.
  const float hw = std::tan(fov / 2.0f) * static_cast<float>(distance);
  const float hh = r.right != 0 ? hw * static_cast<float>(r.bottom) / static_cast<float>(r.right) : hw;
  return {-hw, hh, hw, -hh};
}

WorldView* WorldView::Create(GFXSurface* surface, const ViewportRect* rect, float fov, uint32_t distance,
                             int32_t perspective) {
  auto* v = new (std::nothrow) WorldView;
  if (!v) return nullptr;
  v->perspective = perspective;
  v->projectionDistance = distance;
  v->fieldOfView = fov;
  v->surface = surface;
  v->MakeRenderContext(surface);
  v->CreateLights();
  // The coordinates are inclusive: a 640 x 480 surface gives 0, 0, 639, 479. Without a surface
  // they are 0, which WindowFor accepts, and the check further down rejects the view.
  ViewportRect r{0, 0, surface ? surface->width - 1 : 0, surface ? surface->height - 1 : 0};
  if (rect) r = *rect;
  v->sky = std::make_unique<SkyManager>();
  const WindowRect window = WindowFor(r, fov, distance);
  const float d = static_cast<float>(distance);
  // The projection distance serves as the perspective camera's near distance too.
  v->perspectiveCamera = std::make_unique<QVPerspectiveCamera>(r, window, d, d, 0);
  v->orthogonalCamera = std::make_unique<QVOrthogonalCamera>(r, window, d, 1.0f, 0);
  // One check after everything is built; the destructor copes with a view that lacks some of its
  // parts.
  if (!v->surface || !v->lightSet || !v->renderContext || !v->perspectiveCamera || !v->orthogonalCamera) {
    delete v;
    return nullptr;
  }
  return v;
}

// The old context is destroyed before the new one is built. Without a surface the view is left
// with none, which Create takes as failure.
void WorldView::MakeRenderContext(GFXSurface* on) {
  renderContext.reset();
  if (!on) return;
  renderContext = std::make_unique<RenderContext>(on);
  renderContext->SetShift(kViewSubPixelShift);
  renderContext->flags = kViewPolygonFlags;
}

void WorldView::CreateLights() {
  // The set goes before the sun because AddLight gives it a plain pointer to the sun.
  lightSet.reset();
  sunLight.reset();
  lightSet = std::make_unique<LightSet>();
  sunLight = std::make_unique<SunLight>();
  // Straight down, so a face whose normal is (0, 0, 1) gets the sun's full light.
  sunLight->SetDirection(0, 0, -1);
  sunLight->colour = {1.0f, 1.0f, 1.0f};
  lightSet->AddLight(sunLight.get());
  lightSet->SetAmbient({0.2f, 0.2f, 0.2f});
}

// The context and the light set are deactivated only when they are this view's own, so another one
// in use is left alone and no current pointer outlives its object. The light set is destroyed
// before the sun it points to.
WorldView::~WorldView() {
  controller.reset();
  if (renderContext && RenderContext::Current() == renderContext.get()) renderContext->Deactivate();
  renderContext.reset();
  perspectiveCamera.reset();
  orthogonalCamera.reset();
  if (lightSet && LightSet::Active() == lightSet.get()) lightSet->Deactivate();
  lightSet.reset();
  sunLight.reset();
  sky.reset();
}

void WorldView::SetViewport(int32_t width, int32_t height) {
  const ViewportRect r{0, 0, width - 1, height - 1};
  const float hw = std::tan(fieldOfView / 2.0f) * static_cast<float>(projectionDistance);
  // A width of 1 or less would give a divisor of 0 or below, so the window is then square.
  const float hh = width > 1 ? hw * static_cast<float>(height - 1) / static_cast<float>(width - 1) : hw;
  const WindowRect window{-hw, hh, hw, -hh};
  for (QVCamera* c : {static_cast<QVCamera*>(perspectiveCamera.get()), static_cast<QVCamera*>(orthogonalCamera.get())})
    if (c) {
      c->viewport = r;
      c->window = window;
    }
  // Picked before the context is remade, so that the context draws on the display's new surface;
  // without one the view keeps its old surface.
  if (GFXSurface* display = Screen().BackSurface()) surface = display;
  // Kept at the view's shift and flags: the constructor's whole pixels would coarsen the picture.
  MakeRenderContext(surface);
}

void WorldView::CreateViewController() {
  // The old controller is destroyed before the hook makes another. With no hook the view has none,
  // and Render skips the cockpit.
  controller.reset();
  if (GetViewSeams().makeViewController) controller.reset(GetViewSeams().makeViewController(*this));
}

QVCamera* WorldView::PassCamera() const {
  return perspective ? static_cast<QVCamera*>(perspectiveCamera.get()) : orthogonalCamera.get();
}

void WorldView::Render(float frameSeconds, int32_t paused) {
  lightSet->Activate();
  // The controller writes angles and position, so it has to run before the pose is built from
  // them.
  if (controller) controller->Update(*this);
  QVCamera& camera = *PassCamera();
  // The cockpit's back layers are drawn with an untransformed camera; the world's transform
  // follows once they are done.
  camera.worldToCamera = Transform3{};
  UpdateCamera(camera);
  GFXSurface* target = renderContext ? renderContext->surface : surface;
  NoHaze(target);
  const RenderFace& face = GetRenderFace();
  if (controller && face.cockpit) {
    face.cockpit->Prepare();
    face.cockpit->DrawBackLayers();
  }
  RestoreViewportClip();
  SetCurrentCamera(nullptr);
  Transform3 pose;
  TransformFromEuler(angles, pose);
  pose.translation = position;
  // The angles and position place the camera in the world; the inverse takes world points into
  // camera space.
  InvertTransform(pose);
  camera.worldToCamera = pose;
  UpdateCamera(camera);
  // A frame of 0.25 s gives 250 ms, one of 2.5 s is held to 1000, and a pause gives 0. The sky
  // below gets the raw time and the pause flag instead.
  lastFrameMs = paused ? 0 : static_cast<int32_t>(std::clamp(frameSeconds, 0.0f, 1.0f) * 1000.0f);
  GetTerrainScene().RenderTerrain(position, angles, lastFrameMs);
  if (sky) sky->Update(*this, frameSeconds, paused);
  if (controller && face.cockpit) face.cockpit->DrawFrontLayers();
  NoHaze(target);
  lightSet->Deactivate();
  RestoreViewportClip();
  SetCurrentCamera(nullptr);
}

void WorldView::CollectDisplayObjects() {
  if (TDBaseObject::DrawQueueHead()) {
    QVCamera& camera = *PassCamera();
    LoadIdentityObjectTransform(camera);
    // The objects' batch pass prepares the queue in its order; the visible ones come back with
    // their depths and queue slots.
    PreparedObject kept[kMaxCollected];
    const int32_t n = TDBaseObject::PrepareDrawQueue(kept, kMaxCollected);
    TerrainScene& scene = GetTerrainScene();
    for (int32_t i = 0; i < n; ++i) {
      TDBaseObject* o = TDBaseObject::QueuedAt(kept[i].slot);
      if (o && o->ClassCode() == 3 && (o->flags & kObjDrawShadow))
        if (ObjShadow* s = o->GetObjShadow(); s && s->visible)
          scene.InsertIntoTerrainGrid(s->GroundPoint().x, s->GroundPoint().y, s->halfSize, TerrainObject{&DrawShadow, s});
    }
    // Whole units of depth, deepest inserted first; the pairs sort as the objects did.
    objectOrder_.Sort(kept, n);
    // Counts down from n - 1 to 0, so the nearest-first order is walked from the deepest; an n of
    // 0 skips the loop.
    for (int32_t i = n; i-- > 0;) {
      TDBaseObject* o = TDBaseObject::QueuedAt(kept[i].slot);
      if (TDShapeItem* item = o ? o->GetCurrentItem() : nullptr)
        scene.InsertIntoTerrainGrid(o->position.x, o->position.y, o->GetRadius(), TerrainObject{&DrawItem, item});
    }
  }
  // Comes last because the slots in kept index the queue that this empties.
  TDBaseObject::ClearDrawQueue();
}

void WorldView::SetSunLightMapOffset(const int32_t offset[2]) {
  if (sunLight) sunLight->SetLightMapOffset(offset);
}

void WorldView::ClearSunLightMap() {
  if (sunLight) sunLight->lightMap = nullptr;
}

// ---- the set

int32_t WorldViewSet::Add(WorldView* view) {
  // The counter is 0 while the set is free and -1 while it holds a view, so Add and Remove must
  // change it in pairs.
  if (!view || counter_ != 0) return 0;
  --counter_;
  slot_ = view;
  view->slot = 0;
  return 1;
}

int32_t WorldViewSet::Remove(WorldView* view) {
  if (!view || slot_ != view) return 0;
  slot_ = nullptr;
  ++counter_;
  return 1;
}

void WorldViewSet::DeleteViews() {
  WorldView* v = slot_;
  // Taken out first, so the set doesn't point to a view under destruction.
  if (v) Remove(v);
  delete v;
}

// A face of another class casts to null, which Add and Remove refuse.
void WorldViewSet::AddView(WorldViewFace* view) { Add(dynamic_cast<WorldView*>(view)); }
void WorldViewSet::RemoveView(WorldViewFace* view) { Remove(dynamic_cast<WorldView*>(view)); }

void WorldViewSet::RenderAll(float frameSeconds, int32_t paused) {
  if (!slot_) return;
  RenderContext* rc = slot_->renderContext.get();
  if (rc) rc->Activate();
  slot_->Render(frameSeconds, paused);
  if (rc) rc->Deactivate();
}

float WorldViewSet::SquaredViewDistanceToPoint(const Vector3& p) {
  if (!slot_) return kNoViewSquaredDistance;
  const Vector3 d = p - slot_->position;
  return d.x * d.x + d.y * d.y + d.z * d.z;
}

uint32_t WorldViewSet::NearestViewDistanceToPoint(const Vector3& p) {
  if (!slot_) return kNoViewDistance;
  const double d = std::sqrt(static_cast<double>(SquaredViewDistanceToPoint(p)));
  // Beyond what 32 bits hold (or not a number) the point is as far as no view.
  if (!(d < 4294967295.0)) return kNoViewDistance;
  // Cut, not rounded: 13.8 becomes 13. The test above lets only values below 4294967295 through,
  // which the cast needs, as converting NaN or a larger value is undefined.
  return static_cast<uint32_t>(d);
}

namespace {
WorldViewSet g_set;
void ResetSet() { g_set.DeleteViews(); }
// The variable exists for its initialiser, which registers the reset while the program starts.
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(ResetSet);
}  // namespace

WorldViewSet& GetWorldViewSet() { return g_set; }
