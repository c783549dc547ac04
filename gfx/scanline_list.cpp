/*
 * Turns a list of horizontal spans into pixels in stages: records go into one reused array, are
 * cut to a rectangle, cut to the runs of a span list, moved onto their clipped columns, then
 * filled or remapped. Clipping to runs only notes columns in clippedFirst and clippedLast, while
 * the fillers read x and lengthMinusOne, so the apply step has to come between them. Records hold
 * no row number: rows are counted from firstRow by kScanNewRow, so a cut span stays linked as an
 * empty record while later rows depend on it.
 */
#include "gfx/scanline_list.h"

#include <cstring>
#include <new>

#include "gfx/color_span_list.h"
#include "gfx/gfx_surface.h"
#include "gfx/raster_clip.h"

// A large enough array is returned with the previous shape's header still in place, so
// StartScanlineList has to follow. Growing copies no records, and pointers into the old array
// become invalid.
ScanlineBuffer* ScanlineWorkArea(int32_t records) {
  ScanlineBuffer& b = ScreenBuffer().scanlines;
  if (records < 1) records = 1;
  if (b.records && b.capacity >= records) return &b;
  ScanlineRecord* block = new (std::nothrow) ScanlineRecord[records]();
  if (!block) return nullptr;
  // The old array is freed only once the new one exists, so a failed allocation leaves the buffer
  // usable.
  delete[] b.records;
  b.records = block;
  b.capacity = records;
  b.spareCount = records;
  b.nextSpare = records - 1;
  b.firstRecord = kNoRecord;
  return &b;
}

// With capacity 100 and 40 used, the spares are records 99 down to 40, so splits never reach the
// built ones.
void StartScanlineList(ScanlineBuffer* b, int32_t firstRow, int32_t rows, int32_t used, int32_t colour) {
  b->firstRow = firstRow;
  b->lastRowOffset = rows - 1;
  b->firstRecord = used > 0 ? 0 : kNoRecord;
  b->spareCount = b->capacity - used;
  b->nextSpare = b->capacity - 1;
  b->colour = colour;
  b->sourceBase = nullptr;
  b->remapRow = nullptr;
  b->sourceShift = 0;
  b->uStep = b->vStep = b->shadeStep = b->secondStep = 0;
  b->wStep = 0.0f;
}

namespace {

// Clears the clip bits but keeps kScanNewRow, so the row count of the records after it still
// holds.
inline void MarkEmpty(ScanlineRecord& r) { r.flags = (r.flags & ~kScanClipped) | kScanEmpty; }

// Summed in 64 bits so that a far-off span cannot overflow.
inline int64_t LastColumn(const ScanlineRecord& r) { return int64_t{r.x} + r.lengthMinusOne; }

}  // namespace

// Columns 5..15 cut to 8..12 give x 8, lengthMinusOne 4 and both clip bits set.
bool ClipScanlineToColumns(ScanlineRecord* r, int32_t left, int32_t right) {
  const int64_t last = LastColumn(*r);
  if (r->lengthMinusOne < 0 || r->x > right || last < left) {
    MarkEmpty(*r);
    return false;
  }
  if (r->x < left) {
    r->x = left;
    r->flags |= kScanStartClipped;
  }
  if (last > right) r->flags |= kScanEndClipped;
  r->lengthMinusOne = static_cast<int32_t>((last < right ? last : right) - r->x);
  if (r->flags & kScanClipped) {
    r->clippedFirst = r->x;
    r->clippedLast = r->x + r->lengthMinusOne;
  }
  return true;
}

// On a non-zero return the header is unchanged, though records may already have been shortened or
// marked empty.
int32_t ClipScanlines(ScanlineBuffer* b, const ScreenRect* rect, ScreenRect* out) {
  if (b->firstRecord == kNoRecord) return 1;
  const int64_t lastRow = int64_t{b->firstRow} + b->lastRowOffset;
  if (b->firstRow > rect->bottom || lastRow < rect->top) return 1;
  ScanlineRecord* rec = b->records;
  int32_t row = b->firstRow;
  int32_t rowStart = b->firstRecord;
  int32_t firstVisible = kNoRecord, firstVisibleRow = 0, lastVisibleRow = 0, lastKept = kNoRecord;
  for (int32_t i = b->firstRecord; i != kNoRecord; i = rec[i].next) {
    ScanlineRecord& r = rec[i];
    if (i != b->firstRecord && (r.flags & kScanNewRow)) {
      ++row;
      rowStart = i;
    }
    if (row < rect->top) continue;  // rows above are skipped
    if (row > rect->bottom) break;  // and rows below dropped
    if (!(r.flags & kScanEmpty)) {
      if (ClipScanlineToColumns(&r, rect->left, rect->right)) {
        if (firstVisible == kNoRecord) {
          // The list restarts at the record opening the row, which may itself be empty, so the
          // row's other records stay linked.
          firstVisible = rowStart;
          firstVisibleRow = row;
        }
        lastVisibleRow = row;
      }
    }
    // Follows the last visible row to its end; trailing rows with nothing visible are cut off
    // below.
    if (firstVisible != kNoRecord && row == lastVisibleRow) lastKept = i;
  }
  if (firstVisible == kNoRecord) return 1;
  // firstRow already names this row, and ForEachScanline would step past it if the flag stayed.
  rec[firstVisible].flags &= ~kScanNewRow;
  rec[lastKept].next = kNoRecord;
  b->firstRecord = firstVisible;
  b->firstRow = firstVisibleRow;
  b->lastRowOffset = lastVisibleRow - firstVisibleRow;
  out->top = firstVisibleRow;
  out->bottom = lastVisibleRow;
  return 0;
}

