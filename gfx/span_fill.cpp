#include "gfx/span_fill.h"

#include <algorithm>
#include <cstring>

#include "gfx/pixel_kernels.h"
#include "gfx/raster_state.h"

namespace {

using namespace spanfill;

// General polygons: the row's per-pixel steps, computed when the emitter first enters the row
// with a visible piece; further pieces of the row go straight to the kernel.
template <uint32_t C>
void PolygonPrologue(int32_t c0, int32_t c1) {
  RasterState& rs = Raster();
  RowGradients<C>(rs);
  rs.spanWorker = rs.pixelWorker;
  rs.pixelWorker(c0, c1);
}

template <uint32_t C, bool Poly>
void RunRows() {
  RasterState& rs = Raster();
  while (rs.row < rs.endRow && !rs.stopped) {
    if (BeginRow<C, Poly>(rs)) {
      if constexpr (Poly) rs.spanWorker = PolygonPrologue<C>;
      rs.emitSpan();
    }
    StepRow<C, Poly>(rs);
  }
}

typedef uint8_t Bytes32 __attribute__((vector_size(32), aligned(1), may_alias));
typedef uint8_t Bytes64 __attribute__((vector_size(64), aligned(1), may_alias));
typedef uint8_t AlignedBytes64 __attribute__((vector_size(64), aligned(64), may_alias));

// n bytes of one colour without a call: from 64 bytes on, the first and last 64 unaligned and
// aligned stores between (each store as wide as the processor has).
inline void FillRow(uint8_t* p, intptr_t n, uint8_t colour) {
  if (n < 32) {
    FillRun(p, static_cast<int32_t>(n), colour);
    return;
  }
  if (n < 64) {
    Bytes32 v;
    for (int i = 0; i < 32; ++i) v[i] = colour;
    *reinterpret_cast<Bytes32*>(p) = v;
    *reinterpret_cast<Bytes32*>(p + n - 32) = v;
    return;
  }
  Bytes64 v;
  for (int i = 0; i < 64; ++i) v[i] = colour;
  *reinterpret_cast<Bytes64*>(p) = v;
  uint8_t* const last = p + n - 64;
  for (uint8_t* q = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + 64) & ~uintptr_t{63}); q < last; q += 64)
    *reinterpret_cast<AlignedBytes64*>(q) = v;
  *reinterpret_cast<Bytes64*>(last) = v;
}

// The flat mode with the direct emitter and the plain flat kernel: the same rows and columns,
// filled without a call per row. Rows whose pieces follow on in memory (a polygon as wide as
// the surface) are gathered into one run and filled at once. Built for processors with 64-byte,
// 32-byte and 16-byte vectors; the program picks one when it is loaded.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void FlatDirectRows() {
  RasterState& rs = Raster();
  const int32_t row0 = rs.row, end = rs.endRow;
  if (end <= row0) return;
  const int32_t xls = rs.xLeftStep, xrs = rs.xRightStep;
  // The edges after k rows, wrapping as k steps of WrapAdd would.
  const auto stepped = [](int32_t x, int32_t step, int32_t k) {
    return static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(step) * static_cast<uint32_t>(k));
  };
  // Only the rows inside the guard band.
  const int32_t from = std::max(row0, rs.guardTop), to = std::min(end, rs.guardBottom);
  if (from < to) {
    const int32_t gl = rs.guardLeft, gr = rs.guardRight;
    const uint8_t colour = static_cast<uint8_t>(rs.colour);
    const intptr_t stride = rs.stride;
    int32_t xl = stepped(rs.xLeft, xls, from - row0), xr = stepped(rs.xRight, xrs, from - row0);
    uint8_t* rowStart = rs.pixels + from * stride;
    uint8_t* run = nullptr;  // the run gathered so far
    intptr_t runLength = 0;
    for (int32_t row = from; row < to; ++row, rowStart += stride) {
      int32_t a = CeilFixed(xl), b = CeilFixed(xr);
      xl = WrapAdd(xl, xls);
      xr = WrapAdd(xr, xrs);
      if (a < gl) a = gl;
      if (b > gr) b = gr;
      if (a >= b) continue;
      uint8_t* const p = rowStart + a;
      if (p == run + runLength) {
        runLength += b - a;
        continue;
      }
      if (runLength > 0) FillRow(run, runLength, colour);
      runLength = 0;
      if (b == stride) {
        // It may go on into the next row.
        run = p;
        runLength = b - a;
      } else {
        FillRow(p, b - a, colour);
      }
    }
    if (runLength > 0) FillRow(run, runLength, colour);
  }
  rs.row = end;
  rs.xLeft = stepped(rs.xLeft, xls, end - row0);
  rs.xRight = stepped(rs.xRight, xrs, end - row0);
}

