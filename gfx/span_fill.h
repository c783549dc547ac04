// The span-fill modes: each owns the row walk of one polygon segment. A mode's set-up installs
// its runRows, which turns the RasterState's edge slots into each row's span for the emitter and
// steps every slot to the next row. Triangle modes carry the left-edge values and rely on the
// triangle's constant x gradients; polygon modes derive each row's steps from its two edges.
#pragma once
#include <cstdint>

#include "gfx/pixel_kernels.h"
#include "gfx/raster_state.h"

using ModeSetup = void (*)();

// Indexed by (flags & 7) + 8 * ((flags >> 8) & 7); null entries have no mode and a polygon that
// selects one is not drawn.
extern const ModeSetup TriangleModeTable[64];
extern const ModeSetup PolygonModeTable[64];
inline int32_t ModeIndex(uint32_t flags) { return static_cast<int32_t>((flags & 7) + 8 * ((flags >> 8) & 7)); }

void FlatMode();

// The scanline's haze row of the lit, shaded and textured kernels: the row block of the average
// of the two edges' haze added to the polygon's shade row.
inline const uint8_t* HazeRow(int32_t hazeLeft, int32_t hazeRight) {
  const RasterState& rs = Raster();
  const uint32_t avg = (static_cast<uint32_t>(hazeLeft) + static_cast<uint32_t>(hazeRight)) >> 1;
  return rs.shadeTable + ((rs.shadeRowOffset + (avg & rs.hazeMask)) & rs.shadeTableMask);
}

