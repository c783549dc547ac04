#include "datakit/sky_art.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "datakit/art_canvas.h"
#include "datakit/datakit.h"
#include "datakit/game_palette.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"

namespace datakit {
namespace {

constexpr float kPi = 3.14159265f;

float Smooth(float t) { return t * t * (3.0f - 2.0f * t); }

// Value noise that repeats every `period` cells, so a layer tiles without a seam.
float TiledNoise(float x, float y, int period, int salt) {
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const float fx = Smooth(x - static_cast<float>(x0)), fy = Smooth(y - static_cast<float>(y0));
  auto at = [&](int cx, int cy) { return CellHash(((cx % period) + period) % period, ((cy % period) + period) % period, salt); };
  const float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * fx;
  const float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * fx;
  return a + (b - a) * fy;
}

// Four octaves, 0..1, tiling over a 256-pixel picture.
float Clouds(int px, int py, int salt) {
  float sum = 0, weight = 0, amplitude = 1;
  for (int octave = 0; octave < 4; ++octave) {
    const int period = 4 << octave;
    const float scale = static_cast<float>(period) / 256.0f;
    sum += amplitude * TiledNoise(static_cast<float>(px) * scale, static_cast<float>(py) * scale, period, salt + octave);
    weight += amplitude;
    amplitude *= 0.5f;
  }
  return sum / weight;
}

// The layer overhead, seen from below: a heavier weather covers more of the sky and the cloud
// bellies darken. Gaps are colour 0, through which the sky band shows.
GFXBitmap* CloudLayer(int level, const GFXPalette& palette) {
  Canvas c(256, 256, {0, 0, 0});
  std::vector<float> mask(256 * 256, 0.0f);
  static constexpr float kCover[6] = {0, 0.68f, 0.58f, 0.47f, 0.36f, 0.28f};
  static constexpr Color kLit[6] = {{}, {246, 246, 242}, {232, 232, 230}, {206, 208, 210}, {178, 180, 184}, {150, 152, 158}};
  static constexpr Color kBelly[6] = {{}, {196, 200, 210}, {170, 174, 184}, {140, 144, 152}, {112, 116, 124}, {92, 94, 102}};
  const float threshold = kCover[level];
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      const float n = Clouds(x, y, 40 + level * 7);
      if (n < threshold) continue;
      const float depth = std::min((n - threshold) / (1.0f - threshold) * 2.2f, 1.0f);
      c.Set(x, y, Mix(kLit[level], kBelly[level], depth), true);
      mask[static_cast<size_t>(y) * 256 + x] = 1.0f;
    }
  return c.Quantise(palette, &mask);
}

// One bank of cumulus on the horizon, 128 x 128, drawn upright with its base at the bottom.
void Bank(Canvas& c, std::vector<float>& cover, int ox, int oy, int level, int salt) {
  static constexpr Color kTop[6] = {{226, 230, 238}, {250, 250, 246}, {236, 236, 234}, {206, 208, 212}, {176, 178, 184}, {150, 152, 158}};
  static constexpr Color kBase[6] = {{196, 204, 220}, {190, 196, 210}, {166, 170, 180}, {138, 142, 150}, {112, 114, 122}, {92, 94, 100}};
  // Clear weather is a low haze; then ever taller and denser banks.
  static constexpr float kHeight[6] = {0.18f, 0.45f, 0.6f, 0.75f, 0.9f, 0.98f};
  const float tallest = kHeight[level] * 120.0f;
  for (int x = 0; x < 128; ++x) {
    const float u = static_cast<float>(x) / 128.0f;
    // Puffs: a few humps, softened toward the picture's sides so banks sit apart.
    float top = 0;
    for (int k = 0; k < 5; ++k) {
      const float centre = 0.1f + 0.2f * static_cast<float>(k) + (CellHash(k, salt, 3) - 0.5f) * 0.12f;
      const float width = 0.12f + CellHash(k, salt, 4) * 0.1f;
      const float d = (u - centre) / width;
      top = std::max(top, (0.45f + 0.55f * CellHash(k, salt, 5)) * std::exp(-d * d));
    }
    const float edge = std::min(1.0f, std::min(u, 1.0f - u) * 8.0f);
    const float height = tallest * top * edge;
    for (int y = 0; y < 128; ++y) {
      const float h = static_cast<float>(127 - y);  // above the base
      const float ragged = (TiledNoise(static_cast<float>(x) / 6.0f, static_cast<float>(y) / 6.0f, 64, salt) - 0.5f) * 10.0f;
      if (h > height + ragged || height < 2.0f) continue;
      const float t = height > 0 ? std::clamp(h / height, 0.0f, 1.0f) : 0.0f;
      c.Set(ox + x, oy + y, Mix(kBase[level], kTop[level], Smooth(t)), true);
      cover[static_cast<size_t>(oy + y) * 256 + static_cast<size_t>(ox + x)] = 1.0f;
    }
  }
}

GFXBitmap* HorizonAtlas(int level, const GFXPalette& palette) {
  Canvas upright(256, 256, {0, 0, 0});
  std::vector<float> cover(256 * 256, 0.0f);
  for (int k = 0; k < 4; ++k) Bank(upright, cover, (k & 1) * 128, (k >> 1) * 128, level, level * 11 + k);
  GFXBitmap* b = upright.Quantise(palette, &cover);
  if (!b) return nullptr;
  // The band's texture runs from its base upward: each image's first row is its bottom.
  for (int half = 0; half < 2; ++half)
    for (int y = 0; y < 64; ++y)
      std::swap_ranges(b->Row(half * 128 + y), b->Row(half * 128 + y) + 256, b->Row(half * 128 + 127 - y));
  return b;
}

// The sun as an engraver would cut it: a bright disc in a ring of short straight rays.
GFXBitmap* SunArt(const GFXPalette& palette) {
  Canvas c(32, 32, {0, 0, 0});
  const Point centre{15.5f, 15.5f};
  for (int k = 0; k < 16; ++k) {
    const float a = static_cast<float>(k) * kPi / 8;
    const float inner = 9.5f, outer = k % 2 ? 13.0f : 15.0f;
    c.StrokeLine({centre.x + inner * std::cos(a), centre.y + inner * std::sin(a)},
                 {centre.x + outer * std::cos(a), centre.y + outer * std::sin(a)}, 0.9f, {255, 214, 120});
  }
  c.FillDisc(centre, 8.5f, {255, 226, 150});
  c.FillDisc(centre, 6.5f, {255, 246, 214});
  std::vector<float> mask(32 * 32, 0.0f);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const Color p = c.Get(x, y);
      mask[static_cast<size_t>(y) * 32 + x] = p.r + p.g + p.b > 200.0f ? 1.0f : 0.0f;
    }
  return c.Quantise(palette, &mask);
}

