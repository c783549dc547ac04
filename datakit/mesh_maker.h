// The data tool's mesh maker: flat faces, boxes, tapered sections, rings and wheels added to a
// mesh, each face wound clockwise seen from outside with its normal on its first vertex, and
// the bounds and sphere of a finished part. Axes: x to the right, y forward, z up. The meshes
// are modelled in feet; the maker stores their corners in world units (eight to the foot).
#pragma once
#include <cstdint>
#include <initializer_list>

#include "render3d/math/vector3.h"

class QVMesh;
class QVPartBase;

namespace datakit {

// World units in a foot: shape files hold world units.
constexpr float kWorldUnitsPerFoot = 8.0f;
// For the few meshes modelled in world units already (the cockpit about the eye).
constexpr float kGivenInWorldUnits = 1.0f;

// A point modelled in feet, in world units.
inline Vector3 FeetToWorld(Vector3 feet) { return feet * kWorldUnitsPerFoot; }

class Maker {
 public:
  // The corners given are multiplied by unitsPerGiven on the way into the mesh.
  explicit Maker(QVMesh& mesh, float unitsPerGiven = kWorldUnitsPerFoot) : m_(mesh), scale_(unitsPerGiven) {}

  // A flat polygon of 3 or 4 corners given counter-clockwise from outside.
  void Face(std::initializer_list<Vector3> corners, int32_t material);
  // A box between two corners.
  void Box(Vector3 lo, Vector3 hi, int32_t material);
  // A section along y from y0 to y1 whose cross-section goes from the rectangle (lo0, hi0) in
  // x and z to (lo1, hi1).
  void Frustum(float y0, float y1, Vector3 lo0, Vector3 hi0, Vector3 lo1, Vector3 hi1, int32_t material,
               bool capFront = true, bool capBack = true);
  // A ring of n sides about the z axis through (cx, cy), from radius r0 at z0 to r1 at z1;
  // a radius of 0 closes the end in a point.
  void Ring(float cx, float cy, float z0, float r0, float z1, float r1, int32_t n, int32_t material, bool capBottom);
  // A wheel of n sides about an axis along x through (y, z), from x0 to x1.
  void Wheel(float x0, float x1, float y, float z, float r, int32_t n, int32_t material);

 private:
  QVMesh& m_;
  float scale_;
};

// Each face's plane offset (minus the normal dot its reference vertex, a float's bits) in its
// first spare word: above 0 a point lies outside the face. The clouds read their inside from it.
void StorePlaneOffsets(QVMesh& mesh);

// The part's id, bounds, centre and radius.
void Finish(QVPartBase& part, int32_t id);

}  // namespace datakit
