// The renderer's cameras: object-space points to screen points, and the visibility questions of
// the shape renderer, the terrain and the sky. Camera axes: x right, y forward (the depth), z up.
//
// Two choices hold for every projection here:
// - screen coordinates round to the nearest integer (ties to even) through RoundToInt32, never
//   through the rasterizer's truncation latch, so a picture does not depend on what was drawn
//   before it;
// - the constructors take (viewport, projection window, near distance, projection distance or
//   scale, update-from-context flag), in that order.
#pragma once
#include <cstdint>

#include "render3d/math/rounding.h"
#include "render3d/math/transform.h"

// A pose: the transform rebuilt from position and angles (radians, the order of
// TransformFromEuler) whenever the dirty flag is set.
class QVContext {
 public:
  QVContext() = default;
  QVContext(const Vector3& position, const Vector3& angles) : position(position), angles(angles) {}
  virtual ~QVContext() = default;

  // Rebuilds the transform when dirty and clears the flag.
  void UpdatePose();

  Transform3 pose;
  int32_t dirty = 1;
  Vector3 position;
  Vector3 angles;
};

struct ViewportRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
struct WindowRect {
  float left = 0, top = 0, right = 0, bottom = 0;
};

// Four words, laid out like the rasterizer's vertex: screen x and y in sub-pixel units, the
// depth rounded to an integer, and 1/depth (1 for the orthogonal camera).
struct ProjectedVertex {
  int32_t x = 0, y = 0;
  int32_t depth = 0;
  float invDepth = 1.0f;
};

// Byte steps between successive records of the batch projections, so they can walk arrays of
// larger records.
struct ProjectStrides {
  int32_t in = sizeof(Vector3);
  int32_t camera = sizeof(Vector3);
  int32_t screen = sizeof(ProjectedVertex);
};

// A point of a face and its normal, for the facing test.
struct FacePlane {
  Vector3 point, normal;
};

// What the update needs from the render context it draws into.
struct CameraRenderTarget {
  int32_t subPixelShift = 0;
  // Called with the viewport; the render context saves its clip rectangle and clips to it.
  void (*clipToViewport)(void* user, const ViewportRect& viewport) = nullptr;
  void* user = nullptr;
};

// Visibility answers.
inline constexpr int32_t kVisInside = 0;
inline constexpr int32_t kVisCulled = 1;
inline constexpr int32_t kVisCrossesNear = 2;
inline constexpr int32_t kVisCrossesSide = 4;
// Facing answers.
inline constexpr int32_t kFaceTowards = 16;
inline constexpr int32_t kFaceAway = 32;
// Clip flag of a batch point nearer than the near distance (it was not projected).
inline constexpr int32_t kClipBehind = 1;

class QVCamera {
 public:
  virtual ~QVCamera();

