// "datakit build" step 466: what the player sees from the pilot's seat: "CPDATA.DAT", a walnut
// and brass cockpit for each sample aircraft whose instrument board carries the live -CPITC
// textures, the propeller blades "slewprop" with their textures, the spinning disc
// "s-prop-c.pab", the fire before the windscreen "01c08000.dts" and the ring-and-bead sight
// "vo2sight.inf", and each cockpit's flight palette set. World units (an eighth of a foot) about
// the pilot's eye at the origin, y forward, z up: these are modelled in the stored units, not in feet.
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "datakit/aircraft_art.h"
#include "datakit/art_canvas.h"
#include "datakit/datakit.h"
#include "datakit/flight_palettes.h"
#include "datakit/game_palette.h"
#include "datakit/mesh_maker.h"
#include "datakit/record_file_writer.h"
#include "datakit/string_table_writer.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"
#include "render3d/objects/cockpit_object.h"
#include "render3d/shapes/material.h"
#include "render3d/shapes/mesh.h"
#include "render3d/shapes/shape.h"
#include "render3d/shapes/shape_classes.h"
#include "render3d/shapes/switch_parts.h"

namespace datakit {

namespace {

constexpr float kPi = 3.14159265f;

enum CockpitMat : int32_t { kBoard, kBoardSmoke, kWalnut, kLeatherPad, kBrass, kGunMetal, kLinenInside, kGlass, kCockpitMats };

void Measure(QVShape& shape) {
  shape.ComputeBounds();
  const Box b = shape.Bounds();
  shape.fCenter = (b.minimum + b.maximum) * 0.5f;
  const Vector3 half = (b.maximum - b.minimum) * 0.5f;
  shape.fRadius = std::ceil(std::sqrt(Dot(half, half)));
  shape.ComputeBounds();
}

// The cockpit: the instrument board ahead (its face the live texture, the smoked one on a
// second cell the smoke sequence shows), the sides, the padded coaming and the gun breeches.
std::unique_ptr<QVShape> CockpitShape(bool twoGuns) {
  auto shape = std::make_unique<QVShape>();
  shape->fIDnumber = 1;
  auto* tub = new QVMesh();
  Maker m(*tub, kGivenInWorldUnits);
  m.Box({-14, 20, -16}, {-13, 30, -3}, kWalnut);  // board's cheeks
  m.Box({13, 20, -16}, {14, 30, -3}, kWalnut);
  m.Box({-16, -12, -24}, {-14, 28, -3}, kLinenInside);  // the sides
  m.Box({14, -12, -24}, {16, 28, -3}, kLinenInside);
  m.Box({-16, 14, -3}, {16, 30, -1.5f}, kLeatherPad);  // the coaming ahead
  m.Face({{-7, 26, -1.5f}, {7, 26, -1.5f}, {6, 24, 6}, {-6, 24, 6}}, kGlass);  // the windscreen
  const std::vector<float> guns = twoGuns ? std::vector<float>{-4.5f, 4.5f} : std::vector<float>{0.0f};
  for (float x : guns) {
    m.Box({x - 1.2f, 18, -1.5f}, {x + 1.2f, 34, 1.0f}, kGunMetal);
    m.Box({x - 0.4f, 14, -0.6f}, {x + 0.4f, 18, 0.2f}, kBrass);  // cocking handle
  }
  Finish(*tub, 2);
  shape->Add(tub);
  // Sequence 22 (smoke): the board clear, or smoked.
  auto* board = new QVCellAnimPart();
  for (int32_t cell = 0; cell < 2; ++cell) {
    auto* face = new QVMesh();
    Maker b(*face, kGivenInWorldUnits);
    b.Face({{-13, 22, -16}, {13, 22, -16}, {13, 22, -3}, {-13, 22, -3}}, cell == 0 ? kBoard : kBoardSmoke);
    Finish(*face, 10 + cell);
    board->Add(face);
  }
  const int32_t cells[2] = {0, 1};
  board->SetCells(2, cells);
  board->animSequence = 22;
  Finish(*board, 3);
  shape->Add(board);
  const std::vector<int32_t>& lengths = AircraftSequenceLengths();
  shape->fnSequences = static_cast<int32_t>(lengths.size());
  shape->sequenceLengths = new int32_t[lengths.size()];
  for (size_t i = 0; i < lengths.size(); ++i) shape->sequenceLengths[i] = lengths[i];
  Measure(*shape);
  return shape;
}

std::unique_ptr<QVMaterialList> CockpitMaterials() {
  auto list = std::make_unique<QVMaterialList>(kCockpitMats, 1);
  struct {
    int32_t type;
    uint8_t r, g, b;
    const char* texture;
  } const kMats[kCockpitMats] = {
      {QVMaterial::kTexture, 0, 0, 0, "0-CPITC.BMP"}, {QVMaterial::kTexture, 0, 0, 0, "0-CPITC2.BMP"},
      {QVMaterial::kRgb, 104, 62, 34, nullptr},       {QVMaterial::kRgb, 70, 44, 28, nullptr},
      {QVMaterial::kRgb, 196, 160, 72, nullptr},      {QVMaterial::kRgb, 52, 54, 58, nullptr},
      {QVMaterial::kRgb, 188, 172, 132, nullptr},     {QVMaterial::kRgb, 150, 170, 176, nullptr},
  };
  for (int32_t i = 0; i < kCockpitMats; ++i) {
    QVMaterial& mat = *list->materials[static_cast<size_t>(i)];
    mat.type = kMats[i].type;
    mat.shading = kMats[i].type == QVMaterial::kTexture ? QVMaterial::kUnlit : QVMaterial::kFlat;
    if (kMats[i].texture) mat.textureName = kMats[i].texture;
    mat.rgb[0] = kMats[i].r, mat.rgb[1] = kMats[i].g, mat.rgb[2] = kMats[i].b;
    if (i == kGlass) mat.flags = QVMaterial::kTranslucent;
  }
  return list;
}

// The instrument board: walnut with brass-rimmed dials (rev counter, air speed, altimeter,
// compass); smoke darkens and browns it.
void InstrumentBoard(Canvas& c, bool smoked) {
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) {
      const float grain = 0.85f + 0.2f * std::fabs(std::sin(x * 0.31f + std::sin(y * 0.07f) * 3));
      c.Set(x, y, {104 * grain, 62 * grain, 34 * grain}, true);
    }
  const Point dials[4] = {{16, 22}, {48, 22}, {16, 48}, {48, 48}};
  for (const Point& d : dials) {
    c.FillDisc(d, 11, {196, 160, 72});
    c.FillDisc(d, 9, {232, 226, 206});
    for (int k = 0; k < 8; ++k) {
      const float a = float(k) * kPi / 4;
      c.StrokeLine({d.x + 6 * std::cos(a), d.y + 6 * std::sin(a)}, {d.x + 8 * std::cos(a), d.y + 8 * std::sin(a)}, 0.4f,
                   {30, 28, 26});
    }
    c.StrokeLine(d, {d.x + 6, d.y - 3}, 0.6f, {20, 18, 18});
  }
  if (smoked)
    for (int y = 0; y < c.height(); ++y)
      for (int x = 0; x < c.width(); ++x) c.Blend(x, y, {60, 52, 44}, 0.45f + 0.2f * CellHash(x / 4, y / 4, 71));
}

// A blade of laminated walnut; the damaged one splintered and holed.
void Blade(Canvas& c, bool damaged) {
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) {
      const bool lamina = (y / 4) % 2 == 0;
      const float k = (lamina ? 1.0f : 0.86f) * (0.94f + 0.08f * CellHash(x, y, 72));
      c.Set(x, y, {128 * k, 84 * k, 44 * k}, true);
    }
  if (damaged) {
    c.FillDisc({8, 20}, 3, {30, 24, 20});
    c.FillDisc({6, 44}, 2.5f, {30, 24, 20});
    c.FillPolygon({{0, 56}, {16, 60}, {16, 64}, {0, 64}}, {200, 190, 160});
  }
}

