// Scanline lists: a shape described as horizontal spans, one or more per row, clipped to a
// rectangle and to the see-through runs of a span list, then written by a span filler. Lines,
// ellipses, masked points and masked bitmaps all go through one reused buffer of records.
#pragma once
#include <cstdint>

#include "gfx/gfx_types.h"

class ColorSpanList;

// Record flags.
constexpr uint32_t kScanEmpty = 0x04;         // skip it
constexpr uint32_t kScanStartClipped = 0x08;  // clipped first column is valid
constexpr uint32_t kScanEndClipped = 0x10;    // clipped last column is valid
constexpr uint32_t kScanNewRow = 0x20;        // advance to the next row before this record
constexpr uint32_t kScanClipped = kScanStartClipped | kScanEndClipped;

constexpr int32_t kNoRecord = -1;

// One span. Records link by index into their buffer's array. Whenever bit 3 or bit 4 is set,
// both clipped columns are valid.
struct ScanlineRecord {
  uint32_t flags;
  int32_t x;
  int32_t lengthMinusOne;
  int32_t next;  // record index, kNoRecord at the end
  int32_t clippedFirst;
  int32_t clippedLast;
  int32_t u, uStep, v, vStep;
  float w, wStep;
  int32_t secondStep, shadeStep, second, shade;
};

struct ScanlineBuffer {
  int32_t firstRow = 0;
  int32_t lastRowOffset = 0;  // rows covered minus one
  int32_t capacity = 0;
  int32_t spareCount = 0;  // records a split may still take
  int32_t nextSpare = kNoRecord;
  int32_t firstRecord = kNoRecord;  // kNoRecord: an empty list
  ScanlineRecord* records = nullptr;
  // Steps shared by every record of the list.
  int32_t uStep = 0;
  int32_t vStep = 0;
  float wStep = 0.0f;
  int32_t shadeStep = 0;
  int32_t secondStep = 0;
  int32_t colour = 0;  // in column mode the source offset
  const uint8_t* sourceBase = nullptr;
  const uint8_t* remapRow = nullptr;  // the colour's row of the current remap table
  int32_t sourceShift = 0;            // 0 solid; otherwise column mode with this row shift
};

// The display's buffer, made to hold at least `records` records (it grows only when a shape
// needs more than any before it). Null when that much cannot be allocated.
ScanlineBuffer* ScanlineWorkArea(int32_t records);

// Header of a list just built into records 0..used-1 covering `rows` rows from `firstRow`:
// spares are the rest of the array, taken from its far end.
void StartScanlineList(ScanlineBuffer* b, int32_t firstRow, int32_t rows, int32_t used, int32_t colour);

// Clips the list to the rectangle; 0 when something remains (its first and last rows go into
// out's top and bottom), non-zero when nothing does.
int32_t ClipScanlines(ScanlineBuffer* b, const ScreenRect* rect, ScreenRect* out);
// Cuts one non-empty record to columns left..right (its length and start change, bits 3 and 4
// mark the cuts); marks it empty and returns false when nothing of it is left.
bool ClipScanlineToColumns(ScanlineRecord* r, int32_t left, int32_t right);
// Clips the list to the see-through runs, splitting spans that straddle several runs into
// records taken from the spares. Rows the span list does not cover are dropped.
void ClipScanlinesToSpanList(ScanlineBuffer* b, const ColorSpanList* list);
// Moves each clipped record onto its clipped columns; the blit form also advances u and v by the
// columns cut at the start times the list's steps.
void ApplyScanlineClipFlat(ScanlineBuffer* b);
void ApplyScanlineClipBlit(ScanlineBuffer* b);

// Writes the colour into every non-empty span (the column mode samples the source instead).
void FillScanlines(uint8_t* base, int32_t stride, const ScanlineBuffer* b);
// Replaces every pixel p of every non-empty span by the list's remap row[p].
void RemapScanlines(uint8_t* base, int32_t stride, const ScanlineBuffer* b);

// Calls fn(row, record) for every non-empty record in list order.
template <class Fn>
void ForEachScanline(const ScanlineBuffer* b, Fn&& fn) {
  int32_t row = b->firstRow;
  for (int32_t i = b->firstRecord; i != kNoRecord; i = b->records[i].next) {
    const ScanlineRecord& r = b->records[i];
    if (r.flags & kScanNewRow) ++row;
    if (!(r.flags & kScanEmpty) && r.lengthMinusOne >= 0) fn(row, r);
  }
}