// The moon of a phase (0 new, 4 full): the lit part is bounded by the limb and the terminator's
// ellipse. By night it is a pale silver; by day a faint chalk white with a blue shadow side.
GFXBitmap* MoonArt(int phase, bool night, const GFXPalette& palette) {
  constexpr int kSize = 16;
  Canvas c(kSize, kSize, {0, 0, 0});
  std::vector<float> mask(kSize * kSize, 0.0f);
  const float r = 6.5f, cx = 7.5f, cy = 7.5f;
  // The terminator's half-width and which side is lit: waxing lights the right.
  const float angle = static_cast<float>(phase) * kPi / 4;
  const float k = std::cos(angle);  // 1 new, -1 full
  const bool waxing = phase <= 4;
  const Color lit = night ? Color{232, 232, 214} : Color{236, 238, 240};
  const Color dark = night ? Color{40, 44, 66} : Color{150, 170, 206};
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const float dx = (static_cast<float>(x) - cx) / r, dy = (static_cast<float>(y) - cy) / r;
      if (dx * dx + dy * dy > 1.0f) continue;
      const float half = std::sqrt(std::max(0.0f, 1.0f - dy * dy));
      const float s = waxing ? dx : -dx;
      const bool isLit = s > k * half;
      // A new moon still shows its disc faintly by night; by day it is not seen at all.
      if (!isLit && !night) continue;
      const float grain = (CellHash(x, y, 77) - 0.5f) * 18.0f;
      const Color base = isLit ? lit : dark;
      c.Set(x, y, {base.r + grain, base.g + grain, base.b + grain});
      mask[static_cast<size_t>(y) * kSize + x] = 1.0f;
    }
  return c.Quantise(palette, &mask);
}

