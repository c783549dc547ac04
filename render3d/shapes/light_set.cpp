#include "render3d/shapes/light_set.h"

#include <cassert>
#include <cmath>
#include <cstddef>
#if defined(__SSE__)
#include <immintrin.h>
#endif

#include "services/state_reset.h"
#include "render3d/math/camera.h"
#include "render3d/shapes/normal_table.h"

namespace {

struct Lighting {
  LightSet* active = nullptr;
};

Lighting& L() {
  static Lighting l;
  return l;
}

constexpr float kFull = 65535.0f;

// A map coordinate as an integer; values no int32 holds (and NaN) become 0, so the mask always
// has something defined to work on.
int32_t ToCell(float value, bool roundToNearest) {
  const float v = roundToNearest ? std::nearbyint(value) : std::trunc(value);
  if (!(v > -2147483648.0f && v < 2147483648.0f)) return 0;
  return static_cast<int32_t>(v);
}

void Add(Colour3& c, const Colour3& light, float k) {
  c.r += light.r * k;
  c.g += light.g * k;
  c.b += light.b * k;
}

// The same, kept only when facing; a sum without the term is left exactly as it was.
[[gnu::always_inline]] inline void AddFacing(Colour3& c, const Colour3& light, float k, bool facing) {
  const float r = c.r + light.r * k, g = c.g + light.g * k, b = c.b + light.b * k;
  c.r = facing ? r : c.r;
  c.g = facing ? g : c.g;
  c.b = facing ? b : c.b;
}

// 1 / (c0 + d (c1 + d c2)); a light whose coefficients give no positive divisor gives none.
float Attenuation(const QVLight& l, float d) {
  const float divisor = l.c0 + d * (l.c1 + d * l.c2);
  return divisor > 0.0f ? 1.0f / divisor : 0.0f;
}

// The point light's direction to p and attenuation at p's distance, kept in the light (the
// direction of the last lit point) and handed back.
inline void TowardPoint(QVLight& l, const Vector3& p, Vector3& w, float& attenuation) {
  const Vector3 delta = p - l.objectPosition;
  const float d = delta.Length();
  w = d > 0.0f ? delta * (1.0f / d) : Vector3{};
  attenuation = Attenuation(l, d);
  l.work = w;
  l.attenuation = attenuation;
}

// --- directional ---

void DirectionalPreparePart(QVLight& l, const LightSet& set, const Vector3& centre, float) {
  if (!l.transformed) {
    RotateByTransform(l.worldDirection, set.worldToObject, l.work);
    l.transformed = 1;
  }
  if (!l.HasMap()) {
    l.intensity = 1.0f;
    return;
  }
  Vector3 world;
  RotateByTransposed(centre - set.worldToObject.translation, set.worldToObject.rotation, world);
  l.intensity = static_cast<float>(l.MapValue(world.x, world.y, false)) / 255.0f;
}

[[gnu::always_inline]] inline void DirectionalVertex(QVLight& l, const LightVertex& v, Colour3& c) {
  const float t = -Dot(l.work, v.normal);
  AddFacing(c, l.colour, l.intensity * t * kFull, t >= 0.0f);
}

[[gnu::always_inline]] inline void DirectionalMappedVertex(QVLight& l, const LightVertex& v, Colour3& c) {
  const float t = -Dot(l.work, v.normal);
  if (t < 0.0f) return;
  float k = t * kFull;
  if (l.HasMap()) k = static_cast<float>(l.MapValue(v.position.x, v.position.y, true)) * k / 255.0f;
  Add(c, l.colour, k);
}

[[gnu::always_inline]] inline void DirectionalPoint(QVLight& l, const Vector3&, Colour3& c) { Add(c, l.colour, kFull); }

[[gnu::always_inline]] inline void DirectionalMappedPoint(QVLight& l, const Vector3& p, Colour3& c) {
  const float k = l.HasMap() ? static_cast<float>(l.MapValue(p.x, p.y, true)) / 256.0f : 1.0f;
  Add(c, l.colour, k * kFull);
}

// --- point ---

void PointPreparePart(QVLight& l, const LightSet& set, const Vector3& centre, float radius) {
  if (!l.transformed) {
    TransformPoint(l.worldPosition, set.worldToObject, l.objectPosition);
    l.transformed = 1;
  }
  const Vector3 delta = centre - l.objectPosition;
  const float d = delta.Length();
  if (d > l.range) {
    l.mode = QVLight::kOutOfRange;
  } else if (radius * 20.0f >= d) {
    l.mode = QVLight::kPerVertex;
  } else {
    l.mode = QVLight::kWholePart;
    l.work = delta * (1.0f / d);
    l.attenuation = Attenuation(l, d);
  }
}

// The diffuse term from a direction and an attenuation.
inline void PointDiffuse(const QVLight& l, const Vector3& w, float attenuation, const LightVertex& v, Colour3& c) {
  const float t = -Dot(w, v.normal);
  if (t >= 0.0f) Add(c, l.colour, attenuation * t * kFull);
}

// The per-vertex term: the direction to the vertex, and the attenuation at its distance only
// when the vertex faces the light (the division is the costly part and a vertex turned away
// needs none). Nothing reads a per-vertex direction after the vertex is lit (the whole-part
// mode takes its own from the part's preparation), so it stays in registers.
[[gnu::always_inline]] inline void PointDiffuseToward(const QVLight& l, const LightVertex& v, Colour3& c) {
  const Vector3 delta = v.position - l.objectPosition;
  const float d = delta.Length();
  if (!(d > 0.0f)) return;  // a vertex on the light: no direction, so no diffuse term
  const float t = -Dot(delta * (1.0f / d), v.normal);
  if (t < 0.0f) return;
  Add(c, l.colour, Attenuation(l, d) * t * kFull);
}

[[gnu::always_inline]] inline void PointVertex(QVLight& l, const LightVertex& v, Colour3& c) {
  if (l.mode == QVLight::kOutOfRange) return;
  if (l.mode == QVLight::kPerVertex) return PointDiffuseToward(l, v, c);
  PointDiffuse(l, l.work, l.attenuation, v, c);
}

[[gnu::always_inline]] inline void PointMappedVertex(QVLight& l, const LightVertex& v, Colour3& c) {
  PointDiffuseToward(l, v, c);
}

[[gnu::always_inline]] inline void PointPoint(QVLight& l, const Vector3& p, Colour3& c) {
  if (l.mode == QVLight::kOutOfRange) return;
  if (l.mode != QVLight::kPerVertex) return Add(c, l.colour, l.attenuation * kFull);
  Vector3 w;
  float attenuation;
  TowardPoint(l, p, w, attenuation);
  Add(c, l.colour, attenuation * kFull);
}

[[gnu::always_inline]] inline void PointMappedPoint(QVLight& l, const Vector3& p, Colour3& c) {
  Vector3 w;
  float attenuation;
  TowardPoint(l, p, w, attenuation);
  Add(c, l.colour, attenuation * kFull);
}

// Rounded to nearest (ties to even, the default rounding every caller runs under); above 65534
// after rounding becomes 65535, NaN 0, and below the int32 range the lowest int32.
[[gnu::always_inline]] inline int32_t ClampChannel(float v) {
  if (v > 65534.5f) return 65535;  // 65534.5 itself rounds to even, 65534
  if (v != v) return 0;
#if defined(__SSE__)
  return _mm_cvtss_si32(_mm_set_ss(v));  // the integer indefinite below the range is INT32_MIN
#else
  const float r = std::nearbyint(v);
  return r >= -2147483648.0f ? static_cast<int32_t>(r) : INT32_MIN;
#endif
}

[[gnu::always_inline]] inline void Clamp(const Colour3& in, VertexLight& out) {
  out.red = ClampChannel(in.r);
  out.green = ClampChannel(in.g);
  out.blue = ClampChannel(in.b);
}

// Lighting outside an active set's bracket is a caller's fault: caught in debug builds, and the
// ambient colour alone otherwise (the lights have no callbacks and no frame then).
bool Usable() {
  assert(L().active != nullptr && "lighting with no active light set");
  return L().active != nullptr;
}

// Ambient plus every light's callback. The two kinds of light are called directly when their
// callback is installed, so the compiler can inline the per-vertex arithmetic.
template <auto Member, auto Directional, auto Point, class Input>
void Light(const LightSet& set, const Input& input, VertexLight& out) {
  Colour3 c = set.ambient;
  if (Usable())
    for (int32_t i = 0; i < set.count; ++i) {
      QVLight& l = *set.lights[i];
      const auto callback = l.*Member;
      if (callback == Directional) {
        Directional(l, input, c);
      } else if (callback == Point) {
        Point(l, input, c);
      } else if (callback) {
        // Another light's callback gets a copy, so the sum itself never leaves the registers.
        Colour3 shared = c;
        callback(l, input, shared);
        c = shared;
      }
    }
  Clamp(c, out);
}

#if defined(__SSE2__)
// Vertex lighting when every light is a stock one (or has no callback). Each light's share is
// worked out first, the per-vertex point lights four to a vector (one square root and two
// divisions for four lights, each lane repeating PointDiffuseToward's arithmetic in its order),
// then the shares are summed in the set's order. A light that adds nothing has a share of +0,
// which leaves every sum's value as it was (at most a -0 becomes +0, and both round to 0), so
// the colours are bit-identical to a callback per light.

// The fields the vector path reads four floats at a time lie side by side: colour then the
// work vector, the object-frame position then c0, c1, c2.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(QVLight, work) == offsetof(QVLight, colour) + 3 * sizeof(float));
static_assert(offsetof(QVLight, c0) == offsetof(QVLight, objectPosition) + 3 * sizeof(float));
static_assert(offsetof(QVLight, c1) == offsetof(QVLight, c0) + sizeof(float));
static_assert(offsetof(QVLight, c2) == offsetof(QVLight, c1) + sizeof(float));
#pragma GCC diagnostic pop

// Constants as whole vectors, so each is one load folded into its use.
alignas(16) constexpr float kOnes[4] = {1.0f, 1.0f, 1.0f, 1.0f};
alignas(16) constexpr float kFulls[4] = {kFull, kFull, kFull, kFull};
alignas(16) constexpr float kSigns[4] = {-0.0f, -0.0f, -0.0f, -0.0f};
alignas(16) constexpr float kTops[4] = {65535.0f, 65535.0f, 65535.0f, 65535.0f};

inline __m128 Channels(const Colour3& c) { return _mm_setr_ps(c.r, c.g, c.b, 0.0f); }

// The colour's three channels and, in the fourth lane, whatever follows (never summed into a
// channel).
inline __m128 ColourLanes(const QVLight& l) { return _mm_loadu_ps(&l.colour.r); }

// colour x k where the mask is set, +0 where not.
[[gnu::always_inline]] inline __m128 Share(__m128 colour, __m128 k, __m128 mask) {
  return _mm_and_ps(mask, _mm_mul_ps(colour, k));
}

[[gnu::always_inline]] inline __m128 Facing(float t) { return _mm_cmpge_ps(_mm_set1_ps(t), _mm_setzero_ps()); }

// The shares of four point lights lit per vertex, into their slots.
[[gnu::always_inline]] inline void PointShares(const QVLight* const* p, const int32_t* slot, const LightVertex& v,
                                               __m128* share) {
  // Position and c0 of each light, turned into x, y, z and c0 of the four; then c1 and c2.
  const __m128 a = _mm_loadu_ps(&p[0]->objectPosition.x), b = _mm_loadu_ps(&p[1]->objectPosition.x);
  const __m128 c = _mm_loadu_ps(&p[2]->objectPosition.x), e = _mm_loadu_ps(&p[3]->objectPosition.x);
  const __m128 ab0 = _mm_unpacklo_ps(a, b), cd0 = _mm_unpacklo_ps(c, e);
  const __m128 ab1 = _mm_unpackhi_ps(a, b), cd1 = _mm_unpackhi_ps(c, e);
  const __m128 px = _mm_movelh_ps(ab0, cd0), py = _mm_movehl_ps(cd0, ab0);
  const __m128 pz = _mm_movelh_ps(ab1, cd1), c0 = _mm_movehl_ps(cd1, ab1);
  const __m128 q01 = _mm_unpacklo_ps(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&p[0]->c1)),
                                     _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&p[1]->c1)));
  const __m128 q23 = _mm_unpacklo_ps(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&p[2]->c1)),
                                     _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&p[3]->c1)));
  const __m128 c1 = _mm_movelh_ps(q01, q23), c2 = _mm_movehl_ps(q23, q01);

  const __m128 dx = _mm_sub_ps(_mm_set1_ps(v.position.x), px);
  const __m128 dy = _mm_sub_ps(_mm_set1_ps(v.position.y), py);
  const __m128 dz = _mm_sub_ps(_mm_set1_ps(v.position.z), pz);
  const __m128 d =
      _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz)));
  const __m128 one = _mm_load_ps(kOnes), zero = _mm_setzero_ps();
  const __m128 inv = _mm_div_ps(one, d);
  const __m128 dot = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(dx, inv), _mm_set1_ps(v.normal.x)),
                                           _mm_mul_ps(_mm_mul_ps(dy, inv), _mm_set1_ps(v.normal.y))),
                                _mm_mul_ps(_mm_mul_ps(dz, inv), _mm_set1_ps(v.normal.z)));
  const __m128 t = _mm_xor_ps(dot, _mm_load_ps(kSigns));
  const __m128 divisor = _mm_add_ps(c0, _mm_mul_ps(d, _mm_add_ps(c1, _mm_mul_ps(d, c2))));
  const __m128 attenuation = _mm_and_ps(_mm_cmpgt_ps(divisor, zero), _mm_div_ps(one, divisor));
  const __m128 k = _mm_mul_ps(_mm_mul_ps(attenuation, t), _mm_load_ps(kFulls));
  // A vertex off the light adds nothing, nor one with t below zero (not "t >= 0": the one-light
  // path lets a NaN t through).
  const __m128 on = _mm_and_ps(_mm_cmpgt_ps(d, zero), _mm_cmpnlt_ps(t, zero));
  share[slot[0]] = Share(ColourLanes(*p[0]), _mm_shuffle_ps(k, k, 0x00), _mm_shuffle_ps(on, on, 0x00));
  share[slot[1]] = Share(ColourLanes(*p[1]), _mm_shuffle_ps(k, k, 0x55), _mm_shuffle_ps(on, on, 0x55));
  share[slot[2]] = Share(ColourLanes(*p[2]), _mm_shuffle_ps(k, k, 0xAA), _mm_shuffle_ps(on, on, 0xAA));
  share[slot[3]] = Share(ColourLanes(*p[3]), _mm_shuffle_ps(k, k, 0xFF), _mm_shuffle_ps(on, on, 0xFF));
}

