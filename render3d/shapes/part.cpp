#include "render3d/shapes/part.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "services/little_endian.h"
#include "services/record_layout.h"
#include "services/state_reset.h"
#include "services/stream_io.h"
#include "gfx/draw_table.h"
#include "gfx/gfx_surface.h"
#include "render3d/math/camera.h"
#include "render3d/shapes/light_set.h"
#include "render3d/shapes/part_record.h"
#include "render3d/shapes/render_context.h"
#include "render3d/shapes/stored_words.h"

namespace {

const size_t kPartRecordSize = StoredRecordSize<PartRecord>();
static_assert(kPartRecordBytes == 24);

constexpr int32_t kSmallestChunk = 8;

// R·p + t and R·p, here where the hit tests can have them inline.
inline Vector3 Carry(const Vector3& p, const Transform3& t) {
  const Rotation3& r = t.rotation;
  return {r.r00 * p.x + r.r01 * p.y + r.r02 * p.z + t.translation.x, r.r10 * p.x + r.r11 * p.y + r.r12 * p.z + t.translation.y,
          r.r20 * p.x + r.r21 * p.y + r.r22 * p.z + t.translation.z};
}
inline Vector3 Turn(const Vector3& p, const Transform3& t) {
  const Rotation3& r = t.rotation;
  return {r.r00 * p.x + r.r01 * p.y + r.r02 * p.z, r.r10 * p.x + r.r11 * p.y + r.r12 * p.z,
          r.r20 * p.x + r.r21 * p.y + r.r22 * p.z};
}

#if defined(__SSE2__)
// x, y, z in the low lanes, 0 in the last (no load past the vector).
[[gnu::always_inline]] inline __m128 Load3(const Vector3& v) {
  return _mm_movelh_ps(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&v.x))), _mm_load_ss(&v.z));
}
#endif

inline int32_t OutcodeIn(const Vector3& lo, const Vector3& hi, const Vector3& p) {
  int32_t code = p.x < lo.x ? 1 : (p.x > hi.x ? 2 : 0);
  code |= p.y < lo.y ? 4 : (p.y > hi.y ? 8 : 0);
  code |= p.z < lo.z ? 16 : (p.z > hi.z ? 32 : 0);
  return code;
}

// Version 0 keeps whole numbers, truncated toward zero; what no int32 holds stops at its limits
// (NaN is 0).
uint32_t ToStored(float value, int32_t version) {
  if (version != 0) return std::bit_cast<uint32_t>(value);
  if (!(value == value)) return 0;
  if (value >= 2147483647.0f) return static_cast<uint32_t>(INT32_MAX);
  if (value <= -2147483648.0f) return static_cast<uint32_t>(INT32_MIN);
  return static_cast<uint32_t>(static_cast<int32_t>(value));
}

// The base's fields from its record's 24 bytes, read whole just before.
inline bool DecodeBase(const uint8_t* bytes, QVPartBase& p, void* argument) { return DecodePartRecord(bytes, p, argument); }

bool ReadBaseBody(StreamIO& s, QVPartBase& p, void* argument) {
  uint8_t bytes[24];
  static_assert(sizeof bytes == 24);
  if (kPartRecordSize != sizeof bytes) return false;
  if (const uint8_t* in = TakeChunkBytes(s, static_cast<int32_t>(sizeof bytes))) return DecodeBase(in, p, argument);
  if (!s.Read(static_cast<int32_t>(sizeof bytes), bytes)) return false;
  return DecodeBase(bytes, p, argument);
}

void WriteBaseBody(StreamIO& s, const QVPartBase& p, void* argument) {
  const int32_t version = ShapeVersionOf(argument);
  PartRecord r;
  r.transform = p.fTransform;
  r.id = p.fIDnumber;
  r.radius = ToStored(p.fRadius, version);
  r.centreX = ToStored(p.fCenter.x, version);
  r.centreY = ToStored(p.fCenter.y, version);
  r.centreZ = ToStored(p.fCenter.z, version);
  std::vector<uint8_t> bytes;
  AppendRecord(bytes, r);
  s.Write(static_cast<int32_t>(bytes.size()), bytes.data());
}

// The eight corners of a box carried by a transform: 0 the minimum, 1-3 along x, y, z, then
// 4 = 1 + y, 5 = 1 + z, 6 = 2 + z, 7 = 4 + z.
void Corners(const Box& box, const Transform3& t, Vector3 out[8]) {
  out[0] = Carry(box.minimum, t);
  const Vector3 ex = Turn(Vector3{box.maximum.x - box.minimum.x, 0, 0}, t);
  const Vector3 ey = Turn(Vector3{0, box.maximum.y - box.minimum.y, 0}, t);
  const Vector3 ez = Turn(Vector3{0, 0, box.maximum.z - box.minimum.z}, t);
  out[1] = out[0] + ex;
  out[2] = out[0] + ey;
  out[3] = out[0] + ez;
  out[4] = out[1] + ey;
  out[5] = out[1] + ez;
  out[6] = out[2] + ez;
  out[7] = out[4] + ez;
}

constexpr int kEdges[12][2] = {{0, 1}, {0, 2}, {0, 3}, {4, 1}, {4, 2}, {4, 7},
                               {5, 1}, {5, 3}, {5, 7}, {6, 2}, {6, 3}, {6, 7}};

