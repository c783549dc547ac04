#include "render3d/terrain/terrain_renderer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <typeinfo>

#include <immintrin.h>

#include "gfx/gfx_palette.h"
#include "gfx/gfx_surface.h"
#include "gfx/texture_page.h"
#include "render3d/shapes/light_set.h"
#include "render3d/shapes/material.h"
#include "render3d/shapes/render_context.h"

namespace {

constexpr int64_t kMaxTableSlots = int64_t{1} << 22;
// How far ahead of the tile being drawn its vertices and the tiles themselves are fetched (the
// tiles past the reach of a light run, which reads them all at once).
constexpr size_t kVerticesAhead = 8, kTilesAhead = 40;

int32_t CameraCell(float v, int32_t n) { return static_cast<int32_t>(std::floor(v)) >> std::min(n, 31); }

// The surface palette's haze level of a 0-65535 haze value.
int32_t HazeLevelOf(const GFXPalette& p, int32_t haze) {
  return static_cast<int32_t>((int64_t{haze} * ((int64_t{1} << std::clamp(p.hazeBits, 0, 16)) - 1)) >> 16);
}

// Bit equality, so the same bits in give the same bits out.
bool SameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

// A tile's two triangles, counter-clockwise seen from above; the diagonal follows the corners as
// the ground does.
constexpr int kAlongH1H3[2][3] = {{0, 3, 1}, {1, 3, 2}};
constexpr int kAlongH0H2[2][3] = {{0, 3, 2}, {0, 2, 1}};
const int (&TileTriangles(const TerrainTile& tile))[2][3] { return tile.splitKind == 0 ? kAlongH0H2 : kAlongH1H3; }

// A cell's edge i runs from corner i to corner i + 1 (mod 4), as TerrainGrid::EdgeMidpoints
// numbers them; a and b are the ends of one (not the diagonal).
constexpr int EdgeOf(int a, int b) { return b == ((a + 1) & 3) ? a : b; }
// The cell edges a triangle's ring runs along, as bits.
constexpr uint32_t EdgesOf(const int (&tri)[3]) {
  uint32_t bits = 0;
  for (int e = 0; e < 3; ++e)
    if ((tri[e] ^ tri[(e + 1) % 3]) != 2) bits |= 1u << EdgeOf(tri[e], tri[(e + 1) % 3]);
  return bits;
}
constexpr uint32_t kEdgesAlongH0H2[2] = {EdgesOf(kAlongH0H2[0]), EdgesOf(kAlongH0H2[1])};
constexpr uint32_t kEdgesAlongH1H3[2] = {EdgesOf(kAlongH1H3[0]), EdgesOf(kAlongH1H3[1])};
static_assert(kEdgesAlongH0H2[0] == 0b1100 && kEdgesAlongH0H2[1] == 0b0011 && kEdgesAlongH1H3[0] == 0b1001 &&
              kEdgesAlongH1H3[1] == 0b0110);

// The flat-shading vertex of a triangle: its first corner and its unit normal. The products,
// sums, root and quotients are the scalar ones, in the same order (so the same bits), a corner
// in one register: the vertex's world point is 16-byte aligned with a float after it.
static_assert(offsetof(GridVertex, world) % 16 == 0 && offsetof(GridVertex, depth) == offsetof(GridVertex, world) + 12);
LightVertex FlatVertex(const GridVertex& a, const GridVertex& b, const GridVertex& e) {
  const __m128 p = _mm_load_ps(&a.world.x);
  const __m128 u = _mm_sub_ps(_mm_load_ps(&b.world.x), p), w = _mm_sub_ps(_mm_load_ps(&e.world.x), p);
  // (u.y w.z - u.z w.y, u.z w.x - u.x w.z, u.x w.y - u.y w.x)
  const __m128 uYZX = _mm_shuffle_ps(u, u, _MM_SHUFFLE(3, 0, 2, 1)), uZXY = _mm_shuffle_ps(u, u, _MM_SHUFFLE(3, 1, 0, 2));
  const __m128 wYZX = _mm_shuffle_ps(w, w, _MM_SHUFFLE(3, 0, 2, 1)), wZXY = _mm_shuffle_ps(w, w, _MM_SHUFFLE(3, 1, 0, 2));
  __m128 n = _mm_sub_ps(_mm_mul_ps(uYZX, wZXY), _mm_mul_ps(uZXY, wYZX));
  const __m128 sq = _mm_mul_ps(n, n);
  const __m128 sum = _mm_add_ss(_mm_add_ss(sq, _mm_shuffle_ps(sq, sq, _MM_SHUFFLE(1, 1, 1, 1))),
                                _mm_shuffle_ps(sq, sq, _MM_SHUFFLE(2, 2, 2, 2)));
  const __m128 len = _mm_sqrt_ss(sum);
  if (_mm_comigt_ss(len, _mm_setzero_ps())) n = _mm_div_ps(n, _mm_shuffle_ps(len, len, 0));
  alignas(16) float out[4];
  _mm_store_ps(out, n);
  return {a.world, {out[0], out[1], out[2]}};
}

}  // namespace

LightVertex TileFlatVertex(const GridVertex& a, const GridVertex& b, const GridVertex& e) { return FlatVertex(a, b, e); }

namespace {

GFXPalette* SurfacePalette() {
  RenderContext* rc = RenderContext::Current();
  return rc && rc->surface ? rc->surface->palette : nullptr;
}

}  // namespace

TerrainGrid::TerrainGrid(int32_t vertexCapacity, int32_t objectCapacity) {
  // At least one vertex, so each block doubling the last makes room.
  const size_t first = static_cast<size_t>(std::max(vertexCapacity, 1));
  blocks_.push_back(std::make_unique<GridVertex[]>(first));
  blockSizes_.push_back(first);
  capacity_ = first;
  links_.reserve(static_cast<size_t>(objectCapacity));
  usedSlots_.reserve(first);
}

// Inline into CreateSlot, its one caller on the walk's path.
[[gnu::always_inline]] inline GridVertex* TerrainGrid::NewVertex() {
  if (used_ == capacity_) {
    const size_t more = blockSizes_.back() * 2;
    blocks_.push_back(std::make_unique<GridVertex[]>(more));
    blockSizes_.push_back(more);
    capacity_ += more;
  }
  // The store fills block after block: the cursor keeps the block being filled.
  while (inBlock_ == blockSizes_[block_]) ++block_, inBlock_ = 0;
  const size_t i = inBlock_++;
  ++used_;
  GridVertex* v = &blocks_[block_][i];
  // The store is written in order, a line a vertex, long after the last frame read it.
  if (i + 8 < blockSizes_[block_]) __builtin_prefetch(v + 8, 1);
  *v = GridVertex{};
  return v;
}

bool TerrainGrid::BeginFrame(const TerrainRenderContext& c, const QVCamera& cam) {
  context = &c;
  camera = &cam;
  firstLevel = c.firstLevel;
  lastLevel = std::min(c.lastLevel, kTerrainLevels - 1);
  levelShift = c.levelShift;
  // Every lookup tests a slot's bit before its entry: clearing the bits is enough.
  for (size_t s : usedSlots_) occupied_[s >> 6] = 0;
  usedSlots_.clear();
  links_.clear();
  used_ = block_ = inBlock_ = 0;
  width = rows = 0;
  eye_ = c.cameraPosition;
  toCamera_ = cam.worldToCamera;
  perspective_ = typeid(cam) == typeid(QVPerspectiveCamera);
  const float k = cam.subPixelScale;
  const ViewportRect& p = cam.viewport;
  screenLeft_ = p.left * k, screenRight_ = (p.right + 1) * k, screenTop_ = p.top * k, screenBottom_ = (p.bottom + 1) * k;
  if (levelShift < 0 || firstLevel > lastLevel) return false;
  // The table covers every drawn level's spans in first-level grid points.
  int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
  for (int32_t l = firstLevel; l <= lastLevel; ++l) {
    const TerrainBand& b = c.bands[l];
    const int32_t k = l - firstLevel;
    for (int32_t r = 0; r < b.Rows(); ++r) {
      const TerrainSpan& s = b.spans[static_cast<size_t>(r)];
      if (s.right < s.left) continue;
      const int64_t y = int64_t{b.cameraY} + b.firstRow + r;
      x0 = std::min(x0, (int64_t{b.cameraX} + s.left) << k);
      x1 = std::max(x1, (int64_t{b.cameraX} + s.right + 1) << k);
      y0 = std::min(y0, y << k);
      y1 = std::max(y1, (y + 1) << k);
    }
  }
  if (x0 > x1 || y0 > y1) return false;
  width = x1 - x0 + 1;
  rows = y1 - y0 + 1;
  if (width * rows > kMaxTableSlots) {
    width = rows = 0;
    return false;
  }
  tableX = x0;
  tableY = y0;
  topPart_ = lastLevel - firstLevel;
  size_t slots = 0;
  for (int32_t c = 0; c <= topPart_; ++c) {
    Part& part = parts_[c];
    part.offset = slots;
    part.originX = x0 >> c;
    part.originY = y0 >> c;
    part.width = ((x0 + width - 1) >> c) - part.originX + 1;
    slots += static_cast<size_t>(part.width * (((y0 + rows - 1) >> c) - part.originY + 1));
  }
  if (table_.size() < slots) {
    table_.resize(slots, nullptr);
    occupied_.resize((slots + 63) / 64, 0);
  }
  for (int32_t l = 0; l < kTerrainLevels; ++l) {
    // A power of two below the double range: multiplying by it is exact, as ldexp is.
    scale_[l] = levelShift + l < 1000 ? std::ldexp(1.0, levelShift + l) : 0.0;
    MorphRange& m = morph_[l];
    m = MorphRange{};
    const TerrainBand& b = c.bands[l];
    if (b.distanceEnd == kUnusedBand || b.distanceStart == kUnusedBand) continue;
    const double end = b.distanceEnd - 0.75 * std::ldexp(1.0, levelShift + l);
    m.end = static_cast<float>(end);
    m.start = static_cast<float>(std::floor((end + b.distanceStart) / 2));
    if (m.end > m.start) m.inverse = 1.0 / (double{m.end} - m.start);
  }
  return true;
}

