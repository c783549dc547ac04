// Ellipse entries 3 and 4 of both drawing tables.
#include "gfx/draw_ellipse.h"

#include <cstddef>
#include <vector>

#include "gfx/draw_table.h"
#include "gfx/gfx_palette.h"
#include "gfx/scanline_draw.h"

using namespace drawpixels;
using namespace scanline_draw;

namespace {

// Edges up to 2^30 either way leave headroom below the 32-bit limit for the columns that Put
// narrows to int32.
constexpr int64_t kFarthest = int64_t{1} << 30;

// Decision state shared by both builders; 64-bit throughout, since the products of the squared
// half axes pass 32 bits for any ellipse a screen can show.
struct Midpoint {
  // b is the half height still to cover and p the height's parity; a2 and b2 are the squared half
  // width and half height. x counts column steps, X is x times b2, limit is b times a2, d is the
  // decision value and e a run's length minus one.
  int64_t h, cx, b, p, b2, a2, d, x, X, limit, e;
  int64_t budget;  // iterations left: a safety stop, never reached by a sound set-up
};

bool SetUp(const ScreenRect& r, Midpoint* m) {
  if (!EllipseAccepted(r)) return false;
  const int64_t w = int64_t{r.right} - r.left + 1, h = int64_t{r.bottom} - r.top + 1;
  m->h = h;
  m->cx = r.left + (w + 1) / 2;
  m->b = h / 2;
  m->p = h % 2;
  // 16.16 height-to-width ratio. For 640 by 480 it is 49152, k becomes 36864, b2 is 57600, and a2
  // comes out as 102400, which is 320 squared.
  const int64_t q = h * 65536 / w;
  const int64_t k = q * q / 65536;  // squared height-to-width ratio, 16.16
  m->b2 = m->b * m->b;
  // A rectangle more than 256 times as wide as high makes k zero: the squared half width then
  // comes straight from the sides.
  m->a2 = k != 0 ? m->b2 * 65536 / k : m->b2 * w * w / (h * h);
  m->d = (1 - m->a2) * 2 * m->b2 + m->a2 + (m->b - 1) * m->b * 2 * m->a2;
  m->x = 0;
  m->X = 0;
  m->limit = m->b * m->a2;
  m->e = m->p - 1;
  m->budget = 4 * (w + h) + 16;
  return true;
}

// Rows are emitted in pairs, the next from the top and the next from the bottom; only the rows
// of the window are stored.
struct RowWindow {
  // Entry 0 stands for row `from`, with rows counted from the rectangle's top. The offset given to
  // At selects the second half of the array, where the outline keeps its right arcs.
  ScanlineRecord* records;
  int64_t from, to, top = 0, bottom;
  int32_t Count() const { return static_cast<int32_t>(to - from + 1); }
  ScanlineRecord* At(int64_t row, int64_t offset) const {
    return row >= from && row <= to ? &records[row - from + offset] : nullptr;
  }
  // Sets only the flags, so a row the steps never store is skipped whatever its other fields hold.
  void Clear(int32_t n) const {
    for (int32_t i = 0; i < n; ++i) records[i].flags = kScanEmpty;
  }
};

// Accepts null for rows outside the window. Writing flags 0 also lifts the empty mark that Clear
// set.
void Put(ScanlineRecord* r, int64_t x, int64_t e) {
  if (!r) return;
  r->flags = 0;
  r->x = static_cast<int32_t>(x);
  r->lengthMinusOne = static_cast<int32_t>(e);
}

bool Window(int32_t rowFrom, int32_t rowTo, const Midpoint& m) { return rowFrom >= 0 && rowFrom <= rowTo && rowTo < m.h; }

// A rectangle one pixel high or wide leaves the midpoint steps without a half axis (a single
// pixel, or nothing at all); its ellipse is the rectangle itself. Writes one record per row.
bool Degenerate(ScanlineRecord* records, const ScreenRect& rect, int32_t n) {
  // A row from column 10 to 14 is stored as x 10 and length minus one 4.
  if (rect.left != rect.right && rect.top != rect.bottom) return false;
  for (int32_t i = 0; i < n; ++i) Put(&records[i], rect.left, int64_t{rect.right} - rect.left);
  return true;
}

}  // namespace

bool EllipseAccepted(const ScreenRect& r) {
  // Widened before subtracting, because extreme corners would overflow 32 bits. An inverted
  // rectangle gives a side below 1 and is refused.
  const int64_t w = int64_t{r.right} - r.left + 1, h = int64_t{r.bottom} - r.top + 1;
  if (w < 1 || h < 1 || w > kMaxEllipseSide || h > kMaxEllipseSide) return false;
  return r.left >= -kFarthest && r.right <= kFarthest && r.top >= -kFarthest && r.bottom <= kFarthest;
}