template <uint32_t C, bool Poly>
void Mode() {
  RasterState& rs = Raster();
  rs.runRows = RunRows<C, Poly>;
  rs.spanWorker = rs.pixelWorker;
  const int i = Poly ? 1 : 0;
  if (rs.fusedRows[i] && rs.fusedCarries[i] == C && rs.fusedKernel == rs.pixelWorker && DirectSpansSelected())
    rs.runRows = rs.fusedRows[i];
}

constexpr ModeSetup TriShadedMode = Mode<kS, false>;
constexpr ModeSetup TriRgbMode = Mode<kRGB, false>;
constexpr ModeSetup TriHazeMode = Mode<kH, false>;
constexpr ModeSetup TriAffineMode = Mode<kUV | kHRow, false>;
constexpr ModeSetup TriPerspectiveMode = Mode<kUV | kW | kHRow, false>;
constexpr ModeSetup TriPerspectiveHazeMode = Mode<kUV | kW | kH, false>;
constexpr ModeSetup TriAffineShadedMode = Mode<kUV | kS | kHRow, false>;
constexpr ModeSetup TriAffineRgbMode = Mode<kUV | kRGB, false>;
constexpr ModeSetup TriPerspectiveShadedMode = Mode<kUV | kW | kS | kHRow, false>;

constexpr ModeSetup PolyShadedMode = Mode<kS | kHRow, true>;
constexpr ModeSetup PolyRgbMode = Mode<kRGB, true>;
constexpr ModeSetup PolyHazeMode = Mode<kH, true>;
constexpr ModeSetup PolyAffineMode = Mode<kUV | kHRow, true>;
constexpr ModeSetup PolyAffineShadedMode = Mode<kUV | kS | kHRow, true>;
constexpr ModeSetup PolyAffineRgbMode = Mode<kUV | kRGB, true>;
constexpr ModeSetup PolyPerspectiveMode = Mode<kUV | kW | kHRow, true>;
constexpr ModeSetup PolyPerspectiveShadedMode = Mode<kUV | kW | kS | kHRow, true>;
constexpr ModeSetup PolyPerspectiveHazeMode = Mode<kUV | kW | kH, true>;

struct Tables {
  ModeSetup tri[64] = {};
  ModeSetup poly[64] = {};
  constexpr Tables() {
    tri[0] = poly[0] = tri[32] = poly[32] = FlatMode;
    tri[1] = TriShadedMode, poly[1] = PolyShadedMode;
    tri[2] = tri[34] = TriAffineMode, poly[2] = poly[34] = PolyAffineMode;
    tri[3] = TriAffineShadedMode, poly[3] = PolyAffineShadedMode;
    tri[6] = TriPerspectiveMode, poly[6] = PolyPerspectiveMode;
    tri[7] = TriPerspectiveShadedMode, poly[7] = PolyPerspectiveShadedMode;
    tri[16] = TriHazeMode, poly[16] = PolyHazeMode;
    tri[22] = TriPerspectiveHazeMode, poly[22] = PolyPerspectiveHazeMode;
    tri[33] = TriRgbMode, poly[33] = PolyRgbMode;
    tri[35] = TriAffineRgbMode, poly[35] = PolyAffineRgbMode;
  }
};

}  // namespace

void FlatMode() {
  Mode<0, false>();
  if (DirectSpansSelected() && FlatKernelSelected()) Raster().runRows = FlatDirectRows;
}

constexpr Tables kTables{};
#define M8(t, i) t[i], t[i + 1], t[i + 2], t[i + 3], t[i + 4], t[i + 5], t[i + 6], t[i + 7]
const ModeSetup TriangleModeTable[64] = {M8(kTables.tri, 0),  M8(kTables.tri, 8),  M8(kTables.tri, 16),
                                         M8(kTables.tri, 24), M8(kTables.tri, 32), M8(kTables.tri, 40),
                                         M8(kTables.tri, 48), M8(kTables.tri, 56)};
const ModeSetup PolygonModeTable[64] = {M8(kTables.poly, 0),  M8(kTables.poly, 8),  M8(kTables.poly, 16),
                                        M8(kTables.poly, 24), M8(kTables.poly, 32), M8(kTables.poly, 40),
                                        M8(kTables.poly, 48), M8(kTables.poly, 56)};
#undef M8