float Axis(const Vector3& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

// The point of p-q on the plane axis = value, measured from p.
Vector3 Cut(const Vector3& p, const Vector3& q, int axis, float value) {
  const float t = (value - Axis(p, axis)) / (Axis(q, axis) - Axis(p, axis));
  return p + (q - p) * t;
}

bool Within(const Box& b, const Vector3& v, int axis) {
  const float x = Axis(v, axis);
  return x >= Axis(b.minimum, axis) && x <= Axis(b.maximum, axis);
}

// The cut lies on the face of the plane across this axis.
bool OnFace(const Box& b, const Vector3& cut, int axis) {
  const int a = axis == 0 ? 1 : 0, c = axis == 2 ? 1 : 2;
  return Within(b, cut, a) && Within(b, cut, c);
}

// The planes p's code names, x then y then z; true on the first cut that lies on the face. The
// axes are unrolled, so no component is picked by a branch; the cut's other two components are
// worked out as Cut does.
bool CutsFace(const Box& b, int32_t code, const Vector3& p, const Vector3& q) {
  const float lo[3] = {b.minimum.x, b.minimum.y, b.minimum.z}, hi[3] = {b.maximum.x, b.maximum.y, b.maximum.z};
  const float from[3] = {p.x, p.y, p.z}, to[3] = {q.x, q.y, q.z};
#pragma GCC unroll 3
  for (int axis = 0; axis < 3; ++axis) {
    const int32_t below = 1 << (2 * axis), above = below << 1;
    if (!(code & (below | above))) continue;
    const float plane = (code & below) ? lo[axis] : hi[axis];
    const float t = (plane - from[axis]) / (to[axis] - from[axis]);
    const int u = axis == 0 ? 1 : 0, w = axis == 2 ? 1 : 2;
    const float cu = from[u] + (to[u] - from[u]) * t, cw = from[w] + (to[w] - from[w]) * t;
    if (cu >= lo[u] && cu <= hi[u] && cw >= lo[w] && cw <= hi[w]) return true;
  }
  return false;
}

// --- part transform levels ---

struct CameraState {
  Transform3 objectToCamera, objectToWorld, objectToScreen;
  Vector3 cameraPositionInObject;
};

struct PartTransforms {
  const Transform3* table = nullptr;
  int32_t count = 0;
  int32_t current = 0;
  bool cached[kPartTransformLevels] = {};
  CameraState states[kPartTransformLevels];
  Transform3 base;
};

PartTransforms& T() {
  static PartTransforms t;
  return t;
}

CameraState Save(const QVCamera& c) {
  return {c.objectToCamera, c.objectToWorld, c.objectToScreen, c.cameraPositionInObject};
}

}  // namespace

// A loaded item as a part, or null.
static QVPartBase* AsPart(ClassItem* item) {
  return item ? static_cast<QVPartBase*>(item->Interface(&kPartInterface)) : nullptr;
}

// --- part blocks ---

namespace {

// A list's child slots come from the same blocks as the parts: a word before the slots keeps
// their number, so a list freed half read gives back the block it took. The slots are left
// unset: every caller fills each one before its list counts it.
QVPartBase** NewPartSlots(int32_t count) {
  if (count <= 0) return nullptr;
  const std::size_t bytes = sizeof(std::size_t) + static_cast<std::size_t>(count) * sizeof(QVPartBase*);
  void* block = part_blocks::Take(bytes);
  if (!block) throw std::bad_alloc();
  *static_cast<std::size_t*>(block) = bytes;
  return reinterpret_cast<QVPartBase**>(static_cast<std::size_t*>(block) + 1);
}

void FreePartSlots(QVPartBase** slots) {
  if (!slots) return;
  std::size_t* block = reinterpret_cast<std::size_t*>(slots) - 1;
  part_blocks::Give(block, *block);
}

}  // namespace

QVPartBase** QVPartList::NewSlotBlock(int32_t count) { return NewPartSlots(count); }

void QVPartList::FreeSlotBlock(QVPartBase** slots) { FreePartSlots(slots); }

thread_local constinit part_blocks::Lists part_blocks::t_lists;

// --- QVPartBase ---

QVPartBase* QVPartBase::FindPart(int32_t id) { return id == fIDnumber ? this : nullptr; }

void QVPartBase::ComputeBounds() { boundsMin = boundsMax = fCenter; }

void QVPartBase::RenderBounds(int32_t clip) {
  LoadPartTransform(*this);
  QVCamera* camera = CurrentCamera();
  RenderContext* rc = RenderContext::Current();
  if (!camera || !rc || !rc->surface) return;
  if (clip != kClipInside && camera->SphereVisibility(fCenter, fRadius) != kClipInside) return;
  Vector3 corners[8];
  Corners(Bounds(), camera->objectToCamera, corners);
  ProjectedVertex screen[8];
  camera->ProjectPoints(8, corners, screen);
  IntPoint points[8];
  for (int i = 0; i < 8; ++i) points[i] = {screen[i].x >> rc->shift, screen[i].y >> rc->shift};
  const DrawTable* table = rc->surface->GetDrawTable();
  for (const auto& e : kEdges) table->line(rc->surface, &points[e[0]], &points[e[1]], 0);
}

int32_t QVPartBase::Collect(CollectList& list) {
  if (list.count >= kCollectRoom) return 0;
  list.parts[list.count++] = this;
  return 1;
}