// The spinning disc as the pilot sees it: a faint ring of blur, the rest see-through.
void Disc(Canvas& c, std::vector<float>* mask, int32_t turn) {
  const float cx = float(c.width()) / 2, r = cx;
  mask->assign(size_t(c.width()) * size_t(c.height()), 0.0f);
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) {
      const float dx = x + 0.5f - cx, dy = y + 0.5f - cx, d = std::sqrt(dx * dx + dy * dy);
      const float a = std::atan2(dy, dx) + float(turn) * 0.35f;
      if (d > r - 1) continue;
      // Every other pixel of a thin streak: the eye sees the sky through the blur.
      const bool streak = (std::fabs(std::sin(a * 2)) > 0.9985f && d > r * 0.3f && ((x + y) & 1) == 0) ||
                          (d > r - 4 && CellHash(x, y, 73 + turn) > 0.8f);
      if (!streak) continue;
      c.Set(x, y, {150, 112, 70});
      (*mask)[size_t(y) * size_t(c.width()) + size_t(x)] = 1;
    }
}

// Two blades of radius 75 about the y axis; frame 1 crisp, frame 2 blurred wider.
std::unique_ptr<QVShape> BladeShape() {
  auto shape = std::make_unique<QVShape>();
  shape->fIDnumber = 1;
  auto* blades = new QVCellAnimPart();
  auto* nothing = new QVNullPart();
  nothing->fIDnumber = 1;
  blades->Add(nothing);
  for (int32_t cell = 1; cell <= 2; ++cell) {
    auto* mesh = new QVMesh();
    Maker m(*mesh, kGivenInWorldUnits);
    const float w = cell == 1 ? 5.0f : 9.0f;
    for (float sign : {-1.0f, 1.0f}) {
      m.Face({{-w, 0, 0}, {w, 0, 0}, {w * 0.6f, 0, sign * 75}, {-w * 0.6f, 0, sign * 75}}, 0);
      m.Face({{-w, 0, 0}, {-w * 0.6f, 0, sign * 75}, {w * 0.6f, 0, sign * 75}, {w, 0, 0}}, 0);
    }
    m.Box({-6, -4, -6}, {6, 4, 6}, 1);  // the boss
    Finish(*mesh, 10 + cell);
    blades->Add(mesh);
  }
  const int32_t cells[3] = {0, 1, 2};
  blades->SetCells(3, cells);
  blades->animSequence = 0;
  Finish(*blades, 2);
  shape->Add(blades);
  shape->fnSequences = 1;
  shape->sequenceLengths = new int32_t[1]{3};
  Measure(*shape);
  return shape;
}