// An aircraft's outline seen from above: wings, tailplane and fuselage, dark, on colour 0.
GFXBitmap* AircraftShadow(const GFXPalette& palette) {
  Canvas c(64, 64, {0, 0, 0});
  const Color shade{28, 30, 26};
  c.FillPolygon({{3, 18}, {61, 18}, {61, 27}, {3, 27}}, shade);       // upper wing
  c.FillPolygon({{29, 6}, {35, 6}, {36, 58}, {28, 58}}, shade);       // fuselage
  c.FillPolygon({{19, 50}, {45, 50}, {45, 57}, {19, 57}}, shade);     // tailplane
  c.FillDisc({32, 8}, 4.0f, shade);                                   // engine and propeller disc
  std::vector<float> mask(64 * 64, 0.0f);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) mask[static_cast<size_t>(y) * 64 + x] = c.Get(x, y).g > 10.0f ? 1.0f : 0.0f;
  return c.Quantise(palette, &mask);
}

// A ground object's shadow: dark toward the object, softening along the sweep.
GFXBitmap* GroundShadow(const GFXPalette& palette) {
  Canvas c(32, 32, {0, 0, 0});
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const float t = static_cast<float>(y) / 31.0f;
      const float v = 24.0f + 30.0f * t;
      c.Set(x, y, {v, v + 2, v - 2}, true);
    }
  return c.Quantise(palette);
}

std::string Numbered(const char* format, int n) {
  char name[32];
  std::snprintf(name, sizeof name, format, n);
  return name;
}

}  // namespace

std::vector<std::string> SkyArtFiles() {
  std::vector<std::string> files;
  for (int level = 1; level <= 5; ++level) files.push_back(Numbered("tl-cld%d.bmp", level));
  for (int level = 0; level <= 5; ++level) files.push_back(Numbered("hz-cld%d.bmp", level));
  files.push_back("Sun.bmp");
  for (int phase = 0; phase < 8; ++phase) {
    files.push_back(Numbered("Moon%dn.bmp", phase));
    files.push_back(Numbered("Moon%dd.bmp", phase));
  }
  files.push_back("sp01.bmp");
  for (int n = 1; n <= 3; ++n) files.push_back(Numbered("sg%02x.bmp", n));
  return files;
}

GFXBitmap* DrawSkyArt(const std::string& name, const GFXPalette& palette) {
  int n = 0;
  char kind = 0;
  // Clouds and horizons dim and redden with the sky; the sun and moon shine on at night.
  const std::unique_ptr<GFXPalette> sky(CopyForArt(palette, ArtEntries::kSky));
  const std::unique_ptr<GFXPalette> bodies(CopyForArt(palette, ArtEntries::kCelestial));
  if (std::sscanf(name.c_str(), "tl-cld%d.bmp", &n) == 1 && n >= 1 && n <= 5) return CloudLayer(n, *sky);
  if (std::sscanf(name.c_str(), "hz-cld%d.bmp", &n) == 1 && n >= 0 && n <= 5) return HorizonAtlas(n, *sky);
  if (name == "Sun.bmp") return SunArt(*bodies);
  if (std::sscanf(name.c_str(), "Moon%1d%c.bmp", &n, &kind) == 2 && n >= 0 && n < 8 && (kind == 'n' || kind == 'd'))
    return MoonArt(n, kind == 'n', *bodies);
  if (name == "sp01.bmp") return AircraftShadow(palette);
  if (std::sscanf(name.c_str(), "sg%02x.bmp", &n) == 1 && n >= 1 && n <= 3) return GroundShadow(palette);
  return nullptr;
}

bool BuildSkyArt(const std::filesystem::path& out) {
  // Drawn in the clear-weather colours of the game palette.
  std::unique_ptr<GFXPalette> palette(MakeSceneryPalette());
  if (!palette) return Fail("out of memory for the palette") == 0;
  for (const std::string& name : SkyArtFiles()) {
    std::unique_ptr<GFXBitmap> b(DrawSkyArt(name, *palette));
    const std::string path = (out / "data" / name).string();
    if (!b || !GFXBitmap::SaveFile(b.get(), path.c_str(), 0)) return Fail("cannot write " + path) == 0;
  }
  return true;
}

DATAKIT_BUILD_STEP(366, "sky art", BuildSkyArt);

}  // namespace datakit