// ClampChannel on the three channels at once: the same conversion, of at most 65535 (what
// anything above 65534.5 rounds to), and NaN 0.
[[gnu::always_inline]] inline void ClampChannels(__m128 c, VertexLight& out) {
  const __m128i rounded = _mm_cvtps_epi32(_mm_min_ps(c, _mm_load_ps(kTops)));
  const __m128i r = _mm_andnot_si128(_mm_castps_si128(_mm_cmpunord_ps(c, c)), rounded);
  out.red = _mm_cvtsi128_si32(r);
  out.green = _mm_cvtsi128_si32(_mm_shuffle_epi32(r, 0x55));
  out.blue = _mm_cvtsi128_si32(_mm_shuffle_epi32(r, 0xAA));
}

// False (nothing written) when some light has a callback of its own, or the count is past the
// room the shares have.
[[gnu::always_inline]] inline bool LightStockVertex(const LightSet& set, const LightVertex& v, VertexLight& out) {
  __m128 share[kMaxLights + 1];  // the last slot takes a short group's spare lanes
  uint32_t perVertex = 0;        // bit i: light i is a point light lit per vertex
  const int32_t count = set.count;
  if (count > kMaxLights) return false;
  for (int32_t i = 0; i < count; ++i) {
    const QVLight& l = *set.lights[i];
    const bool directional = l.lightVertex == DirectionalVertex;
    if (l.lightVertex == PointVertex && l.mode == QVLight::kPerVertex) {
      perVertex |= 1u << i;
    } else if (directional || (l.lightVertex == PointVertex && l.mode != QVLight::kOutOfRange)) {
      // The direction and factor held for the whole part.
      const float t = -Dot(l.work, v.normal);
      share[i] = Share(ColourLanes(l), _mm_set1_ps((directional ? l.intensity : l.attenuation) * t * kFull), Facing(t));
    } else if (l.lightVertex == PointVertex || l.lightVertex == nullptr) {
      share[i] = _mm_setzero_ps();
    } else {
      return false;
    }
  }
  while (perVertex != 0) {
    // Four lights off the mask; a short group repeats its first light into the spare slot.
    const QVLight* p[4];
    int32_t slot[4];
    for (int32_t j = 0; j < 4; ++j) {
      slot[j] = perVertex != 0 ? __builtin_ctz(perVertex) : kMaxLights;
      p[j] = perVertex != 0 ? set.lights[slot[j]] : p[0];
      perVertex &= perVertex - 1;
    }
    PointShares(p, slot, v, share);
  }
  __m128 c = Channels(set.ambient);
  for (int32_t i = 0; i < count; ++i) c = _mm_add_ps(c, share[i]);
  ClampChannels(c, out);
  return true;
}
#endif

