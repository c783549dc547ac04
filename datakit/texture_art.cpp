// Build step 450: aircraft textures, their paint-scheme material lists, and the texture set and
// list of the pages they fill.
#include "datakit/texture_art.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "datakit/art_canvas.h"
#include "datakit/datakit.h"
#include "datakit/game_palette.h"
#include "datakit/string_table_writer.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"
#include "gfx/texture_page.h"
#include "gfx/texture_set.h"
#include "render3d/shapes/material.h"

namespace datakit {
namespace {

constexpr float kPi = 3.14159265f;

// A small repeatable noise, so every build draws the same grain.
float Hash(int x, int y, int seed) {
  // The casts to unsigned make the products wrap, where signed ones would overflow. The low 16
  // bits of the mix give a value from 0 to 1, both ends included.
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + static_cast<uint32_t>(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

// Does not clamp, so callers keep their factors small. The brightest linen tape has a red of 214 *
// 1.02 * 1.04 * 1.08, about 245, still below 255.
Color Scale(Color c, float k) { return {c.r * k, c.g * k, c.b * k}; }

// Doped fabric: a fine weave, and rib tapes stitched across every 16 pixels.
void Fabric(Canvas& c, Color base, int seed) {
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) {
      const float weave = ((x + y) & 1) ? 0.97f : 1.02f;
      // Halving x makes each fleck two pixels wide; the factor runs from 0.94 to 1.04.
      const float grain = 0.94f + 0.1f * Hash(x / 2, y, seed);
      // Columns 13 and 14 of every 16 are tape. The texture width should stay a multiple of 16, or
      // the tape spacing breaks where the texture repeats.
      const bool tape = (x % 16) >= 13 && (x % 16) <= 14;
      const bool stitch = tape && (y % 4) == 0;
      float k = weave * grain * (tape ? 1.08f : 1.0f) * (stitch ? 0.8f : 1.0f);
      c.Set(x, y, Scale(base, k), true);
    }
}

void Roundel(Canvas& c) {
  Fabric(c, {214, 200, 160}, 3);
  const Point centre{c.width() / 2.0f, c.height() / 2.0f};
  const float r = c.width() * 0.46f;
  // The discs go from largest to smallest, each covering the middle of the one before. At 64
  // pixels the radii are about 29, 20 and 11, which leaves a blue ring, a white ring and a red
  // centre.
  c.FillDisc(centre, r, {40, 52, 110});
  c.FillDisc(centre, r * 0.68f, {232, 228, 214});
  c.FillDisc(centre, r * 0.36f, {170, 36, 32});
}

// A cross pattee, its arms widening outward, black edged in white on khaki.
void Cross(Canvas& c) {
  Fabric(c, {118, 112, 72}, 4);
  const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
  const Point m{w / 2, h / 2};
  // Draws one arm four times, a quarter turn apart. In at(), `along` runs outward from the centre
  // and `across` to the side; the point at 0.82 of the length cuts a shallow notch into the arm's
  // end.
  auto arms = [&](float outer, float inner, float neck, Color col) {
    for (int a = 0; a < 4; ++a) {
      const float ang = a * kPi / 2;
      const float cs = std::cos(ang), sn = std::sin(ang);
      auto at = [&](float along, float across) { return Point{m.x + cs * along - sn * across, m.y + sn * along + cs * across}; };
      c.FillPolygon({at(0, -neck), at(outer, -inner), at(outer * 0.82f, 0), at(outer, inner), at(0, neck)}, col);
    }
  };
  // The white cross must come first: the smaller black one covers its middle and leaves the rest
  // as the border.
  arms(w * 0.47f, w * 0.27f, w * 0.09f, {236, 232, 220});
  arms(w * 0.42f, w * 0.22f, w * 0.06f, {22, 20, 18});
}

// Laminated walnut and ash, the laminations running along the blade.
void Propeller(Canvas& c) {
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) {
      // Layers are four pixels wide, and the sine shifts them by up to 3 pixels for a slight wave.
      // Integer division rounds toward zero, so small negative sums near the left edge stay in
      // layer 0.
      const int layer = (x + static_cast<int>(3 * std::sin(y * 0.05f))) / 4;
      const Color wood = (layer & 1) ? Color{122, 74, 40} : Color{168, 118, 70};
      // Dividing y by 6 stretches each fleck into a streak six rows long, along the blade.
      const float grain = 0.9f + 0.2f * Hash(x, y / 6, 5);
      c.Set(x, y, Scale(wood, grain), true);
    }
  // A brass tip sheath.
  for (int y = c.height() - 14; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) c.Set(x, y, Scale({190, 150, 70}, 0.9f + 0.15f * Hash(x, y, 6)), true);
}

// Engine-turned aluminium: overlapping swirls in rows.
void Cowling(Canvas& c) {
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) c.Set(x, y, {150, 154, 158});
  // Every second row of swirls is shifted by 6, half the spacing. Rings of radius 6, 4 and 2 are
  // drawn from large to small so that each stays visible; 4 is the dark one, as only it divides by
  // 4. Both loops include the far edge, so swirls cut by it are drawn too.
  for (int cy = 0; cy <= c.height(); cy += 12)
    for (int cx = (cy / 12) % 2 * 6; cx <= c.width(); cx += 12)
      for (int ring = 6; ring > 0; ring -= 2)
        c.FillDisc({static_cast<float>(cx), static_cast<float>(cy)}, static_cast<float>(ring), ring % 4 ? Color{196, 200, 204} : Color{124, 128, 134}, 0.7f);
}

}  // namespace