// Flames licking back over the cowling: sequences 23 and 24 each frames 1-7 (0 none).
std::unique_ptr<QVShape> FireShape() {
  auto shape = std::make_unique<QVShape>();
  shape->fIDnumber = 1;
  for (int32_t sequence : {23, 24}) {
    auto* part = new QVCellAnimPart();
    auto* nothing = new QVNullPart();
    nothing->fIDnumber = 1;
    part->Add(nothing);
    std::vector<int32_t> cells = {0};
    for (int32_t frame = 1; frame <= 7; ++frame) {
      auto* mesh = new QVMesh();
      Maker m(*mesh, kGivenInWorldUnits);
      for (int i = 0; i < 5; ++i) {
        const float x = (sequence == 23 ? -30.0f : 6.0f) + float(i) * 6;
        const float h = 10 + 14 * std::fabs(std::sin(float(frame * 5 + i + sequence) * 0.9f));
        m.Face({{x, 0, 0}, {x + 7, 0, 0}, {x + 3.5f, 0, h}}, (i + frame) % 2);
        m.Face({{x, 0, 0}, {x + 3.5f, 0, h}, {x + 7, 0, 0}}, (i + frame) % 2);
      }
      Finish(*mesh, 10 + frame);
      cells.push_back(part->fnParts);
      part->Add(mesh);
    }
    part->SetCells(static_cast<int32_t>(cells.size()), cells.data());
    part->animSequence = sequence;
    Finish(*part, sequence);
    shape->Add(part);
  }
  shape->fnSequences = 25;
  shape->sequenceLengths = new int32_t[25];
  for (int32_t i = 0; i < 25; ++i) shape->sequenceLengths[i] = i >= 23 ? 8 : 1;
  Measure(*shape);
  return shape;
}

