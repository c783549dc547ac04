/*
 * Turns stored material records into what a rasteriser needs: a palette index or texture, a
 * coordinate mapper and a raster mode. Reading fills only the stored fields; Bind then derives the
 * rest from them, and the last Unbind gives the texture back. A list reads and writes its
 * materials as nested chunks, row after row, and SetRow picks the row that Face looks into. The
 * Layout templates fix field order and size for reading, writing and measuring alike, so the three
 * cannot drift apart.
 */
#include "render3d/shapes/material.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "services/record_layout.h"
#include "services/resource_locator.h"
#include "services/stream_io.h"
#include "gfx/gfx_palette.h"
#include "gfx/gfx_surface.h"
#include "gfx/texture_page.h"
#include "render3d/shapes/render_context.h"

namespace {

// A material's stored fields after the chunk header, up to the name; nameLength counts the
// name's terminating zero (0: no name), and that many name bytes follow.
struct MaterialRecord {
  int32_t type = 0;
  int32_t reserved1 = 0;
  int32_t shading = 0;
  int32_t reserved2 = 0;
  int32_t colorIndex = 0;
  uint8_t rgb[4] = {};
  uint32_t flags = 0;
  int32_t nameLength = 0;
};

// The order of these calls is the stored format. Seven 4-byte fields and the 4 rgb bytes make 32
// bytes, the figure kSmallestMaterialChunk counts on; a field added here changes both.
template <class Io>
void Layout(Io& io, MaterialRecord& r) {
  io.Field(r.type);
  io.Field(r.reserved1);
  io.Field(r.shading);
  io.Field(r.reserved2);
  io.Field(r.colorIndex);
  io.Bytes(r.rgb, sizeof r.rgb);
  io.Field(r.flags);
  io.Field(r.nameLength);
}

// The list's dimensions, before its material chunks.
struct MaterialListRecord {
  int32_t materialsPerRow = 0;
  int32_t rows = 0;
};

template <class Io>
void Layout(Io& io, MaterialListRecord& r) {
  io.Field(r.materialsPerRow);
  io.Field(r.rows);
}

const size_t kMaterialFixedSize = StoredRecordSize<MaterialRecord>();
const size_t kListFixedSize = StoredRecordSize<MaterialListRecord>();
// The smallest material chunk: header and the fixed fields.
constexpr int64_t kSmallestMaterialChunk = 8 + 32;

// A name the field can hold: the stored name length, else 0 for none (and for one too long,
// which StoreMaterialList refuses before anything is written).
int32_t StoredNameLength(const std::string& name) {
  if (name.empty() || name.size() >= static_cast<size_t>(kMaterialNameField)) return 0;
  // The terminating zero is counted: "brick" gives 6, and the longest name, 19 characters, gives
  // 20.
  return static_cast<int32_t>(name.size()) + 1;
}

template <class Record>
bool ReadFixed(StreamIO& s, Record& r, size_t size) {
  uint8_t bytes[64];
  // A record larger than the buffer is refused before the stream is touched; the two records used
  // here take 32 and 8 bytes.
  if (size > sizeof bytes || !s.Read(static_cast<int32_t>(size), bytes)) return false;
  return ReadRecord(bytes, size, r);
}

template <class Record>
void WriteFixed(StreamIO& s, const Record& r) {
  std::vector<uint8_t> bytes;
  AppendRecord(bytes, r);
  s.Write(static_cast<int32_t>(bytes.size()), bytes.data());
}

// (type x 2 + perspective bit) x 3 + shading.
constexpr int32_t kRasterModes[24] = {0, 0, 0, 0, 0, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9};

// The orientation is a template parameter so that each of the eight gets a plain function pointer
// for Bind to store. Without a texture the oriented coordinate stays in 0..1; with an extent of
// 0.5 and an origin of 0.25, an s of 1 becomes 0.75.
template <int32_t Orientation>
RasterTexCoord MapOriented(const TextureEntry* t, RasterTexCoord face) {
  const RasterTexCoord st = OrientTexCoord(Orientation, face);
  if (!t) return st;
  return {st.u * t->uExtent + t->uOrigin, st.v * t->vExtent + t->vOrigin};
}

// Indexed by orientation, so the order must stay 0 to 7; the three orientation bits cannot reach
// past the end.
constexpr MapTexCoordFn kMappers[8] = {MapOriented<0>, MapOriented<1>, MapOriented<2>, MapOriented<3>,
                                       MapOriented<4>, MapOriented<5>, MapOriented<6>, MapOriented<7>};

}  // namespace