bool QVPartBase::HitTest(const Transform3& toThis, const QVPartBase& other) const {
  return SphereTest(toThis, Sphere{other.fCenter, other.fRadius}) && BoxTest(toThis, other.Bounds());
}

bool QVPartBase::SphereTest(const Transform3& toThis, const Sphere& sphere) const {
  const Vector3 c = Carry(sphere.centre, toThis);
  const float reach = sphere.radius + fRadius;
  return Vector3::DistanceSquared(c, fCenter) <= reach * reach;
}

int32_t QVPartBase::Outcode(const Vector3& p) const { return OutcodeIn(boundsMin, boundsMax, p); }

bool QVPartBase::BoxTest(const Transform3& toThis, const Box& box) const {
  Vector3 c[8];
  Corners(box, toThis, c);
  int32_t codes[8];
  for (int i = 0; i < 8; ++i) {
    codes[i] = OutcodeIn(boundsMin, boundsMax, c[i]);
    if (codes[i] == 0) return true;
  }
  const Box mine = Bounds();
  for (const auto& e : kEdges) {
    const int32_t p = codes[e[0]], q = codes[e[1]];
    if ((p & q) == 0 && CutsFace(mine, p, c[e[0]], c[e[1]])) return true;
  }
  return false;
}

bool PortableSegmentHitsBox(const QVPartBase& part, const Transform3& toPart, const Segment& s) {
  const Vector3 a = Carry(s.start, toPart), b = Carry(s.end, toPart);
  const int32_t ca = OutcodeIn(part.boundsMin, part.boundsMax, a), cb = OutcodeIn(part.boundsMin, part.boundsMax, b);
  if (ca == 0 || cb == 0) return true;
  if (ca & cb) return false;
  return CutsFace(part.Bounds(), ca, a, b);
}

#if defined(__SSE2__)
// The same test with the three axes in the lanes of one register: each lane does the scalar
// test's own operations in its order, so the answers are the same bit for bit.
bool QVPartBase::SegmentHitsBox(const Transform3& toThis, const Segment& s) const {
  // The rotation's nine numbers and the segment's six lie one after another.
  static_assert(sizeof(Rotation3) == 9 * sizeof(float) && offsetof(Rotation3, r22) == 8 * sizeof(float));
  static_assert(sizeof(Segment) == 6 * sizeof(float) && offsetof(Segment, end) == 3 * sizeof(float));
  const float* m = &toThis.rotation.r00;  // r00 r10 r01 r11 r20 r21 r02 r12 r22
  const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
  const __m128 q0 = _mm_loadu_ps(m), q1 = _mm_loadu_ps(m + 4), r22 = _mm_load_ss(m + 8);
  const __m128 c0 = _mm_and_ps(_mm_movelh_ps(q0, q1), xyz);                      // r00 r10 r20
  const __m128 c1 = _mm_and_ps(_mm_shuffle_ps(q0, q1, _MM_SHUFFLE(1, 1, 3, 2)), xyz);  // r01 r11 r21
  const __m128 c2 = _mm_and_ps(_mm_shuffle_ps(q1, r22, _MM_SHUFFLE(0, 0, 3, 2)), xyz);  // r02 r12 r22
  const __m128 t = Load3(toThis.translation);
  // The segment's six numbers in two loads: start x y z (end x), (start z) end x y z.
  const __m128 first = _mm_loadu_ps(&s.start.x), second = _mm_loadu_ps(&s.start.z);
  auto carry = [&](__m128 x, __m128 y, __m128 z) {
    return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, x), _mm_mul_ps(c1, y)), _mm_mul_ps(c2, z)), t);
  };
  const __m128 a = carry(_mm_shuffle_ps(first, first, _MM_SHUFFLE(0, 0, 0, 0)), _mm_shuffle_ps(first, first, _MM_SHUFFLE(1, 1, 1, 1)),
                         _mm_shuffle_ps(first, first, _MM_SHUFFLE(2, 2, 2, 2)));
  const __m128 b = carry(_mm_shuffle_ps(second, second, _MM_SHUFFLE(1, 1, 1, 1)), _mm_shuffle_ps(second, second, _MM_SHUFFLE(2, 2, 2, 2)),
                         _mm_shuffle_ps(second, second, _MM_SHUFFLE(3, 3, 3, 3)));
  const __m128 lo = Load3(boundsMin), hi = Load3(boundsMax);
  // Per point: the axes it lies below, and those it lies above but not below. The last lanes
  // are all 0 (or NaN), so they never count.
  const int belowA = _mm_movemask_ps(_mm_cmplt_ps(a, lo)), aboveA = _mm_movemask_ps(_mm_cmpgt_ps(a, hi)) & ~belowA;
  const int belowB = _mm_movemask_ps(_mm_cmplt_ps(b, lo)), aboveB = _mm_movemask_ps(_mm_cmpgt_ps(b, hi)) & ~belowB;
  const int outA = belowA | aboveA, outB = belowB | aboveB;
  if (outA == 0 || outB == 0) return true;
  if ((belowA & belowB) | (aboveA & aboveB)) return false;
  // The planes a lies outside of: where the segment crosses each, and whether that point lies
  // on the face (the other two axes within the box).
  const __m128 belowMaskA = _mm_cmplt_ps(a, lo);
  const __m128 plane = _mm_or_ps(_mm_and_ps(belowMaskA, lo), _mm_andnot_ps(belowMaskA, hi));
  const __m128 d = _mm_sub_ps(b, a);
  const __m128 cutAt = _mm_div_ps(_mm_sub_ps(plane, a), d);
  auto onFace = [&](__m128 at, int axis) {
    const __m128 cut = _mm_add_ps(a, _mm_mul_ps(d, at));
    const int within = _mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(cut, lo), _mm_cmple_ps(cut, hi)));
    return ((outA >> axis) & 1) & (((within | (1 << axis)) & 7) == 7);
  };
  const int face = onFace(_mm_shuffle_ps(cutAt, cutAt, _MM_SHUFFLE(0, 0, 0, 0)), 0) |
                   onFace(_mm_shuffle_ps(cutAt, cutAt, _MM_SHUFFLE(1, 1, 1, 1)), 1) |
                   onFace(_mm_shuffle_ps(cutAt, cutAt, _MM_SHUFFLE(2, 2, 2, 2)), 2);
  return face != 0;
}
#else
bool QVPartBase::SegmentHitsBox(const Transform3& toThis, const Segment& s) const {
  return PortableSegmentHitsBox(*this, toThis, s);
}
#endif

