/*
 * Projects object-space and camera-space points to sub-pixel screen vertices and answers coarse
 * visibility and facing questions, for a perspective and an orthogonal camera. Update comes first:
 * it derives the scales and centres from viewport and window and makes the camera current.
 * SetObjectTransform then folds those scales and the object's pose into the object matrices, which
 * the TransformProject calls and the perspective visibility tests read, so it has to follow each
 * Update. The batch calls share one templated walk and differ only in the small functor that
 * finishes a point. The ProjectPoint family instead takes camera-space points and applies the
 * scales itself.
 */
#include "render3d/math/camera.h"

#include <cmath>
#include <limits>

#include "render3d/math/rounding.h"

namespace {

QVCamera* gCurrentCamera = nullptr;
ObjectTransformListener gObjectTransformListener = nullptr;

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A quotient that is 0 where the divisor is 0 or the result is not finite: a degenerate window
// leaves the camera projecting everything onto its centre instead of into infinities.
float SafeRatio(float num, float den) {
  const float q = den != 0.0f ? num / den : 0.0f;
  return std::isfinite(q) ? q : 0.0f;
}

// A zero vector comes out as (0, 0) instead of a division by zero. As a frustum side such a normal
// gives distance 0 for every sphere, so that side never culls one of non-negative radius.
void Normalise2(float x, float y, float out[2]) {
  const float len = std::sqrt(x * x + y * y);
  out[0] = len > 0.0f ? x / len : 0.0f;
  out[1] = len > 0.0f ? y / len : 0.0f;
}

// A float holds integers exactly only up to 2^24 in magnitude; larger coordinates are rounded here
// before any transform.
Vector3 ToFloat(const IntPoint3& p) { return {float(p.x), float(p.y), float(p.z)}; }

// The walk shared by the batch projections: each point through object-to-screen, its projection
// by `project` (screen-frame point to vertex), clip flags when asked for. The choices that do
// not change within a batch are template arguments, so the loop carries no tests for them.
template <bool kCameraOut, bool kFlags, bool kPacked, typename Point, typename Project>
void TransformProjectWalk(const Transform3& toScreen, float nearDistance, int32_t n, const Point* points,
                          Vector3* cameraOut, ProjectedVertex* screenOut, const ProjectStrides& given,
                          int32_t* clipFlags, int32_t* anyBehind, Project project) {
  // Packed arrays step by constants, which frees the registers the strides would hold.
  const ProjectStrides strides = kPacked ? ProjectStrides{int32_t(sizeof(Point)), int32_t(sizeof(Vector3)),
                                                          int32_t(sizeof(ProjectedVertex))}
                                         : given;
  // Copies: the stores below are floats too, and through references the compiler would reload
  // the matrix after every one of them.
  const Rotation3 r = toScreen.rotation;
  const Vector3 t = toScreen.translation;
  const unsigned char* in = reinterpret_cast<const unsigned char*>(points);
  // May be null when no camera output was asked for; only the kCameraOut branch writes or steps
  // it.
  unsigned char* cam = reinterpret_cast<unsigned char*>(cameraOut);
  unsigned char* scr = reinterpret_cast<unsigned char*>(screenOut);
  int32_t behind = 0;
  // The input and screen pointers step in the loop header so that the `continue` for a flagged
  // point still advances them. The camera pointer steps in the body, ahead of that `continue`.
  for (int32_t i = 0; i < n; ++i, in += strides.in, scr += strides.screen) {
    const Point& p = *reinterpret_cast<const Point*>(in);
    const float px = float(p.x), py = float(p.y), pz = float(p.z);
    const Vector3 s{r.r00 * px + r.r01 * py + r.r02 * pz + t.x, r.r10 * px + r.r11 * py + r.r12 * pz + t.y,
                    r.r20 * px + r.r21 * py + r.r22 * pz + t.z};
    // Stored before the clip test, so flagged points get their transformed position too.
    if constexpr (kCameraOut) {
      *reinterpret_cast<Vector3*>(cam) = s;
      cam += strides.camera;
    }
    if constexpr (kFlags) {
      // Written as a negated conjunction so that a NaN depth, which fails every comparison, is
      // flagged as well. The upper bound catches infinity, and the test against 0 still protects
      // the division when nearDistance is 0 or negative. With a near distance of 10, depth 9.5 is
      // flagged and depth 10 is projected.
      if (!(s.y >= nearDistance && s.y > 0.0f && s.y <= std::numeric_limits<float>::max())) {
        clipFlags[i] = kClipBehind;
        behind = 1;
        // The screen record of a flagged point is left untouched, so its old contents must not be
        // read as a vertex.
        continue;
      }
      clipFlags[i] = 0;
    }
    project(s, *reinterpret_cast<ProjectedVertex*>(scr));
  }
  // Only ever raised, never cleared: the caller zeroes it beforehand, and may let several batches
  // accumulate into one flag.
  if (behind && anyBehind) *anyBehind = 1;
}

// Turns the run-time choices (camera output, clip flags, packed arrays) into one of eight
// instantiations of the walk, so they are tested once per batch and not once per point.
template <typename Point, typename Project>
void TransformProjectBatch(const QVCamera& camera, int32_t n, const Point* points, Vector3* cameraOut,
                           ProjectedVertex* screenOut, const ProjectStrides& strides, int32_t* clipFlags,
                           int32_t* anyBehind, Project project) {
  const Transform3& m = camera.objectToScreen;
  const float nearDistance = camera.nearDistance;
  // All three strides must match, the camera one included even when cameraOut is null. A mismatch
  // only selects the strided walk, which computes the same values.
  const bool packed = strides.in == int32_t(sizeof(Point)) && strides.camera == int32_t(sizeof(Vector3)) &&
                      strides.screen == int32_t(sizeof(ProjectedVertex));
#define VOREL_WALK(cam, flags, pack)                                                                            \
  TransformProjectWalk<cam, flags, pack>(m, nearDistance, n, points, cameraOut, screenOut, strides, clipFlags, \
                                         anyBehind, project)
  if (packed) {
    if (cameraOut && clipFlags) VOREL_WALK(true, true, true);
    else if (cameraOut) VOREL_WALK(true, false, true);
    else if (clipFlags) VOREL_WALK(false, true, true);
    else VOREL_WALK(false, false, true);
  } else {
    if (cameraOut && clipFlags) VOREL_WALK(true, true, false);
    else if (cameraOut) VOREL_WALK(true, false, false);
    else if (clipFlags) VOREL_WALK(false, true, false);
    else VOREL_WALK(false, false, false);
  }
#undef VOREL_WALK
}

}  // namespace

