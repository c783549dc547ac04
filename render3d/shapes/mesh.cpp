#include "render3d/shapes/mesh.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <typeinfo>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gfx/gfx_palette.h"
#include "gfx/gfx_surface.h"
#include "gfx/raster_clip.h"
#include "platform/trace.h"
#include "render3d/math/camera.h"
#include "render3d/math/rounding.h"
#include "render3d/shapes/light_set.h"
#include "render3d/shapes/material.h"
#include "render3d/shapes/mesh_draw.h"
#include "render3d/shapes/render_context.h"
#include "render3d/shapes/stored_words.h"
#include "services/state_reset.h"

namespace {

float WordFloat(int32_t w) { return std::bit_cast<float>(w); }
int32_t FloatWord(float f) { return std::bit_cast<int32_t>(f); }
float Fixed(int32_t w) { return static_cast<float>(w) / 65536.0f; }

bool ReadWords(StreamIO& s, int32_t* out, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (!ReadStoredWord(s, &out[i])) return false;
  return true;
}

bool ReadHalves(StreamIO& s, int32_t* out, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    uint8_t b[2];
    if (!s.Read(2, b)) return false;
    out[i] = LoadLeI16(b);
  }
  return true;
}

ClassItem* MakeMesh(StreamIO& s, int32_t version) {
  auto* mesh = new (std::nothrow) QVMesh();
  if (!mesh) return nullptr;
  if (!mesh->Read(s, &version)) {
    delete mesh;
    return nullptr;
  }
  return static_cast<ClassItem*>(mesh);
}

// --- drawing ---

// One vertex of the cache: camera-space point and screen vertex (its light stays where the
// light set put it: see litOf).
struct CachedVertex {
  Vector3 camera;
  RasterVertex screen;
};

constexpr int32_t kNeedsLight = 1, kNeedsTransform = 2, kBehind = 4;
constexpr int32_t kClipRoom = 5;

struct MeshScratch {
  CachedVertex cache[kMaxMeshVertices];
  int32_t flags[kMaxMeshVertices] = {};
  const MeshFace* visible[kMaxMeshFaces] = {};
  const QVMaterial* visibleMaterial[kMaxMeshFaces] = {};
  // The vertices flagged in this draw, in the order they were first flagged.
  int32_t marked[kMaxMeshVertices] = {};
  // Those of them to light, gathered for one call to the light set, and its colours in the same
  // order; a lit vertex's colours are lit[litOf[vertex]] (no copy of each into the cache).
  LightVertex toLight[kMaxMeshVertices];
  VertexLight lit[kMaxMeshVertices];
  int32_t litOf[kMaxMeshVertices] = {};
  // The clipped polygon: screen vertices, raw coordinates and lights.
  RasterVertex clipScreen[kClipRoom];
  MeshTexCoord clipTex[kClipRoom];
  VertexLight clipLight[kClipRoom];
  // While the surface clips: screen positions beyond which a face's fill can reach no pixel
  // of the clip rectangle, so it is not handed to the rasterizer at all.
  bool reject = false;
  PolygonRejectBounds rejectBounds;
  // What every face of one draw reads alike, taken once per draw: the context's shift, the
  // outline settings and the haze row the outline colours come from.
  int32_t shift = 0;
  int32_t outlineThreshold = 0;
  int32_t dotColour = 0;
  const uint8_t* shadeTable = nullptr;
  const uint8_t* outlineRow = nullptr;  // null where the row lies outside the table
  MeshDrawStats stats;
};

MeshScratch& S() {
  static MeshScratch* s = new MeshScratch();
  return *s;
}

RasterVertex ToRaster(const ProjectedVertex& p) { return {p.x, p.y, p.depth, p.invDepth}; }

// The light of a vertex lit in this draw.
const VertexLight& LightOf(const MeshScratch& s, int32_t vertex) { return s.lit[s.litOf[vertex]]; }

// Sets the rejection bounds for drawing onto the surface as it is now: gfx's, read both with the
// record's fraction bits and without (the polygon entry takes them by the polygon's flags), so a
// face beyond one of them covers no pixel of the clip rectangle under either reading.
void PrepareRejection(MeshScratch& s, const GFXSurface* surface) {
  s.reject = surface && (surface->flags & kSurfaceClip);
  if (!s.reject) return;
  const int32_t shift = SharedRasterPolygon().subPixelShift;
  if (shift < 0 || shift > 15) {
    s.reject = false;
    return;
  }
  s.rejectBounds = PolygonRejectBoundsEitherWay(surface->clip, shift);
}

// Whether all n positions lie beyond one side of the rejection bounds.
bool Rejected(const MeshScratch& s, const RasterVertex* const* v, int32_t n) {
  return s.reject && PolygonBeyondBounds(s.rejectBounds, v, n);
}

constexpr bool FlatMode(int32_t m) { return m == 2 || m == 5 || m == 8; }
constexpr bool SmoothMode(int32_t m) { return m == 3 || m == 6 || m == 9; }
constexpr bool TexturedMode(int32_t m) { return m >= 4; }