#if defined(__SSE2__)
// A batch of vertices four at a time, each lane one vertex: every light's per-light values are
// spread across the lanes once per batch, and each lane repeats the one-light arithmetic in its
// order, so each vertex gets LightStockVertex's colour.
struct LightLanes {
  enum Kind : int32_t { kNone, kFacing, kToward };
  Kind kind = kNone;  // kFacing: a direction and factor for the part; kToward: per vertex
  __m128 colour[3];
  __m128 vector[3];   // the direction, or the position
  __m128 c[3];        // kToward's attenuation coefficients
  __m128 factor;      // kFacing's intensity or attenuation
};

// False when some light has a callback of its own or the count is past the room.
[[gnu::always_inline]] inline bool PlanLanes(const LightSet& set, LightLanes* lanes) {
  if (set.count > kMaxLights) return false;
  for (int32_t i = 0; i < set.count; ++i) {
    const QVLight& l = *set.lights[i];
    LightLanes& p = lanes[i];
    const bool directional = l.lightVertex == DirectionalVertex, point = l.lightVertex == PointVertex;
    if (!directional && !point && l.lightVertex != nullptr) return false;
    p.kind = directional || (point && l.mode != QVLight::kOutOfRange)
                 ? (point && l.mode == QVLight::kPerVertex ? LightLanes::kToward : LightLanes::kFacing)
                 : LightLanes::kNone;
    p.colour[0] = _mm_set1_ps(l.colour.r);
    p.colour[1] = _mm_set1_ps(l.colour.g);
    p.colour[2] = _mm_set1_ps(l.colour.b);
    const Vector3& vector = p.kind == LightLanes::kToward ? l.objectPosition : l.work;
    p.vector[0] = _mm_set1_ps(vector.x);
    p.vector[1] = _mm_set1_ps(vector.y);
    p.vector[2] = _mm_set1_ps(vector.z);
    p.c[0] = _mm_set1_ps(l.c0);
    p.c[1] = _mm_set1_ps(l.c1);
    p.c[2] = _mm_set1_ps(l.c2);
    p.factor = _mm_set1_ps(directional ? l.intensity : l.attenuation);
  }
  return true;
}

