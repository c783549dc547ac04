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

// The row's span and the kernel's left-edge values; false for a polygon row of zero width.
template <uint32_t C, bool Poly>
inline bool BeginRow(RasterState& rs) {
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
  if constexpr (Poly) rs.rowRecip = 65536.0 / rs.spanWidth;
  return true;
}

// General polygons: the row's per-pixel steps from its two edges.
template <uint32_t C>
inline void RowGradients(RasterState& rs) {
  const double r = rs.rowRecip;
  if constexpr ((C & kUV) != 0) {
    rs.dUdx = static_cast<float>((double(rs.uRight) - rs.uLeft) * r);
    rs.dVdx = static_cast<float>((double(rs.vRight) - rs.vLeft) * r);
    rs.dudx = TruncToInt(rs.dUdx);
    rs.dvdx = TruncToInt(rs.dVdx);
  }
  if constexpr ((C & kW) != 0) rs.dWdx = static_cast<float>((double(rs.wRight) - rs.wLeft) * r);
  if constexpr ((C & kS) != 0) rs.dSdx = TruncToInt((double(rs.shadeRight) - rs.shadeLeft) * r);
  if constexpr ((C & kH) != 0) rs.dHdx = TruncToInt((double(rs.hazeRight) - rs.hazeLeft) * r);
  if constexpr ((C & kRGB) != 0) {
    rs.dRdx = TruncToInt((double(rs.redRight) - rs.redLeft) * r);
    rs.dGdx = TruncToInt((double(rs.greenRight) - rs.greenLeft) * r);
    rs.dBdx = TruncToInt((double(rs.blueRight) - rs.blueLeft) * r);
  }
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
// columns and values as the mode, emitter and kernel called one after the other. Unread: slots
// the mode carries that the kernel does not read (they are still stepped, for the edges that go
// on into the next segment).
template <uint32_t C, bool Poly, SpanWorker K, uint32_t Unread = 0>
void DirectRows() {
  RasterState& rs = Raster();
  while (rs.row < rs.endRow) {
    if (BeginRow<C & ~Unread, Poly>(rs)) {
      int32_t a, b;
      if (RowColumns(rs, &a, &b)) {
        if constexpr (Poly) RowGradients<C>(rs);
        K(a, b);
      }
    }
    StepRow<C, Poly>(rs);
  }
}

}  // namespace spanfill
