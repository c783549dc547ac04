#include "render3d/terrain/terrain_cell_grid.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

#include "gfx/gfx_bitmap.h"
#include "render3d/math/vector3.h"

void UpdateCellTopIndex(TerrainCell& cell) {
  uint8_t top = 0;
  for (uint8_t k : cell.corner)
    if (k != kNoHeight) top = std::max(top, k);
  cell.top = top;
}

void EncodeCell(uint8_t* bytes, const TerrainCell& cell) {
  TerrainCell c = cell;
  StoreLe16(bytes, c.code);
  std::memcpy(bytes + 2, c.corner, 4);
  bytes[6] = c.material;
  bytes[7] = c.top;
}

bool TerrainCellGrid::Allocate(int32_t a, int32_t b) {
  cells.clear();
  quadCount = xBits = yBits = rowCells = 0;
  if (a < 0 || b < 0 || a > kMaxLevelSizeLog2 || b > kMaxLevelSizeLog2 || a + b > 22) return false;
  quadCount = 1 << (a + b);
  xBits = a;
  yBits = b;
  rowCells = 1 << (a + 2);
  cells.assign(static_cast<size_t>(quadCount) * kNodeBytes, 0);
  TerrainCell fresh;
  fresh.material = kNoMaterial;
  for (size_t off = 0; off < cells.size(); off += kCellBytes) EncodeCell(&cells[off], fresh);
  return true;
}

namespace {

// The whole part of log2(n - 1) minus 1: the grid's bits for a side of n samples.
int32_t SampleBits(int32_t n) { return n < 3 ? -1 : static_cast<int32_t>(std::bit_width(static_cast<uint32_t>(n - 1))) - 2; }

GFXBitmap* GreyBitmap(int32_t w, int32_t h) { return GFXBitmap::Create(w, h, 8); }

}  // namespace

namespace {

// Two stored bytes, first then second, as the 16-bit word that holds them in memory.
constexpr uint16_t BytePair(uint32_t first, uint32_t second) {
  return static_cast<uint16_t>(std::endian::native == std::endian::little ? first | second << 8 : first << 8 | second);
}

}  // namespace

bool TerrainCellGrid::BuildFromBitmap(const GFXBitmap& bm) {
  if (bm.bitsPerPixel != 8 || !bm.pixels) return false;
  const int32_t a = SampleBits(bm.width), b = SampleBits(bm.height);
  if (a < 0 || b < 0 || a > kMaxLevelSizeLog2 || b > kMaxLevelSizeLog2 || a + b > 22) {
    Allocate(-1, -1);
    return false;
  }
  quadCount = 1 << (a + b);
  xBits = a;
  yBits = b;
  rowCells = 1 << (a + 2);
  cells.resize(static_cast<size_t>(quadCount) * kNodeBytes);
  const int32_t w = Width(), h = Height();
  // Vertex row y: bitmap row height - 1 - y, the last column and row repeated beyond; no sample
  // of 255 (none) is stored.
  std::vector<uint8_t> rows[3];
  auto fill = [&](std::vector<uint8_t>& row, int32_t y) {
    row.resize(static_cast<size_t>(w) + 1);
    const uint8_t* src = bm.Row(std::max(bm.height - 1 - y, 0));
    const int32_t n = std::min(w + 1, bm.width);
    for (int32_t x = 0; x < n; ++x) row[x] = src[x] == kNoHeight ? 254 : src[x];
    for (int32_t x = n; x <= w; ++x) row[x] = row[n - 1];
  };
  // A row of leaf cells (code 0, the corners, no material, the top index) is formed whole in
  // `line` as 16-bit words, each cell from its column's two samples and the next column's, then
  // laid into its quads two cells (16 bytes) at a time: both loops run along whole rows, which
  // the compiler widens into vector steps.
  std::vector<uint16_t> line(static_cast<size_t>(w) * 4);
  auto cellRow = [&](const uint8_t* __restrict lo, const uint8_t* __restrict hi, uint8_t* q) {
    uint16_t* __restrict out = line.data();
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t top = std::max(std::max(lo[x], hi[x]), std::max(lo[x + 1], hi[x + 1]));
      out[4 * x] = 0;
      out[4 * x + 1] = BytePair(lo[x], hi[x]);          // c0, c1
      out[4 * x + 2] = BytePair(hi[x + 1], lo[x + 1]);  // c2, c3
      out[4 * x + 3] = BytePair(kNoMaterial, top);
    }
    for (int32_t x = 0; x < w; x += 2, q += kNodeBytes) std::memcpy(q, out + 4 * x, 16);
  };
  fill(rows[0], 0);
  for (int32_t qy = 0; qy < h / 2; ++qy) {
    fill(rows[1], 2 * qy + 1);
    fill(rows[2], 2 * qy + 2);
    uint8_t* q = &cells[static_cast<size_t>(qy) << a << 5];
    cellRow(rows[0].data(), rows[1].data(), q);
    cellRow(rows[1].data(), rows[2].data(), q + 16);
    rows[0].swap(rows[2]);
  }
  return true;
}

