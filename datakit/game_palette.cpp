/*
 * Computes the game's 256 colours from gradients between fixed stops, then derives the lookup
 * tables that shade, haze and blend them. MakeGamePaletteEntries writes the colours;
 * BuildGamePaletteTables works out each wanted colour with ShadedColor or BlendedColor and has
 * NearestColor turn it back into an index. The entries must therefore be final before the tables
 * are built. Masks, kept apart from the colours, say which entries a kind of art may be drawn in.
 */
#include "datakit/game_palette.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "datakit/datakit.h"
#include "gfx/gfx_palette.h"
#include "gfx/static_colors.h"

namespace datakit {

namespace {

// Channels run 0-255 but stay fractional, so a chain of steps is rounded once, in Pack.
struct Rgb {
  float r, g, b;
};

// Red goes in the low byte: (255, 214, 120) packs to 0x78D6FF. The clamp matters for sunlit
// colours, which can pass 255.
uint32_t Pack(float r, float g, float b) {
  auto c = [](float v) { return static_cast<uint32_t>(std::clamp(static_cast<int>(std::lround(v)), 0, 255)); };
  return c(r) | c(g) << 8 | c(b) << 16;
}

Rgb Unpack(uint32_t v) {
  return {static_cast<float>(v & 0xFF), static_cast<float>(v >> 8 & 0xFF), static_cast<float>(v >> 16 & 0xFF)};
}

Rgb EntryColor(const GFXPalette& p, int i) {
  return {static_cast<float>(p.entries[i].red), static_cast<float>(p.entries[i].green),
          static_cast<float>(p.entries[i].blue)};
}

// count entries from first along a gradient through the given stops.
void Ramp(GFXPalette* p, int first, int count, std::initializer_list<Rgb> stops) {
  const std::vector<Rgb> s(stops);
  for (int i = 0; i < count; ++i) {
    // A single entry takes the first stop; the division would otherwise be 0 / 0.
    const float t = count == 1 ? 0.0f : static_cast<float>(i) / static_cast<float>(count - 1);
    const float at = t * static_cast<float>(s.size() - 1);
    // The cap lets the last entry land exactly on the last stop, with k on the last pair and f =
    // 1. It needs at least two stops. In the six-entry glow ramp, i = 3 gives at = 1.2, so k = 1
    // and f = 0.2: a fifth of the way from (255, 196, 70) to (255, 255, 236), or (255, 208, 103).
    const size_t k = std::min(static_cast<size_t>(at), s.size() - 2);
    const float f = at - static_cast<float>(k);
    const Rgb c{s[k].r + (s[k + 1].r - s[k].r) * f, s[k].g + (s[k + 1].g - s[k].g) * f,
                s[k].b + (s[k + 1].b - s[k].b) * f};
    const uint32_t v = Pack(c.r, c.g, c.b);
    p->entries[first + i] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16), 4};
  }
}

// The colour is passed twice because Ramp interpolates between pairs of stops.
void Set(GFXPalette* p, int i, Rgb c) { Ramp(p, i, 1, {c, c}); }

}  // namespace

// Answers are remembered and never dropped, so the palette's entries must not change while this
// object is in use. It holds a reference, so the palette must also outlive it.
int NearestColor::operator()(uint32_t packed) {
  // Drops the top byte, so that colours differing only there share one memo entry.
  packed &= 0xFFFFFF;
  auto it = memo_.find(packed);
  if (it != memo_.end()) return it->second;
  const int index = palette_.FindNearestColor(packed);
  memo_.emplace(packed, static_cast<uint8_t>(index));
  return index;
}

// Clamping keeps a channel out of its neighbours' bits: 300 counts as 255 and -5 as 0.
int NearestColor::operator()(int r, int g, int b) {
  return (*this)(static_cast<uint32_t>(std::clamp(r, 0, 255) | std::clamp(g, 0, 255) << 8 |
                                       std::clamp(b, 0, 255) << 16));
}