inline size_t TerrainGrid::SlotIndex(int64_t tx, int64_t ty) const {
  const int64_t ax = tx + tableX, ay = ty + tableY;
  const int32_t c = std::min(std::countr_zero(static_cast<uint64_t>(ax | ay)), topPart_);
  const Part& part = parts_[c];
  return part.offset + static_cast<size_t>(((ay >> c) - part.originY) * part.width + ((ax >> c) - part.originX));
}

// Slot for this file's hot paths, where a call per lookup cost more than the lookup.
[[gnu::always_inline]] inline GridVertex* TerrainGrid::Find(int32_t level, int64_t x, int64_t y, bool create) {
  const int32_t k = level - firstLevel;
  if (k < 0 || level > lastLevel || width == 0) return nullptr;
  const int64_t tx = (x << k) - tableX, ty = (y << k) - tableY;
  if (static_cast<uint64_t>(tx) >= static_cast<uint64_t>(width) || static_cast<uint64_t>(ty) >= static_cast<uint64_t>(rows))
    return nullptr;
  const size_t slot = SlotIndex(tx, ty);
  if (!((occupied_[slot >> 6] >> (slot & 63)) & 1)) return create ? CreateSlot(slot, level, x, y) : nullptr;
  return table_[slot];
}

GridVertex* TerrainGrid::Slot(int32_t level, int64_t x, int64_t y, bool create) { return Find(level, x, y, create); }

[[gnu::always_inline]] inline GridVertex* TerrainGrid::FirstLevelPoint(int64_t x, int64_t y) const {
  const int64_t tx = x - tableX, ty = y - tableY;
  if (width == 0 || static_cast<uint64_t>(tx) >= static_cast<uint64_t>(width) ||
      static_cast<uint64_t>(ty) >= static_cast<uint64_t>(rows))
    return nullptr;
  const size_t slot = SlotIndex(tx, ty);
  return (occupied_[slot >> 6] >> (slot & 63)) & 1 ? table_[slot] : nullptr;
}


// Out of line, so the lookups stay small enough to inline.
[[gnu::noinline]] GridVertex* TerrainGrid::CreateSlot(size_t slot, int32_t level, int64_t x, int64_t y) {
  GridVertex* v = NewVertex();
  table_[slot] = v;
  occupied_[slot >> 6] |= uint64_t{1} << (slot & 63);
  usedSlots_.push_back(slot);
  const double k = level >= 0 && level < kTerrainLevels ? scale_[level] : 0.0;
  if (k > 0.0) {
    v->world = {static_cast<float>(static_cast<double>(x) * k), static_cast<float>(static_cast<double>(y) * k), 0.0f};
  } else {
    const int32_t s = levelShift + level;
    v->world = {static_cast<float>(std::ldexp(static_cast<double>(x), s)),
                static_cast<float>(std::ldexp(static_cast<double>(y), s)), 0.0f};
  }
  return v;
}

// Inline into the walk's vertex makers, which project thousands a frame.
[[gnu::always_inline]] inline void TerrainGrid::ProjectFrom(GridVertex& v, bool distanceKept) {
  v.world.z = static_cast<float>(v.height);
  Vector3 c;
  TransformPoint(v.world, toCamera_, c);
  v.depth = c.y;
  if (!distanceKept) {
    const Vector3 d = v.world - eye_;
    v.distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  }
  v.haze = context->HazeOf(v.distance);
  if (!(c.y >= camera->nearDistance)) {
    v.clip = kGridBehind;
    return;
  }
  // The plain perspective camera's projection inline, without the table.
  if (perspective_)
    static_cast<const QVPerspectiveCamera*>(camera)->QVPerspectiveCamera::ProjectPoint(c, v.screen);
  else
    camera->ProjectPoint(c, v.screen);
  v.clip = 0;
  if (v.screen.x < screenLeft_)
    v.clip |= kGridLeft;
  else if (v.screen.x >= screenRight_)
    v.clip |= kGridRight;
  if (v.screen.y < screenTop_)
    v.clip |= kGridAbove;
  else if (v.screen.y >= screenBottom_)
    v.clip |= kGridBelow;
}

void TerrainGrid::Project(GridVertex& v) { ProjectFrom(v, false); }

Vector3 TerrainGrid::CameraPoint(const GridVertex& v) const {
  Vector3 c;
  return TransformPoint(v.world, toCamera_, c);
}

void TerrainGrid::LightVertex(GridVertex& v, int64_t x, int64_t y, int64_t step) {
  if (v.colour.red >= 0) return;
  const int32_t own = v.height;
  auto height = [&](int64_t px, int64_t py) {
    const GridVertex* n = Find(firstLevel, px, py, false);
    return n && n->height != kUnknownHeight ? n->height : own;
  };
  const float width = static_cast<float>(std::ldexp(static_cast<double>(step), levelShift + firstLevel));
  Vector3 normal{(static_cast<float>(height(x - step, y)) - static_cast<float>(height(x + step, y))) * 0.5f,
                 (static_cast<float>(height(x, y - step)) - static_cast<float>(height(x, y + step))) * 0.5f, width};
  const float len = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
  if (len > 0) normal = {normal.x / len, normal.y / len, normal.z / len};
  v.colour = {65535, 65535, 65535};
  if (const LightSet* set = LightSet::Active()) set->LightMappedVertex({v.world, normal}, v.colour);
}

void TerrainGrid::AddCellVertices(int32_t level, int64_t x, int64_t y, const int32_t h[4], GridVertex* out[4]) {
  const int64_t px[4] = {x, x, x + 1, x + 1}, py[4] = {y, y + 1, y + 1, y};
  for (int i = 0; i < 4; ++i) {
    GridVertex* v = Find(level, px[i], py[i], true);
    if (out) out[i] = v;
    if (!v || v->height != kUnknownHeight) continue;
    v->height = h[i];
    Project(*v);
  }
}

void TerrainGrid::Morph(GridVertex& v, int32_t target, const MorphRange& r) {
  MorphHeight(v, target, r);
  Project(v);
}

// Inline: the split cells' midpoints blend thousands a frame.
[[gnu::always_inline]] inline bool TerrainGrid::MorphHeight(GridVertex& v, int32_t target, const MorphRange& r) {
  const int32_t before = v.height;
  if (v.height == kUnknownHeight) {
    v.height = target;
  } else if (r.end > r.start) {
    if (v.distance == 0.0f) Project(v);
    const float d = v.distance;
    if (d >= r.end) {
      v.height = target;
    } else if (d > r.start) {
      const double part = (double{d} - r.start) * (static_cast<double>(target) - v.height);
      // Multiplied by the kept inverse the blend lies within 1e-5 of the divided one (the
      // heights are int32), so its nearest integer is the same unless it sits near a half: those
      // divide, as always.
      const double fast = v.height + part * r.inverse, near = NearestDouble(fast);
      if (r.inverse != 0.0 && std::fabs(fast - near) < 0.4999) {
        v.height = static_cast<int32_t>(near);
      } else {
        const double h = v.height + part / (double{r.end} - r.start);
        v.height = static_cast<int32_t>(NearestDouble(h));
      }
    }
  }
  return v.height != before || before == kUnknownHeight;
}

void TerrainGrid::AddMorphedVertices(int32_t level, int64_t x, int64_t y, const int32_t c[4], const int32_t mid[5],
                                     GridVertex* out[5]) {
  if (level <= firstLevel) return;
  GridVertex* made[5];
  MorphedVertices(level, x, y, c, mid, made);
  if (out) std::copy_n(made, 5, out);
}