// channel + colour x k in the lanes of the mask.
[[gnu::always_inline]] inline void AddLanes(__m128* channel, const __m128* colour, __m128 k, __m128 mask) {
  for (int32_t i = 0; i < 3; ++i) channel[i] = _mm_add_ps(channel[i], _mm_and_ps(mask, _mm_mul_ps(colour[i], k)));
}

// Four vertices in the lanes; the first n colours written (the ground lights one or two at a
// time, so a short group reads its vertices where they are and writes only its own colours).
[[gnu::always_inline]] inline void LightFour(const LightSet& set, const LightLanes* lanes, const LightVertex& v0,
                                             const LightVertex& v1, const LightVertex& v2, const LightVertex& v3,
                                             VertexLight* out, int32_t n) {
  const __m128 px = _mm_setr_ps(v0.position.x, v1.position.x, v2.position.x, v3.position.x);
  const __m128 py = _mm_setr_ps(v0.position.y, v1.position.y, v2.position.y, v3.position.y);
  const __m128 pz = _mm_setr_ps(v0.position.z, v1.position.z, v2.position.z, v3.position.z);
  const __m128 nx = _mm_setr_ps(v0.normal.x, v1.normal.x, v2.normal.x, v3.normal.x);
  const __m128 ny = _mm_setr_ps(v0.normal.y, v1.normal.y, v2.normal.y, v3.normal.y);
  const __m128 nz = _mm_setr_ps(v0.normal.z, v1.normal.z, v2.normal.z, v3.normal.z);
  const __m128 zero = _mm_setzero_ps(), one = _mm_load_ps(kOnes), full = _mm_load_ps(kFulls);
  const __m128 sign = _mm_load_ps(kSigns);
  __m128 channel[3] = {_mm_set1_ps(set.ambient.r), _mm_set1_ps(set.ambient.g), _mm_set1_ps(set.ambient.b)};
  for (int32_t i = 0; i < set.count; ++i) {
    const LightLanes& l = lanes[i];
    if (l.kind == LightLanes::kFacing) {
      const __m128 dot = _mm_add_ps(_mm_add_ps(_mm_mul_ps(l.vector[0], nx), _mm_mul_ps(l.vector[1], ny)),
                                    _mm_mul_ps(l.vector[2], nz));
      const __m128 t = _mm_xor_ps(dot, sign);
      AddLanes(channel, l.colour, _mm_mul_ps(_mm_mul_ps(l.factor, t), full), _mm_cmpge_ps(t, zero));
    } else if (l.kind == LightLanes::kToward) {
      const __m128 dx = _mm_sub_ps(px, l.vector[0]), dy = _mm_sub_ps(py, l.vector[1]), dz = _mm_sub_ps(pz, l.vector[2]);
      const __m128 d =
          _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz)));
      const __m128 inv = _mm_div_ps(one, d);
      const __m128 dot = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(dx, inv), nx), _mm_mul_ps(_mm_mul_ps(dy, inv), ny)),
                                    _mm_mul_ps(_mm_mul_ps(dz, inv), nz));
      const __m128 t = _mm_xor_ps(dot, sign);
      const __m128 divisor = _mm_add_ps(l.c[0], _mm_mul_ps(d, _mm_add_ps(l.c[1], _mm_mul_ps(d, l.c[2]))));
      const __m128 attenuation = _mm_and_ps(_mm_cmpgt_ps(divisor, zero), _mm_div_ps(one, divisor));
      AddLanes(channel, l.colour, _mm_mul_ps(_mm_mul_ps(attenuation, t), full),
               _mm_and_ps(_mm_cmpgt_ps(d, zero), _mm_cmpnlt_ps(t, zero)));
    }
  }
  alignas(16) int32_t rounded[3][4];
  for (int32_t c = 0; c < 3; ++c) {
    const __m128i r = _mm_cvtps_epi32(_mm_min_ps(channel[c], _mm_load_ps(kTops)));
    _mm_store_si128(reinterpret_cast<__m128i*>(rounded[c]),
                    _mm_andnot_si128(_mm_castps_si128(_mm_cmpunord_ps(channel[c], channel[c])), r));
  }
  for (int32_t j = 0; j < n; ++j) out[j] = VertexLight{rounded[0][j], rounded[1][j], rounded[2][j]};
}