QVCamera* CurrentCamera() { return gCurrentCamera; }
void SetCurrentCamera(QVCamera* camera) { gCurrentCamera = camera; }
// There is a single slot, so a new listener replaces the previous one.
void SetObjectTransformListener(ObjectTransformListener listener) { gObjectTransformListener = listener; }

// A clear flag returns at once, so whoever changes position or angles must also set dirty for the
// change to reach the pose.
void QVContext::UpdatePose() {
  if (!dirty) return;
  TransformFromEuler(angles, pose);
  pose.translation = position;
  dirty = 0;
}

// Scales and centres keep their defaults of 1 and 0 until the first Update, and construction does
// not make the camera current.
QVCamera::QVCamera(const ViewportRect& viewport, const WindowRect& window, float nearDistance,
                   int32_t updateFromContext)
    : updateFromContext(updateFromContext), viewport(viewport), window(window), nearDistance(nearDistance) {
  cameraToScreen.kind = kTransformGeneral;
}

QVCamera::~QVCamera() {
  if (gCurrentCamera == this) gCurrentCamera = nullptr;
}

void QVCamera::Update(const CameraRenderTarget& target) {
  if (target.clipToViewport) target.clipToViewport(target.user, viewport);
  // Without updateFromContext, or with a clean context, worldToCamera stays as it was, so a matrix
  // written there by hand survives the update.
  if (updateFromContext && context.dirty) {
    context.UpdatePose();
    // The context's pose places the camera in the world; the copy is inverted in place and the
    // pose itself stays intact.
    worldToCamera = context.pose;
    InvertTransform(worldToCamera);
  }
  // Clamped so that the shift below is defined and k stays within 1 to 65536.
  const int32_t shift = target.subPixelShift < 0 ? 0 : (target.subPixelShift > 16 ? 16 : target.subPixelShift);
  const float k = float(1 << shift);
  subPixelScale = k;
  // Sub-pixels per window unit. A viewport 320 wide, shift 4 and a window from -1 to 1 give 16 *
  // 320 / 2 = 2560. The edges become floats before the subtraction, so extreme integers cannot
  // overflow.
  xScale = SafeRatio(k * (float(viewport.right) - float(viewport.left)), window.right - window.left);
  middleScale = 1.0f;
  yScale = SafeRatio(k * (float(viewport.top) - float(viewport.bottom)), window.bottom - window.top);
  // Chosen so that the window's left edge lands on the viewport's left edge: with scale 2560,
  // viewport left 0 and window left -1 the centre is 2560, which is pixel 160 at shift 4.
  xCentre = k * float(viewport.left) - xScale * window.left;
  // The sign differs from xCentre because z points up while screen y grows downward: projections
  // subtract z * yScale, so the window's top maps to the viewport's top.
  yCentre = k * float(viewport.top) + yScale * window.top;
  if (!std::isfinite(xCentre)) xCentre = 0.0f;
  if (!std::isfinite(yCentre)) yCentre = 0.0f;
  // The object matrices still hold the previous scales and view, so they count as stale from here
  // on.
  objectTransformSet = 0;
  gCurrentCamera = this;
}