// Inline into the walk: handed back through memory, the five pointers were stored one by one
// and read back two at a time, which stalled on every split cell.
[[gnu::always_inline]] inline void TerrainGrid::MorphedVertices(int32_t level, int64_t x, int64_t y, const int32_t c[4],
                                                                const int32_t mid[5], GridVertex* out[5]) {
  const int32_t f = level - 1;
  const int64_t X = 2 * x, Y = 2 * y;
  const int64_t px[5] = {X, X + 1, X + 2, X + 1, X + 1}, py[5] = {Y + 1, Y + 2, Y + 1, Y, Y + 1};
  const int64_t sum[5] = {int64_t{c[0]} + c[1], int64_t{c[1]} + c[2], int64_t{c[2]} + c[3], int64_t{c[3]} + c[0],
                          std::min(int64_t{c[0]} + c[2], int64_t{c[1]} + c[3])};
  // A cell inside the table (most are) has its five points in one part around one base, as
  // EdgeMidpoints finds them.
  const int32_t k = level - firstLevel;
  size_t slots[5] = {};
  const int64_t tx = (x << k) - tableX, ty = (y << k) - tableY, step = int64_t{1} << k;
  const bool inside = level <= lastLevel && width > 0 && tx >= 0 && ty >= 0 && tx + step < width && ty + step < rows;
  if (inside) {
    const Part& part = parts_[k - 1];
    const size_t w = static_cast<size_t>(part.width);
    const size_t base = part.offset + static_cast<size_t>((Y - part.originY) * part.width + (X - part.originX));
    slots[0] = base + w, slots[1] = base + 2 * w + 1, slots[2] = base + w + 2, slots[3] = base + 1, slots[4] = base + w + 1;
    // The table's entries of the three rows, which the points' creation writes, are asked for
    // now: the table is far larger than the cache and its stores held up the vertices' own.
    __builtin_prefetch(&table_[slots[3]], 1);
    __builtin_prefetch(&table_[slots[4]], 1);
    __builtin_prefetch(&table_[slots[1]], 1);
  }
  // Unrolled, so the five pointers stay in registers for the walk rather than a store and reload.
#pragma GCC unroll 5
  for (int i = 0; i < 5; ++i) {
    GridVertex* v;
    if (inside) {
      const size_t slot = slots[i];
      v = (occupied_[slot >> 6] >> (slot & 63)) & 1 ? table_[slot] : CreateSlot(slot, f, px[i], py[i]);
    } else {
      v = Find(f, px[i], py[i], true);
    }
    out[i] = v;
    if (!v || v->height != kUnknownHeight) continue;
    v->height = mid[i];
    // The blend needs only the distance at the vertex's own height (as Project reckons it); the
    // vertex is projected once, at the height it ends with, and keeps that distance when the
    // blend left the height as it was.
    v->world.z = static_cast<float>(v->height);
    const Vector3 d = v->world - eye_;
    v->distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const bool moved = MorphHeight(*v, static_cast<int32_t>(sum[i] / 2), morph_[f]);
    ProjectFrom(*v, !moved);
  }
}

void TerrainGrid::GetCellCorners(int32_t level, int64_t x, int64_t y, GridVertex* out[4]) {
  out[0] = out[1] = out[2] = out[3] = nullptr;
  const int32_t k = level - firstLevel;
  if (k < 0 || level > lastLevel || width == 0) return;
  // (x + 1) << k is (x << k) + (1 << k): the four share one offset.
  const int64_t tx = (x << k) - tableX, ty = (y << k) - tableY, step = int64_t{1} << k;
  auto at = [&](int64_t a, int64_t b) -> GridVertex* {
    if (static_cast<uint64_t>(a) >= static_cast<uint64_t>(width) || static_cast<uint64_t>(b) >= static_cast<uint64_t>(rows))
      return nullptr;
    const size_t slot = SlotIndex(a, b);
    return (occupied_[slot >> 6] >> (slot & 63)) & 1 ? table_[slot] : nullptr;
  };
  out[0] = at(tx, ty);
  out[1] = at(tx, ty + step);
  out[2] = at(tx + step, ty + step);
  out[3] = at(tx + step, ty);
}

void TerrainGrid::GetCellMidpoints(int32_t level, int64_t x, int64_t y, GridVertex* out[4]) {
  if (level <= firstLevel) {
    out[0] = out[1] = out[2] = out[3] = nullptr;
    return;
  }
  const int64_t X = 2 * x, Y = 2 * y;
  out[0] = Slot(level - 1, X, Y + 1, false);
  out[1] = Slot(level - 1, X + 1, Y + 2, false);
  out[2] = Slot(level - 1, X + 2, Y + 1, false);
  out[3] = Slot(level - 1, X + 1, Y, false);
}

uint32_t TerrainGrid::EdgeMidpoints(int32_t level, int64_t x, int64_t y) const {
  // A level-k cell's edge midpoints are odd multiples of 2^(k-1) along the edge and multiples of
  // 2^k across it, so all four sit in part k - 1 around one base: a lookup each without the
  // table's bounds or the part's search.
  const int32_t c = level - firstLevel - 1;
  const Part& part = parts_[c];
  const size_t w = static_cast<size_t>(part.width);
  const size_t base = part.offset + static_cast<size_t>(((y << 1) - part.originY) * part.width + ((x << 1) - part.originX));
  const size_t slots[4] = {base + w, base + 2 * w + 1, base + w + 2, base + 1};
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) {
    const size_t s = slots[i];
    if ((occupied_[s >> 6] >> (s & 63)) & 1 && table_[s]->height != kUnknownHeight) bits |= 1u << i;
  }
  return bits;
}

bool TerrainGrid::AttachObject(float x0, float y0, float x1, float y1, const TerrainObject& object) {
  if (!context || width == 0) return false;
  int64_t px = static_cast<int64_t>((x0 + x1) / 2), py = static_cast<int64_t>((y0 + y1) / 2);
  bool movedX = false, movedY = false;
  for (int round = 0; round < 4; ++round) {
    int32_t found = -1;
    int64_t cx = 0, cy = 0;
    for (int32_t l = firstLevel; l <= lastLevel; ++l) {
      const int32_t s = levelShift + l, k = l - firstLevel;
      cx = px >> s;
      cy = py >> s;
      const int64_t tx = (cx << k) - tableX, ty = (cy << k) - tableY;
      if (l == firstLevel && (tx < 0 || ty < 0 || tx >= width || ty >= rows)) return false;
      const int64_t fx = ((cx + 1) << k) - tableX, fy = ((cy + 1) << k) - tableY;
      if (tx < 0 || ty < 0 || fx >= width || fy >= rows) return false;
      GridVertex* c[4];
      GetCellCorners(l, cx, cy, c);
      if (c[0] && c[1] && c[2] && c[3]) {
        found = l;
        break;
      }
    }
    if (found < 0) return false;
    const int32_t s = levelShift + found;
    const TerrainBand& b = context->bands[found];
    const int64_t lowX = cx << s, highX = (cx + 1) << s, lowY = cy << s, highY = (cy + 1) << s;
    bool moved = false;
    // Of the cells the rectangle covers, the one nearest the camera's cell draws it last.
    if (!movedX && cx > b.cameraX && x0 < lowX) px = lowX - 1, movedX = moved = true;
    else if (!movedX && cx < b.cameraX && x1 > highX) px = highX + 1, movedX = moved = true;
    if (!movedY && cy > b.cameraY && y0 < lowY) py = lowY - 1, movedY = moved = true;
    else if (!movedY && cy < b.cameraY && y1 > highY) py = highY + 1, movedY = moved = true;
    if (moved) continue;
    GridVertex* slot = Slot(found, cx, cy, false);
    Link link;
    link.next = slot->objects;
    link.object = object;
    links_.push_back(link);
    slot->objects = static_cast<int32_t>(links_.size()) - 1;
    return true;
  }
  return false;
}

void DrawTerrainObjects(const TerrainObject* objects, int32_t count, int32_t argument) {
  for (int32_t i = count - 1; i >= 0; --i)
    if (objects[i].draw) objects[i].draw(objects[i].user, argument);
}

TerrainRenderer::TerrainRenderer(TerrainGrid* grid) : grid_(grid) {
  tiles_.reserve(200);
  pending_.reserve(50);
}

void TerrainRenderer::SetObjectCallback(TerrainObjectCallback callback) {
  callback_ = callback ? callback : &DrawTerrainObjects;
}

void TerrainRenderer::BeginFrame(TerrainRenderContext* context, QVCamera* camera) {
  context_ = context;
  camera_ = camera;
  tiles_.clear();
  stats = TerrainFrameStats{};
  if (context && camera && !grid_->BeginFrame(*context, *camera)) context_ = nullptr;
}