// Takes the per-draw values the faces share from the current context and outline settings.
void PrepareFaces(MeshScratch& s, const RenderContext* rc) {
  s.shift = rc ? rc->shift : 0;
  s.outlineThreshold = MeshOutlineSettings().threshold;
  s.dotColour = MeshOutlineSettings().dotColour;
  const GFXPalette* p = rc && rc->surface ? rc->surface->palette : nullptr;
  s.shadeTable = p ? p->shadeTable : nullptr;
  s.outlineRow = nullptr;
  if (!s.shadeTable) return;
  const int32_t row = (p->hazeLevel << p->shadeBits) + ((1 << p->shadeBits) - 1) / 2;
  if (row >= 0 && row < (1 << (p->shadeBits + p->hazeBits))) s.outlineRow = s.shadeTable + size_t(row) * 256;
}

// The palette colour of a face's edge: the haze table's middle shade at the current haze level.
int32_t OutlineColour(const MeshScratch& s, const QVMaterial& m) {
  const int32_t index = m.type == QVMaterial::kTexture ? s.dotColour : m.colorIndex;
  if (!s.shadeTable || index < 0 || index > 255) return index & 0xFF;
  if (!s.outlineRow) return index;
  return s.outlineRow[index];
}

// Submits n vertices with their lights and raw coordinates in the mode's way.
template <int32_t M>
void Emit(const QVMaterial& m, const RasterVertex* const* v, const MeshTexCoord* const* raw, const VertexLight* lights,
          int32_t n) {
  static const SubmitFn submit = SubmitterOfMode(M);
  RasterTexCoord uv[kClipRoom];
  const RasterTexCoord* uvp[kClipRoom];
  if constexpr (TexturedMode(M)) {
    for (int32_t i = 0; i < n; ++i) {
      uv[i] = m.MapTexCoord(RasterTexCoord{raw[i]->u, raw[i]->v});
      uvp[i] = &uv[i];
    }
  }
  submit(m, v, TexturedMode(M) ? uvp : nullptr, lights, n);
}

const MeshTexCoord kNoTexCoord{};

template <int32_t M, int32_t N>
void DrawFace(const QVMesh& mesh, const MeshFace& f, const QVMaterial& m) {
  MeshScratch& s = S();
  const RasterVertex* v[4];
  for (int32_t i = 0; i < N; ++i) v[i] = &s.cache[f.v[i]].screen;
  const int32_t shift = s.shift;
  auto X = [&](int i) { return int64_t{v[i]->x >> shift}; };
  auto Y = [&](int i) { return int64_t{v[i]->y >> shift}; };
  int64_t area = (Y(1) - Y(2)) * (X(0) - X(1)) + (X(2) - X(1)) * (Y(0) - Y(1));
  if constexpr (N == 4) area += (Y(2) - Y(3)) * (X(0) - X(3)) + (X(3) - X(2)) * (Y(0) - Y(3));
  if (area < s.outlineThreshold) {
    const int32_t colour = OutlineColour(s, m);
    for (int32_t i = 0; i < N; ++i) DrawLine3D(colour, *v[i], *v[(i + 1) % N]);
  }
  if (Rejected(s, v, N)) return;
  VertexLight lights[4];
  if constexpr (FlatMode(M)) lights[0] = LightOf(s, f.reference);
  if constexpr (SmoothMode(M))
    for (int32_t i = 0; i < N; ++i) lights[i] = LightOf(s, f.v[i]);
  const MeshTexCoord* raw[4] = {};
  if constexpr (TexturedMode(M))
    for (int32_t i = 0; i < N; ++i) raw[i] = mesh.texCoords.empty() ? &kNoTexCoord : &mesh.texCoords[size_t(f.t[i])];
  Emit<M>(m, v, raw, lights, N);
}

// Clip buffer vertices by index; flat modes take the reference vertex's light.
template <int32_t M, int32_t N>
void DrawClipped(const QVMesh&, const MeshFace& f, const QVMaterial& m, const int32_t* slots) {
  MeshScratch& s = S();
  const RasterVertex* v[N];
  const MeshTexCoord* raw[N];
  VertexLight lights[N];
  for (int32_t i = 0; i < N; ++i) {
    v[i] = &s.clipScreen[slots[i]];
    raw[i] = &s.clipTex[slots[i]];
    lights[i] = s.clipLight[slots[i]];
  }
  if (Rejected(s, v, N)) return;
  if constexpr (FlatMode(M)) lights[0] = LightOf(s, f.reference);
  Emit<M>(m, v, raw, lights, N);
}

using DrawFn = void (*)(const QVMesh&, const MeshFace&, const QVMaterial&);
using ClipDrawFn = void (*)(const QVMesh&, const MeshFace&, const QVMaterial&, const int32_t*);
struct ModeDraw {
  DrawFn triangle = nullptr, quad = nullptr;
  ClipDrawFn clippedTriangle = nullptr, clippedQuad = nullptr;
};