namespace {

// Clips record `index` (not empty) to the runs of its row, splitting it into spares where it
// straddles several. Returns the index of its last piece.
int32_t ClipRecordToRuns(ScanlineBuffer* b, int32_t index, const SpanNode* runs) {
  // With runs 0..20 and 30..60, a record over 10..50 keeps 10..20 and a spare takes 30..50. The
  // returned index lets the caller go on after the new pieces.
  ScanlineRecord* rec = b->records;
  ScanlineRecord* r = &rec[index];
  int64_t c, d;
  if (r->flags & kScanClipped) {
    c = r->clippedFirst;
    d = r->clippedLast;
  } else {
    c = r->x;
    d = LastColumn(*r);
  }
  // Records of a row need not be in column order (an ellipse's two arcs meet), so each one
  // looks at its row's runs from the start.
  const SpanNode* run = runs;
  while (run && run->last < c) run = run->next;
  if (!run) {
    MarkEmpty(*r);
    return index;
  }
  for (;;) {
    uint32_t f = r->flags;
    if (c < run->first) {
      c = run->first;
      f |= kScanStartClipped;
    }
    if (d > run->last) {
      const SpanNode* next = run->next;
      if (next && d >= next->first && b->spareCount > 0) {
        // The piece on this run stays; the rest goes on in a spare record after it.
        const int32_t spare = b->nextSpare--;
        --b->spareCount;
        ScanlineRecord& s = rec[spare];
        // The copy takes over the old next link, so it must precede the relinking. It also keeps
        // the original x, from which ApplyClip measures the columns cut.
        s = *r;
        // Without kScanNewRow, since the piece lies on the same row.
        s.flags = kScanStartClipped;
        r->flags = f | kScanEndClipped;
        r->clippedFirst = static_cast<int32_t>(c);
        r->clippedLast = run->last;
        r->next = spare;
        index = spare;
        r = &s;
        c = next->first;
        run = next;
        continue;
      }
      // No further run reaches it, or no spare is left: the rest is cut, never drawn unmasked.
      d = run->last;
      f |= kScanEndClipped;
    }
    // The span lies in a gap: 22..28 between runs 0..20 and 30..60 gives c 30 and d 28.
    if (c > d) {
      r->flags = f;
      MarkEmpty(*r);
    } else {
      r->flags = f;
      if (f & kScanClipped) {
        r->clippedFirst = static_cast<int32_t>(c);
        r->clippedLast = static_cast<int32_t>(d);
      }
    }
    return index;
  }
}

}  // namespace

void ClipScanlinesToSpanList(ScanlineBuffer* b, const ColorSpanList* list) {
  if (b->firstRecord == kNoRecord) return;
  ScanlineRecord* rec = b->records;
  const int64_t F = list->firstRow, N = list->rowCount;
  const int64_t lastRow = int64_t{b->firstRow} + b->lastRowOffset;
  if (b->firstRow > F + N || lastRow < F) {
    MarkEmpty(rec[b->firstRecord]);
    rec[b->firstRecord].next = kNoRecord;
    return;
  }
  int32_t row = b->firstRow;
  int32_t i = b->firstRecord;
  if (row < F) {
    // Rows above the span list are dropped: walk to the record that starts row F.
    while (i != kNoRecord && row < F) {
      i = rec[i].next;
      if (i != kNoRecord && (rec[i].flags & kScanNewRow)) ++row;
    }
    if (i == kNoRecord) {
      b->firstRecord = kNoRecord;
      return;
    }
    rec[i].flags &= ~kScanNewRow;
    b->firstRecord = i;
    b->firstRow = row;
    // The last row stays put: rows 5..14 with F 8 become firstRow 8 and offset 6.
    b->lastRowOffset = static_cast<int32_t>(lastRow - row);
  }
  b->nextSpare = b->capacity - 1;
  while (i != kNoRecord) {
    // i starts `row`.
    if (row - F >= N) {
      // With F 8 and N 4, the record that opens row 12 becomes the empty end of the list.
      MarkEmpty(rec[i]);
      rec[i].next = kNoRecord;
      return;
    }
    const SpanNode* runs = list->RowRuns(row);
    int32_t j = i;
    for (;;) {
      // j moves to the last piece, whose next is the record that originally followed.
      if (!(rec[j].flags & kScanEmpty)) j = ClipRecordToRuns(b, j, runs);
      const int32_t n = rec[j].next;
      if (n == kNoRecord || (rec[n].flags & kScanNewRow)) {
        i = n;
        break;
      }
      j = n;
    }
    ++row;
  }
}

