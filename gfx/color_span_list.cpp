/*
 * Records, row by row, the horizontal runs of pixels that match a key value, and cuts those runs
 * to rectangles. Runs are linked nodes drawn from a fixed pool, and their list heads sit in a
 * fixed row table. Build fills the front of the table and each successful clip appends its rows
 * behind, so both share the same rows and nodes. A snapshot taken after Build lets RestoreSnapshot
 * bring back the built runs and release what the clips used, without scanning the surface again.
 */
#include "gfx/color_span_list.h"

#include <algorithm>
#include <new>

#include "gfx/gfx_surface.h"

ColorSpanList::ColorSpanList(int32_t rows, int32_t nodes) {
  if (rows < 0) rows = 0;
  if (nodes < 0) nodes = 0;
  rowTable = new (std::nothrow) SpanNode*[rows > 0 ? rows : 1];
  if (!rowTable) return;
  nodePool = new (std::nothrow) SpanNode[nodes > 0 ? nodes : 1];
  if (!nodePool) {
    // Both arrays end up null together and the capacities are not set, so the loops and null
    // checks elsewhere treat the list as empty.
    delete[] rowTable;
    rowTable = nullptr;
    return;
  }
  rowsAllocated = rows;
  nodeCapacity = nodes;
  rowCount = 0;
  Reset();
}

ColorSpanList::~ColorSpanList() { Clear(); }

void ColorSpanList::Clear() {
  delete[] rowTable;
  delete[] nodePool;
  delete[] snapshot;
  rowTable = nullptr;
  nodePool = nullptr;
  snapshot = nullptr;
  snapshotSize = 0;
  freeNodes = nullptr;
  rowsAllocated = 0;
  nodeCapacity = 0;
  rowsBuilt = 0;
}

void ColorSpanList::Reset() {
  for (int32_t i = 0; i < rowsAllocated; ++i) rowTable[i] = nullptr;
  FreeNodesFrom(0);
  rowsBuilt = 0;
}

void ColorSpanList::FreeNodesFrom(int32_t first) {
  freeNodes = nullptr;
  // Linking from the end makes nodes come out in ascending order: with capacity 4 and first 2,
  // node 2 is taken before node 3.
  for (int32_t i = nodeCapacity - 1; i >= first; --i) {
    nodePool[i].next = freeNodes;
    freeNodes = &nodePool[i];
  }
}

SpanNode* ColorSpanList::TakeNode() {
  SpanNode* n = freeNodes;
  if (n) freeNodes = n->next;
  return n;
}

bool ColorSpanList::Build(const GFXSurface* surface, int32_t key) {
  // Pixels are compared as bytes, so only the low 8 bits of the key count: -1 matches 255.
  const uint8_t k = static_cast<uint8_t>(key);
  const int32_t w = surface->width, h = surface->height;
  auto rowHasKey = [&](int32_t y) {
    const uint8_t* p = surface->pixels + static_cast<intptr_t>(y) * surface->stride;
    return std::find(p, p + w, k) != p + w;
  };
  int32_t first = 0;
  while (first < h && !rowHasKey(first)) ++first;
  int32_t last = h - 1;
  while (last >= first && !rowHasKey(last)) --last;
  // Without a key pixel rowCount becomes -h, so -10 for a height of 10. The row loop is then
  // skipped, and later users clamp the count or find an empty range.
  if (first == h) last = -1;
  firstRow = first;
  rowCount = last - first + 1;
  Reset();
  if (!rowTable || !nodePool) return false;

  for (int32_t y = first; y <= last; ++y) {
    const int32_t index = y - first;
    if (index >= rowsAllocated) return false;  // more rows than the table holds
    const uint8_t* p = surface->pixels + static_cast<intptr_t>(y) * surface->stride;
    // The tail points at the link to fill next, first the row's head and then the last node's
    // next, which keeps runs in left-to-right order without a special first case.
    SpanNode** tail = &rowTable[index];
    int32_t x = 0;
    while (x < w) {
      if (p[x] != k) {
        ++x;
        continue;
      }
      int32_t end = x;
      while (end + 1 < w && p[end + 1] == k) ++end;
      SpanNode* n = TakeNode();
      if (!n) return false;  // pool exhausted: later rows keep no runs
      n->first = x;
      n->last = end;
      n->next = nullptr;
      *tail = n;
      tail = &n->next;
      x = end + 1;
    }
  }
  rowsBuilt = rowCount > 0 ? rowCount : 0;
  return true;
}

