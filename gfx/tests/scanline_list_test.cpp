#include "gfx/scanline_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/tests/surface_fixture.h"

namespace {

using namespace surface_fixture;

// A buffer of its own, so the tests can size the spare area.
struct TestList {
  std::vector<ScanlineRecord> records;
  ScanlineBuffer b;
  explicit TestList(int32_t capacity) : records(capacity) {
    b.records = records.data();
    b.capacity = capacity;
  }
  // One span per row, [first, last] inclusive; first > last leaves the row empty.
  void Rows(int32_t firstRow, std::initializer_list<std::pair<int32_t, int32_t>> spans) {
    int32_t i = 0;
    const int32_t n = static_cast<int32_t>(spans.size());
    for (auto [a, z] : spans) {
      ScanlineRecord& r = records[i];
      r = ScanlineRecord{};
      r.flags = (i == 0 ? 0 : kScanNewRow) | (a > z ? kScanEmpty : 0);
      r.x = a;
      r.lengthMinusOne = z - a;
      r.next = i + 1 < n ? i + 1 : kNoRecord;
      r.u = 1000 + 10 * i;
      ++i;
    }
    StartScanlineList(&b, firstRow, n, n, 7);
  }
  // What would be drawn, row by row: "row:first-last" pieces in list order.
  std::string Drawn() const {
    std::string out;
    ForEachScanline(&b, [&](int32_t row, const ScanlineRecord& r) {
      out += (out.empty() ? "" : " ") + std::to_string(row) + ":" + std::to_string(r.x) + "-" +
             std::to_string(r.x + r.lengthMinusOne);
    });
    return out;
  }
};

// Rows 10..13 of a panel: row 10 has three holes, row 11 two, row 12 none, row 13 one.
struct Mask {
  std::unique_ptr<GFXMemSurface, SurfaceDeleter> s = MakeSurface(40, 20);
  ColorSpanList list{20, 64};
  Mask() {
    ClearSurface(s.get(), 9);
    auto hole = [&](int32_t y, int32_t a, int32_t z) {
      for (int32_t x = a; x <= z; ++x) s->pixels[y * s->stride + x] = 0;
    };
    hole(10, 2, 4), hole(10, 8, 9), hole(10, 12, 20);
    hole(11, 5, 7), hole(11, 10, 30);
    hole(13, 0, 39);
    EXPECT_TRUE(list.Build(s.get(), 0));
  }
};

TEST(ScanlineList, SpansStraddlingRunsSplitIntoOnePiecePerRun) {
  Mask m;
  TestList t(16);
  t.Rows(10, {{3, 15}, {6, 12}, {0, 39}, {1, 38}});
  t.b.uStep = 2;
  ClipScanlinesToSpanList(&t.b, &m.list);
  EXPECT_EQ(t.b.spareCount, 16 - 4 - 3);  // three splits in rows 10 and 11
  ApplyScanlineClipBlit(&t.b);
  // Row 10: three pieces with the panel between them; row 11: two; row 12 has no hole.
  EXPECT_EQ(t.Drawn(), "10:3-4 10:8-9 10:12-15 11:6-7 11:10-12 13:1-38");
  // Pieces advance u by the columns cut from their start, times the list's step.
  std::vector<int32_t> u;
  for (int32_t i = t.b.firstRecord; i != kNoRecord; i = t.records[i].next)
    if (!(t.records[i].flags & kScanEmpty)) u.push_back(t.records[i].u);
  EXPECT_EQ(u, (std::vector<int32_t>{1000, 1010, 1018, 1010, 1018, 1030}));
  // Spares come from the far end of the array and only the first record of a row advances.
  EXPECT_EQ(t.records[0].next, 15);
  EXPECT_EQ(t.records[15].flags & kScanNewRow, 0u);
}

TEST(ScanlineList, RowsOutsideTheMaskAreNotDrawn) {
  Mask m;
  {
    TestList t(8);  // starts above the mask's first row: those rows are dropped
    t.Rows(8, {{0, 39}, {0, 39}, {2, 3}});
    ClipScanlinesToSpanList(&t.b, &m.list);
    EXPECT_EQ(t.b.firstRow, 10);
    EXPECT_EQ(t.records[t.b.firstRecord].flags & kScanNewRow, 0u);
    ApplyScanlineClipFlat(&t.b);
    EXPECT_EQ(t.Drawn(), "10:2-3");
  }
  {
    TestList t(8);  // runs past the mask's last row (13)
    t.Rows(12, {{0, 5}, {4, 6}, {0, 39}, {0, 39}});
    ClipScanlinesToSpanList(&t.b, &m.list);
    ApplyScanlineClipFlat(&t.b);
    EXPECT_EQ(t.Drawn(), "13:4-6");
  }
  {
    TestList t(8);  // wholly below
    t.Rows(15, {{0, 5}});
    ClipScanlinesToSpanList(&t.b, &m.list);
    EXPECT_EQ(t.Drawn(), "");
  }
  {
    TestList t(8);  // on panel art only, or in the gap between two holes
    t.Rows(10, {{5, 7}, {8, 9}});
    ClipScanlinesToSpanList(&t.b, &m.list);
    ApplyScanlineClipFlat(&t.b);
    EXPECT_EQ(t.Drawn(), "");
  }
}

TEST(ScanlineList, WhenSparesRunOutTheRestIsClippedNotDrawnOverThePanel) {
  Mask m;
  TestList t(3);  // two rows and one spare: the first split succeeds, the second cannot
  t.Rows(10, {{0, 39}, {0, 39}});
  ClipScanlinesToSpanList(&t.b, &m.list);
  ApplyScanlineClipFlat(&t.b);
  EXPECT_EQ(t.b.spareCount, 0);
  EXPECT_EQ(t.Drawn(), "10:2-4 10:8-9 11:5-7");
}

TEST(ScanlineList, ClipToRectangleKeepsTheVisibleRowsAndMarksCuts) {
  TestList t(8);
  t.Rows(3, {{0, 9}, {-5, 2}, {22, 24}, {4, 30}, {5, 6}, {0, 1}});
  ScreenRect shown{};
  const ScreenRect clip{3, 4, 20, 7};
  ASSERT_EQ(ClipScanlines(&t.b, &clip, &shown), 0);
  EXPECT_EQ(shown.top, 6);  // row 5's span lies right of the clip; row 4's left of it
  EXPECT_EQ(shown.bottom, 7);
  EXPECT_EQ(t.b.firstRow, 6);
  const ScanlineRecord& first = t.records[t.b.firstRecord];
  EXPECT_EQ(first.flags, kScanEndClipped);  // no row advance on the first drawn record
  EXPECT_EQ(first.clippedFirst, 4);
  EXPECT_EQ(first.clippedLast, 20);
  EXPECT_EQ(t.Drawn(), "6:4-20 7:5-6");  // row 8 lies below the clip rectangle

  TestList none(4);
  none.Rows(0, {{0, 9}, {0, 9}});
  const ScreenRect below{0, 5, 9, 9}, beside{20, 0, 30, 9};
  EXPECT_NE(ClipScanlines(&none.b, &below, &shown), 0);
  EXPECT_NE(ClipScanlines(&none.b, &beside, &shown), 0);
}

TEST(ScanlineList, FillersWriteSpansRowByRowAndRemapEveryPixel) {
  SurfacePtr s = MakeSurface(12, 4);
  ClearSurface(s.get(), 3);
  TestList t(4);
  t.Rows(1, {{1, 6}, {5, 4}, {0, 11}});  // the middle row is empty
  FillScanlines(s->pixels, s->stride, &t.b);
  EXPECT_EQ(Dump(s.get(), 0, 0, 12, 4), "333333333333\n377777733333\n333333333333\n777777777777\n");

  uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i + 2);
  t.b.remapRow = table;
  t.Rows(0, {{0, 3}, {2, 5}});
  t.b.remapRow = table;
  RemapScanlines(s->pixels, s->stride, &t.b);
  RemapScanlines(s->pixels, s->stride, &t.b);  // twice: no protection against it
  EXPECT_EQ(Dump(s.get(), 0, 0, 12, 2), "777733333333\n37bbbb733333\n");
}

TEST(ScanlineList, ColumnModeSamplesTheSourceByTheSecondChannel) {
  SurfacePtr s = MakeSurface(16, 1);
  ClearSurface(s.get(), 0);
  uint8_t source[64];
  for (int i = 0; i < 64; ++i) source[i] = static_cast<uint8_t>(i);
  TestList t(1);
  t.Rows(0, {{1, 10}});
  t.records[0].second = 0;
  t.records[0].secondStep = 65536;  // one source row per sample
  t.b.sourceBase = source;
  t.b.colour = 1;
  t.b.sourceShift = 2;  // rows of 4 bytes
  FillScanlines(s->pixels, s->stride, &t.b);
  // Head to the word boundary one sample a pixel, then pairs of pixels at twice the step.
  std::vector<int> got;
  for (int x = 1; x <= 10; ++x) got.push_back(At(s.get(), x, 0));
  EXPECT_EQ(got, (std::vector<int>{1, 5, 9, 13, 13, 21, 21, 29, 33, 37}));
}

}  // namespace