// Bit 2 swaps u and v. Bit 0 flips the first result; bit 1 flips the second in 0-3, but in 4-7 the
// second is flipped when bit 1 is clear. Orientation 5 turns (0.25, 0) into (1, 0.75).
RasterTexCoord OrientTexCoord(int32_t orientation, RasterTexCoord f) {
  switch (orientation & 7) {
    case 0: return {f.u, f.v};
    case 1: return {1 - f.u, f.v};
    case 2: return {f.u, 1 - f.v};
    case 3: return {1 - f.u, 1 - f.v};
    case 4: return {f.v, 1 - f.u};
    case 5: return {1 - f.v, 1 - f.u};
    case 6: return {f.v, f.u};
    default: return {1 - f.v, f.u};
  }
}

// Read accepts whatever type and shading are stored, so the range check here keeps the index
// inside the table. A smooth perspective texture gives (3 x 2 + 1) x 3 + 2 = 23, mode 9; a flat
// RGB colour gives 13, mode 2, the same as a flat palette colour.
int32_t RasterModeOf(int32_t type, bool perspective, int32_t shading) {
  if (type < QVMaterial::kNull || type > QVMaterial::kTexture || shading < QVMaterial::kUnlit ||
      shading > QVMaterial::kSmooth)
    return 0;
  return kRasterModes[(type * 2 + (perspective ? 1 : 0)) * 3 + shading];
}

// --- QVMaterial ---

QVMaterial::QVMaterial(const QVMaterial& s)
    : ClassItem(),
      type(s.type),
      reserved1(s.reserved1),
      shading(s.shading),
      reserved2(s.reserved2),
      colorIndex(s.colorIndex),
      flags(s.flags),
      textureName(s.textureName) {
  // bindCount, texture, mapTexCoord and rasterMode keep their defaults, so the copy holds no claim
  // on the source's texture and needs its own Bind.
  std::memcpy(rgb, s.rgb, sizeof rgb);
}

QVMaterial::~QVMaterial() = default;

// A later Bind only raises the count, even with another palette. The first one overwrites stored
// fields: flags for untextured types, and colorIndex for RGB. A material written after binding
// therefore carries the changed values.
void QVMaterial::Bind(const GFXPalette* palette) {
  if (bindCount++ != 0) return;
  switch (type) {
    case kNull:
    case kPalette:
      flags = 0;
      break;
    case kRgb: {
      flags = 0;
      if (!palette) {
        const RenderContext* rc = RenderContext::Current();
        if (rc && rc->surface) palette = rc->surface->palette;
      }
      // Red goes in the lowest byte: (255, 128, 0) becomes 0x0080FF.
      const uint32_t value = uint32_t{rgb[0]} | uint32_t{rgb[1]} << 8 | uint32_t{rgb[2]} << 16;
      colorIndex = palette ? palette->FindNearestColor(value) : 0;
      break;
    }
    case kTexture:
      // The texture may be null; the mapper still works then and returns the oriented coordinate
      // unscaled.
      texture = textureName.empty() ? nullptr : AcquireTexture(textureName.c_str(), nullptr);
      mapTexCoord = kMappers[Orientation()];
      break;
    default:
      break;
  }
  // Must follow the switch, which may have cleared the perspective bit that the mode depends on.
  UpdateRasterMode();
}

// Calls beyond the number of binds are ignored, so the count never drops below zero. Only textures
// hold something to release; colorIndex and rasterMode keep their bound values.
void QVMaterial::Unbind() {
  if (bindCount <= 0) return;
  if (--bindCount != 0 || type != kTexture) return;
  if (texture) ReleaseTexture(texture);
  texture = nullptr;
  mapTexCoord = nullptr;
}

void QVMaterial::UpdateRasterMode() { rasterMode = RasterModeOf(type, (flags & kPerspective) != 0, shading); }

int32_t QVMaterial::GetStoredSize() {
  return static_cast<int32_t>(kMaterialFixedSize) + StoredNameLength(textureName);
}

