// "scene3d terrain FILE.ted": the header and block table of a terrain volume.
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "render3d/terrain/terrain_data.h"
#include "scene3d/scene3d.h"

namespace {

int TerrainCommand(const std::vector<std::string>& args) {
  if (args.size() != 1) return scene3d::Fail("usage: scene3d terrain FILE.ted");
  TerrainData t;
  if (!OpenTerrainVolume(t, args[0])) return scene3d::Fail("not a readable terrain: " + args[0]);
  std::printf("terrain version %d shift %d bounds %d %d %d %d heights %d %d blocks %zu\n", t.version, t.baseShift, t.left,
              t.top, t.right, t.bottom, t.lowest, t.highest, t.cache.entries.size());
  // By table position: loading a block never reorders the table.
  for (size_t i = 0; i < t.cache.entries.size(); ++i) {
    const int32_t id = t.cache.entries[i].blockId;
    const TerrainBlock* b = t.GetBlock(id);
    const BlockTableEntry& e = t.cache.entries[i];
    const std::string list = e.listName ? *e.listName : "-";
    if (b)
      std::printf("block %d levels %d-%d list %s\n", id, b->firstLevel, b->topLevel, list.c_str());
    else
      std::printf("block %d unreadable list %s\n", id, list.c_str());
  }
  return 0;
}

}  // namespace

SCENE3D_COMMAND("terrain", "terrain FILE.ted          the header and block table of a terrain volume", TerrainCommand);
