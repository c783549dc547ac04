/*
 * Draws triangle meshes animated by keyframes, and stores, reads, measures and dumps them. A draw
 * takes one keyframe through shared scratch memory: vertices are projected, faces turned away are
 * dropped, the vertices of the remaining faces are lit, and each face goes to the rasteriser whole
 * or cut at the near plane. The material's raster mode picks a row of template-built primitives,
 * which gather the corners and submit them. The steps depend on their order, since facing needs
 * the projected points and cutting needs the light of vertices behind the plane. Reading checks
 * indices against the stored counts, and drawing then uses them unchecked.
 */
#include <algorithm>
#include <bit>
#include <cstdio>
#include <vector>

#include "gfx/gfx_surface.h"
#include "render3d/math/camera.h"
#include "render3d/shapes/light_set.h"
#include "render3d/shapes/material.h"
#include "render3d/shapes/mesh.h"
#include "render3d/shapes/mesh_draw.h"
#include "render3d/shapes/render_context.h"
#include "render3d/shapes/stored_words.h"

namespace {

// A bit copy and not a numeric conversion, so a float stored as a word comes back with the same
// bits.
float WordFloat(int32_t w) { return std::bit_cast<float>(w); }
int32_t FloatWord(float f) { return std::bit_cast<int32_t>(f); }

// One vertex of the frame being drawn.
struct BufferVertex {
  // Set only while behind is 0; a vertex behind the near plane keeps whatever an earlier draw left
  // here.
  RasterVertex screen;
  // Filled only when the part crosses the near plane, the one case in which facing and cutting
  // read it.
  Vector3 camera;
  VertexLight light;
  int32_t needsLight = 0;
  int32_t behind = 0;
};

// A clipped polygon's vertex.
struct ClipSlot {
  // Cutting a triangle by one plane leaves at most four corners, hence the four slots in
  // AnimScratch.
  RasterVertex screen;
  VertexLight light;
  MeshTexCoord tex;
};

struct AnimScratch {
  std::vector<BufferVertex> buffer;  // grows to the largest mesh drawn
  std::vector<int32_t> listed;
  ClipSlot slots[4];
};

// One instance serves every mesh and is never freed, so two draws must not overlap: each
// overwrites the buffer, the list and the slots.
AnimScratch& S() {
  static AnimScratch* s = new AnimScratch();
  return *s;
}

RasterVertex ToRaster(const ProjectedVertex& p) { return {p.x, p.y, p.depth, p.invDepth}; }

constexpr bool FlatKind(int32_t k) { return k == 2 || k == 5 || k == 8; }
constexpr bool TextureKind(int32_t k) { return k >= 4; }

// Stands in for the coordinates of a mesh that has none, so Send can read through the pointers in
// textured modes too.
const MeshTexCoord kNoTexCoord{};

// Gathers n vertices with the kind's colours and coordinates and submits them. The flat
// colour is always the face's first vertex's.
template <int32_t K>
void Send(const QVMaterial& m, const RasterVertex* const* v, const VertexLight* lights, const VertexLight& first,
          const MeshTexCoord* const* raw, int32_t n) {
  // Looked up once for each K, on the first submission of that kind, and kept from then on.
  static const SubmitFn submit = SubmitterOfMode(K);
  RasterTexCoord uv[4];
  const RasterTexCoord* uvp[4];
  if constexpr (TextureKind(K)) {
    for (int32_t i = 0; i < n; ++i) {
      uv[i] = m.MapTexCoord(RasterTexCoord{raw[i]->u, raw[i]->v});
      uvp[i] = &uv[i];
    }
  }
  // Flat kinds hand over an array of one colour even though n is 3 or 4; the other kinds need n
  // lights.
  VertexLight one[1] = {first};
  submit(m, v, TextureKind(K) ? uvp : nullptr, FlatKind(K) ? one : lights, n);
}

template <int32_t K>
void WholeTriangle(const QVAnimMesh& mesh, const AnimFace& f, const QVMaterial& m) {
  AnimScratch& s = S();
  const RasterVertex* v[3];
  VertexLight lights[3];
  const MeshTexCoord* raw[3];
  for (int i = 0; i < 3; ++i) {
    const BufferVertex& b = s.buffer[size_t(f.v[i])];
    v[i] = &b.screen;
    lights[i] = b.light;
    raw[i] = mesh.texCoords.empty() ? &kNoTexCoord : &mesh.texCoords[size_t(f.t[i])];
  }
  Send<K>(m, v, lights, s.buffer[size_t(f.v[0])].light, raw, 3);
}

// Expects Render to have filled slots 0 to N-1. The flat colour comes from the face's first vertex
// in the buffer and not from slot 0, which may hold a cut point, so a flat face keeps its colour
// when clipped.
template <int32_t K, int32_t N>
void FromSlots(const QVAnimMesh&, const AnimFace& f, const QVMaterial& m) {
  AnimScratch& s = S();
  const RasterVertex* v[N];
  VertexLight lights[N];
  const MeshTexCoord* raw[N];
  for (int i = 0; i < N; ++i) {
    v[i] = &s.slots[i].screen;
    lights[i] = s.slots[i].light;
    raw[i] = &s.slots[i].tex;
  }
  Send<K>(m, v, lights, s.buffer[size_t(f.v[0])].light, raw, N);
}

using PrimitiveFn = void (*)(const QVAnimMesh&, const AnimFace&, const QVMaterial&);
// A null triangle means the mode draws nothing; Render tests that one pointer for all three.
struct Primitives {
  PrimitiveFn triangle = nullptr, clippedTriangle = nullptr, clippedQuad = nullptr;
};
template <int32_t K>
constexpr Primitives Entry() {
  return {WholeTriangle<K>, FromSlots<K, 3>, FromSlots<K, 4>};
}
constexpr Primitives kPrimitives[10] = {Primitives{}, Entry<1>(), Entry<2>(), Entry<3>(), Entry<4>(),
                                        Entry<5>(), Entry<6>(), Entry<7>(), Entry<8>(), Entry<9>()};

const Primitives& PrimitivesOf(const QVMaterial* m) {
  // A null material or a mode outside 0 to 9 gets the empty row, so a non-null triangle also
  // proves that the material pointer can be used.
  return m && m->rasterMode >= 0 && m->rasterMode <= 9 ? kPrimitives[m->rasterMode] : kPrimitives[0];
}

// The fraction is dropped, not rounded: from 100 to 201 at t = 0.5 gives 150.5, returned as 150.
inline int32_t TruncLerp(int32_t a, int32_t b, float t) {
  return static_cast<int32_t>(static_cast<float>(a) + static_cast<float>(b - a) * t);
}

}  // namespace