// Fields are replaced before the name is checked, so a material whose read failed is partly
// overwritten.
bool QVMaterial::Read(StreamIO& s, void*) {
  MaterialRecord r;
  if (!ReadFixed(s, r, kMaterialFixedSize)) return false;
  type = r.type;
  reserved1 = r.reserved1;
  shading = r.shading;
  reserved2 = r.reserved2;
  colorIndex = r.colorIndex;
  std::memcpy(rgb, r.rgb, sizeof rgb);
  flags = r.flags;
  textureName.clear();
  if (r.nameLength == 0) return true;
  // Checked before the read because the length comes from the stream and sets how many bytes go
  // into the 20-byte buffer.
  if (r.nameLength < 0 || r.nameLength > kMaterialNameField) return false;
  char name[kMaterialNameField];
  if (!s.Read(r.nameLength, name)) return false;
  // The zero must end the name exactly where its length says.
  if (name[r.nameLength - 1] != 0 || std::strlen(name) != static_cast<size_t>(r.nameLength - 1)) return false;
  textureName = name;
  return true;
}

void QVMaterial::Write(StreamIO& s, void*) {
  MaterialRecord r;
  r.type = type;
  r.reserved1 = reserved1;
  r.shading = shading;
  r.reserved2 = reserved2;
  r.colorIndex = colorIndex;
  std::memcpy(r.rgb, rgb, sizeof rgb);
  r.flags = flags;
  r.nameLength = StoredNameLength(textureName);
  WriteFixed(s, r);
  if (r.nameLength > 0) s.Write(r.nameLength, textureName.c_str());
}

// The indent is the field width of a single space. Depth 0 stops after the base class's part.
void QVMaterial::Dump(int32_t depth, int32_t indent) {
  ClassItem::Dump(indent);
  if (depth == 0) return;
  const int width = indent;
  switch (type) {
    case kNull:
      std::printf("%*cNull\n", width, ' ');
      return;
    case kPalette:
      std::printf("%*cPalette: #%d, ", width, ' ', static_cast<int>(colorIndex));
      break;
    case kRgb:
      std::printf("%*cRGB: (%d,%d,%d) ", width, ' ', rgb[0], rgb[1], rgb[2]);
      break;
    case kTexture:
      std::printf("%*cTexture: %s, ", width, ' ', textureName.c_str());
      break;
    default:
      std::printf("%*cGarbage material type\n", width, ' ');
      return;
  }
  if (flags & kTransparent) std::printf("Transparent, ");
  if (flags & kTranslucent) std::printf("Translucent, ");
  if (flags & kPerspective) std::printf("Perspective, ");
  static const char* const kShadings[] = {"Unlit", "Flat", "Smooth"};
  std::printf("%s\n", shading >= kUnlit && shading <= kSmooth ? kShadings[shading] : "");
}

// --- QVMaterialList ---

QVMaterialList::QVMaterialList(int32_t perRow, int32_t rowCount) : materialsPerRow(perRow), rows(rowCount) {
  // Multiplied in 64 bits so that large dimensions do not overflow.
  const int64_t n = int64_t{perRow} * rowCount;
  for (int64_t i = 0; i < n; ++i) materials.push_back(new QVMaterial());
}

QVMaterialList::QVMaterialList(const QVMaterialList& source)
    : ClassItem(), materialsPerRow(source.materialsPerRow), rows(source.rows) {
  materials.reserve(source.materials.size());
  for (const QVMaterial* m : source.materials) materials.push_back(new QVMaterial(*m));
}

QVMaterialList::~QVMaterialList() {
  for (QVMaterial* m : materials) delete m;
}

// Binds are counted per material, so each BindAll needs a matching UnbindAll before textures are
// released.
void QVMaterialList::BindAll(const GFXPalette* palette) {
  for (QVMaterial* m : materials) m->Bind(palette);
}

void QVMaterialList::UnbindAll() {
  for (QVMaterial* m : materials) m->Unbind();
}

// With 6 materials per row, row 2 starts at 12 and Face(3) is materials[15]. A refused row leaves
// the current one in place.
bool QVMaterialList::SetRow(int32_t row) {
  if (row < 0 || row >= rows) return false;
  currentRow = row;
  currentRowStart = row * materialsPerRow;
  return true;
}

int32_t QVMaterialList::GetStoredSize() {
  int64_t n = static_cast<int64_t>(kListFixedSize);
  for (QVMaterial* m : materials) n += m->GetChunkSize();
  return n > std::numeric_limits<int32_t>::max() ? 0 : static_cast<int32_t>(n);
}

int32_t QVMaterialList::GetMemorySize() {
  int64_t n = static_cast<int64_t>(sizeof(QVMaterialList)) + static_cast<int64_t>(materials.size() * sizeof(QVMaterial*));
  for (QVMaterial* m : materials) n += m->GetMemorySize();
  return n > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(n);
}

