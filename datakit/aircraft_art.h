// The aircraft of the sample data as the 3D view draws them: a rotary scout (type 36, an Allied
// squadron in clear doped linen and roundels) and a two-seater (type 13, a Central squadron in
// lozenge fabric and crosses), four levels each with the airframe parts as sequences 0-25,
// their paint textures under art ids, the propeller textures, the art tables, a paint scheme
// with its paintcfg.ini line, and a falling wing.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class QVShape;
class QVMaterialList;

namespace datakit {

struct AircraftArt {
  const char* name;
  uint32_t type;
  uint32_t squadron;  // the squadron whose own paint the set holds
  bool allied;
};
const std::vector<AircraftArt>& AircraftArts();

// Frames per sequence 0-25 of every level.
const std::vector<int32_t>& AircraftSequenceLengths();

std::unique_ptr<QVShape> BuildAircraftShape(const AircraftArt& art, int32_t level);
std::unique_ptr<QVMaterialList> BuildAircraftMaterials(const AircraftArt& art, int32_t level);

// The whole set under out/data and out/paint (the build step; tests make fixtures with it).
bool BuildAircraftArt(const std::filesystem::path& out);

// The cockpits of the set under out/data: CPDATA.DAT, the 3D cockpits with their -CPITC
// textures, the propeller's blades and disc, the fire overlay and the gunsight.
bool BuildCockpitArt(const std::filesystem::path& out);

// The scheme file of the set and the squadron it is for.
constexpr const char* kSampleSchemeFolder = "rednose";
constexpr const char* kSampleSchemeFile = "rednose.cfg";

}  // namespace datakit