#if defined(__SSE2__)
namespace {

// Four parts' boxes and four segments, one axis of the four in each register: every lane does
// the one-pair test's operations in its order, so the answers are the same bit for bit, and
// with no branch a run of hits and misses costs no mispredictions. Bit k of the answer is pair k.
struct Lanes3 {
  __m128 x, y, z;
};

// Four runs of six floats across lanes: numbers 0-2 in first, 3-5 in second.
[[gnu::always_inline]] inline void LoadSixAcross(const float* p0, const float* p1, const float* p2, const float* p3, Lanes3& first, Lanes3& second) {
  __m128 a0 = _mm_loadu_ps(p0), a1 = _mm_loadu_ps(p1), a2 = _mm_loadu_ps(p2), a3 = _mm_loadu_ps(p3);
  __m128 b0 = _mm_loadu_ps(p0 + 2), b1 = _mm_loadu_ps(p1 + 2), b2 = _mm_loadu_ps(p2 + 2), b3 = _mm_loadu_ps(p3 + 2);
  _MM_TRANSPOSE4_PS(a0, a1, a2, a3);  // numbers 0 1 2 3
  _MM_TRANSPOSE4_PS(b0, b1, b2, b3);  // numbers 2 3 4 5
  first = {a0, a1, a2};
  second = {a3, b2, b3};
}

// Four vectors across lanes.
[[gnu::always_inline]] inline Lanes3 LoadAcross(const Vector3& v0, const Vector3& v1, const Vector3& v2, const Vector3& v3) {
  __m128 a0 = Load3(v0), a1 = Load3(v1), a2 = Load3(v2), a3 = Load3(v3);
  _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
  return {a0, a1, a2};
}

struct Pose4 {
  __m128 r00, r01, r02, r10, r11, r12, r20, r21, r22, tx, ty, tz;
  [[gnu::always_inline]] explicit Pose4(const Transform3& t)
      : r00(_mm_set1_ps(t.rotation.r00)), r01(_mm_set1_ps(t.rotation.r01)), r02(_mm_set1_ps(t.rotation.r02)),
        r10(_mm_set1_ps(t.rotation.r10)), r11(_mm_set1_ps(t.rotation.r11)), r12(_mm_set1_ps(t.rotation.r12)),
        r20(_mm_set1_ps(t.rotation.r20)), r21(_mm_set1_ps(t.rotation.r21)), r22(_mm_set1_ps(t.rotation.r22)),
        tx(_mm_set1_ps(t.translation.x)), ty(_mm_set1_ps(t.translation.y)), tz(_mm_set1_ps(t.translation.z)) {}
  // R·p + t, summed in Carry's order.
  [[gnu::always_inline]] Lanes3 Carry(const Lanes3& p) const {
    return {Row(r00, r01, r02, tx, p), Row(r10, r11, r12, ty, p), Row(r20, r21, r22, tz, p)};
  }
  [[gnu::always_inline]] static __m128 Row(__m128 a, __m128 b, __m128 c, __m128 t, const Lanes3& p) {
    return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(a, p.x), _mm_mul_ps(b, p.y)), _mm_mul_ps(c, p.z)), t);
  }
};

[[gnu::always_inline]] inline __m128 Within4(__m128 v, __m128 lo, __m128 hi) { return _mm_and_ps(_mm_cmpge_ps(v, lo), _mm_cmple_ps(v, hi)); }

// Whether the cut of a-b with the plane across one axis (u, w the other two) lies on its face,
// in the lanes where a lies outside across that axis.
[[gnu::always_inline]] inline __m128 FaceCut4(__m128 below, __m128 out, __m128 a, __m128 b, __m128 lo, __m128 hi, __m128 au, __m128 bu, __m128 lu,
                       __m128 hu, __m128 aw, __m128 bw, __m128 lw, __m128 hw) {
  const __m128 plane = _mm_or_ps(_mm_and_ps(below, lo), _mm_andnot_ps(below, hi));
  const __m128 t = _mm_div_ps(_mm_sub_ps(plane, a), _mm_sub_ps(b, a));
  const __m128 cu = _mm_add_ps(au, _mm_mul_ps(_mm_sub_ps(bu, au), t));
  const __m128 cw = _mm_add_ps(aw, _mm_mul_ps(_mm_sub_ps(bw, aw), t));
  return _mm_and_ps(out, _mm_and_ps(Within4(cu, lu, hu), Within4(cw, lw, hw)));
}