// Rows are offsets from the rectangle's top, and `records` needs room for rowTo - rowFrom + 1
// entries. Returns the number written, or 0 when the rectangle or the row range is refused.
int32_t BuildEllipseFillScanlines(ScanlineRecord* records, const ScreenRect& rect, int32_t rowFrom, int32_t rowTo) {
  Midpoint m;
  if (!SetUp(rect, &m) || !Window(rowFrom, rowTo, m)) return 0;
  RowWindow win{records, rowFrom, rowTo, 0, m.h - 1};
  const int32_t n = win.Count();
  win.Clear(n);
  const bool degenerate = Degenerate(records, rect, n);
  auto emit = [&](int64_t s, int64_t e) {
    if (degenerate) return;
    Put(win.At(win.top++, 0), s, e);
    Put(win.At(win.bottom--, 0), s, e);
  };
  int64_t s = m.cx;
  // Flat part: each pass widens the run by a column on both sides, and a row pair is emitted only
  // when d says the row is complete. For a 4 by 4 rectangle at 0,0 this stores columns 1 to 2 in
  // rows 0 and 3, and leaves the run at 0 to 3.
  while (m.limit > m.X && m.budget-- > 0) {
    if (m.d >= 0) {
      emit(s, m.e);
      m.b -= 1;
      m.limit -= m.a2;
      m.d -= 4 * m.limit;
    }
    s -= 1;
    m.e += 2;
    m.x += 1;
    m.d += 6 * m.b2 + 4 * m.X;
    m.X += m.b2;
  }
  // The decision value is set up afresh because the steep part steps by rows and only sometimes by
  // columns.
  m.d = m.x * (m.x + 1) * 2 * m.b2 + ((m.b - 2) * m.b + 1) * 2 * m.a2 + (1 - 2 * m.a2) * m.b2;
  int64_t E = 4 * m.a2 * m.b, F = 4 * m.b2 * m.x;
  // In the 4 by 4 case this stores columns 0 to 3 in rows 1 and 2; the last pass has crossed the
  // middle and rewrites the same rows with the same run.
  while (m.b >= 0 && m.budget-- > 0) {
    emit(s, m.e);
    if (m.d <= 0) {
      m.x += 1;
      m.e += 2;
      s -= 1;
      F += 4 * m.b2;
      m.d += F;
    }
    m.d += 6 * m.a2 - E;
    E -= 4 * m.a2;
    m.b -= 1;
  }
  for (int32_t i = 0; i < n; ++i) {
    // Or-ing keeps the empty mark, and even empty records start a row, so code that counts rows
    // along the list stays in step.
    records[i].flags |= i == 0 ? 0 : kScanNewRow;
    records[i].next = i + 1 < n ? i + 1 : kNoRecord;
  }
  return n;
}

// Needs room for two records per row: left arcs fill the first n entries, right arcs the next n.
int32_t BuildEllipseScanlines(ScanlineRecord* records, const ScreenRect& rect, int32_t rowFrom, int32_t rowTo) {
  Midpoint m;
  if (!SetUp(rect, &m) || !Window(rowFrom, rowTo, m)) return 0;
  RowWindow win{records, rowFrom, rowTo, 0, m.h - 1};
  const int32_t n = win.Count();
  win.Clear(2 * n);
  const bool degenerate = Degenerate(records, rect, n);  // left arcs only
  const int64_t cx = m.cx, p = m.p;
  auto emit = [&](int64_t left, int64_t right, int64_t e) {
    if (degenerate) return;
    Put(win.At(win.top, 0), left, e);
    Put(win.At(win.top++, n), right, e);
    Put(win.At(win.bottom, 0), left, e);
    Put(win.At(win.bottom--, n), right, e);
  };
  int64_t r = cx;
  while (m.limit > m.X && m.budget-- > 0) {
    // Here e counts the columns since the last row change, so each arc piece covers only the new
    // columns; after an emit it restarts at -1.
    if (m.d >= 0) {
      emit(cx - m.x, r, m.e);
      r = cx + m.x + p;
      m.b -= 1;
      m.limit -= m.a2;
      m.d -= 4 * m.limit;
      m.e = -1;
    }
    m.e += 1;
    m.x += 1;
    m.d += 6 * m.b2 + 4 * m.X;
    m.X += m.b2;
  }
  m.d = m.x * (m.x + 1) * 2 * m.b2 + ((m.b - 2) * m.b + 1) * 2 * m.a2 + (1 - 2 * m.a2) * m.b2;
  int64_t E = 4 * m.a2 * m.b, F = 4 * m.b2 * m.x;
  // An odd height needs one more pass for its middle row: height 5 takes three pairs, the last
  // writing the same row twice.
  m.b += p;
  while (m.budget-- > 0) {
    emit(cx - m.x, r, m.e);
    // The first steep row still carries the run left by the flat part; later rows are one column
    // on each side.
    m.e = 0;
    m.b -= 1;
    if (m.b <= 0) break;
    if (m.d <= 0) {
      m.x += 1;
      F += 4 * m.b2;
      m.d += F;
    }
    r = cx + m.x - 1 + p;
    m.d += 6 * m.a2 - E;
    E -= 4 * m.a2;
  }
  for (int32_t i = 0; i < n; ++i) {
    records[i].flags |= i == 0 ? 0 : kScanNewRow;
    // The list goes left, right, then the next row's left. Only the left record carries the
    // new-row flag, so both arcs count as one row.
    records[i].next = n + i;
    records[n + i].next = i + 1 < n ? i + 1 : kNoRecord;
  }
  return 2 * n;
}