void QVCamera::SetObjectTransform(const Transform3& toWorld) {
  cameraToScreen.rotation = Rotation3{xScale, 0, 0, middleScale, 0, 0, 0, 0, yScale};
  cameraToScreen.translation = {};
  cameraToScreen.kind = kTransformGeneral;
  objectToWorld = toWorld;
  // The object's pose applies first, then the view. The second product reads the result of the
  // first, so the order of the two calls matters.
  MultiplyTransforms(objectToWorld, worldToCamera, objectToCamera);
  MultiplyTransforms(objectToCamera, cameraToScreen, objectToScreen);
  objectToCamera.kind = kTransformGeneral;
  objectToScreen.kind = kTransformGeneral;
  // The camera sits at the origin of camera space, so its object-space position solves R * p + t =
  // 0, giving p = transpose(R) * -t. The transpose stands in for the inverse, which holds for a
  // pure rotation. Unrotated with t = (0, 100, 0), the camera is at (0, -100, 0).
  const Vector3 back{-objectToCamera.translation.x, -objectToCamera.translation.y, -objectToCamera.translation.z};
  RotateByTransposed(back, objectToCamera.rotation, cameraPositionInObject);
  objectTransformSet = 1;
  // Called last, so the listener sees finished matrices and the camera's object-space position.
  if (gObjectTransformListener) gObjectTransformListener(*this);
}

// Undoes the perspective projection at depth 1; x and y are in sub-pixel units like the projected
// points. With scale and centre both 2560, x = 5120 gives 1. The result is not of unit length, and
// a zero scale gives 0 on that axis.
Vector3 QVCamera::ScreenToCameraDirection(float x, float y) const {
  return {SafeRatio(x - xCentre, xScale), 1.0f, SafeRatio(yCentre - y, yScale)};
}

// ---- perspective

QVPerspectiveCamera::QVPerspectiveCamera(const ViewportRect& viewport, const WindowRect& window, float nearDistance,
                                         float projectionDistance, int32_t updateFromContext)
    : QVCamera(viewport, window, nearDistance, updateFromContext), projectionDistance(projectionDistance) {}

// The base update must come first: it sets the centres from the scales before the projection
// distance f is multiplied in. A point on the window's edge at depth f then still projects to the
// viewport's edge, since the division by depth cancels f.
void QVPerspectiveCamera::Update(const CameraRenderTarget& target) {
  QVCamera::Update(target);
  const float f = projectionDistance;
  xScale *= f;
  yScale *= f;
  if (!std::isfinite(xScale)) xScale = 0.0f;
  if (!std::isfinite(yScale)) yScale = 0.0f;
  // Each side plane passes through the eye and one window edge. For f = 1 and left = -1 the normal
  // is about (0.707, 0.707): the edge point (-1, 1) gives 0 and a point straight ahead gives a
  // positive distance.
  Normalise2(f, -window.left, leftNormal);
  Normalise2(-f, window.right, rightNormal);
  Normalise2(-f, window.top, topNormal);
  Normalise2(f, -window.bottom, bottomNormal);
}

