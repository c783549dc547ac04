// The period meshes of the data set: a two-bay biplane, a canvas hangar, a farmhouse, a poplar
// and a lorry at several detail levels, a flag that waves in two key frames, a haystack in the
// older integer form, a shed in three damage states, a shell burst and a smoke ball of ten
// frames, a walking soldier and a cumulus heap, under the display objects' file names.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class QVShape;
class QVMaterialList;

namespace datakit {

struct PeriodMesh {
  std::string name;      // what it is
  uint32_t objectClass;  // the display object's class and type
  uint32_t objectType;
  int32_t levels;        // shape levels, 0 the most detailed
};
const std::vector<PeriodMesh>& PeriodMeshes();

// The shape of a level and the material list its faces index.
std::unique_ptr<QVShape> BuildPeriodShape(const PeriodMesh& mesh, int32_t level);
std::unique_ptr<QVMaterialList> BuildPeriodMaterials(const PeriodMesh& mesh, int32_t level);
// The display object's names: class, type, 8 (shape) or 9 (list), the level and 00; a cloud's
// are its registered name and -hi, -md or -lo (levels 0-2).
std::string PeriodShapeName(const PeriodMesh& mesh, int32_t level);
std::string PeriodListName(const PeriodMesh& mesh, int32_t level);
// Whether the level is stored in the older integer form.
bool PeriodOldForm(const PeriodMesh& mesh);

// A ground object the flight preloads that has no mesh of its own, and the mesh drawn for it.
struct StandIn {
  uint32_t objectClass, objectType;
  const PeriodMesh* mesh;
};
std::vector<StandIn> StandIns();

// Every level's shape and list under out/data, the stand-ins' too (the build step; tests make
// fixtures with it).
bool BuildPeriodMeshes(const std::filesystem::path& out);

}  // namespace datakit