// Four pairs' test. Without faces: the pairs with an end inside (hits), and in *open those
// still undecided, neither inside nor with both ends beyond one plane. With faces: the answers.
template <bool kFaces>
[[gnu::always_inline]] inline int Test4(const Pose4& pose, const QVPartBase* const* parts, const Segment* const* segments, int* open) {
  Lanes3 lo, hi, start, end;
  if (&parts[0]->boundsMax.x == &parts[0]->boundsMin.x + 3) {
    // The box's six numbers lie one after another (as in every build so far).
    LoadSixAcross(&parts[0]->boundsMin.x, &parts[1]->boundsMin.x, &parts[2]->boundsMin.x, &parts[3]->boundsMin.x, lo, hi);
  } else {
    lo = LoadAcross(parts[0]->boundsMin, parts[1]->boundsMin, parts[2]->boundsMin, parts[3]->boundsMin);
    hi = LoadAcross(parts[0]->boundsMax, parts[1]->boundsMax, parts[2]->boundsMax, parts[3]->boundsMax);
  }
  LoadSixAcross(&segments[0]->start.x, &segments[1]->start.x, &segments[2]->start.x, &segments[3]->start.x, start, end);
  const Lanes3 a = pose.Carry(start), b = pose.Carry(end);
  // Outcodes per axis: below wins over above, as in OutcodeIn.
  const __m128 belowAx = _mm_cmplt_ps(a.x, lo.x), belowAy = _mm_cmplt_ps(a.y, lo.y), belowAz = _mm_cmplt_ps(a.z, lo.z);
  const __m128 aboveAx = _mm_andnot_ps(belowAx, _mm_cmpgt_ps(a.x, hi.x));
  const __m128 aboveAy = _mm_andnot_ps(belowAy, _mm_cmpgt_ps(a.y, hi.y));
  const __m128 aboveAz = _mm_andnot_ps(belowAz, _mm_cmpgt_ps(a.z, hi.z));
  const __m128 belowBx = _mm_cmplt_ps(b.x, lo.x), belowBy = _mm_cmplt_ps(b.y, lo.y), belowBz = _mm_cmplt_ps(b.z, lo.z);
  const __m128 aboveBx = _mm_andnot_ps(belowBx, _mm_cmpgt_ps(b.x, hi.x));
  const __m128 aboveBy = _mm_andnot_ps(belowBy, _mm_cmpgt_ps(b.y, hi.y));
  const __m128 aboveBz = _mm_andnot_ps(belowBz, _mm_cmpgt_ps(b.z, hi.z));
  const __m128 outAx = _mm_or_ps(belowAx, aboveAx), outAy = _mm_or_ps(belowAy, aboveAy), outAz = _mm_or_ps(belowAz, aboveAz);
  const __m128 outA = _mm_or_ps(outAx, _mm_or_ps(outAy, outAz));
  const __m128 outB = _mm_or_ps(_mm_or_ps(belowBx, aboveBx), _mm_or_ps(_mm_or_ps(belowBy, aboveBy), _mm_or_ps(belowBz, aboveBz)));
  const __m128 apart = _mm_or_ps(_mm_or_ps(_mm_and_ps(belowAx, belowBx), _mm_and_ps(aboveAx, aboveBx)),
                                 _mm_or_ps(_mm_or_ps(_mm_and_ps(belowAy, belowBy), _mm_and_ps(aboveAy, aboveBy)),
                                           _mm_or_ps(_mm_and_ps(belowAz, belowBz), _mm_and_ps(aboveAz, aboveBz))));
  // An end inside is a hit; else both ends beyond one plane is a miss; else a cut on a face.
  const __m128 outside = _mm_and_ps(outA, outB);
  const int inside = ~_mm_movemask_ps(outside) & 15;
  if constexpr (!kFaces) {
    *open = _mm_movemask_ps(_mm_andnot_ps(apart, outside));
    return inside;
  } else {
    const __m128 face = _mm_or_ps(
        FaceCut4(belowAx, outAx, a.x, b.x, lo.x, hi.x, a.y, b.y, lo.y, hi.y, a.z, b.z, lo.z, hi.z),
        _mm_or_ps(FaceCut4(belowAy, outAy, a.y, b.y, lo.y, hi.y, a.x, b.x, lo.x, hi.x, a.z, b.z, lo.z, hi.z),
                  FaceCut4(belowAz, outAz, a.z, b.z, lo.z, hi.z, a.x, b.x, lo.x, hi.x, a.y, b.y, lo.y, hi.y)));
    return inside | (_mm_movemask_ps(_mm_andnot_ps(apart, face)) & 15);
  }
}

}  // namespace
#endif