std::unique_ptr<QVMaterialList> RgbList(std::initializer_list<std::array<uint8_t, 3>> colours, int32_t shading) {
  auto list = std::make_unique<QVMaterialList>(static_cast<int32_t>(colours.size()), 1);
  size_t i = 0;
  for (const auto& c : colours) {
    QVMaterial& m = *list->materials[i++];
    m.type = QVMaterial::kRgb;
    m.shading = shading;
    m.rgb[0] = c[0], m.rgb[1] = c[1], m.rgb[2] = c[2];
  }
  return list;
}

bool Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::string error;
  if (bytes.empty() || !WriteFileBytes(path, bytes, &error)) return Fail("cannot write " + path.string() + " " + error) == 0;
  return true;
}

// The cockpit's flight palette set has the clear-weather set's colours (the walnut and brass are
// the game palette's own): a copy of set 1 when that is built, else made afresh.
bool WriteCockpitPaletteSet(const std::filesystem::path& data, uint32_t id) {
  char name[16];
  std::snprintf(name, sizeof name, "%08x.spl", id);
  const std::filesystem::path path = data / name, clear = data / "00000001.spl";
  std::error_code ec;
  if (std::filesystem::exists(clear, ec)) {
    std::filesystem::copy_file(clear, path, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) return Fail("cannot write " + path.string() + ": " + ec.message()) == 0;
    return true;
  }
  std::unique_ptr<GFXPalette> set(MakeFlightPaletteSet(1, true));
  if (!set || !GFXPalette::SaveFile(set.get(), path.string().c_str(), 0)) return Fail("cannot write " + path.string()) == 0;
  return true;
}

}  // namespace