// Inline: the walk asks it of every cell.
[[gnu::always_inline]] inline bool TerrainRenderer::Visible(int32_t level, int64_t x, int64_t y) const {
  const TerrainRenderContext& c = *context_;
  const int32_t top = std::min(c.lastLevel, kTerrainLevels - 1);
  if (level < c.firstLevel) return false;
  if (level <= top) {
    const TerrainBand& b = c.bands[level];
    const int64_t r = y - b.cameraY - b.firstRow;
    if (r < 0 || r >= b.Rows()) return false;
    const TerrainSpan& s = b.spans[static_cast<size_t>(r)];
    const int64_t rx = x - b.cameraX;
    return rx >= s.left && rx <= s.right;
  }
  // Coarser than every band: visible when any of its cells at the last level is.
  const TerrainBand& b = c.bands[top];
  const int32_t k = level - top;
  const int64_t ya = (y << k) - b.cameraY - b.firstRow, yb = ((y + 1) << k) - 1 - b.cameraY - b.firstRow;
  const int64_t xa = (x << k) - b.cameraX, xb = ((x + 1) << k) - 1 - b.cameraX;
  for (int64_t r = std::max<int64_t>(ya, 0); r <= std::min<int64_t>(yb, b.Rows() - 1); ++r) {
    const TerrainSpan& s = b.spans[static_cast<size_t>(r)];
    if (xb >= s.left && xa <= s.right) return true;
  }
  return false;
}

void TerrainRenderer::BuildTiles(TerrainData& t) {
  if (!context_ || !t.root) return;
  const TerrainBlock& root = *t.root;
  const int32_t s = t.baseShift + root.topLevel;
  if (s < 0 || s > 30) return;
  WalkBlock(t, root, root.heights.empty() ? nullptr : root.heights.data(), root.materials,
            int64_t{t.originX} << s, int64_t{t.originY} << s, Inherit{}, 0);
  stats.tiles = static_cast<int32_t>(tiles_.size());
}

void TerrainRenderer::WalkBlock(TerrainData& t, const TerrainBlock& block, const int32_t* heights,
                                const MaterialList* list, int64_t ox, int64_t oy, Inherit inherit, int depth) {
  if (!heights || depth > 8) return;
  const int32_t top = block.topLevel;
  const TerrainLevel* lv = block.Level(top);
  if (!lv) return;
  const int32_t s = t.baseShift + top;
  const int64_t bx = ox >> s, by = oy >> s;
  const int64_t w = lv->Width(), h = lv->Height();
  const int64_t camX = CameraCell(context_->cameraPosition.x, s), camY = CameraCell(context_->cameraPosition.y, s);
  if (!block.inheritMaterials) inherit = Inherit{};
  const BlockWalk walk{t, block, heights, list, depth};
  auto row = [&](int64_t ly) {
    auto cell = [&](int64_t lx) {
      TerrainCell c;
      if (lv->DenseCell(static_cast<int32_t>(lx), static_cast<int32_t>(ly), &c))
        ProcessCell(walk, c, nullptr, top, bx + lx, by + ly, inherit);
    };
    // Beyond the viewer's column from the far right inward, then from the far left inward.
    for (int64_t lx = w - 1; lx >= 0 && bx + lx - camX >= 1; --lx) cell(lx);
    for (int64_t lx = 0; lx < w && bx + lx - camX <= 0; ++lx) cell(lx);
  };
  for (int64_t ly = h - 1; ly >= 0 && by + ly - camY >= 1; --ly) row(ly);
  for (int64_t ly = 0; ly < h && by + ly - camY <= 0; ++ly) row(ly);
}

[[gnu::always_inline]] inline void TerrainRenderer::AddTile(const MaterialList* list, const TerrainCell& cell,
                                                            int32_t splitKind, const Inherit& inherited, int64_t x,
                                                            int64_t y, int32_t level, GridVertex* const v[4]) {
  // The list is written in order, long after the last frame read it.
  if (tiles_.size() + 8 < tiles_.capacity()) {
    const char* ahead = reinterpret_cast<const char*>(tiles_.data() + tiles_.size() + 8);
    __builtin_prefetch(ahead, 1);
    __builtin_prefetch(ahead + sizeof(TerrainTile) - 1, 1);
  }
  const bool inherits = cell.material == kNoMaterial && inherited.index >= 0;
  tiles_.emplace_back(list, cell.material, splitKind, inherits ? inherited.list : nullptr,
                      inherits ? inherited.index : -1, inherits ? inherited.level - level : 0, x, y, level, v);
}

namespace {
// A given vertex still without a height (a morph of unstored corners) takes the cell's, as the
// lookup would give it.
[[gnu::always_inline]] inline bool KnownHeight(const GridVertex* p) { return !p || p->height != kUnknownHeight; }
}  // namespace

void TerrainRenderer::ProcessCell(const BlockWalk& w, const TerrainCell& cell, const int32_t* parent, int32_t level,
                                  int64_t x, int64_t y, const Inherit& inherited, GridVertex* const* given) {
  TerrainData& t = w.t;
  const int32_t* const heights = w.heights;
  const MaterialList* const list = w.list;
  if (!Visible(level, x, y) || IsEmptyCell(cell.code)) return;
  const int32_t s = t.baseShift + level;
  TerrainCellCorners k;
  k.SetLevel(std::clamp(s, 0, 31));
  k.Gather(cell, heights);
  if (parent) k.FillMissing(static_cast<int32_t>(x & 1), parent);
  const int32_t corners[4] = {k.h0, k.h1, k.h2, k.h3};
  const bool drawn = level <= context_->lastLevel;
  GridVertex* v[4] = {};
  if (given && KnownHeight(given[0]) && KnownHeight(given[1]) && KnownHeight(given[2]) && KnownHeight(given[3]))
    std::copy_n(given, 4, v);
  else if (drawn)
    grid_->AddCellVertices(level, x, y, corners, v);
  if (IsReferenceCell(cell.code)) {
    const TerrainBlock* next = t.GetBlock(CellLink(cell.code));
    if (!next || next->topLevel > level) return;
    const int32_t* h = next->sharedHeights || next->heights.empty() ? heights : next->heights.data();
    WalkBlock(t, *next, h, next->inheritMaterials ? list : next->materials, x << s, y << s, inherited, w.depth + 1);
    return;
  }
  bool split = false;
  if (IsSubdividedCell(cell.code)) {
    float mean = 0.0f;
    if (drawn) {
      for (GridVertex* p : v) mean += p ? p->distance : 0.0f;
      mean *= 0.25f;
    }
    split = SplitAt(*context_, level, mean);
  }
  if (!split) {
    if (!drawn || level < context_->firstLevel) return;
    AddTile(list, cell, k.SplitKind(), inherited, x, y, level, v);
    return;
  }
  Subdivide(w, cell, corners, level, x, y, inherited, v);
}

