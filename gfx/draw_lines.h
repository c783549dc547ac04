// Lines as run slices: one horizontal run per row, from the upper end to the lower one.
#pragma once
#include <cstdint>

#include "gfx/gfx_types.h"
#include "gfx/scanline_list.h"

// Writes |b.y - a.y| + 1 records from records[0] (one per row, top row first, linked, the first
// without a row advance) and returns their number. The caller provides that many records.
int32_t BuildLineScanlines(ScanlineRecord* records, IntPoint a, IntPoint b);