// False (nothing written) when some light has a callback of its own.
[[gnu::always_inline]] inline bool LightStockVertices(const LightSet& set, const LightVertex* v, int32_t n,
                                                      VertexLight* out) {
  LightLanes lanes[kMaxLights];
  if (!PlanLanes(set, lanes)) return false;
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) LightFour(set, lanes, v[i], v[i + 1], v[i + 2], v[i + 3], out + i, 4);
  if (i < n) {
    // The last one to three vertices, the last repeated to fill the group.
    const int32_t rest = n - i, last = n - 1;
    LightFour(set, lanes, v[i], v[rest > 1 ? i + 1 : last], v[rest > 2 ? i + 2 : last], v[last], out + i, rest);
  }
  return true;
}
#endif

// Vertex lighting through each light's own callback (out of line: the stock path is the usual one).
[[gnu::noinline]] void LightByCallbacks(const LightSet& set, const LightVertex& v, VertexLight& out) {
  Light<&QVLight::lightVertex, DirectionalVertex, PointVertex>(set, v, out);
}

[[gnu::always_inline]] inline void LightAnyVertex(const LightSet& set, const LightVertex& v, VertexLight& out) {
#if defined(__SSE2__)
  if (Usable() && LightStockVertex(set, v, out)) return;
#endif
  LightByCallbacks(set, v, out);
}

