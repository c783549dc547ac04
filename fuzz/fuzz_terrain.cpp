// Opening a terrain volume made of arbitrary bytes, loading every block it lists and walking
// the cells under a spread of points.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/core/volume_stream.h"
#include "render3d/terrain/terrain_edit.h"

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
    }
  t.cache.Trim(1);
  return 0;
}