void TerrainRenderer::Subdivide(const BlockWalk& w, const TerrainCell& cell, const int32_t corners[4], int32_t level,
                                int64_t x, int64_t y, const Inherit& inherited, GridVertex* const v[4]) {
  const TerrainBlock& block = w.block;
  const int32_t* const heights = w.heights;
  const MaterialList* const list = w.list;
  const int32_t s = w.t.baseShift + level;
  const bool drawn = level <= context_->lastLevel;
  const TerrainLevel* finer = block.Level(level - 1);
  const int32_t node = CellLink(cell.code);
  if (!finer || node >= finer->nodeCount) return;
  const Inherit inherit = cell.material != kNoMaterial ? Inherit{list, cell.material, level} : inherited;
  TerrainCell child[2][2];
  for (int by = 0; by < 2; ++by)
    for (int bx = 0; bx < 2; ++bx) child[by][bx] = finer->NodeCell(node, bx, by);
  // The children's own nodes lie anywhere in the level: ask for them now, while their
  // siblings are walked.
  if (const TerrainLevel* finest = block.Level(level - 2))
    for (const auto& row : child)
      for (const TerrainCell& c : row)
        if (IsSubdividedCell(c.code) && CellLink(c.code) < finest->nodeCount)
          __builtin_prefetch(finest->nodes + static_cast<size_t>(CellLink(c.code)) * kNodeBytes);
  // The 3 x 3 grid vertices of the children (by x, then y offset), when this cell makes them.
  GridVertex* g[3][3] = {};
  const bool made = drawn && level - 1 >= context_->firstLevel;
  if (made) {
    // The nine heights of the child node: the children's own corners, filled from this cell.
    TerrainCellCorners a, b;
    a.Gather(child[0][0], heights);
    a.FillMissing(static_cast<int32_t>((2 * x) & 1), corners);
    b.Gather(child[1][1], heights);
    b.FillMissing(static_cast<int32_t>((2 * x + 1) & 1), corners);
    const int32_t mid[5] = {a.h1, b.h1, b.h3, a.h3, a.h2};
    GridVertex* m[5];
    grid_->MorphedVertices(level, x, y, corners, mid, m);
    g[0][0] = v[0], g[0][2] = v[1], g[2][2] = v[2], g[2][0] = v[3];
    g[0][1] = m[0], g[1][2] = m[1], g[2][1] = m[2], g[1][0] = m[3], g[1][1] = m[4];
  }
  const int64_t rx = x - CameraCell(context_->cameraPosition.x, s), ry = y - CameraCell(context_->cameraPosition.y, s);
  const int32_t f = level - 1;
  // One child; inline with constant offsets, so its corners come straight from g.
  auto walk = [&](int ox, int oy) __attribute__((always_inline)) {
    // The child's corners in the order the grid gives them: (0, 0), (0, 1), (1, 1), (1, 0).
    GridVertex* const of[4] = {g[ox][oy], g[ox][oy + 1], g[ox + 1][oy + 1], g[ox + 1][oy]};
    const TerrainCell& c = child[oy][ox];
    const int64_t cx = 2 * x + ox, cy = 2 * y + oy;
    if (!made || IsReferenceCell(c.code)) {
      ProcessCell(w, c, corners, f, cx, cy, inherit, made ? of : nullptr);
      return;
    }
    // ProcessCell's steps for a child among the vertices made here, without the call and its
    // large frame: most children become tiles at once.
    if (!Visible(f, cx, cy) || IsEmptyCell(c.code)) return;
    TerrainCellCorners ck;
    ck.Gather(c, heights);
    ck.FillMissing(static_cast<int32_t>(cx & 1), corners);
    const int32_t h[4] = {ck.h0, ck.h1, ck.h2, ck.h3};
    GridVertex* cv[4];
    if (KnownHeight(of[0]) && KnownHeight(of[1]) && KnownHeight(of[2]) && KnownHeight(of[3]))
      std::copy_n(of, 4, cv);
    else
      grid_->AddCellVertices(f, cx, cy, h, cv);
    if (IsSubdividedCell(c.code)) {
      float mean = 0.0f;
      for (GridVertex* p : cv) mean += p ? p->distance : 0.0f;
      if (SplitAt(*context_, f, mean * 0.25f)) {
        Subdivide(w, c, h, f, cx, cy, inherit, cv);
        return;
      }
    }
    AddTile(list, c, ck.SplitKind(), inherit, cx, cy, f, cv);
  };
  // Far to near: the child nearest the camera last.
  switch ((rx < 0 ? 1 : 0) + (ry < 0 ? 2 : 0)) {
    case 0: walk(1, 1), walk(0, 1), walk(1, 0), walk(0, 0); break;
    case 1: walk(0, 1), walk(1, 1), walk(0, 0), walk(1, 0); break;
    case 2: walk(1, 0), walk(0, 0), walk(1, 1), walk(0, 1); break;
    default: walk(0, 0), walk(1, 0), walk(0, 1), walk(1, 1); break;
  }
}

void TerrainRenderer::InsertObject(float x, float y, float r, const TerrainObject& object) {
  grid_->AttachObject(x - r, y - r, x + r, y + r, object);
}

void TerrainRenderer::InsertObjectRect(float left, float top, float right, float bottom, const TerrainObject& object) {
  grid_->AttachObject(left, top, right, bottom, object);
}

// Most tiles hold no objects: the test is inline, the drawing not.
inline void TerrainRenderer::DrawObjectsOf(GridVertex* slot, float distance) {
  if (slot && slot->objects >= 0) DrawTileObjects(slot, distance);
}

void TerrainRenderer::DrawTileObjects(GridVertex* slot, float distance) {
  pending_.clear();
  grid_->ForEachObject(*slot, [&](TerrainGrid::Link& l) {
    l.drawn = true;
    pending_.push_back(l.object);
  });
  if (pending_.empty()) return;
  stats.objects += static_cast<int32_t>(pending_.size());
  // The objects stand in the haze of their tile.
  GFXPalette* palette = SurfacePalette();
  if (palette) palette->hazeLevel = HazeLevelOf(*palette, context_->HazeOf(distance));
  worldLights_ = nullptr;
  callback_(pending_.data(), static_cast<int32_t>(pending_.size()), 0);
  context3d_ = RenderContext::Current();  // in case the objects changed it
  if (camera_) camera_->SetObjectTransform(Transform3{});
  if (palette) palette->hazeLevel = 0;
}

void TerrainRenderer::Draw() {
  if (!context_) return;
  // A triangle of corners alone is handed over through fixed tables into the tile records,
  // clockwise on the screen (its ring backwards).
  for (int kind = 0; kind < 2; ++kind)
    for (int t = 0; t < 2; ++t)
      for (int i = 0; i < 3; ++i) {
        const int corner = (kind == 0 ? kAlongH0H2 : kAlongH1H3)[t][2 - i];
        plainPos_[kind][t][i] = &records_.pos[corner];
        plainUv_[kind][t][i] = &records_.uv[corner];
      }
  if (camera_) camera_->SetObjectTransform(Transform3{});
  if (GFXPalette* palette = SurfacePalette()) palette->hazeLevel = 0;
  worldLights_ = nullptr;
  runBegin_ = runEnd_ = 0;
  for (int32_t mode = 0; mode < kSubmitModes; ++mode) submitters_[mode] = SubmitterOfMode(mode);
  context3d_ = RenderContext::Current();
  // The sky drawn since the walk has pushed the tiles and their vertices out of the cache: fetch
  // the vertices a few tiles ahead, the tiles themselves farther, so their pointers are at hand.
  const size_t n = tiles_.size();
  for (size_t i = 0; i < n; ++i) {
    if (i + kTilesAhead < n) {
      const char* next = reinterpret_cast<const char*>(&tiles_[i + kTilesAhead]);
      __builtin_prefetch(next);
      __builtin_prefetch(next + sizeof(TerrainTile) - 1);
    }
    if (i + kVerticesAhead < n)
      for (const GridVertex* v : tiles_[i + kVerticesAhead].vertices)
        if (v) __builtin_prefetch(v);
    DrawTile(tiles_[i], i);
  }
  if (GFXPalette* palette = SurfacePalette()) palette->hazeLevel = 0;
  // What no tile drew, from the last link to the first.
  std::vector<TerrainGrid::Link>& links = grid_->Links();
  pending_.clear();
  for (size_t i = links.size(); i-- > 0;)
    if (!links[i].drawn) {
      links[i].drawn = true;
      pending_.push_back(links[i].object);
    }
  if (pending_.empty()) return;
  stats.objects += static_cast<int32_t>(pending_.size());
  callback_(pending_.data(), static_cast<int32_t>(pending_.size()), 1);
}