void QVPerspectiveCamera::ProjectPoints(int32_t n, const Vector3* points, ProjectedVertex* out) const {
  for (int32_t i = 0; i < n; ++i) ProjectPoint(points[i], out[i]);
}

void QVPerspectiveCamera::ProjectIntPoints(int32_t n, const IntPoint3* points, ProjectedVertex* out) const {
  for (int32_t i = 0; i < n; ++i) ProjectPoint(ToFloat(points[i]), out[i]);
}

void QVPerspectiveCamera::ProjectIntPoint(const IntPoint3& point, ProjectedVertex& out) const {
  ProjectPoint(ToFloat(point), out);
}

// Uses the larger scale, so the answer covers both axes: size 2 at depth 10 with scales 2560 and
// 1600 gives 512. A depth of 0, negative or NaN gives the largest float, so the object counts as
// huge, not as tiny.
float QVPerspectiveCamera::ProjectedSize(float size, float depth) const {
  if (!(depth > 0.0f)) return std::numeric_limits<float>::max();
  const float s = size * std::fmax(xScale, yScale) / depth;
  return std::isfinite(s) ? s : std::numeric_limits<float>::max();
}

float QVPerspectiveCamera::ProjectedSizeInt(int32_t size, int32_t depth) const {
  if (depth <= 0) return std::numeric_limits<float>::max();
  return float(size) / float(depth) * std::fmax(xScale, yScale);
}

namespace {

// A point of the object-to-screen frame (scales applied) to the screen.
struct PerspectiveScreen {
  // No scale is applied here, unlike in ProjectPoint: objectToScreen already contains xScale and
  // yScale, and applying them again would square them.
  float xCentre, yCentre;
  void operator()(const Vector3& s, ProjectedVertex& out) const {
    // At or behind the eye (or of no depth) 1/depth is 0 and nothing divides.
    const float w = s.y > 0.0f ? 1.0f / s.y : 0.0f;
    out.depth = RoundToInt32(s.y);
    out.x = RoundToInt32(s.x * w + xCentre);
    out.y = RoundToInt32(yCentre - s.z * w);
    out.invDepth = w;
  }
};

// Only inverseScale is left to apply, as objectToScreen does not include it. Depth plays no part
// in x and y, so nothing divides and there is no case for points behind the eye.
struct OrthogonalScreen {
  float xCentre, yCentre, inverseScale;
  void operator()(const Vector3& s, ProjectedVertex& out) const {
    out.x = RoundToInt32(s.x * inverseScale + xCentre);
    out.y = RoundToInt32(yCentre - s.z * inverseScale);
    out.depth = RoundToInt32(s.y);
    out.invDepth = 1.0f;
  }
};

}  // namespace

// With null clipFlags no near test is made, and points at or behind the eye go through the
// functor's zero 1/depth.
void QVPerspectiveCamera::TransformProjectPoints(int32_t n, const Vector3* points, Vector3* cameraOut,
                                                 ProjectedVertex* screenOut, const ProjectStrides& strides,
                                                 int32_t* clipFlags, int32_t* anyBehind) const {
  TransformProjectBatch(*this, n, points, cameraOut, screenOut, strides, clipFlags, anyBehind,
                        PerspectiveScreen{xCentre, yCentre});
}

void QVPerspectiveCamera::TransformProjectIntPoints(int32_t n, const IntPoint3* points, Vector3* cameraOut,
                                                    ProjectedVertex* screenOut, const ProjectStrides& strides,
                                                    int32_t* clipFlags, int32_t* anyBehind) const {
  TransformProjectBatch(*this, n, points, cameraOut, screenOut, strides, clipFlags, anyBehind,
                        PerspectiveScreen{xCentre, yCentre});
}