  // Clips the target to the viewport, rebuilds world-to-camera from the context when asked to
  // and the context is dirty, computes the scales and centres (k = 2^shift sub-pixel units) and
  // makes this the current camera. The object transform must be loaded again afterwards.
  virtual void Update(const CameraRenderTarget& target);
  void Update() { Update(CameraRenderTarget{}); }
  // Camera-space points (x, depth, z) to screen vertices.
  virtual void ProjectPoints(int32_t n, const Vector3* points, ProjectedVertex* out) const = 0;
  virtual void ProjectIntPoints(int32_t n, const IntPoint3* points, ProjectedVertex* out) const = 0;
  virtual void ProjectPoint(const Vector3& point, ProjectedVertex& out) const = 0;
  virtual void ProjectIntPoint(const IntPoint3& point, ProjectedVertex& out) const = 0;
  // A size at a depth, in screen units.
  virtual float ProjectedSize(float size, float depth) const = 0;
  virtual float ProjectedSizeInt(int32_t size, int32_t depth) const = 0;
  // Object-space points through object-to-screen and projected. cameraOut (may be null) gets the
  // transformed point: x and z carry the scales, y is the true depth. With clipFlags, a point
  // nearer than the near distance (or of no finite depth) gets kClipBehind (and sets
  // *anyBehind) instead of a projection; the others get 0.
  virtual void TransformProjectPoints(int32_t n, const Vector3* points, Vector3* cameraOut, ProjectedVertex* screenOut,
                                      const ProjectStrides& strides, int32_t* clipFlags, int32_t* anyBehind) const = 0;
  virtual void TransformProjectIntPoints(int32_t n, const IntPoint3* points, Vector3* cameraOut,
                                         ProjectedVertex* screenOut, const ProjectStrides& strides, int32_t* clipFlags,
                                         int32_t* anyBehind) const = 0;
  virtual void TransformProjectPoint(const Vector3& point, ProjectedVertex& out) const = 0;
  virtual void TransformProjectIntPoint(const IntPoint3& point, ProjectedVertex& out) const = 0;
  // An object-space sphere: kVisCulled, kVisInside, or kVisCrossesNear | kVisCrossesSide bits.
  virtual int32_t SphereVisibility(const Vector3& centre, float radius) const = 0;
  virtual int32_t IntSphereVisibility(const IntPoint3& centre, int32_t radius) const = 0;
  // kFaceTowards when the face is turned to the camera, else kFaceAway.
  virtual int32_t FaceOrientation(const FacePlane& face) const = 0;
  // An object-space point against the near distance and the viewport (3 units of margin).
  virtual int32_t PointVisibility(const Vector3& point) const = 0;
  virtual int32_t IntPointVisibility(const IntPoint3& point) const = 0;

  // Loads an object's transform: object-to-camera = world-to-camera ∘ object-to-world,
  // object-to-screen = camera-to-screen ∘ object-to-camera, and the camera's position in
  // object space.
  void SetObjectTransform(const Transform3& objectToWorld);
  // A screen point back to a camera-space direction of depth 1.
  Vector3 ScreenToCameraDirection(float x, float y) const;

  Transform3 worldToCamera;
  Transform3 cameraToScreen;
  Transform3 objectToCamera;
  Transform3 objectToWorld;
  Transform3 objectToScreen;
  Vector3 cameraPositionInObject;
  int32_t objectTransformSet = 0;
  QVContext context;
  int32_t updateFromContext = 0;
  float xScale = 1.0f, middleScale = 1.0f, yScale = 1.0f, xCentre = 0.0f, yCentre = 0.0f;
  // 2^shift of the last update: the viewport in the units of the projected points.
  float subPixelScale = 1.0f;
  ViewportRect viewport;
  WindowRect window;
  float nearDistance = 1.0f;

 protected:
  QVCamera(const ViewportRect& viewport, const WindowRect& window, float nearDistance, int32_t updateFromContext);
  // Whether a camera-space depth may be projected: at or beyond the near distance and in
  // front of the eye.
  bool InFront(float depth) const { return depth >= nearDistance && depth > 0.0f; }
};

class QVPerspectiveCamera : public QVCamera {
 public:
  QVPerspectiveCamera(const ViewportRect& viewport, const WindowRect& window, float nearDistance,
                      float projectionDistance, int32_t updateFromContext);

  void Update(const CameraRenderTarget& target) override;
  using QVCamera::Update;
  void ProjectPoints(int32_t n, const Vector3* points, ProjectedVertex* out) const override;
  void ProjectIntPoints(int32_t n, const IntPoint3* points, ProjectedVertex* out) const override;
  void ProjectPoint(const Vector3& point, ProjectedVertex& out) const override;
  void ProjectIntPoint(const IntPoint3& point, ProjectedVertex& out) const override;
  float ProjectedSize(float size, float depth) const override;
  float ProjectedSizeInt(int32_t size, int32_t depth) const override;
  void TransformProjectPoints(int32_t n, const Vector3* points, Vector3* cameraOut, ProjectedVertex* screenOut,
                              const ProjectStrides& strides, int32_t* clipFlags, int32_t* anyBehind) const override;
  void TransformProjectIntPoints(int32_t n, const IntPoint3* points, Vector3* cameraOut, ProjectedVertex* screenOut,
                                 const ProjectStrides& strides, int32_t* clipFlags, int32_t* anyBehind) const override;
  void TransformProjectPoint(const Vector3& point, ProjectedVertex& out) const override;
  void TransformProjectIntPoint(const IntPoint3& point, ProjectedVertex& out) const override;
  int32_t SphereVisibility(const Vector3& centre, float radius) const override;
  int32_t IntSphereVisibility(const IntPoint3& centre, int32_t radius) const override;
  int32_t FaceOrientation(const FacePlane& face) const override;
  int32_t PointVisibility(const Vector3& point) const override;
  int32_t IntPointVisibility(const IntPoint3& point) const override;

