/*
 * Turns corner lists into flat-shaded mesh faces and gives finished parts their id, bounds, centre
 * and radius. Boxes go through the tapered section, and the sections, rings and wheels all end in
 * Face, the one place that scales corners, adds vertices and sets texture corners. A part must
 * have its geometry before Finish, which measures it, and plane offsets are taken from the
 * vertices as they stand when StorePlaneOffsets runs.
 */
#include "datakit/mesh_maker.h"

#include <bit>
#include <cmath>

#include "render3d/shapes/mesh.h"
#include "render3d/shapes/part.h"

namespace datakit {

namespace {

constexpr float kPi = 3.14159265f;

Vector3 Normalised(Vector3 v) {
  const float l = std::sqrt(Dot(v, v));
  // A degenerate face, whose edges give a zero cross product, gets the up vector instead of a
  // division by zero.
  return l > 0 ? v * (1.0f / l) : Vector3{0, 0, 1};
}

// A point of the part: its first vertex, or the middle of its first part.
Vector3 FirstPoint(QVPartBase& part) {
  if (auto* mesh = dynamic_cast<QVMesh*>(&part); mesh && !mesh->vertices.empty()) return mesh->vertices[0].position;
  if (auto* anim = dynamic_cast<QVAnimMesh*>(&part); anim && !anim->keyframes.empty() && !anim->keyframes[0].vertices.empty())
    return anim->keyframes[0].vertices[0].position;
  if (auto* list = dynamic_cast<QVPartList*>(&part))
    for (int32_t i = 0; i < list->fnParts; ++i)
      if (QVPartBase* child = list->parts[i]) {
        // A list is measured by its first non-null child. Bounds grow from a part's centre, so the
        // children should have been through Finish before their list is.
        child->ComputeBounds();
        const Box b = child->Bounds();
        return (b.minimum + b.maximum) * 0.5f;
      }
  return part.fCenter;
}

}  // namespace

void Maker::Face(std::initializer_list<Vector3> corners, int32_t material) {
  const Vector3* c = corners.begin();
  const int32_t n = static_cast<int32_t>(corners.size());
  // A face that would pass either limit is dropped whole, so no face is left pointing at vertices
  // that were not added.
  if (m_.FaceCount() >= kMaxMeshFaces || m_.VertexCount() + n > kMaxMeshVertices) return;
  // Only the first three corners set the normal, so a fourth must lie in their plane. It is taken
  // from the given order, before the indices are reversed below.
  const Vector3 normal = Normalised(Cross(c[1] - c[0], c[2] - c[0]));
  const int32_t base = m_.VertexCount();
  for (int32_t i = 0; i < n; ++i) m_.vertices.push_back({c[i] * scale_, normal});
  MeshFace f;
  // Reversed into the clockwise order; the first corner stays first.
  f.v[0] = base;
  // With base 8 a quad becomes 8, 11, 10, 9. A triangle becomes 8, 10, 9, 9, its last index
  // repeated to fill the fourth slot.
  f.v[1] = base + n - 1;
  f.v[2] = base + n - 2;
  f.v[3] = n == 4 ? base + 1 : f.v[2];
  static constexpr MeshTexCoord kCorners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  if (m_.texCoords.empty()) m_.texCoords.assign(kCorners, kCorners + 4);
  f.t[0] = 0, f.t[1] = 3, f.t[2] = 2, f.t[3] = n == 4 ? 1 : 2;
  f.reference = base;
  f.material = material;
  m_.faces.push_back(f);
}

void Maker::Box(Vector3 lo, Vector3 hi, int32_t material) { Frustum(lo.y, hi.y, lo, hi, lo, hi, material); }

void Maker::Frustum(float y0, float y1, Vector3 lo0, Vector3 hi0, Vector3 lo1, Vector3 hi1, int32_t material,
                    bool capFront, bool capBack) {
  const Vector3 a[4] = {{lo0.x, y0, lo0.z}, {hi0.x, y0, lo0.z}, {hi0.x, y0, hi0.z}, {lo0.x, y0, hi0.z}};
  const Vector3 b[4] = {{lo1.x, y1, lo1.z}, {hi1.x, y1, lo1.z}, {hi1.x, y1, hi1.z}, {lo1.x, y1, hi1.z}};
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) % 4;
    Face({a[i], a[j], b[j], b[i]}, material);
  }
  if (capBack) Face({a[0], a[3], a[2], a[1]}, material);
  if (capFront) Face({b[0], b[1], b[2], b[3]}, material);
}

void Maker::Ring(float cx, float cy, float z0, float r0, float z1, float r1, int32_t n, int32_t material, bool capBottom) {
  for (int32_t i = 0; i < n; ++i) {
    const float t0 = 2 * kPi * float(i) / float(n), t1 = 2 * kPi * float(i + 1) / float(n);
    const Vector3 p0{cx + r0 * std::cos(t0), cy + r0 * std::sin(t0), z0}, p1{cx + r0 * std::cos(t1), cy + r0 * std::sin(t1), z0};
    const Vector3 q0{cx + r1 * std::cos(t0), cy + r1 * std::sin(t0), z1}, q1{cx + r1 * std::cos(t1), cy + r1 * std::sin(t1), z1};
    // A closed end needs a triangle: with r0 at 0, p0 and p1 coincide, and a quad starting with
    // them would have no usable normal. The faces look outward only while z0 is below z1.
    if (r1 <= 0)
      Face({p0, p1, q0}, material);
    else if (r0 <= 0)
      Face({p0, q1, q0}, material);
    else
      Face({p0, p1, q1, q0}, material);
    if (capBottom && r0 > 0) Face({Vector3{cx, cy, z0}, p1, p0}, material);
  }
}

void Maker::Wheel(float x0, float x1, float y, float z, float r, int32_t n, int32_t material) {
  for (int32_t i = 0; i < n; ++i) {
    const float t0 = 2 * kPi * float(i) / float(n), t1 = 2 * kPi * float(i + 1) / float(n);
    const Vector3 a{x0, y + r * std::cos(t0), z + r * std::sin(t0)}, b{x0, y + r * std::cos(t1), z + r * std::sin(t1)};
    const Vector3 c{x1, b.y, b.z}, d{x1, a.y, a.z};
    Face({a, d, c, b}, material);
    Face({Vector3{x0, y, z}, b, a}, material);
    Face({Vector3{x1, y, z}, d, c}, material);
  }
}

void StorePlaneOffsets(QVMesh& mesh) {
  for (MeshFace& f : mesh.faces) {
    const MeshVertex& v = mesh.vertices[static_cast<size_t>(f.reference)];
    // An upward face at height 10 stores -10; a point at height 12 then gives 12 - 10 = 2, above 0
    // and so outside.
    f.spare[0] = std::bit_cast<int32_t>(-Dot(v.normal, v.position));
  }
}

void Finish(QVPartBase& part, int32_t id) {
part.fIDnumber = id;
// Bounds grow from the part's own centre: start it on the part, or a part away from the origin
// gets bounds and a sphere stretched back to the origin.
part.fCenter = FirstPoint(part);
part.ComputeBounds();
const Box b = part.Bounds();
part.fCenter = (b.minimum + b.maximum) * 0.5f;
const Vector3 half = (b.maximum - b.minimum) * 0.5f;
// Half the box's diagonal: half sizes of 3, 4 and 0 give a radius of 5.
part.fRadius = std::sqrt(Dot(half, half));
part.ComputeBounds();
}

}  // namespace datakit