namespace {

// Sends one polygon: clipped at the near plane when a vertex lies behind it, texture
// coordinates through the material's mapping, by the material's raster mode. Smooth materials
// take each vertex's light, the others the polygon's one; hazed polygons carry each vertex's
// haze, except the flat-colour modes, which draw at the first vertex's haze level.
bool EmitPolygon(const QVCamera& camera, const TerrainGrid& grid, const TerrainRenderer::PolyVertex* in, int32_t n,
                 const QVMaterial& m, const VertexLight& light, bool smooth, bool hazed, float inset) {
  const SubmitFn submit = SubmitterOfMode(m.rasterMode);
  RenderContext* rc = RenderContext::Current();
  if (!submit || !rc) return false;
  constexpr int32_t kMax = kMaxPolygonVertices;
  // Kept between polygons: cleared arrays of this size cost as much as the rest of the call. The
  // pointer tables point at the records once and for all.
  struct Scratch {
    RasterVertex pos[kMax];
    RasterTexCoord uv[kMax];
    VertexLight lights[kMax];
    int32_t haze[kMax];
    const RasterVertex* pv[kMax];
    const RasterTexCoord* tv[kMax];
    Scratch() {
      for (int32_t i = 0; i < kMax; ++i) pv[i] = &pos[i], tv[i] = &uv[i];
    }
  };
  static thread_local Scratch scratch;
  RasterVertex* pos = scratch.pos;
  RasterTexCoord* uv = scratch.uv;
  VertexLight* lights = scratch.lights;
  int32_t* haze = scratch.haze;
  bool behind = false;
  for (int32_t i = 0; i < n; ++i) behind |= (in[i].v->clip & kGridBehind) != 0;
  auto put = [&](int32_t at, const ProjectedVertex& p, RasterTexCoord t, const VertexLight& l, int32_t h) {
    pos[at] = {p.x, p.y, p.depth, p.invDepth};
    if (m.type == QVMaterial::kTexture) {
      t = {inset + t.u * (1 - 2 * inset), inset + t.v * (1 - 2 * inset)};
      t = m.MapTexCoord(t);
    }
    uv[at] = t;
    lights[at] = smooth ? l : light;
    haze[at] = h;
  };
  // The rasterizer takes polygons clockwise on the screen: the records are filled last to first.
  int32_t count = 0;
  if (!behind) {
    count = std::min(n, kMax);
    for (int32_t i = 0; i < count; ++i)
      put(count - 1 - i, in[i].v->screen, in[i].uv, in[i].v->colour, in[i].v->haze);
  } else {
    const float near = camera.nearDistance;
    auto mix = [](int32_t a, int32_t b, float t) {
      return static_cast<int32_t>(std::lround(static_cast<double>(a) + t * (static_cast<double>(b) - a)));
    };
    for (int32_t i = 0; i < n && count < kMax; ++i) {
      const TerrainRenderer::PolyVertex& a = in[i];
      const TerrainRenderer::PolyVertex& b = in[(i + 1) % n];
      const bool aIn = a.v->depth >= near, bIn = b.v->depth >= near;
      if (aIn) put(count++, a.v->screen, a.uv, a.v->colour, a.v->haze);
      if (aIn != bIn && count < kMax) {
        const Vector3 ca = grid.CameraPoint(*a.v), cb = grid.CameraPoint(*b.v);
        const float t = (near - ca.y) / (cb.y - ca.y);
        const Vector3 c{ca.x + t * (cb.x - ca.x), near, ca.z + t * (cb.z - ca.z)};
        ProjectedVertex p;
        camera.ProjectPoint(c, p);
        const VertexLight &la = a.v->colour, &lb = b.v->colour;
        const VertexLight l{mix(la.red, lb.red, t), mix(la.green, lb.green, t), mix(la.blue, lb.blue, t)};
        put(count++, p, {a.uv.u + t * (b.uv.u - a.uv.u), a.uv.v + t * (b.uv.v - a.uv.v)}, l,
            mix(a.v->haze, b.v->haze, t));
      }
    }
    if (count < 3) return false;
    std::reverse(pos, pos + count);
    std::reverse(uv, uv + count);
    std::reverse(lights, lights + count);
    std::reverse(haze, haze + count);
  }
  if (!hazed) return submit(m, scratch.pv, scratch.tv, lights, count);
  const uint32_t flags = rc->flags;
  GFXPalette* palette = SurfacePalette();
  const int32_t level = palette ? palette->hazeLevel : 0;
  if (m.rasterMode == 1 || m.rasterMode == 2) {
    if (palette) palette->hazeLevel = HazeLevelOf(*palette, haze[0]);
  } else {
    RasterVertexColour* records = SharedLightRecords();
    for (int32_t i = 0; i < count; ++i) records[i].haze = haze[i];
    rc->flags |= kPolyHaze;
  }
  const bool sent = submit(m, scratch.pv, scratch.tv, lights, count);
  rc->flags = flags;
  if (palette) palette->hazeLevel = level;
  return sent;
}

}  // namespace

void TerrainRenderer::AddEdgePoints(int64_t ax, int64_t ay, int64_t bx, int64_t by, RasterTexCoord ua,
                                    RasterTexCoord ub, PolyVertex* poly, int32_t* n) {
  const int64_t dx = bx - ax, dy = by - ay;
  if ((dx & 1) || (dy & 1) || (dx == 0 && dy == 0)) return;
  const int64_t mx = ax + dx / 2, my = ay + dy / 2;
  GridVertex* m = grid_->Slot(grid_->firstLevel, mx, my, false);
  if (!m || m->height == kUnknownHeight) return;
  const RasterTexCoord um{(ua.u + ub.u) / 2, (ua.v + ub.v) / 2};
  AddEdgePoints(ax, ay, mx, my, ua, um, poly, n);
  if (*n < kMaxPolygonVertices - 1) poly[(*n)++] = {m, um, mx, my, (std::abs(dx) + std::abs(dy)) / 2};
  AddEdgePoints(mx, my, bx, by, um, ub, poly, n);
}

void TerrainRenderer::AddEdgeRecords(int64_t ax, int64_t ay, int64_t bx, int64_t by, RasterTexCoord ua,
                                     RasterTexCoord ub, int8_t* ring, int32_t* n, bool* behind) {
  const int64_t dx = bx - ax, dy = by - ay;
  if ((dx & 1) || (dy & 1) || (dx == 0 && dy == 0)) return;
  const int64_t mx = ax + dx / 2, my = ay + dy / 2;
  GridVertex* m = grid_->FirstLevelPoint(mx, my);
  if (!m || m->height == kUnknownHeight) return;
  const RasterTexCoord um{(ua.u + ub.u) / 2, (ua.v + ub.v) / 2};
  AddEdgeRecords(ax, ay, mx, my, ua, um, ring, n, behind);
  TileRecords& r = records_;
  if (*n < kMaxPolygonVertices - 1 && r.count < kTileRecords) {
    const int32_t i = r.count++;
    const ProjectedVertex& p = m->screen;
    r.pos[i] = {p.x, p.y, p.depth, p.invDepth};
    r.face[i] = um;
    r.v[i] = m;
    r.x[i] = mx, r.y[i] = my, r.step[i] = (std::abs(dx) + std::abs(dy)) / 2;
    *behind |= (m->clip & kGridBehind) != 0;
    ring[(*n)++] = static_cast<int8_t>(i);
  }
  AddEdgeRecords(mx, my, bx, by, um, ub, ring, n, behind);
}