void ClipScanlinesToEllipse(ScanlineBuffer* b, const ScreenRect& rect) {
  if (b->firstRecord == kNoRecord) return;
  const int64_t lastRow = int64_t{b->firstRow} + b->lastRowOffset;
  const int64_t from = b->firstRow > rect.top ? b->firstRow : rect.top;
  const int64_t to = lastRow < rect.bottom ? lastRow : rect.bottom;
  std::vector<ScanlineRecord> shape;
  if (EllipseAccepted(rect) && from <= to) {
    // Without common rows the shape stays empty, and the loop below then empties every record that
    // still had pixels.
    shape.resize(static_cast<size_t>(to - from + 1));
    BuildEllipseFillScanlines(shape.data(), rect, static_cast<int32_t>(from - rect.top),
                              static_cast<int32_t>(to - rect.top));
  }
  int64_t row = b->firstRow;
  for (int32_t i = b->firstRecord; i != kNoRecord; i = b->records[i].next) {
    ScanlineRecord& r = b->records[i];
    // Counted before the empty test, since an empty record can still begin a row.
    if (i != b->firstRecord && (r.flags & kScanNewRow)) ++row;
    if (r.flags & kScanEmpty) continue;
    const ScanlineRecord* e = row >= from && row <= to && !shape.empty() ? &shape[row - from] : nullptr;
    if (!e || (e->flags & kScanEmpty) || e->lengthMinusOne < 0) {
      // Records are marked empty rather than unlinked, which preserves the list and its row count.
      r.flags = (r.flags & ~kScanClipped) | kScanEmpty;
      continue;
    }
    ClipScanlineToColumns(&r, e->x, e->x + e->lengthMinusOne);
  }
}

namespace {

void EllipseCommon(GFXSurface* s, const ScreenRect* rect, int32_t colour, bool fill, bool maskedEntry) {
  // Without clipping the full rectangle is recorded, even if it is refused just below.
  if (!Clips(s)) s->lastDrawn = *rect;
  if (!EllipseAccepted(*rect)) return;
  ScreenRect bounds;
  if (!DrawBounds(s, &bounds)) return;
  // Only the rows that can show are built.
  const int32_t top = rect->top > bounds.top ? rect->top : bounds.top;
  const int32_t bottom = rect->bottom < bounds.bottom ? rect->bottom : bounds.bottom;
  if (top > bottom) return;
  // An outline row needs a left and a right record, a filled row just one.
  const int32_t rows = bottom - top + 1, perRow = fill ? 1 : 2;
  const bool mask = maskedEntry && Masked(s);
  ScanlineBuffer* list = ScanlineWorkArea(RecordsNeeded(s, rows * perRow, perRow, mask));
  if (!list) return;
  const int32_t from = top - rect->top, to = bottom - rect->top;
  const int32_t used = fill ? BuildEllipseFillScanlines(list->records, *rect, from, to)
                            : BuildEllipseScanlines(list->records, *rect, from, to);
  if (used == 0) return;
  StartScanlineList(list, top, rows, used, colour);
  ScreenRect shown;
  if (ClipScanlines(list, &bounds, &shown) != 0) return;
  // When clipping, the columns are the overlap of clip and rectangle, while the rows are those
  // ClipScanlines reported.
  if (Clips(s))
    s->lastDrawn = ScreenRect{s->clip.left > rect->left ? s->clip.left : rect->left, shown.top,
                              s->clip.right < rect->right ? s->clip.right : rect->right, shown.bottom};
  // The outline is never remapped; the fill is at a translucency level (8-bit surfaces only).
  const uint8_t* remap = fill && s->bitsPerPixel == 8 ? RemapRowOf(s->palette, colour) : nullptr;
  FinishFlat(s, list, mask, remap);
}

}  // namespace

// The four entries differ only in the fill and mask arguments; a masked entry acts like the plain
// one when Masked(s) is false.
void DrawEllipse(GFXSurface* s, const ScreenRect* r, int32_t colour) { EllipseCommon(s, r, colour, false, false); }
void DrawEllipseMasked(GFXSurface* s, const ScreenRect* r, int32_t colour) {
  EllipseCommon(s, r, colour, false, true);
}
void FillEllipse(GFXSurface* s, const ScreenRect* r, int32_t colour) { EllipseCommon(s, r, colour, true, false); }
void FillEllipseMasked(GFXSurface* s, const ScreenRect* r, int32_t colour) { EllipseCommon(s, r, colour, true, true); }
