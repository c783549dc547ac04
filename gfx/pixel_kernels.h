// The pixel kernels: one per combination of flat colour or texture, affine or perspective mapping,
// shading, light, haze, colour-0 transparency, translucency and destination depth. A kernel's
// set-up is chosen once per polygon through the SpanKernelTable and stores the kernel as the
// RasterState's pixelWorker; the kernel then writes each piece [c0, c1) of a row the emitter
// hands it, reading everything else from the RasterState. Most set-ups also store the kernel's
// own walks of its modes' rows for the direct emitter (RasterState fusedRows).
#pragma once
#include <cstdint>
#include <cstring>

// The argument is true when the polygon arrived as a triangle (its x gradients are constant).
using KernelSetup = void (*)(bool triangle);

// Indexed by the kernel index: bit 0 lit or haze-shaded, 1 textured, 2 perspective,
// 3 transparent, 4 flat light, 5 translucent, 6 16-bit destination. Null entries have no kernel;
// a polygon that selects one is not drawn.
extern const KernelSetup SpanKernelTable[128];

// Set-ups the rectangle fill uses directly.
void SetupFlatSpans(bool triangle);
void SetupTranslucentFlatSpans(bool triangle);  // RasterState blendRows[colour]
void SetupFlatSpans16(bool triangle);           // RasterState table16

// Whether the kernel set up is the plain flat fill (the flat mode then fills its rows itself).
bool FlatKernelSelected();

// The lit affine textured rows (opaque and see-through) draw runs of sixteen pixels or more with
// the wide vector instructions where the processor has them. The switch makes them use the
// portable rows even so (for tests and benchmarks, which compare the two; the pictures are the
// same). It takes effect at the next polygon's set-up.
void UsePortableTexelRuns(bool portable);
bool WideTexelRunsAvailable();

// What a kernel index needs besides the destination.
inline bool KernelReadsShadeTable(int32_t index) {
  if (index & 0x40) return false;
  return (index & 1) != 0 || (index & 0x12) == 0x12;
}
inline bool KernelReadsTexture(int32_t index) { return (index & 2) != 0; }
inline bool KernelReadsLightTables16(int32_t index) {
  return index == 65 || index == 67 || index == 75 || index == 82 || index == 90;
}

// Perspective spans are cut into sub-spans of at most 24 pixels; the first of a longer span is
// shortened so that the later ones start on a 4-byte boundary.
constexpr int32_t kPerspectiveSubSpan = 24;
inline int32_t PerspectiveSubSpanLength(uintptr_t address, int32_t remaining, bool first) {
  if (remaining <= kPerspectiveSubSpan) return remaining;
  if (first) return kPerspectiveSubSpan - static_cast<int32_t>(address & 3);
  return kPerspectiveSubSpan;
}

// The haze-gradient kernels move their per-pixel step one unit toward zero.
constexpr int32_t HazeKernelStep(int32_t step) { return step > 0 ? step - 1 : step < 0 ? step + 1 : 0; }

// n and 1/n for n = 1..512, filled by the first perspective set-up.
struct ReciprocalEntry {
  float n;
  float inverse;
};
const ReciprocalEntry* ReciprocalTable();

// float -> int32 truncating toward zero; out of range saturates, NaN gives INT32_MIN. One min
// and the truncating conversion: the conversion itself gives INT32_MIN below the range and for
// NaN (min hands a NaN second operand through), so only the top needs the clamp. Both are
// written as the instructions themselves: left to the compiler, the min became a compare and
// three masking operations, or a branch.
inline int32_t TruncToInt(double f) {
#if defined(__SSE2__)
  double m = 2147483647.0;
  int32_t r;
  // minsd keeps m only where m < f, so a NaN f passes through.
  asm("minsd %2, %1\n\tcvttsd2si %1, %0" : "=r"(r), "+x"(m) : "x"(f));
  return r;
#else
  f = f > -2147483648.0 ? f : -2147483648.0;
  f = f < 2147483647.0 ? f : 2147483647.0;
  return static_cast<int32_t>(f);
#endif
}
inline int32_t TruncToInt(float f) {
#if defined(__SSE2__)
  float m = 2147483520.0f;  // the largest float below 2^31
  int32_t r;
  asm("minss %2, %1\n\tcvttss2si %1, %0" : "=r"(r), "+x"(m) : "x"(f));
  return r;
#else
  f = f > -2147483648.0f ? f : -2147483648.0f;
  f = f < 2147483520.0f ? f : 2147483520.0f;  // the largest float below 2^31
  return static_cast<int32_t>(f);
#endif
}
// n bytes of a colour; runs up to 32 (most rows of small polygons) without a call.
inline void FillRun(uint8_t* p, int32_t n, uint8_t colour) {
  const uint64_t w = 0x0101010101010101ull * colour;
  if (n >= 16) {
    if (n > 32) {
      std::memset(p, colour, static_cast<size_t>(n));
      return;
    }
    const uint64_t w2[2] = {w, w};
    std::memcpy(p, w2, 16);
    std::memcpy(p + n - 16, w2, 16);
    return;
  }
  if (n >= 8) {
    std::memcpy(p, &w, 8);
    std::memcpy(p + n - 8, &w, 8);
  } else if (n >= 4) {
    const uint32_t w4 = static_cast<uint32_t>(w);
    std::memcpy(p, &w4, 4);
    std::memcpy(p + n - 4, &w4, 4);
  } else {
    if (n > 0) p[0] = colour;
    if (n > 1) p[1] = colour;
    if (n > 2) p[2] = colour;
  }
}

// Wrapping int32 arithmetic (steps may run past a value's range on the row after an edge's last).
inline int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
