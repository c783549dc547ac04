// Build step 452: the textures of the sample material lists besides the aircraft's doped linen:
// tent canvas, planking, fields seen from the air, woods from above and rippled water, drawn in
// the game palette.
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "datakit/art_canvas.h"
#include "datakit/datakit.h"
#include "datakit/game_palette.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"

namespace datakit {
namespace {

// Repeatable grain, so every build draws the same pictures.
float Noise(int x, int y, int seed) {
  uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^ static_cast<uint32_t>(seed) * 83492791u;
  h = (h ^ (h >> 15)) * 2246822519u;
  h = (h ^ (h >> 13)) * 3266489917u;
  return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

// Smooth noise over cells of the given size, wrapping at the texture's edge so it tiles.
float Smooth(int x, int y, int cell, int size, int seed) {
  const int cells = size / cell;
  const float fx = static_cast<float>(x) / cell, fy = static_cast<float>(y) / cell;
  const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
  const float tx = fx - x0, ty = fy - y0;
  auto at = [&](int cx, int cy) { return Noise(cx % cells, cy % cells, seed); };
  const float top = at(x0, y0) * (1 - tx) + at(x0 + 1, y0) * tx;
  const float bottom = at(x0, y0 + 1) * (1 - tx) + at(x0 + 1, y0 + 1) * tx;
  return top * (1 - ty) + bottom * ty;
}

Color Scale(Color c, float k) { return {c.r * k, c.g * k, c.b * k}; }

// Heavy cotton duck of a bell tent: a coarse basket weave, a little weathered.
void TentCanvas(Canvas& c) {
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) {
      const bool warp = ((x / 2) + (y / 2)) & 1;
      const float weave = warp ? 1.04f : 0.93f;
      const float stain = 0.9f + 0.12f * Smooth(x, y, 16, c.width(), 11);
      c.Set(x, y, Scale({176, 160, 122}, weave * stain * (0.96f + 0.06f * Noise(x, y, 12))), true);
    }
}

// Weathered deal planks, 16 pixels wide, with grain and a nail at each end.
void Planks(Canvas& c) {
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) {
      const int plank = x / 16;
      const float shift = 3.0f * std::sin(y * 0.09f + plank * 1.7f);
      const float grain = 0.85f + 0.2f * std::fabs(std::sin((x + shift) * 1.3f + plank));
      const bool gap = x % 16 == 15;
      const float tone = 0.9f + 0.15f * Noise(plank, 0, 13);
      Color wood = Scale({150, 108, 66}, grain * tone);
      if (gap) wood = {52, 36, 24};
      c.Set(x, y, wood, true);
    }
  for (int plank = 0; plank < c.width() / 16; ++plank)
    for (float ny : {4.0f, static_cast<float>(c.height()) - 5.0f})
      c.FillDisc({plank * 16 + 7.5f, ny}, 1.2f, {70, 66, 62});
}

// Farmland from a few thousand feet: strips of wheat, pasture and ploughed earth with furrows.
void Fields(Canvas& c) {
  const Color crops[4] = {{176, 158, 84}, {92, 128, 60}, {118, 88, 58}, {132, 146, 70}};
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) {
      const int strip = (x / 16 + (y / 32) * 3) % 4;
      const bool hedge = x % 16 == 0 || y % 32 == 0;
      float k = 0.9f + 0.15f * Smooth(x, y, 8, c.width(), 14 + strip);
      if (strip == 2) k *= (y % 3 == 0) ? 0.82f : 1.0f;  // furrows
      const Color col = hedge ? Color{54, 74, 38} : Scale(crops[strip], k);
      c.Set(x, y, col, true);
    }
}

// Woods from above: crowded round crowns, darker where they shade each other.
void Woods(Canvas& c) {
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) c.Set(x, y, Scale({34, 52, 28}, 0.9f + 0.2f * Noise(x, y, 15)));
  for (int i = 0; i < 60; ++i) {
    const float cx = Noise(i, 1, 16) * c.width(), cy = Noise(i, 2, 16) * c.height();
    const float r = 4.0f + 4.0f * Noise(i, 3, 16);
    const Color crown = Scale({58, 92, 42}, 0.8f + 0.35f * Noise(i, 4, 16));
    // Drawn at the wrapped positions too, so the texture tiles.
    for (float ox : {-1.0f, 0.0f, 1.0f})
      for (float oy : {-1.0f, 0.0f, 1.0f}) {
        const Point p{cx + ox * c.width(), cy + oy * c.height()};
        c.FillDisc(p, r, Scale(crown, 0.75f), 1.0f, 1.5f);
        c.FillDisc({p.x - r * 0.25f, p.y - r * 0.25f}, r * 0.6f, crown, 0.9f, 1.5f);
      }
  }
}

// A river or a pond: slate blue with slow ripples and glints.
void Water(Canvas& c) {
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) {
      const float ripple = std::sin((x + 2.0f * std::sin(y * 0.2f)) * 0.39f) * std::sin(y * 0.29f);
      const float k = 0.92f + 0.08f * ripple + 0.06f * Smooth(x, y, 16, c.width(), 17);
      Color col = Scale({58, 82, 104}, k);
      if (ripple > 0.9f && Noise(x, y, 18) > 0.6f) col = {150, 168, 180};
      c.Set(x, y, col, true);
    }
}

struct PeriodTexture {
  const char* name;
  void (*draw)(Canvas&);
};
const PeriodTexture kTextures[] = {
    {"canvas.bmp", TentCanvas}, {"wood.bmp", Planks}, {"fields.bmp", Fields},
    {"forest.bmp", Woods},      {"water.bmp", Water},
};

bool BuildPeriodTextures(const std::filesystem::path& out) {
  std::unique_ptr<GFXPalette> palette(MakeSceneryPalette());
  if (!palette) return Fail("out of memory for the palette") == 0;
  std::error_code ec;
  std::filesystem::create_directories(out / "data", ec);
  for (const PeriodTexture& t : kTextures) {
    Canvas c(64, 64, {0, 0, 0});
    t.draw(c);
    std::unique_ptr<GFXBitmap> b(c.Quantise(*palette));
    const std::string path = (out / "data" / t.name).string();
    if (!b || !GFXBitmap::SaveFile(b.get(), path.c_str(), 0)) return Fail("cannot write " + path) == 0;
  }
  return true;
}

}  // namespace

DATAKIT_BUILD_STEP(452, "period textures", BuildPeriodTextures);

}  // namespace datakit
