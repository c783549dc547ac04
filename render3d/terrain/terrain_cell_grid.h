// Terrain cells and the dense cell grid a level's nodes are kept in: 2 x 2 quads of cells
// (32 bytes each), stored row by row, built from a height bitmap or from a finer grid, and
// written back to bitmaps by the terrain tools.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "render3d/terrain/terrain_format.h"
#include "services/little_endian.h"

class GFXBitmap;

constexpr uint16_t kCellSubdivided = 0x4000;
constexpr uint16_t kCellReference = 0x8000;
constexpr uint16_t kCellEmpty = 0xC000;
constexpr uint8_t kNoHeight = 255;
constexpr uint8_t kNoMaterial = 255;
constexpr int32_t kMaxChildNodes = 0x4000;  // what a 14-bit child index can address

inline bool IsLeafCell(uint16_t code) { return code < kCellSubdivided; }
inline bool IsSubdividedCell(uint16_t code) { return (code & 0xC000) == kCellSubdivided; }
inline bool IsReferenceCell(uint16_t code) { return (code & 0xC000) == kCellReference; }
inline bool IsEmptyCell(uint16_t code) { return (code & 0xC000) == kCellEmpty; }
inline int32_t CellLink(uint16_t code) { return code & 0x3FFF; }

// Byte 7 := the largest corner index other than 255 (0 when all are 255).
void UpdateCellTopIndex(TerrainCell& cell);

// The stored cell's bytes, in the order of its Layout (the code little-endian).
inline TerrainCell DecodeCell(const uint8_t* bytes) {
  TerrainCell c;
  c.code = LoadLe16(bytes);
  c.corner[0] = bytes[2];
  c.corner[1] = bytes[3];
  c.corner[2] = bytes[4];
  c.corner[3] = bytes[5];
  c.material = bytes[6];
  c.top = bytes[7];
  return c;
}
void EncodeCell(uint8_t* bytes, const TerrainCell& cell);

// Byte offset of cell (x, y) in a dense grid whose rows hold 2^widthLog2 nodes.
inline size_t DenseCellOffset(int32_t x, int32_t y, int32_t widthLog2) {
  const size_t node = (static_cast<size_t>(y >> 1) << widthLog2) | static_cast<size_t>(x >> 1);
  return node * kNodeBytes + static_cast<size_t>(8 * (x & 1) + 16 * (y & 1));
}

// Leaves new bytes unset, for buffers that are written whole right after they grow.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <class U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

using CellBytes = std::vector<uint8_t, UninitializedAllocator<uint8_t>>;

class TerrainCellGrid {
 public:
  CellBytes cells;  // the stored form, quadCount x 32 bytes
  int32_t quadCount = 0;
  int32_t xBits = 0, yBits = 0;  // the grid is 2^(xBits+1) x 2^(yBits+1) cells
  int32_t one = 1;
  int32_t rowCells = 0;  // cells in two rows, 2^(xBits+2)

  // Frees the old cells and makes 2^(a+b) quads of new cells (id 0, heights 0, type 255, top 0).
  // False (grid left empty) for sizes past 2^15 cells a side or 2^22 quads.
  bool Allocate(int32_t a, int32_t b);

  // From an 8-bit bitmap of height samples: a = log2(width - 1) - 1 (whole part), b likewise,
  // rows counted from the bottom, the last column and row repeated beyond the far edges, 255
  // stored as 254; id 0, type 255. False for bitmaps narrower than 3 samples or too large.
  bool BuildFromBitmap(const GFXBitmap& bitmap);
  bool LoadFromBitmapFile(const char* fileName);
  // One coarse cell per node of a finer dense grid (nodes of 32 bytes, 2^srcXBits across): the
  // node's outer corners (child (0,0) c0, (0,1) c1, (1,1) c2, (1,0) c3), child (0,0)'s type, id
  // 0x4000 | node index. A source 0 bits wide or high gives a single quad whose cells beyond the
  // source are empty. False when a node index does not fit the 14-bit id or the source is short.
  bool BuildFromTerrain(const uint8_t* nodes, int32_t nodeCount, int32_t srcXBits, int32_t srcYBits);

  // One sample per vertex, (2^(a+1) + 1) x (2^(b+1) + 1), grey palette, rows bottom up.
  bool SaveHeightsToBitmap(const char* fileName) const;
  // Type bytes, one sample per cell, rows bottom up. The bitmap forms return false when the
  // file cannot be read or written; a bitmap smaller than the grid leaves the cells it lacks.
  bool LoadTypesFromBitmap(const char* fileName);
  bool SaveTypesToBitmap(const char* fileName) const;
  // Types from a bitmap in memory; returns the grid's width in cells.
  int32_t SetTypesFromBitmap(const GFXBitmap& bitmap);
  void SetAllTypes(uint8_t value);

  int32_t Width() const { return 1 << (xBits + 1); }
  int32_t Height() const { return 1 << (yBits + 1); }
  TerrainCell Cell(int32_t x, int32_t y) const { return DecodeCell(&cells[DenseCellOffset(x, y, xBits)]); }
  void SetCell(int32_t x, int32_t y, const TerrainCell& c) { EncodeCell(&cells[DenseCellOffset(x, y, xBits)], c); }
  // The corner index of vertex (x, y), 0 <= x <= Width(), 0 <= y <= Height().
  uint8_t VertexIndex(int32_t x, int32_t y) const;
  // The corner indices of vertex row y, Width() + 1 of them.
  void VertexRow(int32_t y, uint8_t* out) const;
};

// Plane-side tests of the terrain renderer and the camera: the sign bit of the float dot
// product decides, so -0.0 counts as behind.
struct Vector3;
bool PointsFacePlane(const Vector3& a, const Vector3& b, const Vector3& normal);
bool PointInFrontOfPlane(const Vector3& planePoint, const Vector3& point, const Vector3& normal);