void FillArtMask(ArtEntries kind, uint8_t mask[32]) {
  using R = GamePaletteRanges;
  // Starts with each entry allowed, then takes ranges away. Entry 16, the lamp, is bit 0 of byte
  // 2.
  std::fill(mask, mask + 32, static_cast<uint8_t>(0xff));
  auto clear = [&](int first, int count) {
    for (int i = first; i < first + count; ++i) mask[i >> 3] = static_cast<uint8_t>(mask[i >> 3] & ~(1 << (i & 7)));
  };
  clear(R::kLamp, 1);
  // The glow and the stars stay open to celestial art alone, the sky ramp to sky art alone; the
  // lamp, paint and night sky are closed to all three kinds.
  if (kind != ArtEntries::kCelestial) clear(R::kGlow, R::kGlowCount);
  if (kind != ArtEntries::kSky) clear(R::kSky, R::kSkyCount);
  clear(R::kPaint, R::kPaintCount);
  clear(R::kNightSky, R::kNightSkyCount);
  if (kind != ArtEntries::kCelestial) clear(R::kStars, R::kStarsCount);
}

// The caller owns the result. It gets a mask of its own, but no tables are built for it.
GFXPalette* CopyForArt(const GFXPalette& palette, ArtEntries kind) {
  GFXPalette* p = new GFXPalette;
  GFXPalette::SetEntries(p, palette.entries);
  p->colorMask = new uint8_t[32];
  FillArtMask(kind, p->colorMask);
  return p;
}

// The ranges do not overlap and together fill 10-245 without a gap, so the order of the calls is
// free. Changing one range's start or count means adjusting its neighbours too.
GFXPalette* MakeGamePaletteEntries() {
  using R = GamePaletteRanges;
  GFXPalette* p = new GFXPalette;
  for (int i = 0; i < 20; ++i)
    p->entries[StaticColorEntry(i)] = {kStaticColors[i].r, kStaticColors[i].g, kStaticColors[i].b, 0};
  // One grey ramp split around the lamp and the glow.
  const int greys = R::kGreyLowCount + R::kGreyHighCount;
  // Fifteen greys about 18 apart: i = 5 puts 91 in entry 15, and i = 6 puts 109 in entry 23, so
  // the ramp carries on across the gap.
  for (int i = 0; i < greys; ++i) {
    const float v = 255.0f * static_cast<float>(i) / static_cast<float>(greys - 1);
    Set(p, i < R::kGreyLowCount ? R::kGreyLow + i : R::kGreyHigh + i - R::kGreyLowCount, {v, v, v});
  }
  Set(p, R::kLamp, {255, 214, 120});
  Ramp(p, R::kGlow, R::kGlowCount, {{255, 120, 20}, {255, 196, 70}, {255, 255, 236}});
  Ramp(p, R::kSky, R::kSkyCount, {{62, 112, 196}, {104, 154, 222}, {200, 222, 240}});
  Ramp(p, R::kPaint, R::kPaintCount, {{96, 82, 52}, {236, 222, 176}});
  Set(p, 58, {250, 250, 252});
  Set(p, 59, {168, 180, 198});
  Set(p, 60, {204, 212, 224});
  Set(p, 61, {238, 242, 248});
  Set(p, 62, {222, 226, 232});
  Set(p, 63, {176, 182, 194});
  Ramp(p, R::kSmoke, R::kSmokeCount, {{30, 28, 26}, {110, 104, 98}, {206, 202, 194}});
  Ramp(p, R::kFire, R::kFireCount, {{48, 6, 2}, {160, 24, 0}, {236, 100, 8}, {255, 170, 40}});
  // Runs from light to dark, the other way round from the smoke ramp.
  Ramp(p, R::kCloud, R::kCloudCount, {{200, 205, 214}, {110, 118, 132}});
  Ramp(p, R::kEarth, R::kEarthCount, {{36, 24, 14}, {118, 82, 48}, {200, 166, 118}});
  Ramp(p, R::kGrass, R::kGrassCount, {{18, 38, 12}, {64, 104, 34}, {140, 182, 80}});
  Set(p, R::kInk, {20, 20, 26});
  Set(p, R::kInk + 1, {24, 28, 60});
  Set(p, R::kInk + 2, {30, 40, 110});
  Set(p, R::kInk + 3, {52, 72, 150});
  Set(p, R::kNight, {0, 0, 0});
  Ramp(p, R::kForest, R::kForestCount, {{12, 26, 18}, {44, 70, 40}, {104, 128, 74}});
  Ramp(p, R::kWheat, R::kWheatCount, {{92, 72, 22}, {178, 150, 64}, {238, 220, 136}});
  Set(p, R::kSunlight, {255, 236, 190});
  // The second stop lands exactly on entry 153, the lamp's daytime colour.
  Ramp(p, R::kStraw, R::kStrawCount, {{232, 216, 150}, {226, 208, 150}});
  Ramp(p, R::kWood, R::kWoodCount, {{40, 22, 10}, {140, 88, 44}, {226, 176, 112}});
  Ramp(p, R::kCanvas, R::kCanvasCount, {{66, 62, 42}, {176, 166, 126}, {246, 238, 210}});
  Ramp(p, R::kMetal, R::kMetalCount, {{28, 32, 38}, {118, 126, 136}, {228, 232, 238}});
  Ramp(p, R::kGlare, R::kGlareCount, {{255, 252, 230}, {255, 236, 170}});
  Ramp(p, R::kPaintRed, R::kPaintRedCount, {{52, 8, 8}, {196, 30, 24}, {250, 128, 104}});
  Ramp(p, R::kWater, R::kWaterCount, {{8, 28, 48}, {40, 92, 122}, {146, 194, 204}});
  // Dusk: the sky's upper entries take the violet end, the horizon the gold.
  Set(p, R::kTwilight, {52, 36, 84});
  Set(p, R::kTwilight + 1, {150, 16, 12});
  // Skips the two entries set above, leaving nine, 228-236, for the gradient.
  Ramp(p, R::kTwilight + 2, R::kTwilightCount - 2, {{120, 60, 110}, {200, 96, 100}, {246, 150, 86}, {255, 206, 130}});
  Ramp(p, R::kDeepWater, R::kDeepWaterCount, {{4, 16, 30}, {20, 56, 80}});
  Ramp(p, R::kNightSky, R::kNightSkyCount, {{10, 14, 34}, {24, 32, 64}});
  Set(p, R::kStars, {200, 210, 255});
  Set(p, R::kStars + 1, {235, 240, 255});
  Set(p, R::kStars + 2, {255, 250, 225});
  Set(p, R::kStars + 3, {255, 244, 200});
  return p;
}