// Each row is stored as its run count followed by first and last pairs: runs 2..4 and 7..7 become
// 2, 2, 4, 7, 7. The list owns the array, which lasts until the next snapshot or Clear.
const int32_t* ColorSpanList::TakeSnapshot() {
  delete[] snapshot;
  snapshot = nullptr;
  snapshotSize = 0;
  const int32_t rows = std::clamp(rowCount, 0, rowsAllocated);
  int64_t size = rows;
  for (int32_t r = 0; r < rows; ++r)
    for (const SpanNode* n = rowTable[r]; n; n = n->next) size += 2;
  snapshot = new (std::nothrow) int32_t[size > 0 ? size : 1];
  if (!snapshot) return nullptr;
  int32_t* out = snapshot;
  for (int32_t r = 0; r < rows; ++r) {
    int32_t* count = out++;
    *count = 0;
    for (const SpanNode* n = rowTable[r]; n; n = n->next) {
      *out++ = n->first;
      *out++ = n->last;
      ++*count;
    }
  }
  snapshotSize = static_cast<int32_t>(size);
  return snapshot;
}

// Rows handed out by earlier clips must not be used after this, since their nodes and table slots
// are given out again. The snapshot itself stays and can be restored repeatedly.
void ColorSpanList::RestoreSnapshot() {
  if (!snapshot || !rowTable || !nodePool) return;
  const int32_t rows = std::clamp(rowCount, 0, rowsAllocated);
  int32_t used = 0, pos = 0;
  for (int32_t r = 0; r < rows; ++r) {
    rowTable[r] = nullptr;
    if (pos >= snapshotSize) continue;
    int32_t count = snapshot[pos++];
    SpanNode** tail = &rowTable[r];
    for (int32_t i = 0; i < count && used < nodeCapacity && pos + 2 <= snapshotSize; ++i) {
      SpanNode* n = &nodePool[used++];
      n->first = snapshot[pos++];
      n->last = snapshot[pos++];
      n->next = nullptr;
      *tail = n;
      tail = &n->next;
    }
  }
  FreeNodesFrom(used);
  rowsBuilt = rows;
}

bool ColorSpanList::ClipToRect(SpanRows* out, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!rowTable || !freeNodes) return false;
  const int32_t from = std::max(firstRow, top);
  int32_t to = std::min(firstRow + rowCount, bottom);  // exclusive
  // Clipped rows go behind those in use: with 20 allocated and 12 built, a band of 10 rows is cut
  // to 8.
  const int32_t room = rowsAllocated - rowsBuilt;
  if (to - from > room) to = from + room;
  if (to <= from) return false;
  SpanNode** dest = rowTable + rowsBuilt;
  int32_t rows = 0, lastWithRun = -1;
  bool exhausted = false;
  for (int32_t y = from; y < to && !exhausted; ++y) {
    SpanNode** tail = &dest[rows];
    *tail = nullptr;
    const SpanNode* src = (y - firstRow < rowsAllocated) ? rowTable[y - firstRow] : nullptr;
    for (; src; src = src->next) {
      if (src->last <= left || src->first > right) continue;
      SpanNode* n = TakeNode();
      if (!n) {
        // The runs gathered so far are kept, so a clip can succeed with its later runs missing.
        exhausted = true;
        break;
      }
      n->first = std::max(src->first, left);
      n->last = std::min(src->last, right);
      n->next = nullptr;
      *tail = n;
      tail = &n->next;
    }
    if (dest[rows]) lastWithRun = rows;
    ++rows;
  }
  // Leading empty rows stay, so that row 0 still matches from. Dropped slots are not counted in
  // rowsBuilt and serve the next clip.
  rows = lastWithRun + 1;  // trailing rows without runs are dropped
  if (rows <= 0) return false;
  out->firstRow = from;
  out->rowCount = rows;
  out->rows = dest;
  rowsBuilt += rows;
  return true;
}
