// The view volume: six planes that clip world-space polygons (clouds, terrain), and the
// polygon split they are built on. Polygons hold at most kMaxClipPoints points; a polygon that
// would grow beyond that is refused (nothing is left of it), never written past its buffer.
#pragma once
#include <cstdint>

#include "render3d/math/vector3.h"

class QVPerspectiveCamera;

inline constexpr int32_t kMaxClipPoints = 20;

// A point p is in front when n·p + d > 0.
struct Plane {
  Vector3 normal;
  float d = 0.0f;

  // Normalises the normal and makes the plane pass through the point.
  static Plane& FromNormalAndPoint(Plane& plane, const Vector3& point, const Vector3& normal);
  // 1 in front, 0 on the plane, -1 behind.
  static int32_t Side(const Plane& plane, const Vector3& p);
};

// Where the segment p0-p1 crosses the plane: 0 when it is parallel or the crossing lies outside
// the segment, else 1 with the point in out.
int32_t SegmentPlaneIntersection(const Plane& plane, const Vector3& p0, const Vector3& p1, Vector3& out);

// count points at `points`; the clippers' outputs must have room for kMaxClipPoints.
struct PointList {
  int32_t count = 0;
  Vector3* points = nullptr;
};

void TranslatePointList(PointList& list, const Vector3& by);

// Splits a polygon, keeping both sides (a point on the plane goes to both). Returns 1 when
// both parts have points. A part of fewer than 3 points is emptied; a polygon lying in the plane
// is wholly in front. Fewer than 3 or more than kMaxClipPoints input points, or a part that
// would outgrow kMaxClipPoints, leave both parts empty.
int32_t SplitPolygonByPlane(const Plane& plane, const PointList& in, PointList& front, PointList& back);

// Flag bits of the planes, in the order of ViewVolume::planes.
inline constexpr int32_t kPlaneNear = 2;
inline constexpr int32_t kPlaneFar = 4;
inline constexpr int32_t kPlaneTop = 8;
inline constexpr int32_t kPlaneBottom = 0x10;
inline constexpr int32_t kPlaneLeft = 0x20;
inline constexpr int32_t kPlaneRight = 0x40;
// The terrain clips with every plane but the far one.
inline constexpr int32_t kPlanesTerrain = -5;

struct ViewVolume {
  enum { kNear, kFar, kTop, kBottom, kLeft, kRight, kPlaneCount };

  ViewVolume() = default;
  ViewVolume(float farDistance, float margin) : margin(margin), farDistance(farDistance) {}
  // The planes of the camera's frustum out to farDistance, relative to the eye; the near and
  // side planes are pushed outward by the margin, and every normal points inward.
  ViewVolume(const QVPerspectiveCamera& camera, const Vector3& eye, float farDistance, float margin);

  float margin = 0.0f;
  float farDistance = 0.0f;
  int32_t planeFlags = -1;
  Vector3 eye;
  Plane planes[kPlaneCount];
};

// Clips a world-space polygon by the flagged planes (left, right, top, bottom, far, near).
// Returns non-zero when something is left.
int32_t ClipPolygonToVolume(const ViewVolume& volume, const PointList& in, PointList& out);
// The terrain's form: each plane with a vertical component first moves out by the height band,
// down by `below` where the normal points down and up by `above` where it points up.
int32_t ClipPolygonToVolumeWithMargins(const ViewVolume& volume, const PointList& in, float below, float above,
                                       PointList& out);