// Inline into its one caller: the call and its ten arguments cost more than they kept apart.
[[gnu::always_inline]] inline void TerrainRenderer::DrawFrontTile(const TerrainTile& tile, QVMaterial& m, LightSet* set, const VertexLight* pre,
                                    const RasterTexCoord uv[4], bool plainUv, const int (*tris)[3], int32_t k,
                                    bool smooth, bool hazed, float inset) {
  GridVertex* const* c = tile.vertices;
  // The corners' first-level grid points, (x, y), (x, y+1), (x+1, y+1), (x+1, y) scaled, worked
  // out only for the rings that need them.
  auto cornerX = [&](int i) { return (tile.x + (i >> 1)) << k; };
  auto cornerY = [&](int i) { return (tile.y + (((i + 1) >> 1) & 1)) << k; };
  TileRecords& r = records_;
  for (int i = 0; i < 4; ++i) {
    const ProjectedVertex& p = c[i]->screen;
    r.pos[i] = {p.x, p.y, p.depth, p.invDepth};
    r.face[i] = uv[i];
    r.v[i] = c[i];
  }
  r.count = 4;
  // The corners' grid points, for the rare ring that needs them (smooth lights, the near clip).
  bool cornerPoints = false;
  auto needCornerPoints = [&] {
    if (cornerPoints) return;
    for (int i = 0; i < 4; ++i) r.x[i] = cornerX(i), r.y[i] = cornerY(i), r.step[i] = cornerX(2) - cornerX(0);
    cornerPoints = true;
  };
  // The facing triangles are built first and lit together (the light set takes them as a
  // batch, each with the colour it would give it alone), then sent in order.
  int8_t rings[2][kMaxPolygonVertices];
  int32_t sizes[2] = {};
  bool behind[2] = {};  // a finer neighbour's point on an edge may lie behind the near plane
  int32_t facingCount = 0;
  LightVertex flat[2];
  int triangle[2] = {};  // the facing ones' indices in tris
  // A cell edge (not the diagonal) takes in the vertices finer neighbours made on it, so the two
  // sides share every point and leave no crack; most edges hold none, and their midpoints tell.
  // (A first-level tile's edges have no points between their ends.)
  const uint32_t mids = k > 0 ? grid_->EdgeMidpoints(tile.level, tile.x, tile.y) : 0;
  const int kind = tris == kAlongH0H2 ? 0 : 1;
  const uint32_t* const edges = kind == 0 ? kEdgesAlongH0H2 : kEdgesAlongH1H3;
  for (int t = 0; t < 2; ++t) {
    const int* tri = tris[t];
    const ProjectedVertex &p = c[tri[0]]->screen, &q = c[tri[1]]->screen, &s = c[tri[2]]->screen;
    const int64_t cross = (int64_t{q.x} - p.x) * (int64_t{s.y} - p.y) - (int64_t{q.y} - p.y) * (int64_t{s.x} - p.x);
    if (!(cross < 0)) continue;  // screen y grows downward
    int8_t* ring = rings[facingCount];
    int32_t n = 0;
    if (!(mids & edges[t])) {  // most: the three corners alone
      ring[0] = static_cast<int8_t>(tri[0]), ring[1] = static_cast<int8_t>(tri[1]), ring[2] = static_cast<int8_t>(tri[2]);
      n = 3;
    } else {
      for (int e = 0; e < 3; ++e) {
        const int i0 = tri[e], i1 = tri[(e + 1) % 3];
        if (n < kMaxPolygonVertices - 1) ring[n++] = static_cast<int8_t>(i0);
        if ((i0 ^ i1) != 2 && (mids >> EdgeOf(i0, i1) & 1))
          AddEdgeRecords(cornerX(i0), cornerY(i0), cornerX(i1), cornerY(i1), uv[i0], uv[i1], ring, &n,
                         &behind[facingCount]);
      }
    }
    sizes[facingCount] = n;
    if (smooth) {
      needCornerPoints();
      for (int32_t i = 0; i < n; ++i) {
        const int j = ring[i];
        if (r.v[j]->colour.red < 0) grid_->LightVertex(*r.v[j], r.x[j], r.y[j], r.step[j]);
      }
    } else if (set && !pre) {
      flat[facingCount] = FlatVertex(*c[tri[0]], *c[tri[1]], *c[tri[2]]);
    }
    triangle[facingCount] = t;
    ++facingCount;
  }
  if (facingCount == 0) return;
  VertexLight lights[2] = {{65535, 65535, 65535}, {65535, 65535, 65535}};
  const VertexLight* lightOf[2] = {&lights[0], &lights[1]};
  if (!smooth && set) {
    if (pre)
      for (int32_t f = 0; f < facingCount; ++f) lightOf[f] = &pre[triangle[f]];
    else
      set->LightVertices(flat, facingCount, lights);
  }
  // Each record mapped once, however many triangles share it.
  if (m.type == QVMaterial::kTexture) {
    auto map = [&](RasterTexCoord t) {
      return m.MapTexCoord({inset + t.u * (1 - 2 * inset), inset + t.v * (1 - 2 * inset)});
    };
    // The inputs are compared one by one with the kept key: a key built here and compared in
    // wide words stalled on loads spanning the narrow stores that had just written it.
    const TextureEntry* const e = m.texture;
    const CornerMapping::Key& kept = corners_.key;
    bool same = corners_.valid && kept.texture == e && kept.map == m.mapTexCoord && SameBits(kept.inset, inset);
    if (same && e)
      same = SameBits(kept.origin[0], e->uOrigin) && SameBits(kept.origin[1], e->vOrigin) &&
             SameBits(kept.extent[0], e->uExtent) && SameBits(kept.extent[1], e->vExtent);
    // (Most tiles take the whole texture: their corners are known without comparing.)
    if (!(plainUv && kept.plain))
      for (int i = 0; same && i < 4; ++i) same = SameBits(kept.face[i].u, uv[i].u) && SameBits(kept.face[i].v, uv[i].v);
    if (!same) {
      // Written in place, field by field (a key built and copied whole cost a block clear and a
      // block copy), and the corners mapped without a loop whose test follows each call.
      CornerMapping::Key& key = corners_.key;
      std::copy_n(uv, 4, key.face);
      key.plain = plainUv;
      key.inset = inset;
      key.origin[0] = e ? e->uOrigin : 0.0f, key.origin[1] = e ? e->vOrigin : 0.0f;
      key.extent[0] = e ? e->uExtent : 0.0f, key.extent[1] = e ? e->vExtent : 0.0f;
      key.texture = e;
      key.map = m.mapTexCoord;
      const RasterTexCoord u0 = map(uv[0]), u1 = map(uv[1]), u2 = map(uv[2]), u3 = map(uv[3]);
      corners_.uv[0] = u0, corners_.uv[1] = u1, corners_.uv[2] = u2, corners_.uv[3] = u3;
      corners_.valid = true;
    }
    std::copy_n(corners_.uv, 4, r.uv);
    for (int32_t i = 4; i < r.count; ++i) r.uv[i] = map(r.face[i]);
  } else {
    std::copy_n(r.face, r.count, r.uv);
  }
  const SubmitFn submit = Submitter(m.rasterMode);
  RenderContext* const rc = context3d_;
  if (!submit || !rc) return;
  const bool perVertex = m.rasterMode == 3 || m.rasterMode == 6 || m.rasterMode == 9;
  GFXPalette* const palette = hazed && rc->surface ? rc->surface->palette : nullptr;
  // Each facing triangle sent from its own copy of the steps: a loop's test after the rasterizer's
  // call, which leaves no branch history of the tile behind, missed on one tile in two.
  auto send = [&](int32_t t) __attribute__((always_inline)) {
    const int8_t* ring = rings[t];
    const int32_t n = sizes[t];
    if (behind[t]) {
      needCornerPoints();
      PolyVertex* poly = poly_[0];
      for (int32_t i = 0; i < n; ++i) {
        const int j = ring[i];
        poly[i] = {r.v[j], r.face[j], r.x[j], r.y[j], r.step[j]};
      }
      if (EmitPolygon(*camera_, *grid_, poly, n, m, *lightOf[t], smooth, hazed, inset)) ++stats.polygons;
      return;
    }
    // The rasterizer takes polygons clockwise on the screen: the tables run the ring backwards.
    const RasterVertex* table[kMaxPolygonVertices];
    const RasterTexCoord* texTable[kMaxPolygonVertices];
    const RasterVertex* const* pv = table;
    const RasterTexCoord* const* tv = texTable;
    VertexLight* const each = r.each;
    if (n == 3) {  // most: the corners alone, whose tables are made once a frame
      pv = plainPos_[kind][triangle[t]];
      tv = plainUv_[kind][triangle[t]];
    } else {
      for (int32_t i = 0; i < n; ++i) {
        const int j = ring[n - 1 - i];
        table[i] = &r.pos[j];
        texTable[i] = &r.uv[j];
      }
    }
    const VertexLight* light = lightOf[t];
    if (smooth) {
      for (int32_t i = 0; i < n; ++i) each[i] = r.v[ring[n - 1 - i]]->colour;
      light = each;
    } else if (perVertex) {
      std::fill_n(each, n, *lightOf[t]);
      light = each;
    }
    bool sent;
    if (!hazed) {
      sent = submit(m, pv, tv, light, n);
    } else {
      const uint32_t flags = rc->flags;
      const int32_t level = palette ? palette->hazeLevel : 0;
      if (m.rasterMode == 1 || m.rasterMode == 2) {
        if (palette) palette->hazeLevel = HazeLevelOf(*palette, r.v[ring[n - 1]]->haze);
      } else {
        RasterVertexColour* records = SharedLightRecords();
        for (int32_t i = 0; i < n; ++i) records[i].haze = r.v[ring[n - 1 - i]]->haze;
        rc->flags |= kPolyHaze;
      }
      sent = submit(m, pv, tv, light, n);
      rc->flags = flags;
      if (palette) palette->hazeLevel = level;
    }
    if (sent) ++stats.polygons;
  };
  send(0);
  if (facingCount > 1) send(1);
}

// Inline: most tiles find their lights in the batch already made.
inline const VertexLight* TerrainRenderer::RunLights(size_t index, const LightSet& set) {
  if (index >= runBegin_ && index < runEnd_) return &runLights_[2 * (index - runBegin_)];
  return NewRun(index, set);
}

const VertexLight* TerrainRenderer::NewRun(size_t index, const LightSet& set) {
  if (!set.SameForEveryPart()) return nullptr;
  // The set lights every tile alike until something else draws with it: the tiles up to the
  // next that holds objects (which draw after its own polygons) are lit as one batch, each
  // triangle with the colour it would get alone.
  const size_t n = tiles_.size();
  // The run reaches past the draw's own fetching: its vertices are asked for all at once, so
  // their waits overlap instead of coming one tile after another.
  for (size_t i = index + kVerticesAhead; i < n && i - index < kRunTiles; ++i)
    for (const GridVertex* v : tiles_[i].vertices)
      if (v) __builtin_prefetch(v);
  // A tile whose corners share one height faces straight up: both its triangles' unit normals
  // come out (+-0, +-0, 1), which the set lights alike wherever they lie, so the run lights that
  // normal once for all such tiles. A tile without all its corners is never drawn.
  static_assert(kRunTiles <= 32);
  uint32_t level = 0;  // bit i: tile index + i is level
  LightVertex upward;
  uint8_t slot[2 * kRunTiles];  // where each triangle lit one by one goes in runLights_
  size_t end = index;
  int32_t count = 0;
  while (end < n && end - index < kRunTiles) {
    GridVertex* const* c = tiles_[end].vertices;
    const uint32_t bit = 1u << (end - index);
    const bool whole = c[0] && c[1] && c[2] && c[3];
    if (whole && c[0]->world.z == c[1]->world.z && c[0]->world.z == c[2]->world.z && c[0]->world.z == c[3]->world.z) {
      if (!level) upward = {c[0]->world, {0.0f, 0.0f, 1.0f}};
      level |= bit;
    } else if (whole) {
      const auto& tris = TileTriangles(tiles_[end]);
      slot[count] = static_cast<uint8_t>(2 * (end - index));
      runVertices_[count++] = FlatVertex(*c[tris[0][0]], *c[tris[0][1]], *c[tris[0][2]]);
      slot[count] = static_cast<uint8_t>(2 * (end - index) + 1);
      runVertices_[count++] = FlatVertex(*c[tris[1][0]], *c[tris[1][1]], *c[tris[1][2]]);
    }
    ++end;
    if (c[0] && c[0]->objects >= 0) break;
  }
  VertexLight* const lit = runLit_;
  if (level) runVertices_[count] = upward;
  set.LightVertices(runVertices_, count + (level ? 1 : 0), lit);
  for (int32_t j = 0; j < count; ++j) runLights_[slot[j]] = lit[j];
  for (uint32_t bits = level; bits; bits &= bits - 1) {
    const int i = std::countr_zero(bits);
    runLights_[2 * i] = runLights_[2 * i + 1] = lit[count];
  }
  runBegin_ = index;
  runEnd_ = end;
  return &runLights_[0];
}

