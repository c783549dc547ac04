#include "render3d/math/view_volume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "render3d/math/camera.h"

namespace {

PointList List(std::vector<Vector3>& points) { return {int32_t(points.size()), points.data()}; }

TEST(SplitPolygonByPlane, CutsKeepsBothSidesAndKeepsPolygonsInThePlane) {
  Plane ground;
  Plane::FromNormalAndPoint(ground, {0, 0, 0}, {0, 3, 0});  // y = 0, normal normalised
  EXPECT_FLOAT_EQ(ground.normal.y, 1.0f);
  EXPECT_EQ(Plane::Side(ground, {5, 1e-3f, 0}), 1);
  EXPECT_EQ(Plane::Side(ground, {5, 0, 9}), 0);
  EXPECT_EQ(Plane::Side(ground, {5, -1e-3f, 0}), -1);

  // One vertex behind: the front part is a quadrilateral, the back a triangle.
  std::vector<Vector3> tri{{0, 1, 0}, {2, 1, 0}, {1, -1, 0}};
  Vector3 f[kMaxClipPoints], b[kMaxClipPoints];
  PointList front{0, f}, back{0, b};
  EXPECT_EQ(SplitPolygonByPlane(ground, List(tri), front, back), 1);
  ASSERT_EQ(front.count, 4);
  ASSERT_EQ(back.count, 3);
  // The walk starts with the edge from the last point to the first.
  const Vector3 wantFront[] = {{0.5f, 0, 0}, {0, 1, 0}, {2, 1, 0}, {1.5f, 0, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(front.points[i].x, wantFront[i].x, 1e-6f);
    EXPECT_NEAR(front.points[i].y, wantFront[i].y, 1e-6f);
  }
  EXPECT_NEAR(back.points[1].x, 1.5f, 1e-6f);
  EXPECT_NEAR(back.points[2].y, -1.0f, 1e-6f);

  // Lying in the plane: wholly in front, nothing behind.
  std::vector<Vector3> flat{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}};
  EXPECT_EQ(SplitPolygonByPlane(ground, List(flat), front, back), 0);
  EXPECT_EQ(front.count, 3);
  EXPECT_EQ(back.count, 0);
  // A triangle touching the plane at an edge stays whole on its side.
  std::vector<Vector3> touching{{0, 0, 0}, {1, 0, 0}, {0, -1, 0}};
  EXPECT_EQ(SplitPolygonByPlane(ground, List(touching), front, back), 0);
  EXPECT_EQ(front.count, 0);
  EXPECT_EQ(back.count, 3);
  // Too few points.
  std::vector<Vector3> segment{{0, 1, 0}, {0, -1, 0}};
  EXPECT_EQ(SplitPolygonByPlane(ground, List(segment), front, back), 0);
  EXPECT_EQ(front.count + back.count, 0);
}

std::vector<Vector3> RegularPolygon(int n, float radius, float y) {
  std::vector<Vector3> p;
  for (int i = 0; i < n; ++i) {
    const float a = 6.2831853f * float(i) / float(n);
    p.push_back({radius * std::cos(a), y, radius * std::sin(a)});
  }
  return p;
}

TEST(SplitPolygonByPlane, APolygonThatWouldOutgrowTwentyPointsIsRefused) {
  Plane cut;
  Plane::FromNormalAndPoint(cut, {9.8f, 0, 0}, {-1, 0, 0});  // keeps x < 9.8: one vertex goes
  std::vector<Vector3> twenty = RegularPolygon(20, 10, 0);
  Vector3 f[kMaxClipPoints], b[kMaxClipPoints];
  PointList front{0, f}, back{0, b};
  EXPECT_EQ(SplitPolygonByPlane(cut, List(twenty), front, back), 0);
  EXPECT_EQ(front.count, 0);
  EXPECT_EQ(back.count, 0);
  // Nineteen points grow to twenty, which fits.
  std::vector<Vector3> nineteen = RegularPolygon(19, 10, 0);
  EXPECT_EQ(SplitPolygonByPlane(cut, List(nineteen), front, back), 1);
  EXPECT_EQ(front.count, 20);
  std::vector<Vector3> many = RegularPolygon(21, 10, 0);
  EXPECT_EQ(SplitPolygonByPlane(cut, List(many), front, back), 0);
  EXPECT_EQ(front.count + back.count, 0);

  ViewVolume volume(1000, 0);
  volume.planeFlags = kPlaneLeft;
  volume.planes[ViewVolume::kLeft] = cut;
  Vector3 o[kMaxClipPoints];
  PointList out{0, o};
  EXPECT_EQ(ClipPolygonToVolume(volume, List(twenty), out), 0);
  EXPECT_EQ(ClipPolygonToVolume(volume, List(many), out), 0);
  EXPECT_EQ(ClipPolygonToVolume(volume, List(nineteen), out), 1);
  EXPECT_EQ(out.count, 20);
}

// A camera at `eye` looking along `angles`, with the square 90-degree view of the other tests.
QVPerspectiveCamera PosedCamera(const Vector3& eye, const Vector3& angles) {
  QVPerspectiveCamera camera({0, 0, 100, 100}, {-1, 1, 1, -1}, 1.0f, 1.0f, 1);
  camera.context.position = eye;
  camera.context.angles = angles;
  camera.Update();
  SetCurrentCamera(nullptr);
  return camera;
}

TEST(ViewVolume, PlanesFaceInwardAndTheMarginsPushThemOut) {
  const Vector3 eye{100, 200, 50};
  QVPerspectiveCamera camera = PosedCamera(eye, {0, 0, 0});
  ViewVolume volume(camera, eye, 1000, 2);
  auto inside = [&](int plane, const Vector3& rel) { return Plane::Side(volume.planes[plane], rel) > 0; };
  // Relative to the eye: straight ahead is inside every plane.
  for (int p = 0; p < ViewVolume::kPlaneCount; ++p) EXPECT_TRUE(inside(p, {0, 10, 0})) << p;
  EXPECT_TRUE(inside(ViewVolume::kNear, {0, -1.9f, 0}));  // the margin
  EXPECT_FALSE(inside(ViewVolume::kNear, {0, -2.1f, 0}));
  EXPECT_TRUE(inside(ViewVolume::kFar, {0, 999, 0}));
  EXPECT_FALSE(inside(ViewVolume::kFar, {0, 1001, 0}));
  // The side planes of the 90-degree view, 2 units further out.
  EXPECT_TRUE(inside(ViewVolume::kRight, {11.9f, 10, 0}));
  EXPECT_FALSE(inside(ViewVolume::kRight, {13, 10, 0}));
  EXPECT_TRUE(inside(ViewVolume::kLeft, {-11.9f, 10, 0}));
  EXPECT_FALSE(inside(ViewVolume::kTop, {0, 10, 13}));
  EXPECT_FALSE(inside(ViewVolume::kBottom, {0, 10, -13}));
  EXPECT_EQ(volume.planeFlags, -1);

  // A triangle lying exactly in the near plane survives it.
  std::vector<Vector3> inNear{eye + Vector3{0, -2, 0}, eye + Vector3{1, -2, 0}, eye + Vector3{0, -2, 1}};
  Vector3 o[kMaxClipPoints];
  PointList out{0, o};
  ViewVolume nearOnly = volume;
  nearOnly.planeFlags = kPlaneNear;
  EXPECT_EQ(ClipPolygonToVolume(nearOnly, List(inNear), out), 1);
  EXPECT_EQ(out.count, 3);

  // The terrain's clip: a polygon a little above the top plane is kept when the band below
  // reaches it, and one below the bottom plane when the band above does.
  std::vector<Vector3> high{eye + Vector3{-1, 20, 24}, eye + Vector3{1, 20, 24}, eye + Vector3{0, 21, 24}};
  std::vector<Vector3> low{eye + Vector3{-1, 20, -24}, eye + Vector3{1, 20, -24}, eye + Vector3{0, 21, -24}};
  EXPECT_EQ(ClipPolygonToVolume(volume, List(high), out), 0);
  EXPECT_EQ(ClipPolygonToVolumeWithMargins(volume, List(high), 5, 0, out), 1);
  EXPECT_EQ(ClipPolygonToVolumeWithMargins(volume, List(high), 0, 5, out), 0);
  EXPECT_EQ(ClipPolygonToVolumeWithMargins(volume, List(low), 0, 5, out), 1);
  EXPECT_EQ(ClipPolygonToVolumeWithMargins(volume, List(low), 5, 0, out), 0);
}

// The brute-force answer: the clipped polygon is the convex hull of every point where the
// polygon's boundary or the volume's edges meet it that lies inside all planes. Everything is
// done in the polygon's own plane with doubles.
struct Frame2 {
  Vector3 origin, u, v;
  double x(const Vector3& p) const { return double(Dot(p - origin, u)); }
  double y(const Vector3& p) const { return double(Dot(p - origin, v)); }
};

double HullArea(std::vector<std::pair<double, double>> pts) {
  if (pts.size() < 3) return 0;
  std::sort(pts.begin(), pts.end());
  std::vector<std::pair<double, double>> h(2 * pts.size());
  auto cross = [](auto o, auto a, auto b) {
    return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
  };
  size_t k = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    while (k >= 2 && cross(h[k - 2], h[k - 1], pts[i]) <= 0) --k;
    h[k++] = pts[i];
  }
  for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && cross(h[k - 2], h[k - 1], pts[i - 1]) <= 0) --k;
    h[k++] = pts[i - 1];
  }
  h.resize(k - 1);
  double a = 0;
  for (size_t i = 0; i < h.size(); ++i) {
    const auto& p = h[i];
    const auto& q = h[(i + 1) % h.size()];
    a += p.first * q.second - q.first * p.second;
  }
  return std::fabs(a) / 2;
}

