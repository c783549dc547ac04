// The one state block of the software rasterizer's row walk, and the span emitters that turn a
// row's edges into the column pieces the pixel kernels write.
//
// The row walk is a loop of the span-fill mode (or of the rectangle fill): for each row it sets
// spanRow, spanX and spanWidth and calls emitSpan; the emitter calls spanWorker once per visible
// piece [c0, c1) of the row; spanWorker is the pixel kernel, or for general polygons a prologue
// that first derives the row's per-pixel steps. Everything is chosen once per polygon. With the
// direct emitter most kernels bring the mode's walk, the emitter and themselves in one loop
// (fusedRows), which does the same rows, columns and arithmetic without the calls between them.
#pragma once
#include <cstdint>

class ColorSpanList;
struct SpanNode;

using RasterRoutine = void (*)();
using SpanWorker = void (*)(int32_t c0, int32_t c1);  // columns, c1 exclusive

struct RasterState {
  // Row walk and edge slots (x in 16.16; the others in their vertex units).
  int32_t row = 0;
  int32_t endRow = 0;
  int32_t xRight = 0, xRightStep = 0, xLeft = 0, xLeftStep = 0;
  int32_t shadeLeft = 0, shadeLeftStep = 0, shadeRight = 0, shadeRightStep = 0;
  float vLeft = 0, vLeftStep = 0, vRight = 0, vRightStep = 0;
  float uLeft = 0, uLeftStep = 0, uRight = 0, uRightStep = 0;
  float wLeft = 0, wLeftStep = 0, wRight = 0, wRightStep = 0;
  int32_t zLeft = 0, zLeftStep = 0, zRight = 0, zRightStep = 0;
  int32_t hazeLeft = 0, hazeLeftStep = 0, hazeRight = 0, hazeRightStep = 0;
  int32_t redLeft = 0, redLeftStep = 0, redRight = 0, redRightStep = 0;
  int32_t greenLeft = 0, greenLeftStep = 0, greenRight = 0, greenRightStep = 0;
  int32_t blueLeft = 0, blueLeftStep = 0, blueRight = 0, blueRightStep = 0;

  // Destination: row 0 and the stride; rows and columns outside the guard are never written.
  uint8_t* pixels = nullptr;
  int32_t stride = 0;
  int32_t guardLeft = 0, guardTop = 0, guardRight = 0, guardBottom = 0;  // right, bottom exclusive

  // Tables of the kernels.
  const uint8_t* texels = nullptr;  // a 256 x 256 page
  int32_t textureStride = 256;
  const uint8_t* shadeTable = nullptr;  // the palette's whole shade table
  uint32_t shadeTableMask = 0;          // its size - 1
  uint32_t shadeRowOffset = 0;          // the row (or haze block) the polygon was given
  uint32_t shadeLevelMask = 0;          // (2^shade bits - 1) << 8: a shade level's row offset bits
  const uint8_t* blendRows[256] = {};   // translucency: result row of each source colour
  const uint32_t* table16 = nullptr;    // 16-bit pixel of each colour
  const uint32_t* blend16 = nullptr;    // 16-bit translucency results
  const uint8_t* class16 = nullptr;     // destination class of each 16-bit pixel
  const uint8_t* redTable = nullptr;    // 16-bit light: level x 256 + colour (red: high byte)
  const uint32_t* greenTable = nullptr;
  const uint8_t* blueTable = nullptr;
  uint32_t lightLevelMask = 0;          // 2^light level bits - 1

  // Mask emitters.
  ColorSpanList* mask = nullptr;
  SpanNode* freeNodes = nullptr;
  int32_t maskFirstRow = 0, maskEndRow = 0;
  bool stopped = false;  // a mask emitter ended the walk

  int32_t colour = 0;
  int32_t hazeRowShift = 0;
  uint32_t hazeMask = 0;

  RasterRoutine runRows = nullptr;
  RasterRoutine emitSpan = nullptr;
  SpanWorker spanWorker = nullptr;
  SpanWorker pixelWorker = nullptr;
  // The own row walks of kernel fusedKernel with the direct emitter, for the triangle and the
  // polygon mode that carry exactly fusedCarries[0] and [1] (null: the kernel has none).
  RasterRoutine fusedRows[2] = {};
  uint32_t fusedCarries[2] = {};
  SpanWorker fusedKernel = nullptr;
  bool triangle = false;  // the kernel's x gradients are the triangle's constant ones

  // The current row as the mode hands it to the emitter and the kernel.
  int32_t spanX = 0;      // 16.16 left edge
  int32_t spanRow = 0;
  int32_t spanWidth = 0;  // 16.16
  double rowRecip = 0;    // 65536 / spanWidth (general polygons)
  float U = 0, dUdx = 0, V = 0, dVdx = 0;
  int32_t dudx = 0, dvdx = 0;
  float W = 0, dWdx = 0;
  int32_t dzdx = 0;
  int32_t S = 0, dSdx = 0;
  int32_t H = 0, dHdx = 0;
  const uint8_t* hRow = nullptr;  // the scanline's haze row (modes with one per row)
  int32_t R = 0, dRdx = 0, G = 0, dGdx = 0, B = 0, dBdx = 0;
};

namespace rasterstate_detail {
extern RasterState g_state;
}
inline RasterState& Raster() { return rasterstate_detail::g_state; }
void ResetRasterStateForTest();

// Emitter set-ups. The mask ones expect Raster().mask to hold the surface's span list.
void SelectDirectSpans();
void SelectMaskClippedSpans();
void SelectMaskConsumingSpans();
bool DirectSpansSelected();
// Ends the row walk (the mask emitters call it once the rows have passed the mask).
void StopRows();
// The rectangle's row walk over row..endRow-1 with the constant spanX and spanWidth.
void SetupRectSpans();

// Columns a 16.16 edge pair covers: ceil(left) up to ceil(right), exclusive.
inline int32_t CeilFixed(int64_t x16) { return static_cast<int32_t>((x16 + 0xFFFF) >> 16); }

// The current row's columns, limited to the guard; false when nothing is left.
// (Also read from a fused walk's own copy of the row, which has the same fields.)
template <class St>
inline bool RowColumns(const St& rs, int32_t* first, int32_t* end) {
  if (rs.spanRow < rs.guardTop || rs.spanRow >= rs.guardBottom) return false;
  int32_t a = CeilFixed(rs.spanX);
  int32_t b = CeilFixed(int64_t{rs.spanX} + rs.spanWidth);
  if (a < rs.guardLeft) a = rs.guardLeft;
  if (b > rs.guardRight) b = rs.guardRight;
  *first = a;
  *end = b;
  return a < b;
}