void QVPerspectiveCamera::TransformProjectPoint(const Vector3& point, ProjectedVertex& out) const {
  Vector3 s;
  TransformPoint(point, objectToScreen, s);
  PerspectiveScreen{xCentre, yCentre}(s, out);
}

void QVPerspectiveCamera::TransformProjectIntPoint(const IntPoint3& point, ProjectedVertex& out) const {
  TransformProjectPoint(ToFloat(point), out);
}

int32_t QVPerspectiveCamera::SphereVisibility(const Vector3& centre, float radius) const {
  // NaN fails every comparison below and would fall through as kVisInside, so it is rejected
  // first. The transformed centre is checked again because the transform itself can overflow.
  if (!Finite(centre) || !std::isfinite(radius)) return kVisCulled;
  Vector3 c;
  TransformPoint(centre, objectToCamera, c);
  if (!Finite(c)) return kVisCulled;
  // With near distance 10 and centre depth 5, radius 4 reaches only 9 and is culled, while radius
  // 6 reaches 11 and crosses. The radius is compared as given, without any scale from the object's
  // matrix.
  if (c.y + radius < nearDistance) return kVisCulled;
  int32_t flags = c.y - radius < nearDistance ? kVisCrossesNear : kVisInside;
  // Signed distances of the centre from the four sides, positive inward. The planes pass through
  // the eye, so there is no constant term.
  const float sides[4] = {
      leftNormal[0] * c.x + leftNormal[1] * c.y,
      rightNormal[0] * c.x + rightNormal[1] * c.y,
      bottomNormal[0] * c.z + bottomNormal[1] * c.y,
      topNormal[0] * c.z + topNormal[1] * c.y,
  };
  // For radius 2, a distance of -3 culls, 1 crosses and 2 is wholly inside that side. The test is
  // conservative: a sphere outside near a corner may overlap two planes and still be reported as
  // crossing.
  for (float s : sides) {
    if (s < -radius) return kVisCulled;
    if (s < radius) flags |= kVisCrossesSide;
  }
  return flags;
}

int32_t QVPerspectiveCamera::IntSphereVisibility(const IntPoint3& centre, int32_t radius) const {
  return SphereVisibility(ToFloat(centre), float(radius));
}

// Works in object space with the camera position from SetObjectTransform, so the normal needs no
// transform. A camera at (0, -100, 0) facing a point at the origin with normal (0, -1, 0) gives
// 100, which is towards. signbit also counts -0 as away.
int32_t QVPerspectiveCamera::FaceOrientation(const FacePlane& face) const {
  const float d = Dot(cameraPositionInObject - face.point, face.normal);
  return std::signbit(d) ? kFaceAway : kFaceTowards;
}

int32_t QVPerspectiveCamera::PointVisibility(const Vector3& point) const {
  Vector3 c;
  TransformPoint(point, objectToCamera, c);
  // Must precede the projection: ProjectPoint puts points at or behind the eye on the centre,
  // where they could pass as inside.
  if (!Finite(c) || !InFront(c.y)) return kVisCulled;
  ProjectedVertex v;
  ProjectPoint(c, v);
  // The margin is in sub-pixel units, hence the viewport edges scaled by k below. With k = 16 and
  // a left edge of 0, x = -4 is culled, -2 crosses and 4 is inside.
  const float k = subPixelScale, margin = 3.0f;
  const float x = float(v.x), y = float(v.y);
  const float left = k * float(viewport.left), right = k * float(viewport.right);
  const float top = k * float(viewport.top), bottom = k * float(viewport.bottom);
  if (x < left - margin || x > right + margin || y < top - margin || y > bottom + margin) return kVisCulled;
  if (x > left + margin && x < right - margin && y > top + margin && y < bottom - margin) return kVisInside;
  return kVisCrossesSide;
}

int32_t QVPerspectiveCamera::IntPointVisibility(const IntPoint3& point) const {
  return PointVisibility(ToFloat(point));
}

// ---- orthogonal

QVOrthogonalCamera::QVOrthogonalCamera(const ViewportRect& viewport, const WindowRect& window, float nearDistance,
                                       float scale, int32_t updateFromContext)
    : QVCamera(viewport, window, nearDistance, updateFromContext), inverseScale(SafeRatio(1.0f, scale)) {}