bool QVMaterialList::Read(StreamIO& s, void* argument) {
  MaterialListRecord r;
  if (!ReadFixed(s, r, kListFixedSize)) return false;
  if (r.materialsPerRow < 0 || r.rows < 0) return false;
  // In 32 bits 65536 x 65536 would wrap to 0 and pass the check below.
  const int64_t count = int64_t{r.materialsPerRow} * r.rows;
  // Every material takes at least a header and its fixed fields of what is left of the chunk.
  const ChunkFrame* frame = CurrentChunkFrame();
  // Without a chunk frame there is no room, so only an empty list passes. With 100 bytes left, at
  // most 100 / 40 = 2 materials are accepted, which also bounds the reserve below.
  const int64_t room = frame ? int64_t{frame->end} - s.GetPosition() : 0;
  if (count > room / kSmallestMaterialChunk) return false;
  // The old materials go only once the new dimensions are accepted; a refusal above leaves the
  // list as it was.
  for (QVMaterial* m : materials) delete m;
  materials.clear();
  materialsPerRow = r.materialsPerRow;
  rows = r.rows;
  currentRow = currentRowStart = 0;
  materials.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    ClassItem* item = LoadClassItem(s, argument);
    // The tag is compared before the cast, since a chunk may hold another class. On failure the
    // list keeps the materials loaded so far under the full dimensions, so it is fit only for
    // deletion.
    QVMaterial* m = item && item->GetClassTag() == kMaterialTag ? static_cast<QVMaterial*>(item) : nullptr;
    if (!m) {
      delete item;
      return false;
    }
    materials.push_back(m);
  }
  return true;
}

// No count is stored: Read takes it from the product of the dimensions, so that product must equal
// the number of materials.
void QVMaterialList::Write(StreamIO& s, void* argument) {
  WriteFixed(s, MaterialListRecord{materialsPerRow, rows});
  for (QVMaterial* m : materials) StoreClassItem(m, s, argument);
}

// The number printed is the materials per row, while the lines after it cover every row.
void QVMaterialList::Dump(int32_t depth, int32_t indent) {
  ClassItem::Dump(indent);
  std::printf("%*cfnMaterials: %d\n", static_cast<int>(indent), ' ', static_cast<int>(materialsPerRow));
  for (QVMaterial* m : materials) m->Dump(depth - 1, indent + 1);
}

std::vector<uint8_t> StoreMaterialList(QVMaterialList& list) {
  if (int64_t{list.materialsPerRow} * list.rows != list.Count() || list.materialsPerRow < 0 || list.rows < 0) return {};
  // Write would silently drop a name too long for its field, so the whole list is refused first.
  for (const QVMaterial* m : list.materials)
    if (m->textureName.size() >= static_cast<size_t>(kMaterialNameField)) return {};
  const int32_t size = list.GetChunkSize();
  if (size <= 0) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  MemRWStream s(size, bytes.data());
  StoreClassItem(&list, s, nullptr);
  // The buffer is exactly the announced size; ending anywhere else means that the size methods and
  // Write disagree.
  if (s.GetStatus() != StreamStatus::Ok || s.GetPosition() != size) return {};
  return bytes;
}

// The caller owns the result. The size limit comes from the stream's 32-bit length, and an item of
// another class is deleted.
QVMaterialList* ParseMaterialList(const uint8_t* bytes, size_t size) {
  if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return nullptr;
  MemRWStream s(static_cast<int32_t>(size), const_cast<uint8_t*>(bytes));
  ClassItem* item = LoadClassItem(s, nullptr);
  if (item && item->GetClassTag() == kMaterialListTag) return static_cast<QVMaterialList*>(item);
  delete item;
  return nullptr;
}

QVMaterialList* LoadMaterialListFile(const char* name, const GFXPalette* palette, bool bind) {
  SearchDirScope scope(name);
  // The inner block closes the file before the search folder is restored. Binding comes after
  // that, so textures are acquired with the earlier search folder back in place.
  QVMaterialList* list = nullptr;
  {
    SearchedFile file = OpenSearchedFile(scope.FilePart().c_str());
    if (file) {
      ClassItem* item = LoadClassItem(*file.stream(), nullptr);
      if (item && item->GetClassTag() == kMaterialListTag)
        list = static_cast<QVMaterialList*>(item);
      else
        delete item;
    }
  }
  scope.Restore();
  if (list && bind) list->BindAll(palette);
  return list;
}
