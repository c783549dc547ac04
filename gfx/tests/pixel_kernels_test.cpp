// The pixel kernels' rules, run on one row through the RasterState, and the span-fill modes'
// haze row. The row tests run twice: with the wide vector runs (where the processor has them)
// and with the portable rows forced, both held to the same rules.
#include "gfx/pixel_kernels.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "gfx/color_span_list.h"
#include "gfx/draw_polygon.h"
#include "gfx/raster_clip.h"
#include "gfx/raster_state.h"
#include "gfx/span_fill.h"
#include "gfx/tests/polygon_fixture.h"
#include "gfx/tests/surface_fixture.h"

namespace {

// The perspective rows' rule, coded apart from the kernels: u and v exact (one division) at both
// ends of each sub-span and stepped evenly between. Calls pixel(x, u, v) for each pixel in turn.
template <class Pixel>
void WalkPerspectiveRow(const uint8_t* row, int32_t c0, int32_t c1, float U, float dU, float V, float dV, float W,
                        float dW, Pixel pixel) {
  const ReciprocalEntry* r = ReciprocalTable();
  float z = 1.0f / W;
  int32_t u = TruncToInt(U * z), v = TruncToInt(V * z);
  int32_t x = c0;
  for (bool first = true; x < c1; first = false) {
    const int32_t n = PerspectiveSubSpanLength(reinterpret_cast<uintptr_t>(row + x), c1 - x, first);
    U += r[n - 1].n * dU;
    V += r[n - 1].n * dV;
    W += r[n - 1].n * dW;
    z = 1.0f / W;
    const int32_t u1 = TruncToInt(U * z), v1 = TruncToInt(V * z);
    const uint32_t du = static_cast<uint32_t>(TruncToInt(static_cast<float>(int64_t{u1} - u) * r[n - 1].inverse));
    const uint32_t dv = static_cast<uint32_t>(TruncToInt(static_cast<float>(int64_t{v1} - v) * r[n - 1].inverse));
    uint32_t uu = static_cast<uint32_t>(u), vv = static_cast<uint32_t>(v);
    for (int32_t i = 0; i < n; ++i, ++x) {
      pixel(x, uu, vv);
      uu += du;
      vv += dv;
    }
    u = u1, v = v1;
  }
}

using namespace polygon_fixture;

// The parameter: whether the portable rows are forced.
std::string WayName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "Portable" : "Wide"; }

class Kernels : public ::testing::TestWithParam<bool> {
 protected:
  void TearDown() override { UsePortableTexelRuns(false); }
  void SetUp() override {
    UsePortableTexelRuns(GetParam());
    ResetRasterStateForTest();
    RasterState& rs = Raster();
    rs.pixels = row_;
    rs.stride = sizeof(row_);
    rs.spanRow = 0;
    std::memset(row_, 0xEE, sizeof(row_));
  }
  // Runs kernel `index` over columns [c0, c1) of the row (row left edge at spanX).
  void Run(int32_t index, int32_t c0, int32_t c1) {
    ASSERT_NE(SpanKernelTable[index], nullptr) << index;
    SpanKernelTable[index](true);
    Raster().pixelWorker(c0, c1);
  }
  alignas(16) uint8_t row_[128];
};

TEST_P(Kernels, AffineTexelsWrapAtThePage) {
  auto page = MakePage([](int u, int v) { return (u + v) & 0xff; });
  RasterState& rs = Raster();
  rs.texels = page->pixels;
  rs.U = 250.0f * 65536;
  rs.V = 0;
  rs.dudx = 1 << 16;
  rs.dvdx = 0;
  Run(2, 0, 11);
  const uint8_t expected[11] = {250, 251, 252, 253, 254, 255, 0, 1, 2, 3, 4};
  EXPECT_EQ(std::memcmp(row_, expected, 11), 0);
  EXPECT_EQ(row_[11], 0xEE);
  // v wraps too, and a negative step walks back through the page's edge.
  rs.U = 2.0f * 65536;
  rs.V = 255.0f * 65536;
  rs.dudx = -(1 << 16);
  rs.dvdx = 1 << 16;
  Run(2, 0, 4);
  const uint8_t back[4] = {(2 + 255) & 255, (1 + 0), (0 + 1), (255 + 2) & 255};
  EXPECT_EQ(std::memcmp(row_, back, 4), 0);
}

TEST_P(Kernels, TransparentTexelsKeepThePixel) {
  auto page = MakePage([](int u, int) { return (u & 1) ? 5 : 0; });
  RasterState& rs = Raster();
  rs.texels = page->pixels;
  rs.U = 0;
  rs.dudx = 1 << 16;
  for (int32_t index : {10, 14}) {
    std::memset(row_, 9, sizeof(row_));
    if (index == 14) rs.W = 1.0f, rs.dWdx = 0, rs.dUdx = 65536.0f, rs.dVdx = 0;
    Run(index, 0, 40);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(row_[i], (i & 1) ? 5 : 9) << index << " at " << i;
  }
}

TEST_P(Kernels, PerspectiveSubSpansAndConstantDepthMatchesAffine) {
  std::vector<int32_t> lengths;
  int32_t remaining = 60;
  for (bool first = true; remaining > 0; first = false) {
    const int32_t n = PerspectiveSubSpanLength(0x1001, remaining, first);
    lengths.push_back(n);
    remaining -= n;
  }
  EXPECT_EQ(lengths, (std::vector<int32_t>{23, 24, 13}));
  EXPECT_EQ(PerspectiveSubSpanLength(0x1003, 20, true), 20);
  const ReciprocalEntry* r = ReciprocalTable();
  EXPECT_EQ(r[23].n, 24.0f);
  EXPECT_FLOAT_EQ(r[23].inverse, 1.0f / 24);

  // With 1/depth constant the perspective mapping is the affine one.
  auto page = MakePage([](int u, int v) { return (u * 7 + v * 3) & 0xff; });
  RasterState& rs = Raster();
  rs.texels = page->pixels;
  rs.spanX = 1 << 16;
  rs.U = 17.25f * 65536;
  rs.V = 3.5f * 65536;
  rs.W = 1.0f;
  rs.dUdx = 0.75f * 65536;
  rs.dVdx = 0.125f * 65536;
  rs.dWdx = 0;
  rs.dudx = static_cast<int32_t>(rs.dUdx);
  rs.dvdx = static_cast<int32_t>(rs.dVdx);
  Run(6, 1, 61);
  uint8_t persp[60];
  std::memcpy(persp, row_ + 1, 60);
  std::memset(row_, 0xEE, sizeof(row_));
  Run(2, 1, 61);
  EXPECT_EQ(std::memcmp(persp, row_ + 1, 60), 0);
}