namespace spanfill {

// What a mode carries along its rows.
enum : uint32_t {
  kS = 1,      // shade
  kRGB = 2,    // 16-bit light levels
  kH = 4,      // haze value (haze-gradient kernels)
  kUV = 8,     // texture coordinates
  kW = 16,     // 1/depth
  kHRow = 32,  // one haze row per scanline from both edges' haze
};

// 65536 / the width of a polygon row with these edges (any value for a row of zero width, which
// is not drawn).
inline double RowRecipOf(int32_t xLeft, int32_t xRight) {
  const int32_t width = static_cast<int32_t>(static_cast<uint32_t>(xRight) - static_cast<uint32_t>(xLeft));
  return 65536.0 / (width != 0 ? width : 1);
}

// The row's span and the kernel's left-edge values; false for a polygon row of zero width.
// kGiven: the caller has divided out the row's rowRecip already (recip).
template <uint32_t C, bool Poly, bool kGiven = false>
inline bool BeginRow(RasterState& rs, double recip = 0) {
  rs.spanRow = rs.row;
  rs.spanX = rs.xLeft;
  rs.spanWidth = static_cast<int32_t>(static_cast<uint32_t>(rs.xRight) - static_cast<uint32_t>(rs.xLeft));
  if (Poly && rs.spanWidth == 0) return false;
  if constexpr ((C & kUV) != 0) {
    rs.U = rs.uLeft;
    rs.V = rs.vLeft;
  }
  if constexpr ((C & kW) != 0) rs.W = rs.wLeft;
  if constexpr ((C & kS) != 0) rs.S = rs.shadeLeft;
  if constexpr ((C & kH) != 0) rs.H = rs.hazeLeft;
  if constexpr ((C & kRGB) != 0) {
    rs.R = rs.redLeft;
    rs.G = rs.greenLeft;
    rs.B = rs.blueLeft;
  }
  if constexpr ((C & kHRow) != 0) rs.hRow = HazeRow(rs.hazeLeft, rs.hazeRight);
  if constexpr (Poly) rs.rowRecip = kGiven ? recip : 65536.0 / rs.spanWidth;
  return true;
}

// A polygon row's values at its two edges, and the per-pixel steps derived from them.
struct RowEdges {
  float uLeft = 0, uRight = 0, vLeft = 0, vRight = 0, wLeft = 0, wRight = 0;
  int32_t shadeLeft = 0, shadeRight = 0, hazeLeft = 0, hazeRight = 0;
  int32_t redLeft = 0, redRight = 0, greenLeft = 0, greenRight = 0, blueLeft = 0, blueRight = 0;
};
struct RowSteps {
  float dUdx = 0, dVdx = 0, dWdx = 0;
  int32_t dudx = 0, dvdx = 0, dSdx = 0, dHdx = 0, dRdx = 0, dGdx = 0, dBdx = 0;
};

template <uint32_t C>
inline RowEdges EdgesOf(const RasterState& rs) {
  RowEdges e;
  if constexpr ((C & kUV) != 0) e.uLeft = rs.uLeft, e.uRight = rs.uRight, e.vLeft = rs.vLeft, e.vRight = rs.vRight;
  if constexpr ((C & kW) != 0) e.wLeft = rs.wLeft, e.wRight = rs.wRight;
  if constexpr ((C & kS) != 0) e.shadeLeft = rs.shadeLeft, e.shadeRight = rs.shadeRight;
  if constexpr ((C & kH) != 0) e.hazeLeft = rs.hazeLeft, e.hazeRight = rs.hazeRight;
  if constexpr ((C & kRGB) != 0) {
    e.redLeft = rs.redLeft, e.redRight = rs.redRight;
    e.greenLeft = rs.greenLeft, e.greenRight = rs.greenRight;
    e.blueLeft = rs.blueLeft, e.blueRight = rs.blueRight;
  }
  return e;
}

// The values of the next row, as StepRow steps the slots.
template <uint32_t C>
inline void StepEdges(const RasterState& rs, RowEdges* e) {
  if constexpr ((C & kUV) != 0) {
    e->uLeft += rs.uLeftStep;
    e->vLeft += rs.vLeftStep;
    e->uRight += rs.uRightStep;
    e->vRight += rs.vRightStep;
  }
  if constexpr ((C & kW) != 0) {
    e->wLeft += rs.wLeftStep;
    e->wRight += rs.wRightStep;
  }
  if constexpr ((C & kS) != 0) {
    e->shadeLeft = WrapAdd(e->shadeLeft, rs.shadeLeftStep);
    e->shadeRight = WrapAdd(e->shadeRight, rs.shadeRightStep);
  }
  if constexpr ((C & kH) != 0) {
    e->hazeLeft = WrapAdd(e->hazeLeft, rs.hazeLeftStep);
    e->hazeRight = WrapAdd(e->hazeRight, rs.hazeRightStep);
  }
  if constexpr ((C & kRGB) != 0) {
    e->redLeft = WrapAdd(e->redLeft, rs.redLeftStep);
    e->greenLeft = WrapAdd(e->greenLeft, rs.greenLeftStep);
    e->blueLeft = WrapAdd(e->blueLeft, rs.blueLeftStep);
    e->redRight = WrapAdd(e->redRight, rs.redRightStep);
    e->greenRight = WrapAdd(e->greenRight, rs.greenRightStep);
    e->blueRight = WrapAdd(e->blueRight, rs.blueRightStep);
  }
}

// General polygons: the row's per-pixel steps from its two edges (r = 65536 / its width).
template <uint32_t C>
inline RowSteps StepsOf(const RowEdges& e, double r) {
  RowSteps g;
  if constexpr ((C & kUV) != 0) {
    g.dUdx = static_cast<float>((double(e.uRight) - e.uLeft) * r);
    g.dVdx = static_cast<float>((double(e.vRight) - e.vLeft) * r);
    g.dudx = TruncToInt(g.dUdx);
    g.dvdx = TruncToInt(g.dVdx);
  }
  if constexpr ((C & kW) != 0) g.dWdx = static_cast<float>((double(e.wRight) - e.wLeft) * r);
  if constexpr ((C & kS) != 0) g.dSdx = TruncToInt((double(e.shadeRight) - e.shadeLeft) * r);
  if constexpr ((C & kH) != 0) g.dHdx = TruncToInt((double(e.hazeRight) - e.hazeLeft) * r);
  if constexpr ((C & kRGB) != 0) {
    g.dRdx = TruncToInt((double(e.redRight) - e.redLeft) * r);
    g.dGdx = TruncToInt((double(e.greenRight) - e.greenLeft) * r);
    g.dBdx = TruncToInt((double(e.blueRight) - e.blueLeft) * r);
  }
  return g;
}

template <uint32_t C>
inline void ApplySteps(RasterState& rs, const RowSteps& g) {
  if constexpr ((C & kUV) != 0) rs.dUdx = g.dUdx, rs.dVdx = g.dVdx, rs.dudx = g.dudx, rs.dvdx = g.dvdx;
  if constexpr ((C & kW) != 0) rs.dWdx = g.dWdx;
  if constexpr ((C & kS) != 0) rs.dSdx = g.dSdx;
  if constexpr ((C & kH) != 0) rs.dHdx = g.dHdx;
  if constexpr ((C & kRGB) != 0) rs.dRdx = g.dRdx, rs.dGdx = g.dGdx, rs.dBdx = g.dBdx;
}

// Keeps the steps' work where it is written: not moved on past the code that follows.
template <uint32_t C>
inline void KeepHere(RowSteps& g) {
#if defined(__SSE2__)
  if constexpr ((C & kUV) != 0) asm("" : "+x"(g.dUdx), "+x"(g.dVdx), "+r"(g.dudx), "+r"(g.dvdx));
  if constexpr ((C & kW) != 0) asm("" : "+x"(g.dWdx));
  if constexpr ((C & kS) != 0) asm("" : "+r"(g.dSdx));
  if constexpr ((C & kH) != 0) asm("" : "+r"(g.dHdx));
  if constexpr ((C & kRGB) != 0) asm("" : "+r"(g.dRdx), "+r"(g.dGdx), "+r"(g.dBdx));
#endif
}

template <uint32_t C>
inline void RowGradients(RasterState& rs) {
  ApplySteps<C>(rs, StepsOf<C>(EdgesOf<C>(rs), rs.rowRecip));
}

// Steps every carried slot to the next row (triangles carry only the left edge's values).
template <uint32_t C, bool Poly>
inline void StepRow(RasterState& rs) {
  ++rs.row;
  rs.xRight = WrapAdd(rs.xRight, rs.xRightStep);
  rs.xLeft = WrapAdd(rs.xLeft, rs.xLeftStep);
  if constexpr ((C & kUV) != 0) {
    rs.uLeft += rs.uLeftStep;
    rs.vLeft += rs.vLeftStep;
    if (Poly) {
      rs.uRight += rs.uRightStep;
      rs.vRight += rs.vRightStep;
    }
  }
  if constexpr ((C & kW) != 0) {
    rs.wLeft += rs.wLeftStep;
    if (Poly) rs.wRight += rs.wRightStep;
  }
  if constexpr ((C & kS) != 0) {
    rs.shadeLeft = WrapAdd(rs.shadeLeft, rs.shadeLeftStep);
    if (Poly) rs.shadeRight = WrapAdd(rs.shadeRight, rs.shadeRightStep);
  }
  if constexpr ((C & (kH | kHRow)) != 0) {
    rs.hazeLeft = WrapAdd(rs.hazeLeft, rs.hazeLeftStep);
    if (Poly || (C & kHRow)) rs.hazeRight = WrapAdd(rs.hazeRight, rs.hazeRightStep);
  }
  if constexpr ((C & kRGB) != 0) {
    rs.redLeft = WrapAdd(rs.redLeft, rs.redLeftStep);
    rs.greenLeft = WrapAdd(rs.greenLeft, rs.greenLeftStep);
    rs.blueLeft = WrapAdd(rs.blueLeft, rs.blueLeftStep);
    if (Poly) {
      rs.redRight = WrapAdd(rs.redRight, rs.redRightStep);
      rs.greenRight = WrapAdd(rs.greenRight, rs.greenRightStep);
      rs.blueRight = WrapAdd(rs.blueRight, rs.blueRightStep);
    }
  }
}

// The row walk of a mode with the direct emitter and a known kernel in one loop: the same rows,
// columns and values as the mode, emitter and kernel called one after the other.
// A polygon row's division and steps are worked out a row ahead: they then run while the row
// before is drawn, and a branch that row mispredicts does not throw them away.
template <uint32_t C, bool Poly, SpanWorker K>
void DirectRows() {
  RasterState& rs = Raster();
  if constexpr (Poly) {
    if (rs.row >= rs.endRow) return;
    RowEdges e = EdgesOf<C>(rs);
    double recip = RowRecipOf(rs.xLeft, rs.xRight);
    RowSteps steps = StepsOf<C>(e, recip);
    while (rs.row < rs.endRow) {
      StepEdges<C>(rs, &e);
      double nextRecip = RowRecipOf(WrapAdd(rs.xLeft, rs.xLeftStep), WrapAdd(rs.xRight, rs.xRightStep));
      RowSteps next = StepsOf<C>(e, nextRecip);
      KeepHere<C>(next);
      if (BeginRow<C, Poly, true>(rs, recip)) {
        int32_t a, b;
        if (RowColumns(rs, &a, &b)) {
          ApplySteps<C>(rs, steps);
          K(a, b);
        }
      }
      StepRow<C, Poly>(rs);
      recip = nextRecip;
      steps = next;
    }
  } else {
    while (rs.row < rs.endRow) {
      if (BeginRow<C, Poly>(rs)) {
        int32_t a, b;
        if (RowColumns(rs, &a, &b)) K(a, b);
      }
      StepRow<C, Poly>(rs);
    }
  }
}

}  // namespace spanfill