#if defined(__SSE2__)
namespace {

// The whole runs of four: most pairs are settled by their outcodes alone, so a run is sorted
// first and only the pairs left open have their face cuts worked out, four at a time. Returns
// the hits; *done the pairs tested.
[[gnu::always_inline]] inline int32_t SegmentRuns(const Transform3& toParts, const QVPartBase* const* parts,
                                                  const Segment* segments, int32_t count, bool* hits, int32_t* done) {
  constexpr int32_t kRun = 64;
  const Pose4 pose(toParts);
  const int32_t whole = count & ~3;
  int32_t found = 0, i = 0;
  while (i < whole) {
    const int32_t runEnd = whole - i < kRun ? whole : i + kRun;
    int32_t open[kRun];
    int32_t opened = 0;
    for (; i < runEnd; i += 4) {
      const Segment* const four[4] = {segments + i, segments + i + 1, segments + i + 2, segments + i + 3};
      int undecided = 0;
      const int inside = Test4<false>(pose, parts + i, four, &undecided);
      found += std::popcount(static_cast<unsigned>(inside));
      for (int k = 0; k < 4; ++k) {
        if (hits) hits[i + k] = (inside >> k) & 1;
        open[opened] = i + k;
        opened += (undecided >> k) & 1;
      }
    }
    for (int32_t q = 0; q < opened; q += 4) {
      const int32_t lanes = opened - q < 4 ? opened - q : 4;
      // Short of four, the last open pair fills the lanes left (their answers are dropped).
      int32_t at[4];
      for (int k = 0; k < 4; ++k) at[k] = open[q + (k < lanes ? k : lanes - 1)];
      const QVPartBase* const four[4] = {parts[at[0]], parts[at[1]], parts[at[2]], parts[at[3]]};
      const Segment* const ends[4] = {segments + at[0], segments + at[1], segments + at[2], segments + at[3]};
      const int bits = Test4<true>(pose, four, ends, nullptr) & ((1 << lanes) - 1);
      found += std::popcount(static_cast<unsigned>(bits));
      if (hits)
        for (int k = 0; k < lanes; ++k) hits[at[k]] = (bits >> k) & 1;
    }
  }
  *done = i;
  return found;
}

int32_t SegmentRunsSse(const Transform3& toParts, const QVPartBase* const* parts, const Segment* segments, int32_t count,
                       bool* hits, int32_t* done) {
  return SegmentRuns(toParts, parts, segments, count, hits, done);
}

#if defined(__x86_64__)
// The same operations in the three-operand forms: the same answers, fewer register copies.
#define VOREL_AVX_SEGMENTS 1
[[gnu::target("avx"), gnu::noinline]] int32_t SegmentRunsAvx(const Transform3& toParts, const QVPartBase* const* parts,
                                                              const Segment* segments, int32_t count, bool* hits,
                                                              int32_t* done) {
  return SegmentRuns(toParts, parts, segments, count, hits, done);
}

bool HasAvx() {
  __builtin_cpu_init();  // may run before the runtime's own start-up does it
  return __builtin_cpu_supports("avx");
}
bool g_avxSegments = HasAvx();
#endif

}  // namespace
#endif

int32_t SegmentsHitBoxes(const Transform3& toParts, const QVPartBase* const* parts, const Segment* segments, int32_t count,
                         bool* hits) {
  int32_t found = 0, i = 0;
#if defined(VOREL_AVX_SEGMENTS)
  found = g_avxSegments ? SegmentRunsAvx(toParts, parts, segments, count, hits, &i)
                        : SegmentRunsSse(toParts, parts, segments, count, hits, &i);
#elif defined(__SSE2__)
  found = SegmentRunsSse(toParts, parts, segments, count, hits, &i);
#endif
  for (; i < count; ++i) {
    const bool hit = parts[i]->QVPartBase::SegmentHitsBox(toParts, segments[i]);
    found += hit;
    if (hits) hits[i] = hit;
  }
  return found;
}

bool QVPartBase::Read(StreamIO& s, void* argument) { return ReadBaseBody(s, *this, argument); }

BodyRead QVPartBase::ReadBody(const uint8_t* body, int32_t size, void* argument, QVPartBase& part) {
  return ReadPartRecordBody(body, size, argument, part);
}

void QVPartBase::Write(StreamIO& s, void* argument) { WriteBaseBody(s, *this, argument); }

void QVPartBase::Dump(int32_t level, int32_t indent) {
  ClassItem::Dump(indent);
  if (level == 0) return;
  const int w = indent;
  std::printf("%*cfTransform: %d\n", w, ' ', static_cast<int>(fTransform));
  std::printf("%*cfIDnumber: %d\n", w, ' ', static_cast<int>(fIDnumber));
  std::printf("%*cfRadius: %f\n", w, ' ', static_cast<double>(fRadius));
  std::printf("%*cfCenter: (%f,%f,%f)\n", w, ' ', static_cast<double>(fCenter.x), static_cast<double>(fCenter.y),
              static_cast<double>(fCenter.z));
}

// --- QVPartList ---

QVPartList::~QVPartList() {
  for (int32_t i = 0; i < fnParts; ++i) delete parts[i];
  FreeSlots(parts);
}

void QVPartList::Add(QVPartBase* part) {
  QVPartBase** grown = NewSlots(fnParts + 1);
  // The list's own slots may be both the old and the new room.
  if (grown != parts)
    for (int32_t i = 0; i < fnParts; ++i) grown[i] = parts[i];
  grown[fnParts++] = part;
  if (grown != parts) FreeSlots(parts);
  parts = grown;
}

void QVPartList::Render(int32_t clip) {
  LoadPartTransform(*this);
  for (int32_t i = 0; i < fnParts; ++i)
    if (parts[i]) parts[i]->Render(clip);
}

