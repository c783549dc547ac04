/*
 * Builds the planes of a camera's view and cuts polygons by them. The planes are relative to the
 * eye, so ClipWithPlanes shifts the polygon by -eye, passes it through SplitPolygonByPlane once
 * per flagged plane, keeps the front part each time and shifts the remainder back. A polygon that
 * would overflow a buffer comes back empty from the split, and the clip then ends with nothing
 * left.
 */
#include "render3d/math/view_volume.h"

#include <cmath>

#include "render3d/math/camera.h"

namespace {

float Evaluate(const Plane& plane, const Vector3& p) { return Dot(plane.normal, p) + plane.d; }

bool Push(PointList& list, const Vector3& p) {
  if (list.count >= kMaxClipPoints) return false;
  list.points[list.count++] = p;
  return true;
}

// A plane nothing is in front of: what a volume gets where the camera gives no real plane.
Plane RejectAll() {
  // With a zero normal, n·p + d is -1 for every finite p, so all such points count as behind.
  Plane p;
  p.d = -1.0f;
  return p;
}

int32_t ClipWithPlanes(const Plane (&planes)[ViewVolume::kPlaneCount], int32_t flags, const Vector3& eye,
                       const PointList& in, PointList& out) {
  out.count = 0;
  if (in.count < 3 || in.count > kMaxClipPoints) return 0;
  Vector3 a[kMaxClipPoints], b[kMaxClipPoints], discard[kMaxClipPoints];
  PointList current{in.count, a};
  for (int32_t i = 0; i < in.count; ++i) a[i] = in.points[i] - eye;
  PointList next{0, b}, back{0, discard};
  static constexpr struct {
    int32_t bit, index;
  } kOrder[] = {
      {kPlaneLeft, ViewVolume::kLeft},    {kPlaneRight, ViewVolume::kRight}, {kPlaneTop, ViewVolume::kTop},
      {kPlaneBottom, ViewVolume::kBottom}, {kPlaneFar, ViewVolume::kFar},     {kPlaneNear, ViewVolume::kNear},
  };
  for (const auto& step : kOrder) {
    // planeFlags of -1 has each bit set; kPlanesTerrain (-5) lacks only bit 4, which skips the far
    // plane.
    if (!(flags & step.bit)) continue;
    SplitPolygonByPlane(planes[step.index], current, next, back);
    if (next.count == 0) return 0;
    // The two buffers swap roles, because the split cannot write into the array it is reading.
    Vector3* spare = current.points;
    current = next;
    next = PointList{0, spare};
  }
  for (int32_t i = 0; i < current.count; ++i) out.points[i] = current.points[i] + eye;
  out.count = current.count;
  return 1;
}

}  // namespace

Plane& Plane::FromNormalAndPoint(Plane& plane, const Vector3& point, const Vector3& normal) {
  const float len = normal.Length();
  plane.normal = len > 0.0f ? normal * (1.0f / len) : Vector3{};
  plane.d = -Dot(plane.normal, point);
  return plane;
}

int32_t Plane::Side(const Plane& plane, const Vector3& p) {
  const float s = Evaluate(plane, p);
  return s > 0.0f ? 1 : (s < 0.0f ? -1 : 0);
}

int32_t SegmentPlaneIntersection(const Plane& plane, const Vector3& p0, const Vector3& p1, Vector3& out) {
  // The crossing parameter from the two ends' own distances: the same quotient as
  // -(n·p0 + d) / n·(p1 - p0), but it cannot leave 0..1 by rounding when the ends lie on
  // opposite sides.
  const float s0 = Evaluate(plane, p0), s1 = Evaluate(plane, p1);
  const float den = s0 - s1;
  if (den == 0.0f || !std::isfinite(den)) return 0;
  // Ends at distances 3 and -1 cross at t = 3 / 4.
  const float t = s0 / den;
  if (!(t >= 0.0f && t <= 1.0f)) return 0;
  out = p0 + (p1 - p0) * t;
  return 1;
}

void TranslatePointList(PointList& list, const Vector3& by) {
  for (int32_t i = 0; i < list.count; ++i) list.points[i] = list.points[i] + by;
}