void TerrainCellGrid::VertexRow(int32_t y, uint8_t* out) const {
  // Row y's vertices are the c0 corners of cell row y; the top row takes the c1 corners below
  // it, and the last vertex of a row the +x corner of its last cell.
  const int32_t w = Width(), cy = std::min(y, Height() - 1);
  const int corner = y > cy ? 1 : 0;
  const uint8_t* row = &cells[static_cast<size_t>(cy >> 1) << xBits << 5] + 16 * (cy & 1) + 2 + corner;
  int32_t x = 0;
  for (; x + 8 <= w; x += 8, row += 4 * kNodeBytes)  // four quads a step, for fewer loop steps
    for (int32_t k = 0; k < 4; ++k) {
      out[x + 2 * k] = row[k * kNodeBytes];
      out[x + 2 * k + 1] = row[k * kNodeBytes + 8];
    }
  for (; x < w; x += 2, row += kNodeBytes) {
    out[x] = row[0];
    out[x + 1] = row[8];
  }
  row -= corner;
  out[w] = (row - kNodeBytes)[8 + (corner ? 2 : 3)];
}

bool TerrainCellGrid::LoadFromBitmapFile(const char* fileName) {
  std::unique_ptr<GFXBitmap> bm(GFXBitmap::LoadFile(fileName, 0));
  return bm && BuildFromBitmap(*bm);
}

bool TerrainCellGrid::BuildFromTerrain(const uint8_t* nodes, int32_t nodeCount, int32_t srcXBits, int32_t srcYBits) {
  if (!nodes || srcXBits < 0 || srcYBits < 0 || srcXBits > kMaxLevelSizeLog2 + 1 || srcYBits > kMaxLevelSizeLog2 + 1)
    return false;
  const int64_t needed = int64_t{1} << (srcXBits + srcYBits);
  if (needed > nodeCount || needed > kMaxChildNodes) return false;
  const bool single = srcXBits == 0 || srcYBits == 0;
  if (!Allocate(single ? 0 : srcXBits - 1, single ? 0 : srcYBits - 1)) return false;
  const int32_t srcW = 1 << srcXBits, srcH = 1 << srcYBits;
  for (int32_t y = 0; y < Height(); ++y)
    for (int32_t x = 0; x < Width(); ++x) {
      TerrainCell c;
      if (x >= srcW || y >= srcH) {
        c.code = kCellEmpty;
        std::memset(c.corner, kNoHeight, 4);
        c.material = kNoMaterial;
        c.top = 0;
      } else {
        const int32_t index = y * srcW + x;
        const uint8_t* n = nodes + static_cast<size_t>(index) * kNodeBytes;
        c.code = static_cast<uint16_t>(kCellSubdivided | index);
        c.corner[0] = n[2];
        c.corner[1] = n[19];
        c.corner[2] = n[28];
        c.corner[3] = n[13];
        c.material = n[6];
        UpdateCellTopIndex(c);
      }
      SetCell(x, y, c);
    }
  return true;
}

uint8_t TerrainCellGrid::VertexIndex(int32_t x, int32_t y) const {
  // The vertex is a corner of up to four cells; take it from one that exists.
  const int32_t cx = std::min(x, Width() - 1), cy = std::min(y, Height() - 1);
  const TerrainCell c = Cell(cx, cy);
  const int k = (x > cx ? 2 : 0) + (y > cy ? 1 : 0);  // 0: c0, 1: c1 (+y), 2: c3 (+x), 3: c2
  static constexpr int kCorner[4] = {0, 1, 3, 2};
  return c.corner[kCorner[k]];
}

bool TerrainCellGrid::SaveHeightsToBitmap(const char* fileName) const {
  if (cells.empty()) return false;
  const int32_t w = Width() + 1, h = Height() + 1;
  std::unique_ptr<GFXBitmap> bm(GreyBitmap(w, h));
  if (!bm) return false;
  for (int32_t y = 0; y < h; ++y) VertexRow(y, bm->Row(h - 1 - y));
  return GFXBitmap::SaveFile(bm.get(), fileName, GFXBitmap::kSaveBmp);
}

int32_t TerrainCellGrid::SetTypesFromBitmap(const GFXBitmap& bm) {
  if (bm.bitsPerPixel != 8 || !bm.pixels) return Width();
  for (int32_t y = 0; y < Height() && y < bm.height; ++y)
    for (int32_t x = 0; x < Width() && x < bm.width; ++x) {
      TerrainCell c = Cell(x, y);
      c.material = bm.Row(bm.height - 1 - y)[x];
      SetCell(x, y, c);
    }
  return Width();
}

bool TerrainCellGrid::LoadTypesFromBitmap(const char* fileName) {
  std::unique_ptr<GFXBitmap> bm(GFXBitmap::LoadFile(fileName, 0));
  if (!bm || cells.empty()) return false;
  SetTypesFromBitmap(*bm);
  return true;
}

bool TerrainCellGrid::SaveTypesToBitmap(const char* fileName) const {
  if (cells.empty()) return false;
  const int32_t w = Width(), h = Height();
  std::unique_ptr<GFXBitmap> bm(GreyBitmap(w, h));
  if (!bm) return false;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) bm->Row(h - 1 - y)[x] = Cell(x, y).material;
  return GFXBitmap::SaveFile(bm.get(), fileName, GFXBitmap::kSaveBmp);
}

void TerrainCellGrid::SetAllTypes(uint8_t value) {
  for (size_t off = 6; off < cells.size(); off += kCellBytes) cells[off] = value;
}

namespace {
bool SignClear(float f) { return !std::signbit(f); }
}  // namespace

bool PointsFacePlane(const Vector3& a, const Vector3& b, const Vector3& n) {
  const float d = (b.x - a.x) * n.x + (b.y - a.y) * n.y + (b.z - a.z) * n.z;
  return SignClear(d);
}

bool PointInFrontOfPlane(const Vector3& p, const Vector3& q, const Vector3& n) {
  const float d = (q.x - p.x) * n.x + (q.y - p.y) * n.y + (q.z - p.z) * n.z;
  return SignClear(d);
}
