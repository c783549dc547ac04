// The sample terrain: our own front sector (farmland, a river valley, a ridge and a town on a
// plateau) from seeded noise, built through the terrain library's editor.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "gfx/gfx_bitmap.h"
#include "render3d/terrain/terrain_edit.h"

namespace datakit {

// The quick mission starts here; the sector holds it with a wide margin.
constexpr int32_t kQuickStartX = 3012518;
constexpr int32_t kQuickStartY = 2030251;
constexpr int32_t kTownBlockId = 301;

struct SampleTerrainSources {
  std::unique_ptr<GFXBitmap> heights;    // 257 x 257 height indices, rows top down
  std::unique_ptr<GFXBitmap> materials;  // 256 x 256 material indices
  std::unique_ptr<GFXBitmap> town;       // 17 x 17 height indices of the town block
  std::array<int32_t, 256> table{};      // world units per height index
  int32_t originX = 0, originY = 0;      // the root's origin in top-level cells
};

SampleTerrainSources MakeSampleTerrainSources();
// The whole sector in `terrain`; false with a reason when the editor refuses a step.
bool BuildSampleTerrain(TerrainData& terrain, std::string* error);

// Materials for every level of the root, each coarse cell taking the finest cell at its origin.
bool SetAllLevelMaterials(TerrainBlock& block, const GFXBitmap& materials);

}  // namespace datakit