TEST_P(Kernels, ShadedLitAndHazedRules) {
  // Entry (block, row, c) = 64 block + 8 row + c (mod 256).
  auto pal = MakeShadePalette([](int b, int r, int c) { return (64 * b + 8 * r + c) & 0xff; });
  RasterState& rs = Raster();
  rs.shadeTable = pal->shadeTable;
  rs.shadeTableMask = (1u << (3 + 2 + 8)) - 1;
  rs.shadeLevelMask = 7u << 8;
  rs.shadeRowOffset = 0;
  rs.hazeMask = 3u << 11;
  rs.colour = 2;
  // Shaded flat: row from S >> 16, stepped per pixel.
  rs.S = 1 << 16;
  rs.dSdx = 1 << 16;
  Run(1, 0, 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(row_[i], 8 * (1 + i) + 2) << i;
  // Shade levels past the table's rows stay inside it.
  rs.S = 7 << 16;
  Run(1, 0, 3);
  EXPECT_EQ(row_[0], 8 * 7 + 2);
  EXPECT_EQ(row_[1], 2);
  // Hazed flat: a step of +5 is used as +4 (and -5 as -4).
  EXPECT_EQ(HazeKernelStep(5), 4);
  EXPECT_EQ(HazeKernelStep(-5), -4);
  EXPECT_EQ(HazeKernelStep(0), 0);
  rs.H = 1 << 11;
  rs.dHdx = (1 << 11) + 1;  // one block per pixel once moved toward zero
  Run(17, 0, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(row_[i], 64 * (1 + i) + 2) << i;
  // Haze rows 2 and 4 of the two edges average to the block of level 3.
  EXPECT_EQ(HazeRow(2 << 11, 4 << 11), pal->shadeTable + (3 << 11));
  rs.shadeRowOffset = 1 << 8;  // the lit row 1
  EXPECT_EQ(HazeRow(0, 2 << 11), pal->shadeTable + (1 << 11) + 256);
}

TEST_P(Kernels, HazedPerspectivePairsShareTheRowOfTheirFirstPixel) {
  auto pal = MakeShadePalette([](int b, int r, int c) { return (64 * b + 8 * r + c) & 0xff; });
  auto page = MakePage([](int, int) { return 1; });
  RasterState& rs = Raster();
  rs.texels = page->pixels;
  rs.shadeTable = pal->shadeTable;
  rs.shadeTableMask = (1u << 13) - 1;
  rs.shadeRowOffset = 0;
  rs.hazeMask = 3u << 11;
  rs.W = 1.0f;
  rs.H = 0;
  rs.dHdx = (1 << 11) + 1;  // one haze block per pixel once moved toward zero
  Run(23, 0, 6);
  const uint8_t even[6] = {1, 1, 129, 129, 1, 1};
  EXPECT_EQ(std::memcmp(row_, even, 6), 0);
  // From an odd address the first pixel stands alone, then the pairs follow.
  std::memset(row_, 0, sizeof(row_));
  rs.spanX = 1 << 16;
  Run(23, 1, 6);
  const uint8_t odd[5] = {1, 65, 65, 193, 193};
  EXPECT_EQ(std::memcmp(row_ + 1, odd, 5), 0);
}

TEST_P(Kernels, TranslucentRulesBlendOverTheDestination) {
  std::vector<uint8_t> rows(256 * 256);
  RasterState& rs = Raster();
  for (int s = 0; s < 256; ++s) {
    for (int d = 0; d < 256; ++d) rows[s * 256 + d] = static_cast<uint8_t>((s + d) / 2);
    rs.blendRows[s] = &rows[s * 256];
  }
  for (int i = 0; i < 8; ++i) row_[i] = static_cast<uint8_t>(10 * i);
  rs.colour = 30;
  Run(32, 0, 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(row_[i], (30 + 10 * i) / 2);
  auto page = MakePage([](int u, int) { return u < 4 ? 0 : 100; });
  rs.texels = page->pixels;
  rs.U = 2.0f * 65536;
  rs.dudx = 1 << 16;
  for (int i = 0; i < 8; ++i) row_[i] = 20;
  Run(34, 0, 6);
  const uint8_t expected[6] = {20, 20, 60, 60, 60, 60};
  EXPECT_EQ(std::memcmp(row_, expected, 6), 0);
}

TEST_P(Kernels, LongAffineRowsMatchOnePixelAtATime) {
  // Rows long enough for the blocked paths, with steps that wrap u and v through the page, against
  // the rule applied pixel by pixel.
  auto page = MakePage([](int u, int v) { return (u * 3 + v * 7) % 5 == 0 ? 0 : (u ^ (v * 5)) & 0xff; });
  auto pal = MakeShadePalette([](int b, int r, int c) { return (64 * b + 8 * r + c * 3) & 0xff; });
  std::vector<uint8_t> blend(256 * 256);
  RasterState& rs = Raster();
  for (int c = 0; c < 256; ++c) {
    for (int d = 0; d < 256; ++d) blend[c * 256 + d] = static_cast<uint8_t>(c * 7 + d);
    rs.blendRows[c] = &blend[c * 256];
  }
  rs.texels = page->pixels;
  rs.shadeTable = pal->shadeTable;
  rs.shadeLevelMask = 7u << 8;
  rs.hRow = pal->shadeTable + (1 << 11) + (2 << 8);
  const int32_t shadeRule[] = {3, 11};
  struct Case {
    int32_t kernel, c0, c1;
    float u, v;
    int32_t du, dv, s, ds;
  };
  const Case cases[] = {
      {2, 0, 8, 10.5f * 65536, 3.0f * 65536, 1 << 16, 0, 0, 0},
      {2, 3, 100, 250.0f * 65536, 1.0f * 65536, 70000, -123456, 0, 0},
      {10, 1, 17, -5.0f * 65536, 254.0f * 65536, -90000, 80000, 0, 0},
      {18, 5, 93, 100.0f * 65536, 200.0f * 65536, 3 << 16, -(5 << 15), 0, 0},
      {26, 0, 71, 1.0e6f, -2.0e6f, -200000, 300000, 0, 0},
      {34, 2, 41, 7.0f * 65536, 9.0f * 65536, 40000, 50000, 0, 0},
      {3, 0, 100, 0.0f, 0.0f, 1 << 16, 1 << 16, 1 << 16, 20000},
      {11, 7, 64, 33.0f * 65536, 1.0f * 65536, -(1 << 16), 77777, 7 << 16, -30000},
      {3, 4, 13, 2.0f * 65536, 5.0f * 65536, 1 << 15, 1 << 14, -(1 << 16), 90000},
  };
  for (const Case& k : cases) {
    rs.spanX = k.c0 << 16;  // no prestep: the row starts at c0
    rs.U = k.u;
    rs.V = k.v;
    rs.dudx = k.du;
    rs.dvdx = k.dv;
    rs.S = k.s;
    rs.dSdx = k.ds;
    for (int i = 0; i < 128; ++i) row_[i] = static_cast<uint8_t>(i * 11);
    uint8_t expected[128];
    std::memcpy(expected, row_, sizeof expected);
    uint32_t u = static_cast<uint32_t>(TruncToInt(k.u)), v = static_cast<uint32_t>(TruncToInt(k.v));
    uint32_t sh = static_cast<uint32_t>(k.s);
    const bool shaded = k.kernel == shadeRule[0] || k.kernel == shadeRule[1];
    for (int32_t x = k.c0; x < k.c1; ++x) {
      const uint8_t t = page->pixels[((v >> 8) & 0xFF00u) | ((u >> 16) & 0xFFu)];
      const bool keep = t == 0 && k.kernel != 2 && k.kernel != 3 && k.kernel != 18;
      if (!keep) {
        if (k.kernel == 2 || k.kernel == 10) expected[x] = t;
        if (k.kernel == 18 || k.kernel == 26) expected[x] = rs.hRow[t];
        if (k.kernel == 34) expected[x] = blend[t * 256 + expected[x]];
        if (shaded) expected[x] = rs.hRow[((sh >> 8) & (7u << 8)) + t];
      }
      u += static_cast<uint32_t>(k.du);
      v += static_cast<uint32_t>(k.dv);
      sh += static_cast<uint32_t>(k.ds);
    }
    Run(k.kernel, k.c0, k.c1);
    for (int i = 0; i < 128; ++i) ASSERT_EQ(row_[i], expected[i]) << "kernel " << k.kernel << " from " << k.c0 << " at " << i;
  }
}

TEST_P(Kernels, LongPerspectiveRowsMatchTheSubSpanRule) {
  // u and v exact (one division) at both ends of each sub-span and stepped evenly between; shade
  // prestepped to the first pixel and stepped per pixel. Rows from one pixel to past four
  // sub-spans, starting on each byte of a 4-byte word, with prestep, depth that grows and shrinks,
  // and ends that saturate.
  auto page = MakePage([](int u, int v) { return (u * 5 + v * 3) % 7 == 0 ? 0 : (u ^ (v * 3)) & 0xff; });
  auto pal = MakeShadePalette([](int b, int r, int c) { return (64 * b + 8 * r + c * 3) & 0xff; });
  RasterState& rs = Raster();
  rs.texels = page->pixels;
  rs.shadeTable = pal->shadeTable;
  rs.shadeLevelMask = 7u << 8;
  rs.hRow = pal->shadeTable + (1 << 11) + (2 << 8);
  struct Case {
    int32_t kernel, c0, c1, spanX;
    float u, du, v, dv, w, dw;
    int32_t s, ds;
  };
  const float big = 3.0e9f;
  const Case cases[] = {
      {6, 0, 1, 0, 100.0f, 900.0f, 50.0f, -40.0f, 0.5f, 0.001f, 0, 0},
      {6, 1, 9, 0x8000, 1.0e6f, 3.0e4f, 2.0e6f, -1.0e4f, 0.25f, 0.002f, 0, 0},
      {6, 2, 27, 0x1234, 4.0e6f, 1.0e5f, 1.0e6f, 7.0e4f, 0.9f, -0.01f, 0, 0},
      {6, 3, 100, 0x2FFFF, -3.0e6f, 2.5e5f, 5.0e5f, 1.0e5f, 0.2f, 0.004f, 0, 0},
      {14, 0, 77, 0x4000, 2.0e7f, -1.0e5f, -1.0e7f, 3.0e5f, 1.5f, -0.015f, 0, 0},
      {22, 5, 121, 0x50000, 7.0e6f, 9.0e4f, 3.0e6f, -2.0e4f, 0.7f, 0.003f, 0, 0},
      {7, 1, 64, 0x18000, 1.0e6f, 4.0e4f, 1.0e6f, 4.0e4f, 0.5f, 0.0f, 1 << 16, 20000},
      {15, 6, 110, 0x60000, -5.0e5f, 6.0e4f, 8.0e5f, -3.0e4f, 0.3f, 0.006f, 7 << 16, -30000},
      // The far end's depth near zero: its coordinates saturate, and steps with them.
      {6, 0, 50, 0, big, big, -big, -big, 0.05f, -0.001f, 0, 0},
  };
  for (const Case& k : cases) {
    rs.spanX = k.spanX;
    rs.U = k.u, rs.dUdx = k.du;
    rs.V = k.v, rs.dVdx = k.dv;
    rs.W = k.w, rs.dWdx = k.dw;
    rs.S = k.s, rs.dSdx = k.ds;
    for (int i = 0; i < 128; ++i) row_[i] = static_cast<uint8_t>(i * 11);
    uint8_t expected[128];
    std::memcpy(expected, row_, sizeof expected);
    const int64_t p = (int64_t{k.c0} << 16) - k.spanX;
    const float pf = static_cast<float>(p) * (1.0f / 65536.0f);
    const float U = k.u + pf * k.du, V = k.v + pf * k.dv, W = k.w + pf * k.dw;
    uint32_t sh = static_cast<uint32_t>(k.s) + static_cast<uint32_t>((p * k.ds) >> 16);
    const bool shaded = k.kernel == 7 || k.kernel == 15;
    WalkPerspectiveRow(row_, k.c0, k.c1, U, k.du, V, k.dv, W, k.dw, [&](int32_t x, uint32_t uu, uint32_t vv) {
      const uint8_t t = page->pixels[((vv >> 8) & 0xFF00u) | ((uu >> 16) & 0xFFu)];
      const bool keep = t == 0 && (k.kernel == 14 || k.kernel == 15);
      if (!keep) {
        if (k.kernel == 6 || k.kernel == 14) expected[x] = t;
        if (k.kernel == 22) expected[x] = rs.hRow[t];
        if (shaded) expected[x] = rs.hRow[((sh >> 8) & (7u << 8)) + t];
      }
      sh += static_cast<uint32_t>(k.ds);
    });
    Run(k.kernel, k.c0, k.c1);
    for (int i = 0; i < 128; ++i) ASSERT_EQ(row_[i], expected[i]) << "kernel " << k.kernel << " from " << k.c0 << " at " << i;
  }
}

TEST_P(Kernels, LongShadedAndHazedFlatRowsMatchOnePixelAtATime) {
  auto pal = MakeShadePalette([](int b, int r, int c) { return (64 * b + 8 * r + c * 5) & 0xff; });
  RasterState& rs = Raster();
  rs.shadeTable = pal->shadeTable;
  rs.shadeTableMask = (1u << 13) - 1;
  rs.shadeLevelMask = 7u << 8;
  rs.shadeRowOffset = 1 << 8;
  rs.hazeMask = 3u << 11;
  rs.colour = 3;
  struct Case {
    int32_t kernel, c0, c1, start, step;
  };
  const Case cases[] = {{1, 0, 8, 0, 1 << 16},           {1, 3, 120, 7 << 16, -23456},
                        {1, 1, 60, -(3 << 16), 100000},  {17, 0, 9, 0, (1 << 11) + 1},
                        {17, 5, 101, 3 << 11, -700},     {17, 2, 77, -(1 << 12), 333}};
  for (const Case& k : cases) {
    rs.spanX = k.c0 << 16;
    rs.S = rs.H = k.start;
    rs.dSdx = rs.dHdx = k.step;
    std::memset(row_, 0xEE, sizeof row_);
    uint8_t expected[128];
    std::memset(expected, 0xEE, sizeof expected);
    const uint32_t step = static_cast<uint32_t>(k.kernel == 17 ? HazeKernelStep(k.step) : k.step);
    uint32_t x = static_cast<uint32_t>(k.start);
    for (int32_t c = k.c0; c < k.c1; ++c, x += step)
      expected[c] = k.kernel == 1 ? pal->shadeTable[(1 << 8) + 3 + ((x >> 8) & (7u << 8))]
                                  : pal->shadeTable[((1u << 8) + 3 + (x & (3u << 11))) & 8191];
    Run(k.kernel, k.c0, k.c1);
    for (int i = 0; i < 128; ++i) ASSERT_EQ(row_[i], expected[i]) << "kernel " << k.kernel << " from " << k.c0 << " at " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(BothWays, Kernels, ::testing::Bool(), WayName);

class KernelRows : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { UsePortableTexelRuns(GetParam()); }
  void TearDown() override { UsePortableTexelRuns(false); }
};
INSTANTIATE_TEST_SUITE_P(BothWays, KernelRows, ::testing::Bool(), WayName);

// The rules pixel by pixel over [c0, c1) of `row` for a row starting at c0 (no prestep): the
// affine ones from u, v and shade s stepped per pixel, the perspective ones exact at both ends of
// each sub-span and stepped evenly between, the flat ones from the shade or haze value.
struct RowRule {
  const uint8_t* page;
  const uint8_t* hRow;
  const uint8_t* shadeTable;
  const std::vector<uint8_t>* blend;
  uint8_t Texel(uint32_t u, uint32_t v) const { return page[((v >> 8) & 0xFF00u) | ((u >> 16) & 0xFFu)]; }
  // Kernel index k, texel t, shade s, over destination d.
  uint8_t Pixel(int32_t k, uint8_t t, uint32_t s, uint8_t d) const {
    const bool transparent = (k & 8) != 0 || (k & 32) != 0;
    if (transparent && t == 0) return d;
    if (k & 32) return (*blend)[t * 256 + d];
    if (k & 16) return hRow[t];
    if (k & 1) return hRow[((s >> 8) & (7u << 8)) + t];
    return t;
  }
  void Affine(int32_t k, uint8_t* row, int32_t c0, int32_t c1, float U, float V, int32_t du, int32_t dv, int32_t S,
              int32_t dS) const {
    uint32_t u = static_cast<uint32_t>(TruncToInt(U)), v = static_cast<uint32_t>(TruncToInt(V));
    uint32_t s = static_cast<uint32_t>(S);
    for (int32_t x = c0; x < c1; ++x) {
      row[x] = Pixel(k, Texel(u, v), s, row[x]);
      u += static_cast<uint32_t>(du);
      v += static_cast<uint32_t>(dv);
      s += static_cast<uint32_t>(dS);
    }
  }
  void Perspective(int32_t k, uint8_t* row, int32_t c0, int32_t c1, float U, float dU, float V, float dV, float W,
                   float dW, int32_t S, int32_t dS) const {
    uint32_t s = static_cast<uint32_t>(S);
    WalkPerspectiveRow(row, c0, c1, U, dU, V, dV, W, dW, [&](int32_t x, uint32_t uu, uint32_t vv) {
      row[x] = Pixel(k, Texel(uu, vv), s, row[x]);
      s += static_cast<uint32_t>(dS);
    });
  }
};

// The page (a fifth of its texels see-through) and shade palette the row tables draw with.
std::unique_ptr<GFXBitmap> RowTestPage() { return MakePage([](int u, int v) { return (u * 3 + v * 7) % 5 == 0 ? 0 : (u ^ (v * 5) ^ 0x5A) & 0xff; }); }
std::unique_ptr<GFXPalette> RowTestPalette() { return MakeShadePalette([](int b, int r, int c) { return (64 * b + 8 * r + c * 3 + 1) & 0xff; }); }

// Those and blend rows, bound into the raster state.
struct RowTables {
  std::unique_ptr<GFXBitmap> page = RowTestPage();
  std::unique_ptr<GFXPalette> pal = RowTestPalette();
  std::vector<uint8_t> blend = std::vector<uint8_t>(256 * 256);
  RowTables() {
    for (int c = 0; c < 256; ++c) {
      for (int d = 0; d < 256; ++d) blend[c * 256 + d] = static_cast<uint8_t>(c * 7 + d * 3);
      Raster().blendRows[c] = &blend[c * 256];
    }
  }
};

TEST_P(KernelRows, EveryLengthAndStartMatchesOnePixelAtATime) {
  // Lengths 1 to 130 (the short, half-block, block and overlapping-tail cases of each), starting
  // on each byte of an 8-byte word, for every 8-bit textured and shaded flat rule; steps that
  // wrap u, v and the shade through their ranges, and starts that saturate.
  ResetRasterStateForTest();
  const RowTables tables;
  RasterState& rs = Raster();
  alignas(64) uint8_t row[160], expected[160];
  rs.pixels = row;
  rs.stride = sizeof row;
  rs.spanRow = 0;
  rs.texels = tables.page->pixels;
  rs.shadeTable = tables.pal->shadeTable;
  rs.shadeTableMask = (1u << 13) - 1;
  rs.shadeLevelMask = 7u << 8;
  rs.shadeRowOffset = 2 << 8;
  rs.colour = 9;
  rs.hRow = tables.pal->shadeTable + (1 << 11) + (3 << 8);
  const RowRule rule{tables.page->pixels, rs.hRow, tables.pal->shadeTable, &tables.blend};
  struct Params {
    float u, v, w;
    int32_t du, dv, s, ds;
    float dU, dV, dW;
  };
  const Params params[] = {
      {10.5f * 65536, 3.0f * 65536, 0.5f, 70000, -123456, 1 << 16, 20000, 9.0e4f, -2.0e4f, 0.003f},
      {-5.0f * 65536, 254.0f * 65536, 1.5f, -90000, 80000, 7 << 16, -30000, -1.0e5f, 3.0e5f, -0.009f},
      // Starts past the range saturate; large steps wrap every lane.
      {3.0e10f, -3.0e10f, 0.05f, 0x7FFF1234, -0x7FFF4321, -(1 << 16), 0x40000000, 3.0e9f, -3.0e9f, -0.0003f},
      // Shades that stay within one level for a whole row, or leave it a few pixels in (up,
      // down, or by wrapping past the top of the range).
      {10.5f * 65536, 3.0f * 65536, 0.5f, 70000, -123456, (3 << 16) + 0x1234, 0, 9.0e4f, -2.0e4f, 0.003f},
      {-5.0f * 65536, 254.0f * 65536, 1.5f, -90000, 80000, (5 << 16) + 0xFFC0, 1, -1.0e5f, 3.0e5f, -0.009f},
      {10.5f * 65536, 3.0f * 65536, 0.5f, 70000, -123456, (7 << 16) + 0x20, -1, 9.0e4f, -2.0e4f, 0.003f},
      {-5.0f * 65536, 254.0f * 65536, 1.5f, -90000, 80000, -0x300, 16, -1.0e5f, 3.0e5f, -0.009f},
      // Ends in one level's block only after wrapping the whole range (three steps of a third).
      {10.5f * 65536, 3.0f * 65536, 0.5f, 70000, -123456, (2 << 16) + 0x100, 0x55555555, 9.0e4f, -2.0e4f, 0.003f},
  };
  const int32_t affine[] = {2, 3, 10, 11, 18, 26, 34};
  const int32_t perspective[] = {6, 7, 14, 15, 22, 30, 38};
  for (const Params& q : params)
    for (int32_t c0 = 0; c0 < 8; ++c0)
      for (int32_t n = 1; n <= 130; ++n) {
        const int32_t c1 = c0 + n;
        auto check = [&](int32_t k, const char* what) {
          ASSERT_EQ(std::memcmp(row, expected, sizeof row), 0)
              << what << " kernel " << k << " from " << c0 << " length " << n << " params " << (&q - params);
        };
        auto fill = [&] {
          for (int i = 0; i < 160; ++i) row[i] = expected[i] = static_cast<uint8_t>(i * 11 + n);
        };
        rs.spanX = c0 << 16;
        rs.U = q.u, rs.V = q.v, rs.W = q.w;
        rs.dudx = q.du, rs.dvdx = q.dv;
        rs.S = q.s, rs.dSdx = q.ds;
        for (int32_t k : affine) {
          fill();
          rule.Affine(k, expected, c0, c1, q.u, q.v, q.du, q.dv, q.s, q.ds);
          SpanKernelTable[k](true);
          rs.pixelWorker(c0, c1);
          check(k, "affine");
        }
        rs.dUdx = q.dU, rs.dVdx = q.dV, rs.dWdx = q.dW;
        for (int32_t k : perspective) {
          fill();
          rule.Perspective(k, expected, c0, c1, q.u, q.dU, q.v, q.dV, q.w, q.dW, q.s, q.ds);
          SpanKernelTable[k](true);
          rs.pixelWorker(c0, c1);
          check(k, "perspective");
        }
        fill();
        uint32_t s = static_cast<uint32_t>(q.s);
        for (int32_t x = c0; x < c1; ++x, s += static_cast<uint32_t>(q.ds))
          expected[x] = tables.pal->shadeTable[(2 << 8) + 9 + ((s >> 8) & (7u << 8))];
        SpanKernelTable[1](true);
        rs.pixelWorker(c0, c1);
        check(1, "shaded flat");
      }
}

// The row page copied to where readable memory ends: a page that cannot be read follows it, so
// that a run reading past its last texel faults.
class GuardedPage {
 public:
  explicit GuardedPage(const uint8_t* texels) {
    base_ = static_cast<uint8_t*>(mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (base_ == MAP_FAILED) {
      base_ = nullptr;
      return;
    }
    std::memcpy(base_, texels, 65536);
    if (mprotect(base_ + 65536, kSize - 65536, PROT_NONE) != 0) {
      munmap(base_, kSize);
      base_ = nullptr;
    }
  }
  ~GuardedPage() {
    if (base_) munmap(base_, kSize);
  }
  const uint8_t* texels() const { return base_; }

 private:
  static constexpr size_t kSize = 65536 + 65536;
  uint8_t* base_ = nullptr;
};

TEST_P(KernelRows, RunsAtThePageEndReadNothingPastIt) {
  // Texels 0xFFFD to 0xFFFF (the last of them see-through) and the wrap back to the first row,
  // over runs around one, two and three blocks of sixteen, with steps that stand still, creep,
  // walk either way, and jump by huge amounts.
  ResetRasterStateForTest();
  const RowTables tables;
  const GuardedPage guarded(tables.page->pixels);
  ASSERT_NE(guarded.texels(), nullptr);
  ASSERT_EQ(guarded.texels()[0xFFFF], 0);
  RasterState& rs = Raster();
  alignas(64) uint8_t row[160], expected[160];
  rs.pixels = row;
  rs.stride = sizeof row;
  rs.spanRow = 0;
  rs.texels = guarded.texels();
  rs.shadeTable = tables.pal->shadeTable;
  rs.shadeTableMask = (1u << 13) - 1;
  rs.shadeLevelMask = 7u << 8;
  rs.hRow = tables.pal->shadeTable + (2 << 8);
  const RowRule rule{guarded.texels(), rs.hRow, tables.pal->shadeTable, &tables.blend};
  const float P = 65536.0f;
  const struct {
    float u, v;
    int32_t du, dv;
  } starts[] = {
      {253.0f * P, 255.0f * P, 0, 0},
      {255.75f * P, 255.5f * P, 0, 0},
      {253.5f * P, 255.25f * P, 1 << 14, 3},
      {255.0f * P, 255.0f * P, 1 << 16, 1 << 12},
      {2.0f * P, 0.5f * P, -(1 << 16), -(1 << 15)},
      {255.5f * P, 255.5f * P, 0x7FFF0000, INT32_MIN},
      {254.0f * P, 255.0f * P, INT32_MIN + 0x10000, 0x7FFFFFFF},
  };
  const int32_t affine[] = {2, 10, 18, 26};
  const int32_t perspective[] = {6, 14, 22, 30};
  for (const auto& q : starts)
    for (int32_t c0 : {0, 3})
      for (int32_t n : {1, 15, 16, 17, 24, 31, 32, 33, 47, 48, 49, 100}) {
        const int32_t c1 = c0 + n;
        rs.spanX = c0 << 16;
        rs.U = q.u, rs.V = q.v, rs.W = 1.0f;
        rs.dudx = q.du, rs.dvdx = q.dv;
        rs.dUdx = static_cast<float>(q.du), rs.dVdx = static_cast<float>(q.dv), rs.dWdx = 0.0f;
        for (bool persp : {false, true})
          for (int32_t k : persp ? perspective : affine) {
            for (int i = 0; i < 160; ++i) row[i] = expected[i] = static_cast<uint8_t>(i * 13 + 1);
            if (persp) {
              rule.Perspective(k, expected, c0, c1, q.u, rs.dUdx, q.v, rs.dVdx, 1.0f, 0.0f, 0, 0);
            } else {
              rule.Affine(k, expected, c0, c1, q.u, q.v, q.du, q.dv, 0, 0);
            }
            SpanKernelTable[k](true);
            rs.pixelWorker(c0, c1);
            ASSERT_EQ(std::memcmp(row, expected, sizeof row), 0)
                << "kernel " << k << " from " << c0 << " length " << n << " start " << (&q - starts);
          }
      }
}

// The shaded flat kernel's own polygon rows against the rule of the mode and kernel: the row's
// step from its edges, the first pixel prestepped, then stepped per pixel. Edge shades inside one
// level, at and just past its margins, falling and rising, and wrapping past the range; rows with
// a fractional left edge and rows cut by the guard.
TEST_P(KernelRows, ShadedFlatPolygonRowsFollowTheirEdges) {
  ResetRasterStateForTest();
  auto pal = MakeShadePalette([](int b, int r, int c) { return (64 * b + 8 * r + c * 5 + 2) & 0xff; });
  alignas(16) uint8_t pixels[4 * 160], expected[4 * 160];
  struct Case {
    int32_t xLeft, xRight, shadeLeft, shadeRight, xStep, shadeStep;
    int32_t guardLeft;
  };
  const int32_t L = 1 << 16;
  const Case cases[] = {
      {5 * L + 0x8000, 120 * L + 0x1234, 3 * L + 2, 4 * L - 3, 0, 0, 0},
      {5 * L + 0x8000, 120 * L + 0x1234, 3 * L + 1, 3 * L + 100, 0, 0, 0},
      {5 * L + 0x8000, 120 * L + 0x1234, 4 * L - 3, 3 * L + 2, 0, 0, 0},
      {2 * L, 90 * L, 4 * L - 2, 4 * L - 2, 0, 0, 0},
      {2 * L, 90 * L, 4 * L - 1, 4 * L - 1, 0, 0, 0},
      {2 * L, 90 * L, 4 * L, 4 * L, 0, 0, 0},
      {7 * L + 1, 9 * L, 6 * L + 0xFFF0, 6 * L + 2, 0, 0, 0},
      {7 * L + 0xFFFF, 150 * L, 6 * L + 0xFFF0, 6 * L + 1, L / 3, -5, 30},
      {0, 130 * L, -3, -1, 0, 0, 0},
      {0, 130 * L, 0x7FFFFFF0, 0x7FFFFFFF, 0, 3, 0},
      {0, 130 * L, INT32_MIN, INT32_MAX, 0, 0, 0},
      {3 * L + 5, 100 * L, 9 * L + 40, 9 * L + 50, -L / 2, 20000, 0},
      // Edges that step but keep every row within one level; that leave it on the last row (by
      // the margin, or by one step); a left shade changing sign; a left edge wrapping past the top.
      {4 * L, 60 * L, 3 * L + 100, 3 * L + 5000, L / 4, 1000, 0},
      {4 * L, 60 * L, 4 * L - 3002, 4 * L - 3500, 0, 1000, 0},
      {4 * L, 60 * L, 4 * L - 3004, 4 * L - 3500, 0, 1000, 0},
      {4 * L, 60 * L, 4 * L - 21000, 3 * L + 20, 0, 20000, 0},
      {2 * L, 70 * L, -1500, 100, L, 1000, 0},
      {2 * L, 70 * L, INT32_MAX - 1500, INT32_MAX - 1000, 0, 1000, 0},
  };
  for (const Case& k : cases) {
    RasterState& rs = Raster();
    rs.pixels = pixels;
    rs.stride = 160;
    rs.guardLeft = k.guardLeft, rs.guardTop = 0, rs.guardRight = 160, rs.guardBottom = 4;
    rs.shadeTable = pal->shadeTable;
    rs.shadeTableMask = (1u << 13) - 1;
    rs.shadeLevelMask = 7u << 8;
    rs.shadeRowOffset = 1 << 8;
    rs.colour = 7;
    rs.row = 0, rs.endRow = 4;
    rs.xLeft = k.xLeft, rs.xRight = k.xRight, rs.xLeftStep = k.xStep, rs.xRightStep = -k.xStep;
    rs.shadeLeft = k.shadeLeft, rs.shadeRight = k.shadeRight;
    rs.shadeLeftStep = k.shadeStep, rs.shadeRightStep = -k.shadeStep;
    for (int i = 0; i < 4 * 160; ++i) pixels[i] = expected[i] = static_cast<uint8_t>(i * 13);
    int32_t xl = k.xLeft, xr = k.xRight, sl = k.shadeLeft, sr = k.shadeRight;
    for (int32_t row = 0; row < 4; ++row) {
      const int32_t w = WrapAdd(xr, -xl);
      const int32_t a = std::max(CeilFixed(xl), k.guardLeft), b = std::min(CeilFixed(int64_t{xl} + w), 160);
      if (w != 0 && a < b) {
        const int32_t ds = TruncToInt((double(sr) - sl) * (65536.0 / w));
        uint32_t sh = static_cast<uint32_t>(sl) + static_cast<uint32_t>(((int64_t{a} << 16) - xl) * ds >> 16);
        for (int32_t x = a; x < b; ++x, sh += static_cast<uint32_t>(ds))
          expected[row * 160 + x] = pal->shadeTable[(1 << 8) + 7 + ((sh >> 8) & (7u << 8))];
      }
      xl = WrapAdd(xl, k.xStep), xr = WrapAdd(xr, -k.xStep);
      sl = WrapAdd(sl, k.shadeStep), sr = WrapAdd(sr, -k.shadeStep);
    }
    SpanKernelTable[1](false);
    ASSERT_NE(rs.fusedRows[1], nullptr);
    rs.fusedRows[1]();
    EXPECT_EQ(rs.row, 4);
    for (int i = 0; i < 4 * 160; ++i)
      ASSERT_EQ(pixels[i], expected[i]) << "case " << (&k - cases) << " row " << i / 160 << " at " << i % 160;
  }
}

// The affine textured kernels' own polygon rows against the rule of the mode and kernel: each
// row's u, v (and shade) steps from its two edges, u and v prestepped to the first pixel and the
// shade started at the edge, then stepped per pixel; the haze row from both edges. Every length
// 1 to 130 from each byte of an 8-byte word (and from a fractional edge), on two rows whose
// edges step apart; coordinates at both ends of the page, falling, saturating past the range and
// with steps that wrap; rows cut by the guard.
TEST_P(KernelRows, TexturedPolygonRowsFollowTheirEdges) {
  ResetRasterStateForTest();
  const RowTables tables;
  RasterState& rs = Raster();
  constexpr int32_t kW = 160, kRows = 2;
  alignas(64) uint8_t pixels[kRows * kW], expected[kRows * kW];
  struct Edges {
    float uLeft, uRight, vLeft, vRight;
    int32_t shadeLeft, shadeRight;
    float uStep, vStep;  // per row, opposite on the right edge
  };
  const float P = 65536.0f;
  const Edges edges[] = {
      {10.5f * P, 200.25f * P, 3.0f * P, 90.0f * P, 1 << 16, 6 << 16, 3.0f * P, -2.0f * P},
      {250.0f * P, -7.0f * P, 255.5f * P, 0.25f * P, 7 << 16, 0, -1.5f * P, 4.0f * P},
      // Past the range at one end: the start or the steps saturate.
      {3.0e10f, -3.0e10f, -3.0e10f, 2.0e9f, -(1 << 16), 0x7FFFFFFF, 1.0e9f, -1.0e9f},
      // Steps of more than half the range wrap every lane.
      {0.0f, 1.5e11f, 7.0f * P, -9.0e10f, INT32_MIN, INT32_MAX, 0.0f, 0.0f},
  };
  const RowRule rule{tables.page->pixels, nullptr, tables.pal->shadeTable, &tables.blend};
  const int32_t kernels[] = {2, 3, 10, 11, 18, 26, 34};
  const int32_t L = 1 << 16;
  for (const Edges& e : edges)
    for (int32_t c0 = 0; c0 < 8; ++c0)
      for (int32_t n = 1; n <= 130; ++n)
        for (int32_t variant = 0; variant < 3; ++variant) {
          // Whole-pixel edges, a fractional left edge, and the guard cutting both ends.
          const int32_t xLeft = (c0 << 16) + (variant == 1 ? 0x4321 : 0);
          const int32_t xRight = ((c0 + n) << 16) + (variant == 1 ? 0x10 : 0);
          const int32_t guardLeft = variant == 2 ? c0 + 1 : 0, guardRight = variant == 2 ? c0 + n - 1 : kW;
          for (int32_t k : kernels) {
            rs.pixels = pixels;
            rs.stride = kW;
            rs.guardLeft = guardLeft, rs.guardTop = 0, rs.guardRight = guardRight, rs.guardBottom = kRows;
            rs.texels = tables.page->pixels;
            rs.shadeTable = tables.pal->shadeTable;
            rs.shadeTableMask = (1u << 13) - 1;
            rs.shadeLevelMask = 7u << 8;
            rs.shadeRowOffset = 1 << 8;
            rs.hazeMask = 3u << 11;
            rs.row = 0, rs.endRow = kRows;
            rs.xLeft = xLeft, rs.xRight = xRight, rs.xLeftStep = -L / 2, rs.xRightStep = 3 * L;
            rs.uLeft = e.uLeft, rs.uRight = e.uRight, rs.uLeftStep = e.uStep, rs.uRightStep = -e.uStep;
            rs.vLeft = e.vLeft, rs.vRight = e.vRight, rs.vLeftStep = e.vStep, rs.vRightStep = -e.vStep;
            rs.shadeLeft = e.shadeLeft, rs.shadeRight = e.shadeRight, rs.shadeLeftStep = L, rs.shadeRightStep = -L;
            rs.hazeLeft = 5 << 11, rs.hazeRight = 2 << 11, rs.hazeLeftStep = 1 << 11, rs.hazeRightStep = 0;
            for (int i = 0; i < kRows * kW; ++i) pixels[i] = expected[i] = static_cast<uint8_t>(i * 11 + n);
            float ul = e.uLeft, ur = e.uRight, vl = e.vLeft, vr = e.vRight;
            int32_t xl = xLeft, xr = xRight, sl = e.shadeLeft, sr = e.shadeRight, hl = rs.hazeLeft;
            for (int32_t row = 0; row < kRows; ++row) {
              const int32_t w = WrapAdd(xr, -xl);
              const int32_t a = std::max(CeilFixed(xl), guardLeft);
              const int32_t b = std::min(CeilFixed(int64_t{xl} + w), guardRight);
              if (w != 0 && a < b) {
                const double r = 65536.0 / w;
                const float dU = static_cast<float>((double(ur) - ul) * r);
                const float dV = static_cast<float>((double(vr) - vl) * r);
                const int32_t dS = TruncToInt((double(sr) - sl) * r);
                const float pf = static_cast<float>((int64_t{a} << 16) - xl) * (1.0f / 65536.0f);
                const uint32_t hazeAvg = (static_cast<uint32_t>(hl) + static_cast<uint32_t>(rs.hazeRight)) >> 1;
                RowRule rowRule = rule;
                rowRule.hRow = tables.pal->shadeTable + (((1u << 8) + (hazeAvg & (3u << 11))) & ((1u << 13) - 1));
                rowRule.Affine(k, expected + row * kW, a, b, ul + pf * dU, vl + pf * dV, TruncToInt(dU), TruncToInt(dV),
                               WrapAdd(sl, (a - CeilFixed(xl)) * dS), dS);
              }
              xl = WrapAdd(xl, -L / 2), xr = WrapAdd(xr, 3 * L);
              ul += e.uStep, ur -= e.uStep, vl += e.vStep, vr -= e.vStep;
              sl = WrapAdd(sl, L), sr = WrapAdd(sr, -L), hl = WrapAdd(hl, 1 << 11);
            }
            SpanKernelTable[k](false);
            ASSERT_NE(rs.fusedRows[1], nullptr) << k;
            rs.fusedRows[1]();
            EXPECT_EQ(rs.row, kRows);
            ASSERT_EQ(std::memcmp(pixels, expected, sizeof pixels), 0)
                << "kernel " << k << " from " << c0 << " length " << n << " variant " << variant << " edges "
                << (&e - edges);
          }
        }
}

// The kernels' own row walks (the direct emitter) against the mode's walk, the emitter and the
// kernel called one after the other (a masked surface whose list opens every pixel): triangles
// and polygons of several segments, so that each segment's edges go on into the next, partly off
// the surface, in whole pixels and in sixteenths, over a background the transparent and
// translucent rules show through.
TEST_P(KernelRows, OwnRowWalksDrawAsTheEmitterWalk) {
  using namespace surface_fixture;
  ResetRasterStateForTest();
  ResetRasterRoundingForTest();  // the first polygon latches the rounding; leave none behind
  auto page = RowTestPage();
  auto pal = RowTestPalette();
  pal->hazeLevel = 1;
  constexpr int32_t kW = 48, kH = 40;
  SurfacePtr direct = MakeSurface(kW, kH), masked = MakeSurface(kW, kH);
  direct->palette = masked->palette = pal.get();
  ClearSurface(masked.get(), 0);
  ColorSpanList list(kH, 4 * kH);
  ASSERT_TRUE(list.Build(masked.get(), 0));
  masked->spanList = &list;
  masked->flags |= kSurfaceMasked;
  const uint32_t kinds[] = {
      kPolyLit,
      kPolyLit | kPolyHaze,
      kPolyFlatLit | kPolyHazeShading,
      kPolyTextured,
      kPolyTextured | kPolyFlatLit,
      kPolyTextured | kPolyTransparent,
      kPolyTextured | kPolyLit,
      kPolyTextured | kPolyLit | kPolyTransparent,
      kPolyTextured | kPolyFlatLit | kPolyTransparent,
      kPolyTextured | kPolyHaze | kPolyFlatLit,
      kPolyTextured | kPolyPerspective,
      kPolyTextured | kPolyPerspective | kPolyFlatLit,
      kPolyTextured | kPolyPerspective | kPolyTransparent,
      kPolyTextured | kPolyPerspective | kPolyLit,
      kPolyTextured | kPolyPerspective | kPolyLit | kPolyTransparent,
      kPolyTextured | kPolyPerspective | kPolyFlatLit | kPolyTransparent,
      kPolyTextured | kPolyPerspective | kPolyFlatLit | kPolyHazeShading,
  };
  struct Shape {
    int32_t shift;
    std::vector<RasterVertex> v;
  };
  const Shape shapes[] = {
      {0, {{3, 2, 0, 0.5f}, {45, 15, 0, 0.25f}, {11, 38, 0, 0.125f}}},
      {0, {{-9, 5, 0, 0.2f}, {30, -4, 0, 0.3f}, {56, 20, 0, 0.6f}, {20, 47, 0, 0.1f}}},
      {4, {{37, 21, 0, 0.5f}, {700, 130, 0, 0.05f}, {650, 560, 0, 0.3f}, {170, 610, 0, 0.2f}}},
      {4, {{300, 3, 0, 0.1f}, {740, 200, 0, 0.6f}, {600, 630, 0, 0.2f}, {90, 500, 0, 0.4f}, {16, 160, 0, 0.3f}}},
  };
  const RasterTexCoord tex[] = {{0.05f, 0.1f}, {3.9f, 0.3f}, {2.4f, 2.95f}, {-1.2f, 1.7f}, {0.6f, -2.2f}};
  const RasterVertexColour light[] = {{0, 5000, 60000, 30000, 10000, 0},
                                      {0, 40000, 20000, 65535, 3000, 0},
                                      {0, 20000, 9000, 1000, 50000, 0},
                                      {0, 60000, 30000, 40000, 20000, 0},
                                      {0, 1000, 65535, 5000, 65535, 0}};
  for (uint32_t kind : kinds)
    for (size_t i = 0; i < std::size(shapes); ++i) {
      const Shape& shape = shapes[i];
      for (GFXSurface* s : {static_cast<GFXSurface*>(direct.get()), static_cast<GFXSurface*>(masked.get())})
        for (int32_t y = 0; y < kH; ++y)
          for (int32_t x = 0; x < kW; ++x) s->pixels[y * s->stride + x] = static_cast<uint8_t>(1 + (x * 5 + y * 3) % 7);
      const uint32_t flags = kind | (shape.shift ? kPolySubPixel : 0);
      for (GFXSurface* s : {static_cast<GFXSurface*>(direct.get()), static_cast<GFXSurface*>(masked.get())}) {
        TestPolygon p({}, flags, 5);
        p.v = shape.v;
        p.t.assign(tex, tex + shape.v.size());
        p.c.assign(light, light + shape.v.size());
        p.poly.texture = page.get();
        p.poly.subPixelShift = shape.shift;
        DrawPolygon(s, p.Get());
      }
      int32_t changed = 0;
      for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
          ASSERT_EQ(At(direct.get(), x, y), At(masked.get(), x, y)) << "flags " << flags << " shape " << i << " at " << x << "," << y;
          changed += At(direct.get(), x, y) != static_cast<uint8_t>(1 + (x * 5 + y * 3) % 7);
        }
      EXPECT_GT(changed, 200) << "flags " << flags << " shape " << i;
    }
  ResetRasterRoundingForTest();
}

TEST(TruncToInt, SaturatesAndTruncatesTowardZero) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float f;
    int32_t expected;
  } floats[] = {{0.0f, 0},          {-0.0f, 0},         {1.99f, 1},          {-1.99f, -1},
                {2147483520.0f, 2147483520}, {2147483648.0f, 2147483520}, {3.0e9f, 2147483520}, {inf, 2147483520},
                {-2147483648.0f, INT32_MIN},  {-3.0e9f, INT32_MIN},       {-inf, INT32_MIN},      {nan, INT32_MIN}};
  for (const auto& c : floats) EXPECT_EQ(TruncToInt(c.f), c.expected) << c.f;
  const struct {
    double f;
    int32_t expected;
  } doubles[] = {{-7.5, -7},          {2147483647.0, INT32_MAX}, {2147483647.9, INT32_MAX}, {1.0e12, INT32_MAX},
                 {double(inf), INT32_MAX}, {-2147483648.0, INT32_MIN}, {-2147483648.9, INT32_MIN}, {-1.0e12, INT32_MIN},
                 {double(nan), INT32_MIN}};
  for (const auto& c : doubles) EXPECT_EQ(TruncToInt(c.f), c.expected) << c.f;
}

TEST(KernelTable, EmptyEntriesHaveNoKernel) {
  // Translucency with light or shading, perspective without texture, and 8-bit kernels on
  // 16-bit destinations have none.
  for (int32_t index : {33, 35, 4, 5, 12, 48, 70, 71, 86, 96, 102})
    EXPECT_EQ(SpanKernelTable[index], nullptr) << index;
  for (int32_t index : {0, 1, 2, 3, 6, 7, 10, 11, 14, 15, 16, 17, 18, 22, 23, 26, 30, 32, 34, 38, 42, 46, 64, 65, 66,
                        67, 74, 75, 80, 81, 82, 90, 98})
    EXPECT_NE(SpanKernelTable[index], nullptr) << index;
  EXPECT_EQ(TriangleModeTable[ModeIndex(kPolyZ)], nullptr);
  EXPECT_EQ(PolygonModeTable[ModeIndex(kPolyPerspective)], nullptr);
  EXPECT_NE(PolygonModeTable[ModeIndex(kPolyTextured | kPolyPerspective | kPolyHazeShading)], nullptr);
}

}  // namespace
