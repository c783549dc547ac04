// Per-row runs of one colour index of a surface: the see-through mask the cockpit panel leaves.
#pragma once
#include <cstdint>

class GFXSurface;

struct SpanNode {
  int32_t first;  // first column
  int32_t last;   // last column, inclusive
  SpanNode* next;
};

// What ClipToRect hands back: rows of the list's row table.
struct SpanRows {
  int32_t firstRow = 0;
  int32_t rowCount = 0;
  SpanNode** rows = nullptr;
};

class ColorSpanList {
 public:
  ColorSpanList() = default;  // the empty state
  ColorSpanList(int32_t rows, int32_t nodes);
  ~ColorSpanList();
  ColorSpanList(const ColorSpanList&) = delete;
  ColorSpanList& operator=(const ColorSpanList&) = delete;

  void Reset();
  // Rebuilds the runs of `key` from the (locked) surface. False when the pool ran out: rows
  // scanned so far keep their runs, later rows have none.
  bool Build(const GFXSurface* surface, int32_t key);
  // Compact copy: per row the run count, then first and last column of each run. Null on failure.
  const int32_t* TakeSnapshot();
  void RestoreSnapshot();
  bool ClipToRect(SpanRows* out, int32_t left, int32_t top, int32_t right, int32_t bottom);
  // Releases everything and leaves the empty state.
  void Clear();

  // Head of a surface row's runs, null when the row has none or lies outside the list.
  const SpanNode* RowRuns(int32_t row) const {
    int32_t i = row - firstRow;
    if (i < 0 || i >= rowCount || i >= rowsAllocated) return nullptr;
    return rowTable[i];
  }

  int32_t firstRow = 0;
  int32_t rowCount = 0;
  int32_t nodeCapacity = 0;
  SpanNode* freeNodes = nullptr;
  SpanNode** rowTable = nullptr;  // rowsAllocated entries
  SpanNode* nodePool = nullptr;   // nodeCapacity nodes
  int32_t rowsAllocated = 0;
  int32_t rowsBuilt = 0;
  int32_t* snapshot = nullptr;
  int32_t snapshotSize = 0;  // int32 values in the snapshot

 private:
  SpanNode* TakeNode();
  // The free list becomes the pool's nodes from `first` on, in pool order.
  void FreeNodesFrom(int32_t first);
};