[[gnu::always_inline]] inline void LightAnyVertices(const LightSet& set, const LightVertex* v, int32_t n,
                                                    VertexLight* out) {
#if defined(__SSE2__)
  if (Usable() && LightStockVertices(set, v, n, out)) return;
#endif
  for (int32_t i = 0; i < n; ++i) LightByCallbacks(set, v[i], out[i]);
}

#if defined(__SSE2__) && defined(__x86_64__)
// Shapes light every vertex through here, so it has a second build for processors with AVX: the
// three-operand forms and folded unaligned loads make it a good part quicker, with the same
// operations and so the same results.
#define VOREL_AVX_LIGHTING 1
[[gnu::target("avx"), gnu::noinline]] void LightAnyVertexAvx(const LightSet& set, const LightVertex& v,
                                                              VertexLight& out) {
  LightAnyVertex(set, v, out);
}

[[gnu::target("avx"), gnu::noinline]] void LightAnyVerticesAvx(const LightSet& set, const LightVertex* v, int32_t n,
                                                                VertexLight* out) {
  LightAnyVertices(set, v, n, out);
}

bool HasAvx() {
  __builtin_cpu_init();  // may run before the runtime's own start-up does it
  return __builtin_cpu_supports("avx");
}

bool g_avx = HasAvx();
#endif