TEST(ViewVolume, RandomConvexPolygonsClipLikeABruteForceHalfSpaceCut) {
  std::mt19937 rng(1917);
  std::uniform_real_distribution<float> unit(-1, 1);
  int clippedSome = 0, keptWhole = 0, lost = 0;
  for (int round = 0; round < 400; ++round) {
    const Vector3 eye{unit(rng) * 500, unit(rng) * 500, 100 + unit(rng) * 50};
    const Vector3 angles{unit(rng) * 0.5f, unit(rng) * 0.5f, unit(rng) * 3.14f};
    QVPerspectiveCamera camera = PosedCamera(eye, angles);
    ViewVolume volume(camera, eye, 300, round % 2 ? 1.5f : 0.0f);
    if (round % 5 == 0) volume.planeFlags = kPlanesTerrain;
    if (round % 3 == 0) volume.planeFlags = int32_t(rng() % 128) & 0x7e;  // a few planes alone

    // A convex polygon in a random plane ahead of the camera (or astride it).
    Vector3 forward;
    RotateByTransposed({0, 1, 0}, camera.worldToCamera.rotation, forward);
    const Vector3 centre = eye + forward * (150 * (unit(rng) + 1)) + Vector3{unit(rng), unit(rng), unit(rng)} * 100;
    Vector3 n{unit(rng), unit(rng), unit(rng)};
    if (n.Length() < 0.1f) n = {0, 0, 1};
    n = n * (1 / n.Length());
    Vector3 u = Cross(n, std::fabs(n.x) < 0.9f ? Vector3{1, 0, 0} : Vector3{0, 1, 0});
    u = u * (1 / u.Length());
    const Vector3 v = Cross(n, u);
    const int count = 3 + int(rng() % 10);
    std::vector<float> turns;
    for (int i = 0; i < count; ++i) turns.push_back((unit(rng) + 1) * 3.14159265f);
    std::sort(turns.begin(), turns.end());
    const float radius = 20 + (unit(rng) + 1) * 150;
    std::vector<Vector3> poly;
    for (float a : turns) poly.push_back(centre + u * (radius * std::cos(a)) + v * (radius * std::sin(a)));

    Vector3 o[kMaxClipPoints];
    PointList out{0, o};
    const int32_t kept = ClipPolygonToVolume(volume, List(poly), out);

    // Brute force, in doubles, with the planes the volume uses (relative to the eye).
    std::vector<int> active;
    const int bits[] = {kPlaneNear, kPlaneFar, kPlaneTop, kPlaneBottom, kPlaneLeft, kPlaneRight};
    for (int p = 0; p < 6; ++p)
      if (volume.planeFlags & bits[p]) active.push_back(p);
    auto value = [&](int p, const Vector3& world) {
      const Plane& pl = volume.planes[p];
      const Vector3 r = world - eye;
      return double(pl.normal.x) * r.x + double(pl.normal.y) * r.y + double(pl.normal.z) * r.z + pl.d;
    };
    const double tol = 1e-2;
    auto insideAll = [&](const Vector3& w) {
      for (int p : active)
        if (value(p, w) < -tol) return false;
      return true;
    };
    std::vector<Vector3> candidates;
    for (size_t i = 0; i < poly.size(); ++i) {
      const Vector3 &a = poly[i], &b = poly[(i + 1) % poly.size()];
      candidates.push_back(a);
      for (int p : active) {
        const double sa = value(p, a), sb = value(p, b);
        if ((sa < 0) != (sb < 0)) candidates.push_back(a + (b - a) * float(sa / (sa - sb)));
      }
    }
    // Where two volume planes cross the polygon's plane.
    for (size_t i = 0; i < active.size(); ++i)
      for (size_t j = i + 1; j < active.size(); ++j) {
        const Plane &p1 = volume.planes[active[i]], &p2 = volume.planes[active[j]];
        // Solve n·x = n·centre, p1.n·x = -p1.d, p2.n·x = -p2.d for x relative to the eye.
        const Vector3 a = n, b = p1.normal, c = p2.normal;
        const double det = double(Dot(a, Cross(b, c)));
        if (std::fabs(det) < 1e-6) continue;
        const double da = Dot(n, centre - eye), db = -p1.d, dc = -p2.d;
        const Vector3 x = (Cross(b, c) * float(da) + Cross(c, a) * float(db) + Cross(a, b) * float(dc)) * float(1 / det);
        const Vector3 world = x + eye;
        // inside the polygon: on the inner side of each of its edges
        bool in = true;
        for (size_t e = 0; e < poly.size() && in; ++e) {
          const Vector3 &pa = poly[e], &pb = poly[(e + 1) % poly.size()];
          in = Dot(Cross(pb - pa, world - pa), n) >= -tol * radius;
        }
        if (in) candidates.push_back(world);
      }
    Frame2 frame{centre, u, v};
    std::vector<std::pair<double, double>> hull, got;
    for (const Vector3& c : candidates)
      if (insideAll(c)) hull.push_back({frame.x(c), frame.y(c)});
    for (int32_t i = 0; i < out.count; ++i) got.push_back({frame.x(out.points[i]), frame.y(out.points[i])});
    const double want = HullArea(hull), have = kept ? HullArea(got) : 0;
    const double scale = double(radius) * radius;
    if (poly.size() + active.size() <= size_t(kMaxClipPoints)) {
      EXPECT_NEAR(have, want, 1e-3 * scale) << "round " << round;
    }
    for (int32_t i = 0; i < out.count; ++i) {
      EXPECT_TRUE(insideAll(out.points[i])) << "round " << round << " point " << i;
      EXPECT_NEAR(Dot(out.points[i] - centre, n), 0.0f, 1e-2f);
    }
    if (kept && want < 0.999 * HullArea([&] {
          std::vector<std::pair<double, double>> all;
          for (const Vector3& p : poly) all.push_back({frame.x(p), frame.y(p)});
          return all;
        }()))
      ++clippedSome;
    else if (kept)
      ++keptWhole;
    else
      ++lost;
  }
  // The random cases must reach all three outcomes, or they prove little.
  EXPECT_GT(clippedSome, 40);
  EXPECT_GT(keptWhole, 10);
  EXPECT_GT(lost, 10);
}

}  // namespace