void QVPartList::RemapMaterials(const int32_t* table) {
  for (int32_t i = 0; i < fnParts; ++i)
    if (parts[i]) parts[i]->RemapMaterials(table);
}

QVPartBase* QVPartList::FindPart(int32_t id) {
  if (id == fIDnumber) return this;
  for (int32_t i = 0; i < fnParts; ++i)
    if (parts[i])
      if (QVPartBase* found = parts[i]->FindPart(id)) return found;
  return nullptr;
}

QVPartBase** QVPartList::FindPartSlot(int32_t id) {
  for (int32_t i = 0; i < fnParts; ++i) {
    if (!parts[i]) continue;
    if (parts[i]->fIDnumber == id) return &parts[i];
    if (QVPartBase** slot = parts[i]->FindPartSlot(id)) return slot;
  }
  return nullptr;
}

void QVPartList::ComputeBounds() {
  QVPartBase::ComputeBounds();
  for (int32_t i = 0; i < fnParts; ++i) {
    QVPartBase* c = parts[i];
    if (!c) continue;
    c->ComputeBounds();
    boundsMin = {std::fmin(boundsMin.x, c->boundsMin.x), std::fmin(boundsMin.y, c->boundsMin.y),
                 std::fmin(boundsMin.z, c->boundsMin.z)};
    boundsMax = {std::fmax(boundsMax.x, c->boundsMax.x), std::fmax(boundsMax.y, c->boundsMax.y),
                 std::fmax(boundsMax.z, c->boundsMax.z)};
  }
}

void QVPartList::RenderBounds(int32_t clip) {
  LoadPartTransform(*this);
  for (int32_t i = 0; i < fnParts; ++i)
    if (parts[i]) parts[i]->RenderBounds(clip);
}

int32_t QVPartList::Collect(CollectList& list) {
  int32_t added = 0;
  for (int32_t i = 0; i < fnParts; ++i)
    if (parts[i]) added += parts[i]->Collect(list);
  return added;
}

// What a null entry is stored as: a part that holds only its place, so the children after it
// keep the indices BSP nodes and cells refer to them by.
class PlaceHolder : public QVPartBase {
 public:
  void Render(int32_t) override {}
  uint32_t GetClassTag() override { return MakeClassTag(kShapeLibrary, 120); }
};

int32_t QVPartList::ListStoredSize() {
  int64_t n = 24 + 4;
  for (int32_t i = 0; i < fnParts; ++i) {
    if (!parts[i]) {
      n += 8 + 24;
      continue;
    }
    const int32_t chunk = parts[i]->GetChunkSize();
    if (chunk == 0) return 0;
    n += chunk;
  }
  return n > std::numeric_limits<int32_t>::max() ? 0 : static_cast<int32_t>(n);
}

int32_t QVPartList::GetStoredSize() { return ListStoredSize(); }

int32_t QVPartList::GetMemorySize() {
  int64_t n = static_cast<int64_t>(sizeof(QVPartList)) + int64_t{fnParts} * static_cast<int64_t>(sizeof(QVPartBase*));
  for (int32_t i = 0; i < fnParts; ++i)
    if (parts[i]) n += parts[i]->GetMemorySize();
  return n > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(n);
}

bool QVPartList::ReadListBody(StreamIO& s, void* argument) {
  const ChunkFrame* frame = CurrentChunkFrame();
  const int64_t left = frame ? int64_t{frame->end} - ChunkStreamPosition(s) : 0;
  uint8_t copy[28];
  const uint8_t* b = left >= static_cast<int64_t>(sizeof copy) ? TakeChunkBytes(s, static_cast<int32_t>(sizeof copy)) : nullptr;
  if (b) {
    if (!DecodeBase(b, *this, argument)) return false;
  } else if (left >= static_cast<int64_t>(sizeof copy)) {
    // The base's record and the child count in one read.
    if (!s.Read(static_cast<int32_t>(sizeof copy), copy) || !DecodeBase(copy, *this, argument)) return false;
    b = copy;
  } else {
    // Field by field, so a short chunk is refused just as it always was (a bad base first).
    if (!ReadBaseBody(s, *this, argument) || !s.Read(4, copy + 24)) return false;
    b = copy;
  }
  const int32_t count = LoadLeI32(b + 24);
  const int64_t room = frame ? left - static_cast<int64_t>(sizeof copy) : 0;
  if (count < 0 || count > room / kSmallestChunk) return false;
  for (int32_t i = 0; i < fnParts; ++i) delete parts[i];
  FreeSlots(parts);
  parts = nullptr;
  fnParts = 0;
  // The slots grow with the children really read (a child is at least a chunk header).
  int32_t slots = std::min(count, kCountMadeAtOnce);
  parts = NewSlots(slots);
  RecordClass record;
  for (int32_t i = 0; i < count; ++i) {
    if (i == slots) {
      slots = static_cast<int32_t>(std::min<int64_t>(count, 2 * int64_t{slots}));
      QVPartBase** grown = NewSlots(slots);
      for (int32_t k = 0; k < i; ++k) grown[k] = parts[k];
      FreeSlots(parts);
      parts = grown;
    }
    ClassItem* item = nullptr;
    // A record read in place leaves the window open: nothing can have failed.
    if (!LoadRecordInPlace(s, argument, record, &item)) {
      item = LoadClassItem(s, argument);
      if (!ChunkWindowIsOpen(s) && s.GetStatus() != StreamStatus::Ok) {
        delete item;
        fnParts = i;
        return false;
      }
    }
    QVPartBase* const part = AsPart(item);
    if (!part) delete item;
    parts[i] = part;
    fnParts = i + 1;
  }
  fnParts = count;
  return true;
}