// The cameras' word that they loaded an object transform.
void TellActiveSet(const QVCamera&) {
  if (L().active) L().active->SetObjectTransform();
}

}  // namespace

// --- QVLight ---

void QVLight::Prepare() {
  preparePart = nullptr;
  lightVertex = lightMappedVertex = nullptr;
  lightPoint = lightMappedPoint = nullptr;
  if (type == kDirectional) {
    preparePart = DirectionalPreparePart;
    lightVertex = DirectionalVertex;
    lightMappedVertex = DirectionalMappedVertex;
    lightPoint = DirectionalPoint;
    lightMappedPoint = DirectionalMappedPoint;
  } else if (type == kPoint) {
    preparePart = PointPreparePart;
    lightVertex = PointVertex;
    lightMappedVertex = PointMappedVertex;
    lightPoint = PointPoint;
    lightMappedPoint = PointMappedPoint;
  }
  active = 1;
  transformed = 0;
  intensity = 1.0f;
}

bool QVLight::SetIntensityMap(const IntensityMap& m) {
  map = IntensityMap{};
  if (!m.bytes) return true;
  if (m.mask < 0 || m.shift < 0 || m.shift > 30) return false;
  // The farthest cell the mask and shift can reach must lie inside the bytes.
  const int64_t last = (int64_t{m.mask} << m.shift) + m.mask;
  if (last < 0 || static_cast<uint64_t>(last) >= m.size) return false;
  map = m;
  return true;
}

int32_t QVLight::MapValue(float x, float y, bool roundToNearest) const {
  if (!map.bytes) return 255;
  const int32_t row = ToCell((y - map.originY) * map.scale, roundToNearest) & map.mask;
  const int32_t column = ToCell((x - map.originX) * map.scale, roundToNearest) & map.mask;
  return map.bytes[(static_cast<size_t>(row) << map.shift) + static_cast<size_t>(column)];
}

// --- LightSet ---

void LightSet::Activate() {
  for (int32_t i = 0; i < count; ++i) lights[i]->Prepare();
  SetObjectTransform();
  L().active = this;
  SetObjectTransformListener(TellActiveSet);
}

void LightSet::Deactivate() {
  for (int32_t i = 0; i < count; ++i) {
    QVLight& l = *lights[i];
    l.active = 0;
    l.preparePart = nullptr;
    l.lightVertex = l.lightMappedVertex = nullptr;
    l.lightPoint = l.lightMappedPoint = nullptr;
  }
  L().active = nullptr;
}

bool LightSet::AddLight(QVLight* light) {
  if (!light || count >= kMaxLights) return false;
  lights[count++] = light;
  prepared = 0;
  return true;
}

void LightSet::RemoveLight(QVLight* light) {
  for (int32_t i = 0; i < count; ++i) {
    if (lights[i] != light) continue;
    lights[i] = lights[count - 1];
    lights[--count] = nullptr;
    prepared = 0;
    return;
  }
}