bool BuildCockpitArt(const std::filesystem::path& out) {
  RegisterShapeClasses();
  const std::filesystem::path data = out / "data";
  std::unique_ptr<GFXPalette> palette(MakeSceneryPalette());
  if (!palette) return Fail("out of memory for the palette") == 0;

  std::vector<CockpitDataRecord> records;
  uint8_t cockpitId = 1;
  for (const AircraftArt& art : AircraftArts()) {
    char shapeName[16], listName[16];
    std::snprintf(shapeName, sizeof shapeName, "03%02x8f00.dts", art.type);
    std::snprintf(listName, sizeof listName, "03%02x9f00.dml", art.type);
    std::unique_ptr<QVShape> shape = CockpitShape(art.allied);
    std::unique_ptr<QVMaterialList> list = CockpitMaterials();
    if (!Write(data / shapeName, StoreShapeFile(*shape, false)) || !Write(data / listName, StoreMaterialList(*list)))
      return false;
    if (!WriteCockpitPaletteSet(data, 0x03004500u | static_cast<uint32_t>(art.type) << 16 | cockpitId)) return false;
    records.push_back({static_cast<uint8_t>(art.type), static_cast<uint8_t>(art.squadron), cockpitId++, 0});
  }
  if (!Write(data / "CPDATA.DAT", BuildRecordTable(records, kCockpitDataRecordSize))) return false;

  for (bool smoked : {false, true}) {
    Canvas c(64, 64, {0, 0, 0});
    InstrumentBoard(c, smoked);
    std::unique_ptr<GFXBitmap> b(c.Quantise(*palette));
    const std::string path = (data / (smoked ? "0-CPITC2.BMP" : "0-CPITC.BMP")).string();
    if (!b || !GFXBitmap::SaveFile(b.get(), path.c_str(), 0)) return Fail("cannot write " + path) == 0;
  }
  for (bool damaged : {false, true}) {
    Canvas c(16, 64, {0, 0, 0});
    Blade(c, damaged);
    std::unique_ptr<GFXBitmap> b(c.Quantise(*palette));
    const std::string path = (data / (damaged ? "propdamg.bmp" : "prop.bmp")).string();
    if (!b || !GFXBitmap::SaveFile(b.get(), path.c_str(), 0)) return Fail("cannot write " + path) == 0;
  }
  {
    std::unique_ptr<QVShape> shape = BladeShape();
    auto list = std::make_unique<QVMaterialList>(2, 1);
    list->materials[0]->type = QVMaterial::kTexture;
    list->materials[0]->textureName = "prop.bmp";
    list->materials[0]->shading = QVMaterial::kFlat;
    list->materials[1]->type = QVMaterial::kRgb;
    list->materials[1]->shading = QVMaterial::kFlat;
    list->materials[1]->rgb[0] = 70, list->materials[1]->rgb[1] = 72, list->materials[1]->rgb[2] = 76;
    if (!Write(data / "slewprop.dts", StoreShapeFile(*shape, false)) || !Write(data / "slewprop.dml", StoreMaterialList(*list)))
      return false;
  }
  {
    // Whole pages: the disc is drawn as a page-sized texture.
    constexpr int32_t kDiscs = 2;
    std::unique_ptr<GFXBitmapArray> discs(new GFXBitmapArray);
    discs->bitmaps = new GFXBitmap*[kDiscs]();
    discs->count = kDiscs;
    for (int32_t i = 0; i < kDiscs; ++i) {
      Canvas c(256, 256, {0, 0, 0});
      std::vector<float> mask;
      Disc(c, &mask, i);
      discs->bitmaps[i] = c.Quantise(*palette, &mask);
      if (!discs->bitmaps[i]) return Fail("out of memory for the propeller disc") == 0;
    }
    const std::string path = (data / "s-prop-c.pab").string();
    if (!GFXBitmapArray::SaveFile(discs.get(), path.c_str(), 0)) return Fail("cannot write " + path) == 0;
  }
  {
    std::unique_ptr<QVShape> fire = FireShape();
    std::unique_ptr<QVMaterialList> list = RgbList({{{214, 96, 24}}, {{246, 208, 72}}}, QVMaterial::kUnlit);
    if (!Write(data / "01c08000.dts", StoreShapeFile(*fire, false)) || !Write(data / "01c09000.dml", StoreMaterialList(*list)))
      return false;
  }
  // The ring and bead: a ring of 24 segments of radius 40 pixels, and the bead's small cross.
  std::ofstream sight(data / "vo2sight.inf", std::ios::binary);
  sight << 24 + 2 << "\r\n";
  for (int32_t i = 0; i < 24; ++i) {
    const float a0 = float(i) * 2 * kPi / 24, a1 = float(i + 1) * 2 * kPi / 24;
    sight << std::lround(40 * std::cos(a0)) << "," << std::lround(40 * std::sin(a0)) << "," << std::lround(40 * std::cos(a1))
          << "," << std::lround(40 * std::sin(a1)) << "\r\n";
  }
  sight << "-3,0,3,0\r\n0,-3,0,3\r\n";
  if (!sight) return Fail("cannot write vo2sight.inf") == 0;
  return true;
}

DATAKIT_BUILD_STEP(466, "cockpit art", BuildCockpitArt);

}  // namespace datakit
