// Materials tell how a face is filled (nothing, a palette colour, an RGB colour matched to the
// palette, or a texture; unlit, flat or smooth; perspective, transparency, translucency), and a
// material list holds one row of them per detail level. Lists are stored as ".dml" files: one
// persistent list chunk holding its material chunks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "services/class_item.h"
#include "gfx/raster_polygon.h"

class GFXPalette;
struct TextureEntry;

constexpr uint32_t kMaterialListTag = MakeClassTag(kShapeLibrary, 30);
constexpr uint32_t kMaterialTag = MakeClassTag(kShapeLibrary, 31);

// The face coordinate (0..1) of an oriented texture, turned into texture-page coordinates.
using MapTexCoordFn = RasterTexCoord (*)(const TextureEntry* texture, RasterTexCoord face);
// The (s, t) of orientation 0-7 for a face's (u, v), before the page's scale and offset.
RasterTexCoord OrientTexCoord(int32_t orientation, RasterTexCoord face);

// The stored name field holds 19 characters and the terminating zero.
constexpr int32_t kMaterialNameField = 20;

class QVMaterial : public ClassItem {
 public:
  enum Type : int32_t { kNull = 0, kPalette = 1, kRgb = 2, kTexture = 3 };
  enum Shading : int32_t { kUnlit = 0, kFlat = 1, kSmooth = 2 };
  static constexpr uint32_t kTransparent = 1, kTranslucent = 2, kPerspective = 4;
  static constexpr uint32_t kOrientationShift = 3, kOrientationMask = 7u << kOrientationShift;

  QVMaterial() = default;
  // Copies the stored fields, not the bind state.
  QVMaterial(const QVMaterial& source);
  QVMaterial& operator=(const QVMaterial&) = delete;
  ~QVMaterial() override;

  // Counted: only the first bind acts. Without a palette an RGB material is matched against the
  // current render context surface's palette, else gets colour 0.
  void Bind(const GFXPalette* palette);
  // The last unbind releases the texture.
  void Unbind();
  void UpdateRasterMode();
  int32_t Orientation() const { return static_cast<int32_t>((flags & kOrientationMask) >> kOrientationShift); }
  // The face coordinate in page coordinates (a bound texture material).
  RasterTexCoord MapTexCoord(RasterTexCoord face) const { return mapTexCoord ? mapTexCoord(texture, face) : face; }

  uint32_t GetClassTag() override { return kMaterialTag; }
  int32_t GetStoredSize() override;
  int32_t GetMemorySize() override { return static_cast<int32_t>(sizeof(QVMaterial)); }
  // Refuses a name longer than its field or without its zero.
  bool Read(StreamIO& stream, void* argument) override;
  void Write(StreamIO& stream, void* argument) override;
  void Dump(int32_t indent) override { Dump(1, indent); }
  void Dump(int32_t depth, int32_t indent);

  int32_t bindCount = 0;
  TextureEntry* texture = nullptr;
  int32_t rasterMode = 0;
  MapTexCoordFn mapTexCoord = nullptr;
  int32_t type = kNull;
  int32_t reserved1 = 0;
  int32_t shading = kUnlit;
  int32_t reserved2 = 0;
  int32_t colorIndex = 0;
  uint8_t rgb[4] = {};
  uint32_t flags = 0;
  std::string textureName;  // at most kMaterialNameField - 1 characters
};

// rasterMode = table[(type x 2 + perspective bit) x 3 + shading]; 0 (not drawn) for a type or a
// shading outside the table.
int32_t RasterModeOf(int32_t type, bool perspective, int32_t shading);

class QVMaterialList : public ClassItem {
 public:
  // Empty: no materials, one row.
  QVMaterialList() = default;
  // perRow x rows default materials.
  QVMaterialList(int32_t perRow, int32_t rows);
  // A private copy: same dimensions, each material copied, current row 0.
  QVMaterialList(const QVMaterialList& source);
  QVMaterialList& operator=(const QVMaterialList&) = delete;
  ~QVMaterialList() override;

  void BindAll(const GFXPalette* palette);
  void UnbindAll();
  // The material of a face in the current row; null outside the row.
  QVMaterial* Face(int32_t index) const {
    return index >= 0 && index < materialsPerRow ? materials[static_cast<size_t>(currentRowStart + index)] : nullptr;
  }
  // Both row fields; false for a row that does not exist.
  bool SetRow(int32_t row);
  int32_t Count() const { return static_cast<int32_t>(materials.size()); }

  uint32_t GetClassTag() override { return kMaterialListTag; }
  int32_t GetStoredSize() override;
  int32_t GetMemorySize() override;
  // Refuses negative or overflowing dimensions, more materials than the chunk can hold, and any
  // child that is not a whole material.
  bool Read(StreamIO& stream, void* argument) override;
  void Write(StreamIO& stream, void* argument) override;
  void Dump(int32_t indent) override { Dump(2, indent); }
  void Dump(int32_t depth, int32_t indent);

  int32_t materialsPerRow = 0;
  int32_t rows = 1;
  std::vector<QVMaterial*> materials;  // owned, row after row
  int32_t currentRow = 0;
  int32_t currentRowStart = 0;
};

// The ".dml" bytes of a list (one persistent list chunk); empty when the list cannot be stored
// (a texture name longer than its field).
std::vector<uint8_t> StoreMaterialList(QVMaterialList& list);
// A list from ".dml" bytes, or null.
QVMaterialList* ParseMaterialList(const uint8_t* bytes, size_t size);

// Loads a ".dml" file outside the resource cache, the file's folder the search folder meanwhile;
// binds it with the palette when bind is set. Null when it cannot be opened or read.
QVMaterialList* LoadMaterialListFile(const char* name, const GFXPalette* palette, bool bind);
