// Material lists (".dml": one persistent material-list chunk of material chunks), written
// through the class registry's store so their chunks are laid out as the game reads them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace datakit {

struct MaterialSource {
  enum class Type : int32_t { kNull = 0, kPalette = 1, kRgb = 2, kTexture = 3 };
  enum class Shading : int32_t { kUnlit = 0, kFlat = 1, kSmooth = 2 };
  static constexpr uint32_t kTransparent = 1, kTranslucent = 2, kPerspective = 4;
  Type type = Type::kNull;
  Shading shading = Shading::kUnlit;
  int32_t colorIndex = 0;
  uint8_t rgb[3] = {};
  uint32_t flags = 0;  // bits 3-5: the texture orientation
  std::string textureName;
};

// The bytes of a list of rows x perRow materials (given row after row).
std::vector<uint8_t> BuildMaterialList(int32_t perRow, int32_t rows, const std::vector<MaterialSource>& materials);

}  // namespace datakit