GFXPalette* MakeSceneryPalette() {
  GFXPalette* p = MakeGamePaletteEntries();
  p->colorMask = new uint8_t[32];
  FillArtMask(ArtEntries::kScenery, p->colorMask);
  return p;
}

// Shade 0 is black and shade 7 leaves the colour as it is. At shade 15 the gain is 0.35, so a grey
// of 100 becomes (135, 132, 126).
uint32_t ShadedColor(const GFXPalette& p, int index, int shade, int haze) {
  const int levels = 1 << kGameShadeBits, hazes = 1 << kGameHazeBits;
  const int normal = (levels - 1) / 2;
  Rgb c = EntryColor(p, index);
  if (shade <= normal) {
    const float f = static_cast<float>(shade) / static_cast<float>(normal);
    c = {c.r * f, c.g * f, c.b * f};
  } else {
    // Above normal light is sunshine: the colour grows brighter and a little warmer, up to a
    // quarter brighter in full sun, keeping its hue and depth (a field in the noon sun is still
    // the field, not a pale wash).
    const float f = kSunlitGain * static_cast<float>(shade - normal) / static_cast<float>(levels - 1 - normal);
    const Rgb sun = Unpack(kSunlitTint);
    c = {c.r * (1 + f * sun.r / 255), c.g * (1 + f * sun.g / 255), c.b * (1 + f * sun.b / 255)};
  }
  // Haze is mixed in after the shading, so dark colours fade toward it too. At the top level, 7, t
  // is 0.85, which leaves some of the colour showing.
  const Rgb h = Unpack(kGameHazeColor);
  const float t = 0.85f * static_cast<float>(haze) / static_cast<float>(hazes - 1);
  return Pack(c.r + (h.r - c.r) * t, c.g + (h.g - c.g) * t, c.b + (h.b - c.b) * t);
}