// The order here is also the order in which WriteAircraftTextures puts the textures on the pages.
const std::vector<TextureArt>& AircraftTextures() {
  static const std::vector<TextureArt> textures = {
      {"linen.bmp", 64, 64}, {"khaki.bmp", 64, 64}, {"roundel.bmp", 64, 64},
      {"cross.bmp", 64, 64}, {"prop.bmp", 32, 128}, {"cowl.bmp", 64, 32},
  };
  return textures;
}

// A name must match the table exactly. The last branch takes any listed name without a branch of
// its own, so a new table entry needs one or it comes out as a cowling.
GFXBitmap* DrawAircraftTexture(const std::string& name, const GFXPalette& palette) {
  for (const TextureArt& t : AircraftTextures()) {
    if (name != t.name) continue;
    Canvas c(t.width, t.height, {0, 0, 0});
    if (name == "linen.bmp") Fabric(c, {214, 200, 160}, 1);
    else if (name == "khaki.bmp") Fabric(c, {118, 112, 72}, 2);
    else if (name == "roundel.bmp") Roundel(c);
    else if (name == "cross.bmp") Cross(c);
    else if (name == "prop.bmp") Propeller(c);
    else Cowling(c);
    return c.Quantise(palette);
  }
  return nullptr;
}

std::string PaintSchemeListName(int scheme) {
  char name[16];
  // A name takes 12 characters and the terminator, which fits the buffer.
  std::snprintf(name, sizeof name, "03%02x90%02d.dml", kSampleAircraftType, scheme);
  return name;
}

bool WriteAircraftTextures(const std::filesystem::path& data) {
  std::unique_ptr<GFXPalette> palette(MakeSceneryPalette());
  // Comparing the result of Fail with 0 turns it into the bool returned here.
  if (!palette) return Fail("out of memory for the palette") == 0;
  std::string error;
  // The texture pages are shared by the whole program. They are emptied first so that the captured
  // files hold just these textures, and again on the ways out below, so none stay behind.
  ResetTexturePagesForTest();
  for (const TextureArt& t : AircraftTextures()) {
    GFXBitmap* b = DrawAircraftTexture(t.name, *palette);
    const std::string path = (data / t.name).string();
    // Saving has to come before AcquireTexture, which takes the bitmap over. Until then it belongs
    // to this loop, which is why this failure deletes it and the next one does not.
    if (!b || !GFXBitmap::SaveFile(b, path.c_str(), 0)) {
      delete b;
      ResetTexturePagesForTest();
      return Fail("cannot write " + path) == 0;
    }
    // The pages take the texture (and free the bitmap).
    if (!AcquireTexture(t.name, b)) {
      ResetTexturePagesForTest();
      return Fail(std::string("no page room for ") + t.name) == 0;
    }
  }
  bool ok = true;
  for (TextureFileKind kind : {TextureFileKind::Set, TextureFileKind::List}) {
    TextureFile file;
    CaptureTextureFile(kind, &file);
    std::vector<uint8_t> bytes;
    const char* name = kind == TextureFileKind::Set ? "aircraft.txs" : "aircraft.txl";
    // Once one file fails, `ok` keeps the other from being built or written.
    ok = ok && BuildTextureFile(file, kind, &bytes) && WriteFileBytes(data / name, bytes, &error);
  }
  ResetTexturePagesForTest();
  if (!ok) return Fail(error.empty() ? "cannot build the texture files" : error) == 0;

  // Scheme 0 in the Flying Corps' doped linen and roundels, scheme 1 in khaki with crosses; both
  // share the propeller and the cowling.
  const char* const schemes[2][2] = {{"linen.bmp", "roundel.bmp"}, {"khaki.bmp", "cross.bmp"}};
  for (int s = 0; s < 2; ++s) {
    // Five slots, used alike by both schemes: fabric, marking, propeller, cowling and struts.
    // Schemes differ in slots 0 and 1 alone, so a shape can keep its material numbers when the
    // scheme changes.
    QVMaterialList list(5, 1);
    const char* const textures[4] = {schemes[s][0], schemes[s][1], "prop.bmp", "cowl.bmp"};
    for (int i = 0; i < 4; ++i) {
      QVMaterial& m = *list.materials[static_cast<size_t>(i)];
      m.type = QVMaterial::kTexture;
      m.shading = QVMaterial::kFlat;
      m.flags = i == 2 ? 0 : QVMaterial::kPerspective;
      m.textureName = textures[i];
    }
    QVMaterial& struts = *list.materials[4];
    struts.type = QVMaterial::kRgb;
    struts.shading = QVMaterial::kFlat;
    struts.rgb[0] = 96, struts.rgb[1] = 70, struts.rgb[2] = 44;
    const std::vector<uint8_t> bytes = StoreMaterialList(list);
    if (bytes.empty() || !WriteFileBytes(data / PaintSchemeListName(s), bytes, &error)) return Fail(error) == 0;
  }
  return true;
}

namespace {
bool BuildAircraftTextures(const std::filesystem::path& out) {
  std::filesystem::path data;
  std::error_code ec;
  std::filesystem::create_directories(out / "data", ec);
  // An existing folder is not an error, so the step can be run again over earlier output.
  if (ec) return Fail("cannot create " + (out / "data").string()) == 0;
  return WriteAircraftTextures(out / "data");
}
}  // namespace

DATAKIT_BUILD_STEP(450, "aircraft textures", BuildAircraftTextures);

}  // namespace datakit
