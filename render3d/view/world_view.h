// The flight's 3D view: a perspective and an orthogonal camera over one viewport, a light set
// with the sun's directional light, a render context on the surface, the sky manager and the
// camera controller; and the set that holds the one view, renders it each frame and answers the
// distance of a point to the viewer.
#pragma once
#include <cstdint>
#include <memory>

#include "render3d/face/render_face.h"
#include "render3d/math/camera.h"
#include "render3d/objects/base_object.h"
#include "render3d/shapes/light_set.h"
#include "render3d/view/view_seams.h"

class GFXSurface;
class RenderContext;
class SkyManager;

// The sun's light: a directional light that also carries the light-map offset the lighting
// callbacks read (nothing sets a light map).
class SunLight : public QVLight {
 public:
  SunLight() { type = kDirectional; }
  void SetDirection(float x, float y, float z) { worldDirection = {x, y, z}; }
  void SetLightMapOffset(const int32_t offset[2]) {
    lightMapOffset[0] = offset[0];
    lightMapOffset[1] = offset[1];
  }
  const void* lightMap = nullptr;
  int32_t lightMapOffset[2] = {0, 0};
};

// The flight's field of view (62 degrees) and projection distance.
constexpr float kFlightFieldOfView = 1.0821041f;
constexpr uint32_t kFlightProjectionDistance = 5;
// What the view's render context draws with.
constexpr int32_t kViewSubPixelShift = 3;
constexpr uint32_t kViewPolygonFlags = 0x800;

class WorldView : public WorldViewFace {
 public:
  // Null when the surface, the light set, the render context or a camera is missing. The
  // rectangle is the viewport (null: the whole surface).
  static WorldView* Create(GFXSurface* surface, const ViewportRect* rect, float fieldOfView,
                           uint32_t projectionDistance, int32_t perspective);
  WorldView() = default;
  ~WorldView() override;
  WorldView(const WorldView&) = delete;
  WorldView& operator=(const WorldView&) = delete;

  // Both cameras over (0, 0, width - 1, height - 1), and a new render context on the display's
  // current surface with the view's shift and flags (a display change keeps the picture fine).
  void SetViewport(int32_t width, int32_t height) override;
  void CreateViewController();
  ViewController* GetViewController() const { return controller.get(); }
  // The whole 3D frame of the view.
  void Render(float frameSeconds, int32_t paused);
  // The view's simpler object pass: every preparable queued object (at most 1500) into the
  // terrain grid, deepest first; nothing drawn; the queue emptied.
  void CollectDisplayObjects();
  void SetSunLightMapOffset(const int32_t offset[2]);
  void ClearSunLightMap();
  // The camera of the 3D pass: perspective when the flag is set, else orthogonal.
  QVCamera* PassCamera() const;

  Vector3 CameraAngles() const override { return angles; }
  Vector3 CameraPosition() const override { return position; }
  Vector3 CameraVelocity() const override { return velocity; }

  // The projection window (-hw, +hh, +hw, -hh) for a viewport: hw = tan(fov / 2) x distance,
  // hh = hw x bottom / right (the rectangle's coordinates, not its extents).
  static WindowRect WindowFor(const ViewportRect& rect, float fieldOfView, uint32_t projectionDistance);

  std::unique_ptr<ViewController> controller;
  float fieldOfView = 0;
  GFXSurface* surface = nullptr;
  std::unique_ptr<QVPerspectiveCamera> perspectiveCamera;
  std::unique_ptr<QVOrthogonalCamera> orthogonalCamera;
  std::unique_ptr<LightSet> lightSet;
  std::unique_ptr<SunLight> sunLight;
  std::unique_ptr<RenderContext> renderContext;
  std::unique_ptr<SkyManager> sky;
  Vector3 angles, position, velocity;
  int32_t perspective = 1;
  uint32_t projectionDistance = kFlightProjectionDistance;
  int32_t slot = -1;
  // Spent on the terrain's countdown (milliseconds of the last frame).
  int32_t lastFrameMs = 0;

 private:
  void CreateLights();
  void MakeRenderContext(GFXSurface* on);

  // The collected objects' sort (whole units of depth, nearest first), with its memory of the
  // last frame's order.
  PreparedOrder objectOrder_{PreparedOrder::Key::kNearestWholeUnitsFirst};
};

// The one view of the flight. The distances answer against the held view's position.
class WorldViewSet : public ViewSet {
 public:
  // 1 and the slot recorded in the view, or 0 when a view is held already.
  int32_t Add(WorldView* view);
  // 1 when the view was held (it is not destroyed), else 0.
  int32_t Remove(WorldView* view);
  // Destroys the held view.
  void DeleteViews();
  WorldView* Held() const { return slot_; }

  void AddView(WorldViewFace* view) override;
  void RemoveView(WorldViewFace* view) override;
  // Renders the held view inside its render context's activation.
  void RenderAll(float frameSeconds, int32_t paused) override;
  uint32_t NearestViewDistanceToPoint(const Vector3& point) override;
  float SquaredViewDistanceToPoint(const Vector3& point) override;

 private:
  int32_t counter_ = 0;
  WorldView* slot_ = nullptr;
};

// The program's set (reset between tests: the held view is destroyed).
WorldViewSet& GetWorldViewSet();
