// Textured runs sixteen pixels a step with the wide vector instructions (AVX-512 F, BW, VL and
// VBMI), for the pixel kernels' lit rules (the texel's entry in a light row, opaque or
// see-through). The texel reads are one gather, which on the machines measured costs about what
// the portable rows' loads do; the gain is the light row's look-up, done in registers. Rows
// without light measured no faster this way and stay portable. Included by the kernels alone,
// whose row walks compiled for those instructions (VOREL_WIDE_ISA) take these runs in; they run
// only where the processor has them, and their results are the portable rows' to the bit.
#pragma once
#include <cstdint>

#if defined(__x86_64__)
// GCC 12 takes the intrinsics' deliberately undefined starting vectors for uninitialised values.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace widetexel {

#define VOREL_WIDE_TEXELS 1
#define VOREL_WIDE_ISA "avx512f,avx512bw,avx512vl,avx512vbmi"
#define VOREL_WIDE_INLINE __attribute__((target(VOREL_WIDE_ISA), always_inline)) inline

// Each texel is read as its page's aligned 32-bit word ((row << 6) | (column >> 2), so no read
// leaves the page) and shifted down by its place in it. Sixteen lanes, or the low eight.
VOREL_WIDE_INLINE __m128i Texels16(__m512i U, __m512i V, const uint8_t* tex) {
  const __m512i word = _mm512_ternarylogic_epi32(_mm512_srli_epi32(V, 10), _mm512_srli_epi32(U, 18),
                                                 _mm512_set1_epi32(0x3FC0), 0xE4);  // (V & C) | (U & ~C)
  const __m512i shift = _mm512_and_si512(_mm512_srli_epi32(U, 13), _mm512_set1_epi32(0x18));
  return _mm512_cvtepi32_epi8(_mm512_srlv_epi32(_mm512_i32gather_epi32(word, tex, 4), shift));
}
VOREL_WIDE_INLINE __m128i Texels8(__m256i U, __m256i V, const uint8_t* tex) {
  const __m256i word = _mm256_ternarylogic_epi32(_mm256_srli_epi32(V, 10), _mm256_srli_epi32(U, 18),
                                                 _mm256_set1_epi32(0x3FC0), 0xE4);
  const __m256i shift = _mm256_and_si256(_mm256_srli_epi32(U, 13), _mm256_set1_epi32(0x18));
  const __m256i words = _mm256_i32gather_epi32(reinterpret_cast<const int*>(tex), word, 4);
  return _mm256_cvtepi32_epi8(_mm256_srlv_epi32(words, shift));
}

// The light row as four 64-byte quarters, and the look-up of sixteen texels in it: vpermi2b
// looks up 128 entries by an index's low seven bits, and bit 7 picks the half.
struct LightRow {
  __m512i q0, q1, q2, q3;
};
VOREL_WIDE_INLINE LightRow LoadLightRow(const uint8_t* hRow) {
  return {_mm512_loadu_si512(hRow), _mm512_loadu_si512(hRow + 64), _mm512_loadu_si512(hRow + 128),
          _mm512_loadu_si512(hRow + 192)};
}
VOREL_WIDE_INLINE __m128i Light(const LightRow& h, __m128i texels) {
  const __m512i index = _mm512_zextsi128_si512(texels);
  const __m128i lo = _mm512_castsi512_si128(_mm512_permutex2var_epi8(h.q0, index, h.q1));
  const __m128i hi = _mm512_castsi512_si128(_mm512_permutex2var_epi8(h.q2, index, h.q3));
  return _mm_mask_blend_epi8(_mm_movepi8_mask(texels), lo, hi);
}

// Sixteen pixels' lit texels drawn where keep has them.
template <bool kSeeThrough>
VOREL_WIDE_INLINE void Put(uint8_t* d, __m128i texels, __mmask16 keep, const LightRow& h) {
  if constexpr (kSeeThrough) keep = _mm_mask_test_epi8_mask(keep, texels, texels);
  _mm_mask_storeu_epi8(d, keep, Light(h, texels));
}

// n (>= 1) pixels at d from the 16.16 texel coordinates in lanes 0 and 1 of uv, stepped by those
// of steps, wrapping as single steps would. Each pixel's texel is
// tex[((v >> 8) & 0xFF00) | ((u >> 16) & 0xFF)], and the pixel hRow[texel] (hRow holds 256
// entries); see-through runs keep the pixel where the texel is 0. Blocks of sixteen; a last
// block of eight or fewer gathers eight lanes (half the reads). Not forced inline, so that the
// portable code may name it; the walks built for these instructions take it in (flatten).
template <bool kSeeThrough>
__attribute__((target(VOREL_WIDE_ISA))) inline void Run(uint8_t* d, int32_t n, __m128i uv, __m128i steps,
                                                           const uint8_t* tex, const uint8_t* hRow) {
  const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512i du = _mm512_broadcastd_epi32(steps);
  const __m512i dv = _mm512_broadcastd_epi32(_mm_shuffle_epi32(steps, _MM_SHUFFLE(1, 1, 1, 1)));
  __m512i U = _mm512_add_epi32(_mm512_broadcastd_epi32(uv), _mm512_mullo_epi32(lane, du));
  __m512i V = _mm512_add_epi32(_mm512_broadcastd_epi32(_mm_shuffle_epi32(uv, _MM_SHUFFLE(1, 1, 1, 1))),
                               _mm512_mullo_epi32(lane, dv));
  const __m512i du16 = _mm512_slli_epi32(du, 4), dv16 = _mm512_slli_epi32(dv, 4);
  const LightRow h = LoadLightRow(hRow);
  for (; n > 16; n -= 16, d += 16) {
    const __m128i texels = Texels16(U, V, tex);
    if constexpr (kSeeThrough) {
      Put<kSeeThrough>(d, texels, 0xFFFF, h);
    } else {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), Light(h, texels));
    }
    U = _mm512_add_epi32(U, du16);
    V = _mm512_add_epi32(V, dv16);
  }
  const __mmask16 inside = static_cast<__mmask16>((1u << n) - 1);
  Put<kSeeThrough>(
      d, n > 8 ? Texels16(U, V, tex) : Texels8(_mm512_castsi512_si256(U), _mm512_castsi512_si256(V), tex), inside, h);
}

#undef VOREL_WIDE_INLINE

// Whether this processor has the instructions Run needs.
inline bool Available() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
}

}  // namespace widetexel
#endif