template <int32_t M>
constexpr ModeDraw Entry() {
  return {DrawFace<M, 3>, DrawFace<M, 4>, DrawClipped<M, 3>, DrawClipped<M, 4>};
}
constexpr ModeDraw kDispatch[10] = {ModeDraw{}, Entry<1>(), Entry<2>(), Entry<3>(), Entry<4>(),
                                    Entry<5>(), Entry<6>(), Entry<7>(), Entry<8>(), Entry<9>()};

const ModeDraw& DrawOf(const QVMaterial& m) {
  return m.rasterMode >= 0 && m.rasterMode <= 9 ? kDispatch[m.rasterMode] : kDispatch[0];
}

// The perspective camera's facing test and vertex projection, written out here so the mesh's
// loops make no call per face or vertex: the same operations in the same order as
// QVPerspectiveCamera::FaceOrientation and TransformProjectPoint, so the same bits.
struct PerspectiveFacing {
  Vector3 eye;
  bool Towards(const MeshVertex& ref) const {
    const float d = (eye.x - ref.position.x) * ref.normal.x + (eye.y - ref.position.y) * ref.normal.y +
                    (eye.z - ref.position.z) * ref.normal.z;
    return !std::signbit(d);
  }
};

struct PerspectiveProjection {
  Transform3 toScreen;
  float xCentre, yCentre;
  RasterVertex operator()(const Vector3& p) const {
    const Rotation3& r = toScreen.rotation;
    float x = r.r00 * p.x + r.r01 * p.y + r.r02 * p.z;
    float y = r.r10 * p.x + r.r11 * p.y + r.r12 * p.z;
    float z = r.r20 * p.x + r.r21 * p.y + r.r22 * p.z;
    x += toScreen.translation.x;
    y += toScreen.translation.y;
    z += toScreen.translation.z;
    const float w = y > 0.0f ? 1.0f / y : 0.0f;
    return {RoundToInt32(x * w + xCentre), RoundToInt32(yCentre - z * w), RoundToInt32(y), w};
  }
};

#if defined(__SSE2__)
// Four points through a transform at once, each lane in TransformPoint's order of operations.
struct FourTransform {
  __m128 r00, r01, r02, r10, r11, r12, r20, r21, r22, tx, ty, tz;
  explicit FourTransform(const Transform3& t)
      : r00(_mm_set1_ps(t.rotation.r00)), r01(_mm_set1_ps(t.rotation.r01)), r02(_mm_set1_ps(t.rotation.r02)),
        r10(_mm_set1_ps(t.rotation.r10)), r11(_mm_set1_ps(t.rotation.r11)), r12(_mm_set1_ps(t.rotation.r12)),
        r20(_mm_set1_ps(t.rotation.r20)), r21(_mm_set1_ps(t.rotation.r21)), r22(_mm_set1_ps(t.rotation.r22)),
        tx(_mm_set1_ps(t.translation.x)), ty(_mm_set1_ps(t.translation.y)), tz(_mm_set1_ps(t.translation.z)) {}
  // The positions of the four vertices named by index.
  void Apply(const std::vector<MeshVertex>& vertices, const int32_t* index, __m128& x, __m128& y, __m128& z) const {
    const Vector3& p0 = vertices[size_t(index[0])].position;
    const Vector3& p1 = vertices[size_t(index[1])].position;
    const Vector3& p2 = vertices[size_t(index[2])].position;
    const Vector3& p3 = vertices[size_t(index[3])].position;
    const __m128 px = _mm_setr_ps(p0.x, p1.x, p2.x, p3.x);
    const __m128 py = _mm_setr_ps(p0.y, p1.y, p2.y, p3.y);
    const __m128 pz = _mm_setr_ps(p0.z, p1.z, p2.z, p3.z);
    x = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(r00, px), _mm_mul_ps(r01, py)), _mm_mul_ps(r02, pz)), tx);
    y = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(r10, px), _mm_mul_ps(r11, py)), _mm_mul_ps(r12, pz)), ty);
    z = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(r20, px), _mm_mul_ps(r21, py)), _mm_mul_ps(r22, pz)), tz);
  }
};

// RoundToInt32's quick way, four lanes at once: the lanes it holds for, and their results.
inline __m128 QuickRoundable(__m128 v) {
  return _mm_cmplt_ps(_mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF))), _mm_set1_ps(4194304.0f));
}
inline __m128i QuickRounded(__m128 v) {
  return _mm_sub_epi32(_mm_castps_si128(_mm_add_ps(v, _mm_set1_ps(12582912.0f))), _mm_set1_epi32(0x4B400000));
}

// Four screen vertices from their lanes of x, y, depth and 1/depth.
inline void StoreScreens(__m128i x, __m128i y, __m128i depth, __m128 w, RasterVertex* const out[4]) {
  static_assert(sizeof(RasterVertex) == 16);
  const __m128i d = _mm_castps_si128(w);
  const __m128i xy0 = _mm_unpacklo_epi32(x, y), xy1 = _mm_unpackhi_epi32(x, y);
  const __m128i dw0 = _mm_unpacklo_epi32(depth, d), dw1 = _mm_unpackhi_epi32(depth, d);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out[0]), _mm_unpacklo_epi64(xy0, dw0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out[1]), _mm_unpackhi_epi64(xy0, dw0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out[2]), _mm_unpacklo_epi64(xy1, dw1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out[3]), _mm_unpackhi_epi64(xy1, dw1));
}
#endif

