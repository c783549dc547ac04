// Opening a terrain volume made of arbitrary bytes, loading every block it lists, walking the
// cells under a spread of points and asking the ground and sight lines across it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "services/volume_stream.h"
#include "render3d/terrain/ground_query.h"
#include "render3d/terrain/terrain_edit.h"
#include "render3d/terrain/terrain_ray.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  static const std::string path = [] {
    std::string p = "/tmp/fuzz_terrain_" + std::to_string(::getpid()) + ".ted";
    std::atexit([] { std::remove(("/tmp/fuzz_terrain_" + std::to_string(::getpid()) + ".ted").c_str()); });
    return p;
  }();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);

  TerrainData t;
  if (!OpenTerrainVolume(t, path)) return 0;
  for (size_t i = 0; i < t.cache.entries.size(); ++i) {
    TerrainBlock* b = t.GetBlock(t.cache.entries[i].blockId);
    if (!b) continue;
    // The owned copy of the levels must agree with what was mapped.
    TerrainBlock copy;
    copy.levelKey = b->levelKey;
    copy.levelCount = b->levelCount;
    if (ReadBlockLevels(copy, *t.volume) && copy.levels.size() != b->levels.size()) __builtin_trap();
  }
  // A 9 x 9 spread over the bounds and just outside them.
  const int64_t w = int64_t{t.right} - t.left, h = int64_t{t.bottom} - t.top;
  for (int j = -1; j <= 9; ++j)
    for (int i = -1; i <= 9; ++i) {
      const int64_t x = t.left + w * i / 8 + (i == 8 ? -1 : 0), y = t.top + h * j / 8 + (j == 8 ? -1 : 0);
      if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) continue;
      LocatedCell c;
      for (int32_t finest : {0, 2})
        if (LocateCell(t, static_cast<int32_t>(x), static_cast<int32_t>(y), &c, finest)) {
          int32_t corners[4];
          CellCornerHeights(c.heights, c.cell, corners);
        }
      CollectCellPath(t, static_cast<int32_t>(x), static_cast<int32_t>(y));
      const GroundCell g = QueryGround(&t, static_cast<int32_t>(x), static_cast<int32_t>(y));
      if (!(g.height == g.height)) __builtin_trap();  // a height is never NaN
      int32_t h = 0;
      IsAtOrBelowGround(&t, &h, nullptr, static_cast<int32_t>(x), static_cast<int32_t>(y), 0);
      Vector3 p{static_cast<float>(x), static_cast<float>(y), 0.0f}, a{0.0f, 0.0f, 1.0f};
      PlaceOnGround(&t, p, a);
    }
  // Sight lines from the centre outward and back, at the finest and a coarser level.
  TerrainRay ray;
  ray.Init(&t);
  const float cx = static_cast<float>(t.left + w / 2), cy = static_cast<float>(t.top + h / 2);
  const float zs[2] = {static_cast<float>(t.highest), static_cast<float>(t.lowest)};
  for (int k = 0; k < 8; ++k) {
    // 20,000 units out, as far as the game traces: the walk's time grows with the cells crossed.
    const float ex = cx + (k & 1 ? 20000.0f : -20000.0f), ey = cy + (k & 2 ? 20000.0f : -14000.0f);
    ray.Trace({cx, cy, zs[k & 1]}, {ex, ey, zs[(k >> 2) & 1] - 1.0f}, -1);
    ray.Trace({ex, ey, zs[0]}, {cx, cy, zs[1]}, k & 1 ? 0 : 2);
  }
  t.cache.Trim(1);
  return 0;
}