int32_t SplitPolygonByPlane(const Plane& plane, const PointList& in, PointList& front, PointList& back) {
  front.count = 0;
  back.count = 0;
  if (in.count < 3 || in.count > kMaxClipPoints) return 0;
  bool anyFront = false, anyBehind = false, fits = true;
  // Starting from the last point makes the closing edge the first one tested.
  const Vector3* prev = &in.points[in.count - 1];
  int32_t prevSide = Plane::Side(plane, *prev);
  for (int32_t i = 0; i < in.count && fits; ++i) {
    const Vector3& cur = in.points[i];
    const int32_t side = Plane::Side(plane, cur);
    anyFront |= side > 0;
    anyBehind |= side < 0;
    // Only a strict change of side needs a cut; a point on the plane is pushed to both parts
    // itself. A triangle with one point in front and two behind gives 3 points in front and 4
    // behind.
    if ((prevSide > 0 && side < 0) || (prevSide < 0 && side > 0)) {
      Vector3 cut;
      if (SegmentPlaneIntersection(plane, *prev, cur, cut)) fits = Push(front, cut) && Push(back, cut);
    }
    if (side > 0) {
      fits = fits && Push(front, cur);
    } else if (side < 0) {
      fits = fits && Push(back, cur);
    } else {
      fits = fits && Push(front, cur) && Push(back, cur);
    }
    prev = &cur;
    prevSide = side;
  }
  if (!fits) {
    front.count = back.count = 0;
    return 0;
  }
  if (!anyFront && !anyBehind) {
    for (int32_t i = 0; i < in.count; ++i) front.points[i] = in.points[i];
    front.count = in.count;
    back.count = 0;
    return 0;
  }
  // A polygon that only touches the plane leaves one or two points in the other part, which is no
  // polygon.
  if (front.count < 3) front.count = 0;
  if (back.count < 3) back.count = 0;
  return front.count > 0 && back.count > 0 ? 1 : 0;
}

ViewVolume::ViewVolume(const QVPerspectiveCamera& camera, const Vector3& eye, float farDistance, float margin)
    : margin(margin), farDistance(farDistance), eye(eye) {
  const Rotation3& toCamera = camera.worldToCamera.rotation;
  // The transpose takes camera axes (x right, y depth, z up) back to world axes with no
  // translation, so the planes stay relative to the eye.
  auto c = [&](const Vector3& v) {
    Vector3 out;
    return RotateByTransposed(v, toCamera, out);
  };
  const WindowRect& w = camera.window;
  const float a = farDistance, m = margin, f = camera.projectionDistance;
  // Half the view's width at the far distance: a half window of 320 with a projection distance of
  // 640 gives 500 at 1000.
  const float halfW = (w.right - w.left) / 2 * a / f;
  const float halfH = (w.top - w.bottom) / 2 * a / f;
  Plane::FromNormalAndPoint(planes[kNear], c({0, -m, 0}), c({0, 1, 0}));
  Plane::FromNormalAndPoint(planes[kFar], c({0, a, 0}), c({0, -1, 0}));
  Plane::FromNormalAndPoint(planes[kTop], c({0, 0, m}), c({0, halfH, -a}));
  Plane::FromNormalAndPoint(planes[kBottom], c({0, 0, -m}), c({0, halfH, a}));
  Plane::FromNormalAndPoint(planes[kLeft], c({-m, 0, 0}), c({a, halfW, 0}));
  Plane::FromNormalAndPoint(planes[kRight], c({m, 0, 0}), c({-a, halfW, 0}));
  for (Plane& p : planes) {
    // A zero normal with d = 0 would put every point on the plane and let everything through, so
    // such a plane, or a non-finite one, is made to reject all instead.
    const bool real = std::isfinite(p.d) && std::isfinite(p.normal.x) && std::isfinite(p.normal.y) &&
                      std::isfinite(p.normal.z) && (p.normal.x != 0.0f || p.normal.y != 0.0f || p.normal.z != 0.0f);
    if (!real) p = RejectAll();
  }
}

int32_t ClipPolygonToVolume(const ViewVolume& volume, const PointList& in, PointList& out) {
  return ClipWithPlanes(volume.planes, volume.planeFlags, volume.eye, in, out);
}

int32_t ClipPolygonToVolumeWithMargins(const ViewVolume& volume, const PointList& in, float below, float above,
                                       PointList& out) {
  Plane planes[ViewVolume::kPlaneCount];
  for (int i = 0; i < ViewVolume::kPlaneCount; ++i) {
    planes[i] = volume.planes[i];
    const float nz = planes[i].normal.z;
    // Adding to d judges a point as if it were lower by `below`: nz = -0.5 and below = 100 add 50
    // to d.
    if (nz < 0.0f) planes[i].d -= nz * below;
    if (nz > 0.0f) planes[i].d += nz * above;
  }
  return ClipWithPlanes(planes, volume.planeFlags, volume.eye, in, out);
}