// Projects the marked vertices to their screen vertices and clears their flags. Four a step: each
// lane does the scalar projection's operations in its order, so every vertex gets the same bits;
// a step with a value beyond the quick rounding's range goes through the scalar code instead.
void ProjectMarked(MeshScratch& s, const std::vector<MeshVertex>& vertices, int32_t marked,
                   const PerspectiveProjection& project) {
  int32_t k = 0;
#if defined(__SSE2__)
  const FourTransform toScreen(project.toScreen);
  const __m128 xCentre = _mm_set1_ps(project.xCentre), yCentre = _mm_set1_ps(project.yCentre);
  for (; k + 4 <= marked; k += 4) {
    const int32_t* i = &s.marked[k];
    __m128 x, y, z;
    toScreen.Apply(vertices, i, x, y, z);
    // 0 where the depth is not above 0 (NaN included).
    const __m128 w = _mm_and_ps(_mm_cmpgt_ps(y, _mm_setzero_ps()), _mm_div_ps(_mm_set1_ps(1.0f), y));
    const __m128 sx = _mm_add_ps(_mm_mul_ps(x, w), xCentre);
    const __m128 sy = _mm_sub_ps(yCentre, _mm_mul_ps(z, w));
    if (_mm_movemask_ps(_mm_and_ps(_mm_and_ps(QuickRoundable(sx), QuickRoundable(sy)), QuickRoundable(y))) != 0xF) {
      for (int32_t j = 0; j < 4; ++j) {
        s.cache[i[j]].screen = project(vertices[size_t(i[j])].position);
        s.flags[i[j]] = 0;
      }
      continue;
    }
    RasterVertex* const out[4] = {&s.cache[i[0]].screen, &s.cache[i[1]].screen, &s.cache[i[2]].screen,
                                  &s.cache[i[3]].screen};
    StoreScreens(QuickRounded(sx), QuickRounded(sy), QuickRounded(y), w, out);
    s.flags[i[0]] = s.flags[i[1]] = s.flags[i[2]] = s.flags[i[3]] = 0;
  }
#endif
  for (; k < marked; ++k) {
    const int32_t i = s.marked[k];
    s.cache[i].screen = project(vertices[size_t(i)].position);
    s.flags[i] = 0;
  }
}

// For a part that crosses the near plane: the marked vertices to camera space (TransformPoint's
// operations), and those at or beyond the near distance projected as the perspective camera's
// ProjectPoint does; the others are flagged behind. Four a step as above, to the same bits.
// Returns whether any vertex lies behind.
bool ProjectMarkedNear(MeshScratch& s, const std::vector<MeshVertex>& vertices, int32_t marked,
                       const QVPerspectiveCamera& camera) {
  bool anyBehind = false;
  auto one = [&](int32_t i) {
    CachedVertex& c = s.cache[i];
    TransformPoint(vertices[size_t(i)].position, camera.objectToCamera, c.camera);
    if (c.camera.y >= camera.nearDistance && c.camera.y > 0.0f) {
      ProjectedVertex p;
      camera.QVPerspectiveCamera::ProjectPoint(c.camera, p);
      c.screen = ToRaster(p);
      s.flags[i] = 0;
    } else {
      s.flags[i] = kBehind;
      anyBehind = true;
    }
  };
  int32_t k = 0;
#if defined(__SSE2__)
  const FourTransform toCamera(camera.objectToCamera);
  const __m128 xScale = _mm_set1_ps(camera.xScale), yScale = _mm_set1_ps(camera.yScale);
  const __m128 xCentre = _mm_set1_ps(camera.xCentre), yCentre = _mm_set1_ps(camera.yCentre);
  const __m128 nearDistance = _mm_set1_ps(camera.nearDistance);
  for (; k + 4 <= marked; k += 4) {
    const int32_t* i = &s.marked[k];
    __m128 x, y, z;
    toCamera.Apply(vertices, i, x, y, z);
    const int32_t front = _mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(y, nearDistance), _mm_cmpgt_ps(y, _mm_setzero_ps())));
    const __m128 w = _mm_div_ps(_mm_set1_ps(1.0f), y);
    const __m128 sx = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(x, w), xScale), xCentre);
    const __m128 sy = _mm_sub_ps(yCentre, _mm_mul_ps(_mm_mul_ps(z, w), yScale));
    // Behind lanes are not projected, so only the front ones need the quick range.
    const int32_t quick = _mm_movemask_ps(_mm_and_ps(_mm_and_ps(QuickRoundable(sx), QuickRoundable(sy)), QuickRoundable(y)));
    if ((quick & front) != front) {
      for (int32_t j = 0; j < 4; ++j) one(i[j]);
      continue;
    }
    alignas(16) float cx[4], cy[4], cz[4];
    _mm_store_ps(cx, x);
    _mm_store_ps(cy, y);
    _mm_store_ps(cz, z);
    RasterVertex screen[4];
    RasterVertex* const out[4] = {&screen[0], &screen[1], &screen[2], &screen[3]};
    StoreScreens(QuickRounded(sx), QuickRounded(sy), QuickRounded(y), w, out);
    for (int32_t j = 0; j < 4; ++j) {
      CachedVertex& c = s.cache[i[j]];
      c.camera = {cx[j], cy[j], cz[j]};
      if (front & (1 << j)) {
        c.screen = screen[j];
        s.flags[i[j]] = 0;
      } else {
        s.flags[i[j]] = kBehind;
        anyBehind = true;
      }
    }
  }