namespace {

template <bool kBlit>
void ApplyClip(ScanlineBuffer* b) {
  for (int32_t i = b->firstRecord; i != kNoRecord; i = b->records[i].next) {
    ScanlineRecord& r = b->records[i];
    const uint32_t f = r.flags & (kScanEmpty | kScanClipped);
    // A span cut only at its end keeps its x and its u and v.
    if (f == kScanStartClipped || f == kScanClipped) {
      const int32_t delta = r.clippedFirst - r.x;
      r.x = r.clippedFirst;
      if (kBlit) {
        // Wrapping arithmetic, as the 32-bit interpolants always had.
        r.u = static_cast<int32_t>(static_cast<uint32_t>(r.u) + static_cast<uint32_t>(delta) * static_cast<uint32_t>(b->uStep));
        r.v = static_cast<int32_t>(static_cast<uint32_t>(r.v) + static_cast<uint32_t>(delta) * static_cast<uint32_t>(b->vStep));
      }
    }
    if (!(r.flags & kScanEmpty) && (r.flags & kScanClipped)) r.lengthMinusOne = r.clippedLast - r.clippedFirst;
  }
}

}  // namespace

void ApplyScanlineClipFlat(ScanlineBuffer* b) { ApplyClip<false>(b); }
void ApplyScanlineClipBlit(ScanlineBuffer* b) { ApplyClip<true>(b); }

// Coordinates are not checked here, so spans must already lie within the surface.
void FillScanlines(uint8_t* base, int32_t stride, const ScanlineBuffer* b) {
  if (b->sourceShift == 0) {
    const uint8_t c = static_cast<uint8_t>(b->colour);
    ForEachScanline(b, [&](int32_t row, const ScanlineRecord& r) {
      uint8_t* p = base + static_cast<intptr_t>(row) * stride + r.x;
      const int32_t n = r.lengthMinusOne + 1;
      if (n <= 8) {
        // Steep lines are mostly single pixels: no call for those.
        for (int32_t k = 0; k < n; ++k) p[k] = c;
      } else {
        FillBytes(p, 1, n, 0, c);
      }
    });
    return;
  }
  // Column mode: the source column at the colour offset, its row chosen by the second channel.
  // Pixels of the aligned body come in pairs sharing one sample.
  const int32_t shift = b->sourceShift;
  const uint8_t* column = b->sourceBase + b->colour;
  ForEachScanline(b, [&](int32_t row, const ScanlineRecord& r) {
    uint8_t* p = base + static_cast<intptr_t>(row) * stride + r.x;
    int32_t n = r.lengthMinusOne + 1;
    uint32_t second = static_cast<uint32_t>(r.second);
    const uint32_t step = static_cast<uint32_t>(r.secondStep);
    // second is 16.16 fixed point: 0x00028000 with shift 8 picks row 2, offset 512.
    auto sample = [&]() { return column[static_cast<intptr_t>((static_cast<int32_t>(second) >> 16)) << shift]; };
    // Aligning takes at most three pixels, so n cannot drop below zero.
    if (n > 3) {
      while (reinterpret_cast<uintptr_t>(p) & 3) {
        *p++ = sample();
        second += step;
        --n;
      }
      for (; n >= 4; n -= 4, p += 4) {
        p[0] = p[1] = sample();
        second += 2 * step;
        p[2] = p[3] = sample();
        second += 2 * step;
      }
    }
    for (; n > 0; --n) {
      *p++ = sample();
      second += step;
    }
  });
}

// Works in place, so a pixel covered by two records goes through the map twice.
void RemapScanlines(uint8_t* base, int32_t stride, const ScanlineBuffer* b) {
  const uint8_t* map = b->remapRow;
  if (!map) return;
  ForEachScanline(b, [&](int32_t row, const ScanlineRecord& r) {
    uint8_t* p = base + static_cast<intptr_t>(row) * stride + r.x;
    for (int32_t k = 0; k <= r.lengthMinusOne; ++k) p[k] = map[p[k]];
  });
}