bool QVPartList::Read(StreamIO& s, void* argument) { return ReadListBody(s, argument); }

void QVPartList::WriteListBody(StreamIO& s, void* argument) {
  WriteBaseBody(s, *this, argument);
  uint8_t b[4];
  StoreLe32(b, static_cast<uint32_t>(fnParts));
  s.Write(4, b);
  PlaceHolder hole;
  for (int32_t i = 0; i < fnParts; ++i) StoreClassItem(parts[i] ? static_cast<ClassItem*>(parts[i]) : &hole, s, argument);
}

void QVPartList::Write(StreamIO& s, void* argument) { WriteListBody(s, argument); }

void QVPartList::DumpList(int32_t level, int32_t indent) {
  QVPartBase::Dump(level, indent);
  if (level == 0) return;
  std::printf("%*cfnParts: %d\n", static_cast<int>(indent), ' ', static_cast<int>(fnParts));
  for (int32_t i = 0; i < fnParts; ++i)
    if (parts[i]) parts[i]->Dump(level - 1, indent + 1);
}

void QVPartList::Dump(int32_t level, int32_t indent) { DumpList(level, indent); }

// --- part transforms ---

void BeginPartTransforms(const Transform3* table, int32_t count) {
  PartTransforms& t = T();
  t.table = table;
  t.count = table ? count : 0;
  for (bool& c : t.cached) c = false;
  t.current = 0;
  if (const QVCamera* camera = CurrentCamera()) {
    t.states[0] = Save(*camera);
    t.cached[0] = true;
    t.base = camera->objectToWorld;
  }
}

void EndPartTransforms() {
  T().table = nullptr;
  T().count = 0;
}

void LoadPartTransform(const QVPartBase& part) {
  PartTransforms& t = T();
  const int32_t level = part.fTransform + 1;
  if (level == t.current) return;
  QVCamera* camera = CurrentCamera();
  if (!camera || level < 0 || level >= kPartTransformLevels) return;
  if (t.cached[level]) {
    const CameraState& s = t.states[level];
    camera->objectToCamera = s.objectToCamera;
    camera->objectToWorld = s.objectToWorld;
    camera->objectToScreen = s.objectToScreen;
    camera->cameraPositionInObject = s.cameraPositionInObject;
    camera->objectTransformSet = 1;
    // The lights learn the frame as they do from a load.
    if (LightSet* lights = LightSet::Active()) lights->SetObjectTransform();
  } else {
    // Level 0 is cached when the table is installed; a level past the table has no transform.
    if (level == 0 || !t.table || part.fTransform >= t.count) return;
    Transform3 composed;
    MultiplyTransforms(t.table[part.fTransform], t.base, composed);
    camera->SetObjectTransform(composed);
    t.states[level] = Save(*camera);
    t.cached[level] = true;
  }
  t.current = level;
}

int32_t CurrentPartTransformLevel() { return T().current; }

const Transform3* PartTransformEntry(int32_t index) {
  return T().table && index >= 0 && index < T().count ? &T().table[index] : nullptr;
}

bool SegmentBoxHitPoints(const QVPartBase& part, const Transform3& toPart, const Segment& s, Segment* out) {
  Vector3 a, b;
  TransformPoint(s.start, toPart, a);
  TransformPoint(s.end, toPart, b);
  const int32_t ca = part.Outcode(a), cb = part.Outcode(b);
  // A slot no cut fills keeps its own end point.
  Vector3 entry = a, exit = b;
  bool hit = ca == 0 || cb == 0;
  if (ca & cb) return false;
  const Box box = part.Bounds();
  for (int axis = 0; axis < 3; ++axis)
    for (int side = 0; side < 2; ++side) {
      const int32_t bit = 1 << (2 * axis + side);
      const float plane = side ? Axis(box.maximum, axis) : Axis(box.minimum, axis);
      if (ca & bit) {
        const Vector3 cut = Cut(a, b, axis, plane);
        if (OnFace(box, cut, axis)) entry = cut, hit = true;
      }
      if (cb & bit) {
        const Vector3 cut = Cut(b, a, axis, plane);
        if (OnFace(box, cut, axis)) exit = cut, hit = true;
      }
    }
  if (!hit) return false;
  // Back into the segment's frame: the transposed rotation of the point less the translation.
  if (out) {
    RotateByTransposed(entry - toPart.translation, toPart.rotation, out->start);
    RotateByTransposed(exit - toPart.translation, toPart.rotation, out->end);
  }
  return true;
}

void ResetPartTransformsForTest() {
  T() = PartTransforms{};
#if defined(VOREL_AVX_SEGMENTS)
  g_avxSegments = HasAvx();
#endif
}

void AllowAvxSegmentsForTest(bool allowed) {
#if defined(VOREL_AVX_SEGMENTS)
  g_avxSegments = allowed && HasAvx();
#else
  static_cast<void>(allowed);
#endif
}

namespace {
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(&ResetPartTransformsForTest);
}  // namespace