// Bad arguments return false before anything changes. Each frame is copied and brought to exactly
// perFrame vertices, longer ones cut and shorter ones padded, because drawing indexes every frame
// up to perFrame_.
bool QVAnimMesh::SetKeyframes(const AnimKeyframe* frames, int32_t count, int32_t perFrame) {
  if (count < 0 || perFrame < 0 || perFrame > kMaxAnimMeshCount || (count > 0 && !frames)) return false;
  std::vector<AnimKeyframe> copies(frames, frames + count);
  for (AnimKeyframe& k : copies) k.vertices.resize(size_t(perFrame));
  keyframes = std::move(copies);
  perFrame_ = perFrame;
  currentFrame = count > 0 ? 0 : -1;
  return true;
}

// The table is indexed by each face's present material, so it must reach the highest one in use; a
// null table leaves the faces alone.
void QVAnimMesh::RemapMaterials(const int32_t* table) {
  if (!table) return;
  for (AnimFace& f : faces) f.material = table[f.material];
}

// Widens the box left by the base call over every keyframe, not just the current one, so it holds
// whichever frame is shown.
void QVAnimMesh::ComputeBounds() {
  QVPartBase::ComputeBounds();
  for (const AnimKeyframe& k : keyframes)
    for (const AnimVertex& v : k.vertices) {
      boundsMin = {std::min(boundsMin.x, v.position.x), std::min(boundsMin.y, v.position.y),
                   std::min(boundsMin.z, v.position.z)};
      boundsMax = {std::max(boundsMax.x, v.position.x), std::max(boundsMax.y, v.position.y),
                   std::max(boundsMax.z, v.position.z)};
    }
}

