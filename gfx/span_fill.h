// The span-fill modes: each owns the row walk of one polygon segment. A mode's set-up installs
// its runRows, which turns the RasterState's edge slots into each row's span for the emitter and
// steps every slot to the next row. Triangle modes carry the left-edge values and rely on the
// triangle's constant x gradients; polygon modes derive each row's steps from its two edges.
#pragma once
#include <cstdint>

using ModeSetup = void (*)();

// Indexed by (flags & 7) + 8 * ((flags >> 8) & 7); null entries have no mode and a polygon that
// selects one is not drawn.
extern const ModeSetup TriangleModeTable[64];
extern const ModeSetup PolygonModeTable[64];
inline int32_t ModeIndex(uint32_t flags) { return static_cast<int32_t>((flags & 7) + 8 * ((flags >> 8) & 7)); }

void FlatMode();

// The scanline's haze row of the lit, shaded and textured kernels: the row block of the average
// of the two edges' haze added to the polygon's shade row.
const uint8_t* HazeRow(int32_t hazeLeft, int32_t hazeRight);
