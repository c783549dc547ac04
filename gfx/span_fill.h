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
template <class St>
inline const uint8_t* HazeRowOf(const St& rs, int32_t hazeLeft, int32_t hazeRight) {
  const uint32_t avg = (static_cast<uint32_t>(hazeLeft) + static_cast<uint32_t>(hazeRight)) >> 1;
  return rs.shadeTable + ((rs.shadeRowOffset + (avg & rs.hazeMask)) & rs.shadeTableMask);
}
inline const uint8_t* HazeRow(int32_t hazeLeft, int32_t hazeRight) { return HazeRowOf(Raster(), hazeLeft, hazeRight); }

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
template <uint32_t C, bool Poly, class St>
inline bool BeginRow(St& rs) {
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
  if constexpr ((C & kHRow) != 0) rs.hRow = HazeRowOf(rs, rs.hazeLeft, rs.hazeRight);
  if constexpr (Poly) rs.rowRecip = 65536.0 / rs.spanWidth;
  return true;
}

// General polygons: the row's per-pixel steps from its two edges.
template <uint32_t C, class St>
inline void RowGradients(St& rs) {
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
template <uint32_t C, bool Poly, class St>
inline void StepRow(St& rs) {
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

// A fused walk's row values in locals, with the RasterState's field names (and the slots and
// the polygon-wide inputs by reference, where they are). Through the RasterState, every pixel
// store (a byte, which may alias anything) made the compiler store the row's values to memory
// before the row's pixels; held here they stay in registers.
// The slots a walk steps are copies too, written back once at its end (StoreSlots): in the
// RasterState each row stored them and loaded them again after its pixels.
struct RowWalk {
  int32_t row;
  const int32_t& endRow;
  int32_t xRight, &xRightStep, xLeft, &xLeftStep;
  int32_t shadeLeft, &shadeLeftStep, shadeRight, &shadeRightStep;
  float vLeft, &vLeftStep, vRight, &vRightStep;
  float uLeft, &uLeftStep, uRight, &uRightStep;
  float wLeft, &wLeftStep, wRight, &wRightStep;
  int32_t hazeLeft, &hazeLeftStep, hazeRight, &hazeRightStep;
  int32_t redLeft, &redLeftStep, redRight, &redRightStep;
  int32_t greenLeft, &greenLeftStep, greenRight, &greenRightStep;
  int32_t blueLeft, &blueLeftStep, blueRight, &blueRightStep;

  uint8_t* const& pixels;
  const int32_t& stride;
  const int32_t &guardLeft, &guardTop, &guardRight, &guardBottom;
  const uint8_t* const& texels;
  const uint8_t* const& shadeTable;
  const uint32_t &shadeTableMask, &shadeRowOffset, &shadeLevelMask;
  const uint8_t* const (&blendRows)[256];
  const int32_t& colour;
  const uint32_t& hazeMask;

  int32_t spanX, spanRow, spanWidth;
  double rowRecip;
  float U, dUdx, V, dVdx;
  int32_t dudx, dvdx;
  float W, dWdx;
  int32_t S, dSdx, H, dHdx;
  const uint8_t* hRow;
  int32_t R, dRdx, G, dGdx, B, dBdx;

  explicit RowWalk(RasterState& rs)
      : row(rs.row), endRow(rs.endRow),
        xRight(rs.xRight), xRightStep(rs.xRightStep), xLeft(rs.xLeft), xLeftStep(rs.xLeftStep),
        shadeLeft(rs.shadeLeft), shadeLeftStep(rs.shadeLeftStep), shadeRight(rs.shadeRight),
        shadeRightStep(rs.shadeRightStep),
        vLeft(rs.vLeft), vLeftStep(rs.vLeftStep), vRight(rs.vRight), vRightStep(rs.vRightStep),
        uLeft(rs.uLeft), uLeftStep(rs.uLeftStep), uRight(rs.uRight), uRightStep(rs.uRightStep),
        wLeft(rs.wLeft), wLeftStep(rs.wLeftStep), wRight(rs.wRight), wRightStep(rs.wRightStep),
        hazeLeft(rs.hazeLeft), hazeLeftStep(rs.hazeLeftStep), hazeRight(rs.hazeRight),
        hazeRightStep(rs.hazeRightStep),
        redLeft(rs.redLeft), redLeftStep(rs.redLeftStep), redRight(rs.redRight), redRightStep(rs.redRightStep),
        greenLeft(rs.greenLeft), greenLeftStep(rs.greenLeftStep), greenRight(rs.greenRight),
        greenRightStep(rs.greenRightStep),
        blueLeft(rs.blueLeft), blueLeftStep(rs.blueLeftStep), blueRight(rs.blueRight), blueRightStep(rs.blueRightStep),
        pixels(rs.pixels), stride(rs.stride),
        guardLeft(rs.guardLeft), guardTop(rs.guardTop), guardRight(rs.guardRight), guardBottom(rs.guardBottom),
        texels(rs.texels), shadeTable(rs.shadeTable),
        shadeTableMask(rs.shadeTableMask), shadeRowOffset(rs.shadeRowOffset), shadeLevelMask(rs.shadeLevelMask),
        blendRows(rs.blendRows), colour(rs.colour), hazeMask(rs.hazeMask),
        spanX(rs.spanX), spanRow(rs.spanRow), spanWidth(rs.spanWidth), rowRecip(rs.rowRecip),
        U(rs.U), dUdx(rs.dUdx), V(rs.V), dVdx(rs.dVdx), dudx(rs.dudx), dvdx(rs.dvdx), W(rs.W), dWdx(rs.dWdx),
        S(rs.S), dSdx(rs.dSdx), H(rs.H), dHdx(rs.dHdx), hRow(rs.hRow),
        R(rs.R), dRdx(rs.dRdx), G(rs.G), dGdx(rs.dGdx), B(rs.B), dBdx(rs.dBdx) {}

  // The slots StepRow<C, Poly> moves, back into the RasterState for the segments that follow.
  template <uint32_t C, bool Poly>
  void StoreSlots(RasterState& rs) const {
    rs.row = row;
    rs.xRight = xRight;
    rs.xLeft = xLeft;
    if constexpr ((C & kUV) != 0) {
      rs.uLeft = uLeft;
      rs.vLeft = vLeft;
      if (Poly) rs.uRight = uRight, rs.vRight = vRight;
    }
    if constexpr ((C & kW) != 0) {
      rs.wLeft = wLeft;
      if (Poly) rs.wRight = wRight;
    }
    if constexpr ((C & kS) != 0) {
      rs.shadeLeft = shadeLeft;
      if (Poly) rs.shadeRight = shadeRight;
    }
    if constexpr ((C & (kH | kHRow)) != 0) {
      rs.hazeLeft = hazeLeft;
      if (Poly || (C & kHRow)) rs.hazeRight = hazeRight;
    }
    if constexpr ((C & kRGB) != 0) {
      rs.redLeft = redLeft, rs.greenLeft = greenLeft, rs.blueLeft = blueLeft;
      if (Poly) rs.redRight = redRight, rs.greenRight = greenRight, rs.blueRight = blueRight;
    }
  }
};

// DirectRows for a kernel that reads its row through a state parameter (Kern::Row(state, c0,
// c1)), on a RowWalk. The row values are left out of the RasterState: every walk sets them
// before it reads them.
template <uint32_t C, bool Poly, class Kern, uint32_t Unread = 0>
void OwnRows() {
  RasterState& state = Raster();
  if (state.row >= state.endRow) return;
  RowWalk rs(state);
  // A kernel may fill a whole polygon segment with one colour, without its per-row test.
  if constexpr (Poly && requires(uint8_t* c) { Kern::SegmentColour(rs, c); }) {
    uint8_t colour;
    if (Kern::SegmentColour(rs, &colour)) {
      do {
        if (BeginRow<C & ~Unread, Poly>(rs)) {
          int32_t a, b;
          if (RowColumns(rs, &a, &b)) Kern::FillRow(rs, a, b, colour);
        }
        StepRow<C, Poly>(rs);
      } while (rs.row < rs.endRow);
      rs.StoreSlots<C, Poly>(state);
      return;
    }
  }
  do {
    if (BeginRow<C & ~Unread, Poly>(rs)) {
      int32_t a, b;
      if (RowColumns(rs, &a, &b)) {
        // A kernel may draw a polygon row from its edges alone, without the row's steps.
        bool drawn = false;
        if constexpr (Poly && requires { Kern::EdgeRow(rs, a, b); }) drawn = Kern::EdgeRow(rs, a, b);
        if (!drawn) {
          // A kernel with a PolyRow works out the row's u and v steps itself.
          if constexpr (Poly && requires { Kern::PolyRow(rs, a, b); }) {
            RowGradients<C & ~kUV>(rs);
            Kern::PolyRow(rs, a, b);
          } else {
            if constexpr (Poly) RowGradients<C>(rs);
            Kern::Row(rs, a, b);
          }
        }
      }
    }
    StepRow<C, Poly>(rs);
  } while (rs.row < rs.endRow);
  rs.StoreSlots<C, Poly>(state);
}

}  // namespace spanfill