// xScale and yScale are applied here because the point is in camera space. A scale of 0 given to
// the constructor makes inverseScale 0, which puts every finite point on the centre.
void QVOrthogonalCamera::ProjectPoint(const Vector3& p, ProjectedVertex& out) const {
  out.x = RoundToInt32(p.x * xScale * inverseScale + xCentre);
  out.y = RoundToInt32(yCentre - p.z * yScale * inverseScale);
  out.depth = RoundToInt32(p.y);
  out.invDepth = 1.0f;
}

void QVOrthogonalCamera::ProjectPoints(int32_t n, const Vector3* points, ProjectedVertex* out) const {
  for (int32_t i = 0; i < n; ++i) ProjectPoint(points[i], out[i]);
}

void QVOrthogonalCamera::ProjectIntPoints(int32_t n, const IntPoint3* points, ProjectedVertex* out) const {
  for (int32_t i = 0; i < n; ++i) ProjectPoint(ToFloat(points[i]), out[i]);
}

void QVOrthogonalCamera::ProjectIntPoint(const IntPoint3& point, ProjectedVertex& out) const {
  ProjectPoint(ToFloat(point), out);
}

// The depth is ignored: without perspective a size is the same at any distance.
float QVOrthogonalCamera::ProjectedSize(float size, float) const {
  return size * std::fmax(xScale, yScale) * inverseScale;
}

float QVOrthogonalCamera::ProjectedSizeInt(int32_t size, int32_t) const {
  return float(size) * std::fmax(xScale, yScale) * inverseScale;
}

// The near test of the shared walk applies here too when clipFlags is given, although this
// projection never divides by depth.
void QVOrthogonalCamera::TransformProjectPoints(int32_t n, const Vector3* points, Vector3* cameraOut,
                                                ProjectedVertex* screenOut, const ProjectStrides& strides,
                                                int32_t* clipFlags, int32_t* anyBehind) const {
  TransformProjectBatch(*this, n, points, cameraOut, screenOut, strides, clipFlags, anyBehind,
                        OrthogonalScreen{xCentre, yCentre, inverseScale});
}

void QVOrthogonalCamera::TransformProjectIntPoints(int32_t n, const IntPoint3* points, Vector3* cameraOut,
                                                   ProjectedVertex* screenOut, const ProjectStrides& strides,
                                                   int32_t* clipFlags, int32_t* anyBehind) const {
  TransformProjectBatch(*this, n, points, cameraOut, screenOut, strides, clipFlags, anyBehind,
                        OrthogonalScreen{xCentre, yCentre, inverseScale});
}

void QVOrthogonalCamera::TransformProjectPoint(const Vector3& point, ProjectedVertex& out) const {
  Vector3 s;
  TransformPoint(point, objectToScreen, s);
  OrthogonalScreen{xCentre, yCentre, inverseScale}(s, out);
}

void QVOrthogonalCamera::TransformProjectIntPoint(const IntPoint3& point, ProjectedVertex& out) const {
  TransformProjectPoint(ToFloat(point), out);
}

// The orthogonal camera leaves every question to the clippers.
int32_t QVOrthogonalCamera::SphereVisibility(const Vector3&, float) const {
  return kVisCrossesNear | kVisCrossesSide;
}
int32_t QVOrthogonalCamera::IntSphereVisibility(const IntPoint3&, int32_t) const {
  return kVisCrossesNear | kVisCrossesSide;
}
int32_t QVOrthogonalCamera::PointVisibility(const Vector3&) const { return kVisCrossesNear | kVisCrossesSide; }
int32_t QVOrthogonalCamera::IntPointVisibility(const IntPoint3&) const { return kVisCrossesNear | kVisCrossesSide; }

// All view rays run along +y, so the face's point is irrelevant and only the depth component of
// its normal counts. A camera-space normal of (0, -1, 0) points back at the viewer and is towards;
// an edge-on face with +0 is away.
int32_t QVOrthogonalCamera::FaceOrientation(const FacePlane& face) const {
  Vector3 n;
  RotateByTransform(face.normal, objectToCamera, n);
  return std::signbit(n.y) ? kFaceTowards : kFaceAway;
}