#endif
  for (; k < marked; ++k) one(s.marked[k]);
  return anyBehind;
}

const QVPerspectiveCamera* PlainPerspective(const QVCamera* camera) {
  return typeid(*camera) == typeid(QVPerspectiveCamera) ? static_cast<const QVPerspectiveCamera*>(camera) : nullptr;
}

// Lights the flagged vertices that need it, all in one call to the light set (the colours it
// gives each are those of one vertex at a time); returns how many.
int32_t LightMarked(MeshScratch& s, const std::vector<MeshVertex>& vertices, int32_t marked) {
  int32_t n = 0;
  for (int32_t k = 0; k < marked; ++k) {
    const int32_t i = s.marked[k];
    if (!(s.flags[i] & kNeedsLight)) continue;
    s.toLight[n] = ::LightVertex{vertices[size_t(i)].position, vertices[size_t(i)].normal};
    s.litOf[i] = n++;
  }
  if (n == 0) return 0;
  if (const LightSet* set = LightSet::Active()) {
    set->LightVertices(s.toLight, n, s.lit);
  } else {
    for (int32_t k = 0; k < n; ++k) s.lit[k] = {65535, 65535, 65535};
  }
  return n;
}

inline int32_t TruncLerp(int32_t a, int32_t b, float t) {
  return static_cast<int32_t>(static_cast<float>(a) + static_cast<float>(b - a) * t);
}

}  // namespace

const MeshDrawStats& LastMeshDraw() { return S().stats; }
MeshDrawStats& MutableMeshDrawStats() { return S().stats; }

MeshOutline& MeshOutlineSettings() {
  static MeshOutline o;
  return o;
}

void ResetMeshDrawingForTest() {
  MeshScratch& s = S();
  for (int32_t& f : s.flags) f = 0;
  s.stats = {};
  MeshOutlineSettings() = MeshOutline{};
}

namespace {
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(&ResetMeshDrawingForTest);
}  // namespace

void TraceMeshDraw(const MeshDrawStats& st) {
  if (platform::TraceEnabled("mesh"))
    platform::Trace("mesh %d faces %d/%d verts %d/%d clipped %d", st.id, st.visibleFaces, st.faces, st.litVertices,
                    st.vertices, st.clippedFaces);
}

// --- QVMesh ---

void QVMesh::RemapMaterials(const int32_t* table) {
  if (!table) return;
  for (MeshFace& f : faces) f.material = table[f.material];
}

void QVMesh::ComputeBounds() {
  QVPartBase::ComputeBounds();
  for (const MeshVertex& v : vertices) {
    boundsMin = {std::min(boundsMin.x, v.position.x), std::min(boundsMin.y, v.position.y),
                 std::min(boundsMin.z, v.position.z)};
    boundsMax = {std::max(boundsMax.x, v.position.x), std::max(boundsMax.y, v.position.y),
                 std::max(boundsMax.z, v.position.z)};
  }
}

int32_t QVMesh::GetStoredSize() {
  return QVPartBase::GetStoredSize() + 16 + 24 * VertexCount() + 8 * TexCoordCount() + 48 * FaceCount();
}

int32_t QVMesh::GetMemorySize() {
  return static_cast<int32_t>(sizeof(QVMesh)) + 8 * (3 * VertexCount() + TexCoordCount() + 6 * FaceCount());
}