void TerrainRenderer::DrawTile(const TerrainTile& tile, size_t at) {
  GridVertex* const* c = tile.vertices;
  if (!c[0] || !c[1] || !c[2] || !c[3]) return;
  const float d = (c[0]->distance + c[1]->distance + c[2]->distance + c[3]->distance) * 0.25f;
  GridVertex* slot = c[0];
  const int32_t all = c[0]->clip & c[1]->clip & c[2]->clip & c[3]->clip;
  const bool anyBehind = ((c[0]->clip | c[1]->clip | c[2]->clip | c[3]->clip) & kGridBehind) != 0;
  ++stats.drawnTiles;
  if (all & 0xF0) {
    ++stats.objectsOnly;
    DrawObjectsOf(slot, d);
    return;
  }
  // The cell's own material, else the one it inherits.
  QVMaterialList* list = nullptr;
  int32_t index = -1;
  if (tile.material != kNoMaterial && tile.materials) {
    list = const_cast<QVMaterialList*>(tile.materials);
    index = tile.material;
  } else if (tile.inheritedIndex >= 0 && tile.inheritedList) {
    list = const_cast<QVMaterialList*>(tile.inheritedList);
    index = tile.inheritedIndex;
  }
  QVMaterial* m = nullptr;
  if (list && list->rows > 0) {
    const TerrainRenderContext& rc = *context_;
    const int32_t last = list->rows - 1;
    int32_t row = 0;
    if (d > static_cast<float>(rc.rampEnd))
      row = last;
    else if (d >= static_cast<float>(rc.rampStart) && rc.rampEnd > rc.rampStart)
      row = static_cast<int32_t>((double{d} - rc.rampStart) * last / (static_cast<double>(rc.rampEnd) - rc.rampStart));
    // Most tiles keep the row of the tile before.
    row = std::clamp(row, 0, last);
    if (list->currentRow != row || list->currentRowStart != row * list->materialsPerRow) list->SetRow(row);
    m = list->Face(index);
  }
  if (m && m->rasterMode != 0 && drawPolygons) {
    RasterTexCoord uv[4] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    bool plainUv = true;  // the whole texture, uv as above
    if (list == tile.inheritedList && tile.inheritedLevels > 0 && tile.inheritedLevels < 24) {
      const int32_t k = tile.inheritedLevels;
      const float n = std::ldexp(1.0f, -k);
      const float i = static_cast<float>(tile.x & ((int64_t{1} << k) - 1)), j = static_cast<float>(tile.y & ((int64_t{1} << k) - 1));
      const float u0 = i * n, u1 = (i + 1) * n, v0 = 1 - j * n, v1 = 1 - (j + 1) * n;
      uv[0] = {u0, v0}, uv[1] = {u0, v1}, uv[2] = {u1, v1}, uv[3] = {u1, v0};
      plainUv = false;
    }
    if (m->type == QVMaterial::kTexture) {
      const bool persp = context_->perspective && static_cast<float>(context_->tileLimit) > d;
      const uint32_t want = persp ? (m->flags | QVMaterial::kPerspective) : (m->flags & ~QVMaterial::kPerspective);
      if (want != m->flags) {
        m->flags = want;
        m->UpdateRasterMode();
      }
    }
    const int32_t k = tile.level - grid_->firstLevel;
    const auto& tris = TileTriangles(tile);
    // The ground's normals are in world axes: the active set's lights are prepared so for each
    // tile (the objects drawn with the tiles before leave them in their own frames, and a set
    // just activated has no frame at all, which lit the ground with the ambient alone).
    LightSet* const set = LightSet::Active();  // nothing below changes it
    if (set) {
      // Once in world axes the set stays so until something else draws with it.
      if (set != worldLights_) {
        static const Transform3 kWorld;
        set->SetObjectTransform(&kWorld);
        worldLights_ = set;
        worldPrepared_ = false;
      }
      // Lights that light every part alike come out of the preparation the same for every tile.
      if (!worldPrepared_) {
        set->PreparePart(c[0]->world, 0.0f);
        worldPrepared_ = set->SameForEveryPart();
      }
    }
    const bool smooth = m->shading == QVMaterial::kSmooth;
    const bool hazed = c[0]->haze + c[1]->haze + c[2]->haze + c[3]->haze != 0;
    // A tile's texture runs to the very edge of its rectangle in the page, and the rasterizer's
    // rounding (the perspective divide most) lands a little outside it now and then: the next
    // texture's texels, or the empty page's index 0, which showed as dots of background. Half a
    // texel in from each side keeps every sample inside; adjacent tiles still meet.
    float inset = 0.0f;
    if (m->type == QVMaterial::kTexture && m->texture) {
      const int32_t side = std::min(m->texture->width, m->texture->height);
      if (side > 2) {
        // Most tiles share their texture size with the tile before: the division is kept.
        if (side != insetSide_) insetSide_ = side, inset_ = 0.5f / static_cast<float>(side - 1);
        inset = inset_;
      }
    }
    if (!anyBehind) {
      const VertexLight* pre = set && !smooth ? RunLights(at, *set) : nullptr;
      DrawFrontTile(tile, *m, set, pre, uv, plainUv, tris, k, smooth, hazed, inset);
      DrawObjectsOf(slot, d);
      return;
    }
    // The facing triangles are built first and lit together (the light set takes them as a
    // batch, each with the colour it would give it alone), then sent in order.
    const int64_t x0 = tile.x << k, y0 = tile.y << k, x1 = (tile.x + 1) << k, y1 = (tile.y + 1) << k;
    const int64_t cornerX[4] = {x0, x0, x1, x1}, cornerY[4] = {y0, y1, y1, y0};
    const Vector3 eye = context_->cameraPosition;
    int32_t facingCount = 0;
    int32_t sizes[2] = {};
    LightVertex flat[2];
    for (const auto& tri : tris) {
      const Vector3 a = c[tri[0]]->world, b = c[tri[1]]->world, e = c[tri[2]]->world;
      const Vector3 u = b - a, w = e - a;
      Vector3 normal{u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
      bool facing;
      if (anyBehind) {
        const Vector3 to = eye - a;
        facing = normal.x * to.x + normal.y * to.y + normal.z * to.z > 0;
      } else {
        const ProjectedVertex &p = c[tri[0]]->screen, &q = c[tri[1]]->screen, &r = c[tri[2]]->screen;
        const int64_t cross = (int64_t{q.x} - p.x) * (int64_t{r.y} - p.y) - (int64_t{q.y} - p.y) * (int64_t{r.x} - p.x);
        facing = cross < 0;  // screen y grows downward
      }
      if (!facing) continue;
      PolyVertex* poly = poly_[facingCount];
      int32_t n = 0;
      for (int e2 = 0; e2 < 3; ++e2) {
        const int i0 = tri[e2], i1 = tri[(e2 + 1) % 3];
        if (n < kMaxPolygonVertices - 1) poly[n++] = {c[i0], uv[i0], cornerX[i0], cornerY[i0], x1 - x0};
        // A cell edge (not the diagonal) takes in the vertices finer neighbours made on it, so
        // the two sides share every point and leave no crack.
        // (A first-level tile's edges have no points between their ends.)
        const bool diagonal = (i0 ^ i1) == 2;
        if (!diagonal && k > 0) AddEdgePoints(cornerX[i0], cornerY[i0], cornerX[i1], cornerY[i1], uv[i0], uv[i1], poly, &n);
      }
      sizes[facingCount] = n;
      if (smooth) {
        for (int32_t i = 0; i < n; ++i)
          if (poly[i].v->colour.red < 0) grid_->LightVertex(*poly[i].v, poly[i].x, poly[i].y, poly[i].step);
      } else if (set) {
        const float len = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
        if (len > 0) normal = {normal.x / len, normal.y / len, normal.z / len};
        flat[facingCount] = {a, normal};
      }
      ++facingCount;
    }
    VertexLight lights[2] = {{65535, 65535, 65535}, {65535, 65535, 65535}};
    if (!smooth && set && facingCount > 0) set->LightVertices(flat, facingCount, lights);
    for (int32_t i = 0; i < facingCount; ++i)
      if (EmitPolygon(*camera_, *grid_, poly_[i], sizes[i], *m, lights[i], smooth, hazed, inset)) ++stats.polygons;
  }
  DrawObjectsOf(slot, d);
}