int32_t QVAnimMesh::GetStoredSize() {
  // Sixteen bytes a vertex plus four for the duration in each frame, 32 a face and 8 a coordinate
  // pair. With 10 vertices, 2 frames, 3 faces and 4 pairs: 24 + 328 + 96 + 32 + 16 = 496.
  const int64_t n = 24 + (16 * int64_t{perFrame_} + 4) * static_cast<int64_t>(keyframes.size()) +
                    32 * static_cast<int64_t>(faces.size()) + 8 * static_cast<int64_t>(texCoords.size()) + 16;
  // A size past int32 is reported as 0 here, while GetMemorySize stops at INT32_MAX.
  return n > INT32_MAX ? 0 : static_cast<int32_t>(n);
}

int32_t QVAnimMesh::GetMemorySize() {
  const int64_t n = static_cast<int64_t>(sizeof(QVAnimMesh)) + 32 * static_cast<int64_t>(faces.size()) +
                    8 * static_cast<int64_t>(texCoords.size()) +
                    (16 * int64_t{perFrame_} + 8) * static_cast<int64_t>(keyframes.size());
  return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

bool QVAnimMesh::Read(StreamIO& s, void* argument) {
  int32_t ignored = 0;
  // The leading word, which Write sets to 1, is read past without being checked.
  if (!ReadStoredWord(s, &ignored) || !QVPartBase::Read(s, argument)) return false;
  int32_t nf = 0, nv = 0, nk = 0, nt = 0;
  if (!ReadStoredWord(s, &nf) || !ReadStoredWord(s, &nv) || !ReadStoredWord(s, &nk) || !ReadStoredWord(s, &nt))
    return false;
  if (nf < 0 || nf > kMaxAnimMeshCount || nv < 0 || nv > kMaxAnimMeshCount || nk < 0 || nt < 0) return false;
  // The words the counts call for, in 64 bits, checked against what the stream still holds before
  // any list is sized. With nv 10, nk 2, nt 4 and nf 3 that is 82 + 8 + 24 = 114.
  const int64_t words = (4 * int64_t{nv} + 1) * nk + 2 * int64_t{nt} + 8 * int64_t{nf};
  if (words > StoredWordsLeft(s)) return false;
  // Frames and coordinates have no limit of their own: they are kept as they are read.
  keyframes.clear();
  keyframes.reserve(size_t(std::min(nk, kCountMadeAtOnce)));
  for (int32_t i = 0; i < nk; ++i) {
    int32_t d = 0;
    if (!ReadStoredWord(s, &d)) return false;
    AnimKeyframe& k = keyframes.emplace_back();
    k.duration = WordFloat(d);
    k.vertices.resize(size_t(nv));
    for (AnimVertex& v : k.vertices) {
      int32_t w[4];
      for (int32_t& x : w)
        if (!ReadStoredWord(s, &x)) return false;
      if (w[3] < 0 || w[3] > 255) return false;
      v.position = {WordFloat(w[0]), WordFloat(w[1]), WordFloat(w[2])};
      v.normal = w[3];
    }
  }
  texCoords.clear();
  texCoords.reserve(size_t(std::min(nt, kCountMadeAtOnce)));
  for (int32_t i = 0; i < nt; ++i) {
    int32_t u = 0, v = 0;
    if (!ReadStoredWord(s, &u) || !ReadStoredWord(s, &v)) return false;
    texCoords.push_back({WordFloat(u), WordFloat(v)});
  }
  faces.assign(size_t(nf), AnimFace{});
  for (AnimFace& f : faces) {
    int32_t w[8];
    for (int32_t& x : w)
      if (!ReadStoredWord(s, &x)) return false;
    for (int i = 0; i < 3; ++i) {
      f.v[i] = w[i];
      f.t[i] = w[3 + i];
      // Faces index the frame's vertices, which need a frame to exist.
      if (f.v[i] < 0 || f.v[i] >= nv || nk == 0) return false;
      // With coordinates each index must lie inside the list; without them it must be 0.
      if (nt > 0 ? (f.t[i] < 0 || f.t[i] >= nt) : f.t[i] != 0) return false;
    }
    f.material = w[6];
    f.spare = w[7];
    if (f.material < 0) return false;
  }
  // Set only after everything has been read. A false return before this leaves the lists partly
  // replaced, so the caller should not use the mesh then.
  perFrame_ = nv;
  currentFrame = nk > 0 ? 0 : -1;
  return true;
}

// The order must match Read: counts of faces, vertices, frames and coordinates, then the frames,
// the coordinates and the faces. Read takes perFrame_ vertices from each frame, so every frame
// must hold that many.
void QVAnimMesh::Write(StreamIO& s, void* argument) {
  WriteStoredWord(s, 1);
  QVPartBase::Write(s, argument);
  WriteStoredWord(s, static_cast<int32_t>(faces.size()));
  WriteStoredWord(s, perFrame_);
  WriteStoredWord(s, static_cast<int32_t>(keyframes.size()));
  WriteStoredWord(s, static_cast<int32_t>(texCoords.size()));
  for (const AnimKeyframe& k : keyframes) {
    WriteStoredWord(s, FloatWord(k.duration));
    for (const AnimVertex& v : k.vertices) {
      WriteStoredWord(s, FloatWord(v.position.x));
      WriteStoredWord(s, FloatWord(v.position.y));
      WriteStoredWord(s, FloatWord(v.position.z));
      WriteStoredWord(s, v.normal);
    }
  }
  for (const MeshTexCoord& t : texCoords) {
    WriteStoredWord(s, FloatWord(t.u));
    WriteStoredWord(s, FloatWord(t.v));
  }
  for (const AnimFace& f : faces) {
    for (int32_t w : f.v) WriteStoredWord(s, w);
    for (int32_t w : f.t) WriteStoredWord(s, w);
    WriteStoredWord(s, f.material);
    WriteStoredWord(s, f.spare);
  }
}

void QVAnimMesh::Dump(int32_t level, int32_t indent) {
  QVPartBase::Dump(level, indent);
  if (level == 0) return;
  const int w = indent;
  // The width applies to a single space character, so an indent of 0 still prints one space.
  std::printf("%*cfnFaces: %d\n", w, ' ', static_cast<int>(faces.size()));
  for (size_t i = 0; i < faces.size(); ++i) {
    const AnimFace& f = faces[i];
    std::printf("%*cFace: %d Material: %d\n", w, ' ', static_cast<int>(i), f.material);
    std::printf("%*c Verts: %d %d %d, Texts: %d %d %d\n", w, ' ', f.v[0], f.v[1], f.v[2], f.t[0], f.t[1], f.t[2]);
  }
  std::printf("%*cfnTextureCoords: %d\n", w, ' ', static_cast<int>(texCoords.size()));
  for (size_t i = 0; i < texCoords.size(); ++i)
    std::printf("%*cT[%3d]: (%8f,%8f\n", w, ' ', static_cast<int>(i), double(texCoords[i].u), double(texCoords[i].v));
  std::printf("%*cfnKeyframes: %d  fnVertices: %d\n", w, ' ', static_cast<int>(keyframes.size()), perFrame_);
  for (size_t k = 0; k < keyframes.size(); ++k) {
    std::printf("%*cKeyframe %d: duration: %8f\n", w, ' ', static_cast<int>(k), double(keyframes[k].duration));
    for (size_t i = 0; i < keyframes[k].vertices.size(); ++i) {
      const AnimVertex& v = keyframes[k].vertices[i];
      std::printf("%*cV[%3d]: (%8f,%8f,%8f) (%3d)\n", w, ' ', static_cast<int>(i), double(v.position.x),
                  double(v.position.y), double(v.position.z), v.normal);
    }
  }
}

void QVAnimMesh::Render(int32_t code) {
  if (faces.empty()) return;
  // Comes before the lights are prepared: a camera that loads an object transform tells the active
  // light set, and PreparePart then carries the lights into that frame.
  LoadPartTransform(*this);
  QVCamera* camera = CurrentCamera();
  RenderContext* rc = RenderContext::Current();
  const AnimKeyframe* frame = CurrentKeyframe();
  if (!camera || !rc || !rc->materialList || !frame) return;
  LightSet* set = LightSet::Active();
  if (set) set->PreparePart(fCenter, fRadius);
  // A nonzero code asks for the sphere test and is replaced by its result; zero skips the test and
  // the near-plane work with it.
  if (code != 0) {
    code = camera->SphereVisibility(fCenter, fRadius);
    if (code == kClipOutside) return;
  }
  AnimScratch& s = S();
  MeshDrawStats& st = MutableMeshDrawStats();
  // Reached only by a part that gets past the returns above, so a culled part leaves the previous
  // draw's figures in place.
  st = {fIDnumber, 0, static_cast<int32_t>(faces.size()), 0, perFrame_, 0};
  if (s.buffer.size() < size_t(perFrame_)) s.buffer.resize(size_t(perFrame_));
  const float nearDistance = camera->nearDistance;

  bool anyBehind = false;
  for (int32_t i = 0; i < perFrame_; ++i) {
    BufferVertex& b = s.buffer[size_t(i)];
    const Vector3& p = frame->vertices[size_t(i)].position;
    // Buffer entries outlive the draw, so both flags are cleared for each vertex.
    b.needsLight = 0;
    b.behind = 0;
    if (code & kClipCrossesNear) {
      TransformPoint(p, camera->objectToCamera, b.camera);
      // With a near distance of 1, a vertex at y = 1 is in front and one at 0.5 is behind. The
      // second test keeps a depth of zero or less from being projected even if nearDistance is not
      // positive.
      if (b.camera.y >= nearDistance && b.camera.y > 0.0f) {
        ProjectedVertex out;
        camera->ProjectPoint(b.camera, out);
        b.screen = ToRaster(out);
      } else {
        b.behind = 1;
        anyBehind = true;
      }
    } else {
      ProjectedVertex out;
      camera->TransformProjectPoint(p, out);
      b.screen = ToRaster(out);
    }
  }

  GFXSurface* surface = rc->surface;
  const uint32_t saved = surface ? surface->flags & kSurfaceClip : 0;
  // Clipping follows the visibility code, on when nonzero and off when zero. With a vertex behind
  // the near plane the flags stay as the caller had them.
  if (!anyBehind && surface) surface->flags = (surface->flags & ~kSurfaceClip) | (code != 0 ? kSurfaceClip : 0);

  // Facing: the screen test, or where a vertex has no screen point the same sign in camera
  // space (the screen value is the camera-space determinant over the three depths).
  s.listed.clear();
  for (int32_t i = 0; i < static_cast<int32_t>(faces.size()); ++i) {
    const AnimFace& f = faces[size_t(i)];
    const BufferVertex& a = s.buffer[size_t(f.v[0])];
    const BufferVertex& b = s.buffer[size_t(f.v[1])];
    const BufferVertex& c = s.buffer[size_t(f.v[2])];
    if (a.behind && b.behind && c.behind) continue;
    bool facing;
    if (a.behind || b.behind || c.behind) {
      // A behind flag is set only on the near-plane path, which also fills the camera points, so
      // all three are current here.
      facing = Dot(a.camera, Cross(b.camera, c.camera)) >= 0.0f;
    } else {
      // For a (0,0), b (10,0), c (10,10) the value is 0 - (-10 * 10) = 100 and the face is kept;
      // with a and c swapped it is -100 and the face is dropped. A value of zero is kept.
      const int64_t value = (int64_t{a.screen.y} - b.screen.y) * (int64_t{c.screen.x} - b.screen.x) -
                            (int64_t{a.screen.x} - b.screen.x) * (int64_t{c.screen.y} - b.screen.y);
      facing = value >= 0;
    }
    if (!facing) continue;
    s.listed.push_back(i);
    // Marks corners behind the near plane as well, because a cut blends their light. A vertex
    // shared by several faces is still lit once.
    for (int32_t v : f.v) s.buffer[size_t(v)].needsLight = 1;
  }
  st.visibleFaces = static_cast<int32_t>(s.listed.size());
  for (int32_t i = 0; i < perFrame_; ++i) {
    BufferVertex& b = s.buffer[size_t(i)];
    if (!b.needsLight) continue;
    const AnimVertex& v = frame->vertices[size_t(i)];
    // With no active light set every channel is at full, 65535.
    if (set)
      set->LightIndexedVertex(v.position, v.normal, b.light);
    else
      b.light = {65535, 65535, 65535};
    b.needsLight = 0;
    ++st.litVertices;
  }

  for (int32_t index : s.listed) {
    const AnimFace& f = faces[size_t(index)];
    const QVMaterial* m = rc->materialList->Face(f.material);
    const Primitives& p = PrimitivesOf(m);
    if (!p.triangle) continue;
    const BufferVertex* v[3] = {&s.buffer[size_t(f.v[0])], &s.buffer[size_t(f.v[1])], &s.buffer[size_t(f.v[2])]};
    // One bit for each corner behind the plane: the first and third behind give 1 + 4 = 5. All
    // three, 7, cannot occur, as the facing loop dropped such faces.
    const int32_t clip = v[0]->behind + 2 * v[1]->behind + 4 * v[2]->behind;
    if (clip == 0) {
      p.triangle(*this, f, *m);
      continue;
    }
    ++st.clippedFaces;
    const bool textured = m->type == QVMaterial::kTexture && !texCoords.empty();
    const bool smooth = m->shading == QVMaterial::kSmooth;
    auto tex = [&](int k) { return textured ? texCoords[size_t(f.t[k])] : MeshTexCoord{}; };
    auto copy = [&](int slot, int k) {
      s.slots[slot] = {v[k]->screen, v[k]->light, tex(k)};
    };
    // Finds where an edge meets the near plane. Callers name the corner behind first, so two faces
    // sharing an edge compute the same point and no gap opens between them.
    auto cut = [&](int slot, int behind, int front) {
      const Vector3& pb = v[behind]->camera;
      const Vector3& pf = v[front]->camera;
      // The front corner is always deeper than the one behind, so the divisor is positive. Near 1,
      // behind 0.5 and front 2.5 give t = 0.5 / 2 = 0.25, and a red of 1000 to 3000 becomes 1500.
      const float t = (nearDistance - pb.y) / (pf.y - pb.y);
      Vector3 point = pb + (pf - pb) * t;
      // Rounding in the blend could leave the point slightly off the plane, so its depth is
      // pinned.
      point.y = nearDistance;
      ProjectedVertex out;
      camera->ProjectPoint(point, out);
      ClipSlot& c = s.slots[slot];
      c.screen = ToRaster(out);
      const MeshTexCoord tb = tex(behind), tf = tex(front);
      c.tex = {tb.u + (tf.u - tb.u) * t, tb.v + (tf.v - tb.v) * t};
      const VertexLight& lb = v[behind]->light;
      const VertexLight& lf = v[front]->light;
      // Zero will do without smooth shading for the flat kinds, which take their colour from the
      // buffer.
      c.light = smooth ? VertexLight{TruncLerp(lb.red, lf.red, t), TruncLerp(lb.green, lf.green, t),
                                     TruncLerp(lb.blue, lf.blue, t)}
                       : VertexLight{};
    };
    constexpr int A = 0, B = 1, C = 2;
    // One corner behind leaves a quad, two leave a triangle. Slots are filled walking A, B, C so
    // the winding is kept: case 1 gives the cut on AB, B, C, then the cut on AC.
    switch (clip) {
      case 1: cut(0, A, B), copy(1, B), copy(2, C), cut(3, A, C), p.clippedQuad(*this, f, *m); break;
      case 2: copy(0, A), cut(1, B, A), cut(2, B, C), copy(3, C), p.clippedQuad(*this, f, *m); break;
      case 3: cut(0, B, C), copy(1, C), cut(2, A, C), p.clippedTriangle(*this, f, *m); break;
      case 4: copy(0, A), copy(1, B), cut(2, C, B), cut(3, C, A), p.clippedQuad(*this, f, *m); break;
      case 5: cut(0, A, B), copy(1, B), cut(2, C, B), p.clippedTriangle(*this, f, *m); break;
      case 6: copy(0, A), cut(1, B, A), cut(2, C, A), p.clippedTriangle(*this, f, *m); break;
      default: break;
    }
  }
  // Puts back just the clip bit, under the same condition that changed it; a return added between
  // the two would leave the surface altered.
  if (!anyBehind && surface) surface->flags = (surface->flags & ~kSurfaceClip) | saved;
  TraceMeshDraw(st);
}