bool QVMesh::Read(StreamIO& s, void* argument) {
  const int32_t version = ShapeVersionOf(argument);
  if (!QVPartBase::Read(s, argument)) return false;
  int32_t counts[3];
  if (!ReadWords(s, counts, 3)) return false;
  const int32_t nv = counts[0], nt = counts[1], nf = counts[2];
  if (nv < 0 || nv > kMaxMeshVertices || nf < 0 || nf > kMaxMeshFaces || nt < 0) return false;
  const int64_t words = 6 * int64_t{nv} + 2 * int64_t{nt} + (version != 0 ? 12 : 7) * int64_t{nf};
  if (words > StoredWordsLeft(s)) return false;
  vertices.assign(size_t(nv), MeshVertex{});
  // The coordinates have no limit of their own: they are kept as they are read.
  texCoords.clear();
  texCoords.reserve(size_t(std::min(nt, kCountMadeAtOnce)));
  faces.assign(size_t(nf), MeshFace{});
  for (MeshVertex& v : vertices) {
    int32_t w[6];
    if (!ReadWords(s, w, 6)) return false;
    if (version != 0) {
      v.position = {WordFloat(w[0]), WordFloat(w[1]), WordFloat(w[2])};
      v.normal = {WordFloat(w[3]), WordFloat(w[4]), WordFloat(w[5])};
    } else {
      v.position = {static_cast<float>(w[0]), static_cast<float>(w[1]), static_cast<float>(w[2])};
      v.normal = {Fixed(w[3]), Fixed(w[4]), Fixed(w[5])};
    }
  }
  for (int32_t i = 0; i < nt; ++i) {
    int32_t w[2];
    if (!ReadWords(s, w, 2)) return false;
    texCoords.push_back(version != 0 ? MeshTexCoord{WordFloat(w[0]), WordFloat(w[1])} : MeshTexCoord{Fixed(w[0]), Fixed(w[1])});
  }
  for (MeshFace& f : faces) {
    int32_t w[12];
    if (version != 0) {
      if (!ReadWords(s, w, 12)) return false;
    } else if (!ReadHalves(s, w, 10) || !ReadWords(s, w + 10, 2)) {
      return false;
    }
    for (int i = 0; i < 4; ++i) {
      f.v[i] = w[i];
      f.t[i] = w[4 + i];
    }
    f.reference = w[8];
    f.material = w[9];
    f.spare[0] = w[10];
    f.spare[1] = w[11];
    for (int i = 0; i < 4; ++i) {
      if (f.v[i] < 0 || f.v[i] >= nv) return false;
      // A mesh without coordinates is drawn untextured or at the page's corner: its faces say 0.
      if (nt > 0 ? (f.t[i] < 0 || f.t[i] >= nt) : f.t[i] != 0) return false;
    }
    if (f.reference < 0 || f.reference >= nv || f.material < 0) return false;
  }
  return true;
}

void QVMesh::Write(StreamIO& s, void*) {
  int32_t version = 1;
  WriteStoredWord(s, version);
  QVPartBase::Write(s, &version);
  WriteStoredWord(s, VertexCount());
  WriteStoredWord(s, TexCoordCount());
  WriteStoredWord(s, FaceCount());
  for (const MeshVertex& v : vertices)
    for (float f : {v.position.x, v.position.y, v.position.z, v.normal.x, v.normal.y, v.normal.z})
      WriteStoredWord(s, FloatWord(f));
  for (const MeshTexCoord& t : texCoords) {
    WriteStoredWord(s, FloatWord(t.u));
    WriteStoredWord(s, FloatWord(t.v));
  }
  for (const MeshFace& f : faces) {
    for (int32_t w : f.v) WriteStoredWord(s, w);
    for (int32_t w : f.t) WriteStoredWord(s, w);
    WriteStoredWord(s, f.reference);
    WriteStoredWord(s, f.material);
    WriteStoredWord(s, f.spare[0]);
    WriteStoredWord(s, f.spare[1]);
  }
}

void QVMesh::Dump(int32_t level, int32_t indent) {
  QVPartBase::Dump(level, indent);
  if (level == 0) return;
  const int w = indent;
  std::printf("%*cfnVertices: %d\n", w, ' ', VertexCount());
  for (int32_t i = 0; i < VertexCount(); ++i) {
    const MeshVertex& v = vertices[size_t(i)];
    std::printf("%*cV[%3d]: (%8f,%8f,%8f) (%8f,%8f,%8f)\n", w, ' ', i, double(v.position.x), double(v.position.y),
                double(v.position.z), double(v.normal.x), double(v.normal.y), double(v.normal.z));
  }
  std::printf("%*cfnTextureCoords: %d\n", w, ' ', TexCoordCount());
  for (int32_t i = 0; i < TexCoordCount(); ++i)
    std::printf("%*cT[%3d]: (%8f,%8f\n", w, ' ', i, double(texCoords[size_t(i)].u), double(texCoords[size_t(i)].v));
  std::printf("%*cfnFaces: %d\n", w, ' ', FaceCount());
  for (int32_t i = 0; i < FaceCount(); ++i) {
    const MeshFace& f = faces[size_t(i)];
    std::printf("%*cFace: %d Center: %d Material: %d\n", w, ' ', i, f.reference, f.material);
    std::printf("%*c Verts: %d %d %d %d, Texts: %d %d %d %d\n", w, ' ', f.v[0], f.v[1], f.v[2], f.v[3], f.t[0], f.t[1],
                f.t[2], f.t[3]);
  }
}

int32_t QVMeshOldForm::GetStoredSize() {
  return QVPartBase::GetStoredSize() + 12 + 24 * VertexCount() + 8 * TexCoordCount() + 28 * FaceCount();
}

