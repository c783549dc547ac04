// The ground of the sample sector for each season: world and town material lists, the ground
// textures, GRNDINFO.DAT and the thumbnails.
#pragma once
#include <filesystem>

namespace datakit {

// OUT/data/{s,f,w}vorel.dml, {s,f,w}vorel1t.dml, the textures, GRNDINFO.DAT, THB00-20.BMP.
bool BuildSampleGround(const std::filesystem::path& out);
// OUT/data/vorel1.ted and its town list (the terrain build step alone).
bool BuildSampleTerrainFiles(const std::filesystem::path& out);

}  // namespace datakit