  float projectionDistance;
  // Unit normals of the frustum's sides in camera space, pointing inward: left and right in
  // (x, depth), top and bottom in (z, depth).
  float leftNormal[2] = {0, 0}, rightNormal[2] = {0, 0}, topNormal[2] = {0, 0}, bottomNormal[2] = {0, 0};
};

// Inline, so that callers holding the plain perspective camera can call it without the table
// (`camera.QVPerspectiveCamera::ProjectPoint(...)`).
inline void QVPerspectiveCamera::ProjectPoint(const Vector3& p, ProjectedVertex& out) const {
  out.depth = RoundToInt32(p.y);
  if (!(p.y > 0.0f)) {
    // At or behind the eye nothing divides: the point lands on the centre with 1/depth 0.
    out.x = RoundToInt32(xCentre);
    out.y = RoundToInt32(yCentre);
    out.invDepth = 0.0f;
    return;
  }
  const float w = 1.0f / p.y;
  out.x = RoundToInt32(p.x * w * xScale + xCentre);
  out.y = RoundToInt32(yCentre - p.z * w * yScale);
  out.invDepth = w;
}

class QVOrthogonalCamera : public QVCamera {
 public:
  QVOrthogonalCamera(const ViewportRect& viewport, const WindowRect& window, float nearDistance, float scale,
                     int32_t updateFromContext);

  void ProjectPoints(int32_t n, const Vector3* points, ProjectedVertex* out) const override;
  void ProjectIntPoints(int32_t n, const IntPoint3* points, ProjectedVertex* out) const override;
  void ProjectPoint(const Vector3& point, ProjectedVertex& out) const override;
  void ProjectIntPoint(const IntPoint3& point, ProjectedVertex& out) const override;
  float ProjectedSize(float size, float depth) const override;
  float ProjectedSizeInt(int32_t size, int32_t depth) const override;
  void TransformProjectPoints(int32_t n, const Vector3* points, Vector3* cameraOut, ProjectedVertex* screenOut,
                              const ProjectStrides& strides, int32_t* clipFlags, int32_t* anyBehind) const override;
  void TransformProjectIntPoints(int32_t n, const IntPoint3* points, Vector3* cameraOut, ProjectedVertex* screenOut,
                                 const ProjectStrides& strides, int32_t* clipFlags, int32_t* anyBehind) const override;
  void TransformProjectPoint(const Vector3& point, ProjectedVertex& out) const override;
  void TransformProjectIntPoint(const IntPoint3& point, ProjectedVertex& out) const override;
  int32_t SphereVisibility(const Vector3& centre, float radius) const override;
  int32_t IntSphereVisibility(const IntPoint3& centre, int32_t radius) const override;
  int32_t FaceOrientation(const FacePlane& face) const override;
  int32_t PointVisibility(const Vector3& point) const override;
  int32_t IntPointVisibility(const IntPoint3& point) const override;

  float inverseScale;
};

// The camera whose update ran last (null before any, and after the world view clears it). A
// camera that is destroyed while current clears it.
QVCamera* CurrentCamera();
void SetCurrentCamera(QVCamera* camera);

// Told after every object transform a camera loads (the shape library's active light set takes
// the object's frame through it); null clears.
using ObjectTransformListener = void (*)(const QVCamera& camera);
void SetObjectTransformListener(ObjectTransformListener listener);