namespace {
int32_t ToWhole(float f) {
  if (!(f == f)) return 0;
  if (f >= 2147483647.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(f);
}
void WriteHalf(StreamIO& s, int32_t v) {
  const int16_t h = static_cast<int16_t>(std::clamp(v, -32768, 32767));
  uint8_t b[2];
  StoreLe16(b, static_cast<uint16_t>(h));
  s.Write(2, b);
}
}  // namespace

void QVMeshOldForm::Write(StreamIO& s, void*) {
  int32_t version = 0;
  QVPartBase::Write(s, &version);
  WriteStoredWord(s, VertexCount());
  WriteStoredWord(s, TexCoordCount());
  WriteStoredWord(s, FaceCount());
  for (const MeshVertex& v : vertices) {
    for (float f : {v.position.x, v.position.y, v.position.z}) WriteStoredWord(s, ToWhole(f));
    for (float f : {v.normal.x, v.normal.y, v.normal.z}) WriteStoredWord(s, ToWhole(f * 65536.0f));
  }
  for (const MeshTexCoord& t : texCoords) {
    WriteStoredWord(s, ToWhole(t.u * 65536.0f));
    WriteStoredWord(s, ToWhole(t.v * 65536.0f));
  }
  for (const MeshFace& f : faces) {
    for (int32_t w : f.v) WriteHalf(s, w);
    for (int32_t w : f.t) WriteHalf(s, w);
    WriteHalf(s, f.reference);
    WriteHalf(s, f.material);
    WriteStoredWord(s, f.spare[0]);
    WriteStoredWord(s, f.spare[1]);
  }
}

ClassItem* QVMesh::ReadCurrent(StreamIO& s, void*) {
  int32_t version = 0;
  if (!ReadStoredWord(s, &version)) return nullptr;
  return MakeMesh(s, version);
}

ClassItem* QVMesh::ReadOld(StreamIO& s, void*) { return MakeMesh(s, 0); }

void QVMesh::Render(int32_t code) {
  LoadPartTransform(*this);
  QVCamera* camera = CurrentCamera();
  RenderContext* rc = RenderContext::Current();
  if (!camera || !rc || !rc->materialList || faces.empty()) return;
  if (LightSet* set = LightSet::Active()) set->PreparePart(fCenter, fRadius);
  if (code != 0) {
    code = camera->SphereVisibility(fCenter, fRadius);
    if (code == kClipOutside) return;
  }
  MeshScratch& s = S();
  MeshDrawStats& st = s.stats;
  st = {fIDnumber, 0, FaceCount(), 0, VertexCount(), 0};

  int32_t count = 0, marked = 0;
  auto mark = [&](int32_t v, int32_t bits) {
    if (!s.flags[v]) s.marked[marked++] = v;
    s.flags[v] |= bits;
  };
  const QVMaterialList& list = *rc->materialList;
  const QVPerspectiveCamera* perspective = PlainPerspective(camera);
  const PerspectiveFacing facing{camera->cameraPositionInObject};
  // The visible faces first, then their vertices: about half the faces face the camera, and
  // with no branch on that the loads of one face need not wait for the test of the last.
  if (perspective && faces.size() <= size_t(kMaxMeshFaces)) {
    // Each face is written at the end of the list and counts only when it shows.
    for (const MeshFace& f : faces) {
      const QVMaterial* m = list.Face(f.material);
      const bool drawn = m && m->type != QVMaterial::kNull;
      s.visibleMaterial[count] = m;
      s.visible[count] = &f;
      count += (facing.Towards(vertices[size_t(f.reference)]) & drawn) ? 1 : 0;
    }
  } else {
    for (const MeshFace& f : faces) {
      const MeshVertex& ref = vertices[size_t(f.reference)];
      if (perspective ? !facing.Towards(ref)
                      : camera->FaceOrientation(FacePlane{ref.position, ref.normal}) != kFaceTowards)
        continue;
      const QVMaterial* m = list.Face(f.material);
      if (!m || m->type == QVMaterial::kNull) continue;
      s.visibleMaterial[count] = m;
      s.visible[count++] = &f;
    }
  }
  for (int32_t i = 0; i < count; ++i) {
    const MeshFace& f = *s.visible[i];
    const QVMaterial& m = *s.visibleMaterial[i];
    const int32_t bits = m.shading == QVMaterial::kSmooth ? kNeedsLight | kNeedsTransform : kNeedsTransform;
    mark(f.v[0], bits);
    mark(f.v[1], bits);
    mark(f.v[2], bits);
    if (f.v[3] != f.v[2]) mark(f.v[3], bits);
    if (m.shading == QVMaterial::kFlat) mark(f.reference, kNeedsLight | kNeedsTransform);
  }
  st.visibleFaces = count;
  st.litVertices = LightMarked(s, vertices, marked);
  PrepareFaces(s, rc);

  if (code & kClipCrossesNear) {
    bool anyBehind = false;
    if (perspective) {
      anyBehind = ProjectMarkedNear(s, vertices, marked, *perspective);
    } else {
      for (int32_t k = 0; k < marked; ++k) {
        const int32_t i = s.marked[k];
        CachedVertex& c = s.cache[i];
        TransformPoint(vertices[size_t(i)].position, camera->objectToCamera, c.camera);
        if (c.camera.y >= camera->nearDistance && c.camera.y > 0.0f) {
          ProjectedVertex p;
          camera->ProjectPoint(c.camera, p);
          c.screen = ToRaster(p);
          s.flags[i] = 0;
        } else {
          s.flags[i] = kBehind;
          anyBehind = true;
        }
      }
    }
    PrepareRejection(s, rc->surface);
    if (anyBehind) {
      DrawClipped(count);
      for (int32_t k = 0; k < marked; ++k) s.flags[s.marked[k]] = 0;
    } else {
      DrawDirect(count);
    }
  } else if (perspective) {
    ProjectMarked(s, vertices, marked,
                  PerspectiveProjection{perspective->objectToScreen, perspective->xCentre, perspective->yCentre});
  } else {
    for (int32_t k = 0; k < marked; ++k) {
      const int32_t i = s.marked[k];
      CachedVertex& c = s.cache[i];
      ProjectedVertex p;
      camera->TransformProjectPoint(vertices[size_t(i)].position, p);
      c.screen = ToRaster(p);
      s.flags[i] = 0;
    }
  }
  if (!(code & kClipCrossesNear)) {
    GFXSurface* surface = rc->surface;
    const uint32_t saved = surface ? surface->flags & kSurfaceClip : 0;
    if (surface) surface->flags = (surface->flags & ~kSurfaceClip) | (code != 0 ? kSurfaceClip : 0);
    PrepareRejection(s, surface);
    DrawDirect(count);
    if (surface) surface->flags = (surface->flags & ~kSurfaceClip) | saved;
  }
  TraceMeshDraw(st);
}

void QVMesh::DrawDirect(int32_t count) {
  MeshScratch& s = S();
  for (int32_t i = 0; i < count; ++i) {
    const MeshFace& f = *s.visible[i];
    const QVMaterial& m = *s.visibleMaterial[i];
    const ModeDraw& d = DrawOf(m);
    const DrawFn fn = f.IsTriangle() ? d.triangle : d.quad;
    if (fn) fn(*this, f, m);
  }
}

void QVMesh::DrawClipped(int32_t count) {
  MeshScratch& s = S();
  const QVCamera* camera = CurrentCamera();
  const float nearDistance = camera->nearDistance;
  for (int32_t i = 0; i < count; ++i) {
    const MeshFace& f = *s.visible[i];
    const QVMaterial& m = *s.visibleMaterial[i];
    const ModeDraw& d = DrawOf(m);
    const int32_t corners = f.IsTriangle() ? 3 : 4;
    int32_t mask = 0;
    for (int32_t k = 0; k < corners; ++k)
      if (s.flags[f.v[k]] & kBehind) mask |= 1 << k;
    if (mask == 0) {
      const DrawFn fn = corners == 3 ? d.triangle : d.quad;
      if (fn) fn(*this, f, m);
      continue;
    }
    if (mask == (1 << corners) - 1 || (corners == 4 && (mask == 5 || mask == 10))) continue;
    ++s.stats.clippedFaces;
    const bool textured = m.type == QVMaterial::kTexture && !texCoords.empty();
    const bool smooth = m.shading == QVMaterial::kSmooth;
    int32_t out = 0;
    for (int32_t k = 0; k < corners && out < kClipRoom; ++k) {
      const int32_t a = f.v[k], b = f.v[(k + 1) % corners];
      const int32_t ta = f.t[k], tb = f.t[(k + 1) % corners];
      const bool aBehind = (mask >> k) & 1, bBehind = (mask >> ((k + 1) % corners)) & 1;
      if (!aBehind) {
        s.clipScreen[out] = s.cache[a].screen;
        s.clipTex[out] = textured ? texCoords[size_t(ta)] : MeshTexCoord{};
        s.clipLight[out] = LightOf(s, a);
        ++out;
      }
      if (aBehind != bBehind && out < kClipRoom) {
        const Vector3& pa = s.cache[a].camera;
        const Vector3& pb = s.cache[b].camera;
        const float t = (nearDistance - pa.y) / (pb.y - pa.y);
        Vector3 cut = pa + (pb - pa) * t;
        cut.y = nearDistance;
        ProjectedVertex p;
        camera->ProjectPoint(cut, p);
        s.clipScreen[out] = ToRaster(p);
        if (textured) {
          const MeshTexCoord& ua = texCoords[size_t(ta)];
          const MeshTexCoord& ub = texCoords[size_t(tb)];
          s.clipTex[out] = {ua.u + (ub.u - ua.u) * t, ua.v + (ub.v - ua.v) * t};
        } else {
          s.clipTex[out] = {};
        }
        if (smooth) {
          const VertexLight& la = LightOf(s, a);
          const VertexLight& lb = LightOf(s, b);
          s.clipLight[out] = {TruncLerp(la.red, lb.red, t), TruncLerp(la.green, lb.green, t),
                              TruncLerp(la.blue, lb.blue, t)};
        } else {
          s.clipLight[out] = {};
        }
        ++out;
      }
    }
    static constexpr int32_t kFirst[4] = {0, 1, 2, 3}, kTail[3] = {0, 3, 4};
    if (out == 3) {
      if (d.clippedTriangle) d.clippedTriangle(*this, f, m, kFirst);
    } else if (out == 4) {
      if (d.clippedQuad) d.clippedQuad(*this, f, m, kFirst);
    } else if (out == 5) {
      if (d.clippedQuad) d.clippedQuad(*this, f, m, kFirst);
      if (d.clippedTriangle) d.clippedTriangle(*this, f, m, kTail);
    }
  }
}