void LightSet::SetObjectTransform() {
  const QVCamera* camera = CurrentCamera();
  SetObjectTransform(camera && camera->objectTransformSet ? &camera->objectToWorld : nullptr);
}

void LightSet::SetObjectTransform(const Transform3* objectToWorld) {
  prepared = 0;
  if (!objectToWorld) {
    transformValid = 0;
    return;
  }
  worldToObject = *objectToWorld;
  InvertTransform(worldToObject);
  for (int32_t i = 0; i < count; ++i) lights[i]->transformed = 0;
  transformValid = 1;
}

bool LightSet::SameForEveryPart() const {
  for (int32_t i = 0; i < count; ++i) {
    const QVLight* l = lights[i];
    if (!l || l->type != QVLight::kDirectional || l->HasMap() || l->preparePart != DirectionalPreparePart ||
        l->lightVertex != DirectionalVertex)
      return false;
  }
  return true;
}

void LightSet::PreparePart(const Vector3& centre, float radius) {
  for (int32_t i = 0; i < count; ++i) {
    QVLight& l = *lights[i];
    if (l.preparePart) l.preparePart(l, *this, centre, radius);
  }
  prepared = 1;
}

void LightSet::LightVertex(const ::LightVertex& v, VertexLight& out) const {
#ifdef VOREL_AVX_LIGHTING
  if (g_avx) return LightAnyVertexAvx(*this, v, out);
#endif
  LightAnyVertex(*this, v, out);
}

void LightSet::LightVertices(const ::LightVertex* v, int32_t n, VertexLight* out) const {
#ifdef VOREL_AVX_LIGHTING
  if (g_avx) return LightAnyVerticesAvx(*this, v, n, out);
#endif
  LightAnyVertices(*this, v, n, out);
}

void LightSet::LightIndexedVertex(const Vector3& position, int32_t normalIndex, VertexLight& out) const {
  LightVertex(::LightVertex{position, GetNormal(normalIndex)}, out);
}

void LightSet::LightMappedVertex(const ::LightVertex& v, VertexLight& out) const {
  Light<&QVLight::lightMappedVertex, DirectionalMappedVertex, PointMappedVertex>(*this, v, out);
}

void LightSet::LightPoint(const Vector3& p, VertexLight& out) const {
  Light<&QVLight::lightPoint, DirectionalPoint, PointPoint>(*this, p, out);
}

void LightSet::LightMappedPoint(const Vector3& p, VertexLight& out) const {
  Light<&QVLight::lightMappedPoint, DirectionalMappedPoint, PointMappedPoint>(*this, p, out);
}

LightSet* LightSet::Active() { return L().active; }

Vector3 LightSet::ActiveSunDirection() {
  if (const LightSet* set = Active())
    for (int32_t i = 0; i < set->count; ++i)
      if (set->lights[i] && set->lights[i]->type == QVLight::kDirectional) return set->lights[i]->worldDirection;
  return Vector3{0, 0, -1};
}


void ClampColour(const Colour3& in, VertexLight& out) { Clamp(in, out); }

int32_t FindNearestEntry(const float (*table)[3], int32_t count, const Vector3& v) {
  float best = 10.0f * 10.0f;
  int32_t index = -1;
  for (int32_t i = 0; i < count; ++i) {
    const float dx = v.x - table[i][0], dy = v.y - table[i][1], dz = v.z - table[i][2];
    const float d = dx * dx + dy * dy + dz * dz;
    if (d < best) {
      best = d;
      index = i;
    }
  }
  return index;
}

int32_t FindNearestNormal(const Vector3& v) { return FindNearestEntry(kNormalTable, kNormalTableSize, v); }

Vector3 GetNormal(int32_t index) {
  if (index < 0 || index >= kNormalTableSize) return Vector3{};
  return Vector3{kNormalTable[index][0], kNormalTable[index][1], kNormalTable[index][2]};
}

void ResetLightingForTest() {
  L() = Lighting{};
  SetObjectTransformListener(nullptr);
#ifdef VOREL_AVX_LIGHTING
  g_avx = HasAvx();
#endif
}

void AllowAvxLightingForTest(bool allowed) {
#ifdef VOREL_AVX_LIGHTING
  g_avx = allowed && HasAvx();
#else
  static_cast<void>(allowed);
#endif
}

namespace {
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(&ResetLightingForTest);
}  // namespace
