#include "gfx/raster_state.h"

#include "services/state_reset.h"
#include "gfx/color_span_list.h"
#include "gfx/raster_clip.h"

namespace rasterstate_detail {
RasterState g_state;
}

// Tests start as the program does: no polygon drawn yet, so conversions still round to nearest.
void ResetRasterStateForTest() {
  Raster() = RasterState{};
  ResetRasterRoundingForTest();
}

namespace {
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(&ResetRasterStateForTest);
}

void StopRows() {
  RasterState& rs = Raster();
  rs.stopped = true;
  rs.row = rs.endRow;
}

namespace {

void EmitDirect() {
  RasterState& rs = Raster();
  int32_t a, b;
  if (RowColumns(rs, &a, &b)) rs.spanWorker(a, b);
}

// The row-table entry of the current row, or null before, after or without the mask.
inline SpanNode** MaskRow(RasterState& rs) {
  if (rs.spanRow >= rs.maskEndRow) {
    StopRows();
    return nullptr;
  }
  if (rs.spanRow < rs.maskFirstRow) return nullptr;
  return &rs.mask->rowTable[rs.spanRow - rs.maskFirstRow];
}

void EmitMaskClipped() {
  RasterState& rs = Raster();
  SpanNode** head = MaskRow(rs);
  if (!head) return;
  int32_t first, end;
  if (!RowColumns(rs, &first, &end)) return;
  for (const SpanNode* n = *head; n; n = n->next) {
    if (n->last < first) continue;
    if (n->first >= end) break;
    const int32_t a = n->first > first ? n->first : first;
    const int32_t b = n->last + 1 < end ? n->last + 1 : end;
    rs.spanWorker(a, b);
  }
}

// As the clipped emitter, but the drawn columns are cut out of the runs, so that polygons drawn
// later (front to back) cannot draw them again.
void EmitMaskConsuming() {
  RasterState& rs = Raster();
  SpanNode** link = MaskRow(rs);
  if (!link) return;
  int32_t first, end;
  if (!RowColumns(rs, &first, &end)) return;
  while (first < end) {
    SpanNode* n = *link;
    while (n && n->last < first) {
      link = &n->next;
      n = *link;
    }
    if (!n || n->first >= end) return;
    const int32_t a = n->first > first ? n->first : first;
    const int32_t b = n->last + 1 < end ? n->last + 1 : end;
    if (a == n->first && b == n->last + 1) {
      // The run is used up: unlink it and give it to the free nodes.
      *link = n->next;
      n->next = rs.freeNodes;
      rs.freeNodes = n;
    } else if (a == n->first) {
      n->first = b;
    } else if (b == n->last + 1) {
      n->last = a - 1;
      link = &n->next;
    } else if (SpanNode* m = rs.freeNodes) {
      // The piece lies inside the run: split it around the piece.
      rs.freeNodes = m->next;
      m->first = b;
      m->last = n->last;
      m->next = n->next;
      n->last = a - 1;
      n->next = m;
      link = &n->next;
    }
    // (No free node for a split: the piece is drawn and the run stays whole.)
    rs.spanWorker(a, b);
    first = b;
  }
}

void SelectMask(RasterRoutine emitter) {
  RasterState& rs = Raster();
  rs.emitSpan = emitter;
  rs.stopped = false;
  const ColorSpanList* list = rs.mask;
  if (!list || !list->rowTable) {
    // Nothing is see-through: every row ends the walk.
    rs.maskFirstRow = rs.maskEndRow = 0;
    rs.emitSpan = StopRows;
    return;
  }
  int32_t rows = list->rowCount < list->rowsAllocated ? list->rowCount : list->rowsAllocated;
  if (rows < 0) rows = 0;
  rs.maskFirstRow = list->firstRow;
  rs.maskEndRow = list->firstRow + rows;
}

void RectRunRows() {
  RasterState& rs = Raster();
  while (rs.row < rs.endRow && !rs.stopped) {
    rs.spanRow = rs.row;
    rs.emitSpan();
    ++rs.row;
  }
}

}  // namespace

void SelectDirectSpans() {
  RasterState& rs = Raster();
  rs.emitSpan = EmitDirect;
  rs.stopped = false;
}
bool DirectSpansSelected() { return Raster().emitSpan == EmitDirect; }
void SelectMaskClippedSpans() { SelectMask(EmitMaskClipped); }
void SelectMaskConsumingSpans() { SelectMask(EmitMaskConsuming); }

void SetupRectSpans() {
  RasterState& rs = Raster();
  rs.runRows = RectRunRows;
  rs.spanWorker = rs.pixelWorker;
}