// The source's weight falls as the level rises: 0.75, 0.5 and 0.25 at levels 1, 2 and 3. Levels 0
// and 4 would be pure source and pure destination.
uint32_t BlendedColor(const GFXPalette& p, int source, int dest, int level) {
  const float w = 1.0f - static_cast<float>(level) / static_cast<float>(kGameTranslucencyLevels - 1);
  const Rgb s = EntryColor(p, source), d = EntryColor(p, dest);
  return Pack(s.r * w + d.r * (1 - w), s.g * w + d.g * (1 - w), s.b * w + d.b * (1 - w));
}

bool BuildGamePaletteTables(GFXPalette* p) {
  // One memo serves both tables. It reads the entries as they are now, so they must be complete
  // before this call.
  NearestColor nearest(*p);
  if (!p->AllocShadeTable(kGameShadeBits, kGameHazeBits) ||
      !p->AllocTranslucencyTables(kGameFirstTranslucent, kGameTranslucentRows, kGameTranslucencyLevels))
    return false;
  for (int haze = 0; haze < (1 << kGameHazeBits); ++haze)
    for (int shade = 0; shade < (1 << kGameShadeBits); ++shade) {
      // Haze selects a block of 16 shade rows of 256 bytes: haze 2 at shade 7 is row 39, starting
      // at byte 9984.
      uint8_t* row = p->shadeTable + ((haze << kGameShadeBits) + shade) * 256;
      // Colour 0 stays 0 so transparent texels keep their meaning through shading.
      row[0] = 0;
      for (int k = 1; k < 256; ++k) {
        // An entry that keeps its colour keeps its index, so entries no art chooses (the sky,
        // the stars) still draw as themselves in normal light.
        const uint32_t c = ShadedColor(*p, k, shade, haze);
        const GFXPaletteEntry& e = p->entries[k];
        // Equal colours would otherwise fall together on one index: entries 10 and 127 are both
        // black, and this test keeps them apart. Static entries go through the search even when
        // unchanged.
        row[k] = static_cast<uint8_t>(k >= 10 && k <= 245 && c == (e.red | e.green << 8 | static_cast<uint32_t>(e.blue) << 16) ? k : nearest(c));
      }
    }
  // The first and last levels get no table, since they need no mixing.
  for (int level = 1; level <= kGameTranslucencyLevels - 2; ++level)
    for (int r = 0; r < kGameTranslucentRows; ++r) {
      const int source = kGameFirstTranslucent + r;
      // Level 2 with source 20 is row 85 + 10 = 95, starting at byte 24320.
      uint8_t* row = p->translucencyTables + ((level - 1) * kGameTranslucentRows + r) * 256;
      for (int d = 0; d < 256; ++d) row[d] = static_cast<uint8_t>(nearest(BlendedColor(*p, source, d, level)));
    }
  return true;
}

// The caller owns the palette. If the tables cannot be allocated, the entries are freed as well,
// so a half-built palette is never returned.
GFXPalette* MakeGamePalette() {
  GFXPalette* p = MakeGamePaletteEntries();
  if (p != nullptr && !BuildGamePaletteTables(p)) {
    delete p;
    return nullptr;
  }
  return p;
}

namespace {

int PalCommand(const std::vector<std::string>& args) {
  bool riff = false;
  std::string out;
  for (auto& a : args) {
    if (a == "--riff")
      riff = true;
    else if (out.empty())
      out = a;
    else
      return Fail("usage: datakit pal [--riff] OUT");
  }
  if (out.empty()) return Fail("usage: datakit pal [--riff] OUT");
  // The RIFF form is written from the entries alone, so the costly tables are not built for it.
  GFXPalette* p = riff ? MakeGamePaletteEntries() : MakeGamePalette();
  if (!p) return Fail("out of memory building the palette tables");
  // The result is kept so that the palette can be freed before either return value is chosen.
  const bool ok = GFXPalette::SaveFile(p, out.c_str(), riff ? GFXPalette::kWriteRiff : 0);
  delete p;
  return ok ? 0 : Fail("cannot write " + out);
}

}  // namespace

DATAKIT_COMMAND("pal", "pal [--riff] OUT\n"
                       "      write the game palette: PPAL with shade/haze and translucency tables, or RIFF",
                PalCommand);

}  // namespace datakit
