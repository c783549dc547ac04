// The game's 256-colour palette, designed for this game, with its shade/haze and
// translucency tables.
#pragma once
#include <cstdint>
#include <unordered_map>

class GFXPalette;

namespace datakit {

// Layout of the game colours (entries 10-245; 0-9 and 246-255 are the static colours).
struct GamePaletteRanges {
  static constexpr int kGrey = 10, kGreyCount = 32;     // black to white
  static constexpr int kSmoke = 42, kSmokeCount = 16;   // soot to pale smoke
  static constexpr int kWeather = 58;                   // 58 cloud, 59 rain, 61 snow, 62-65 cloud greys
  static constexpr int kFire = 66, kFireCount = 16;     // embers to white heat
  static constexpr int kDusk = 82, kDuskCount = 13;     // evening violet to warm glow
  static constexpr int kSky = 95, kSkyCount = 24;       // zenith to horizon
  static constexpr int kEarth = 119, kEarthCount = 16;
  static constexpr int kGrass = 135, kGrassCount = 12;
  static constexpr int kForest = 147, kForestCount = 12;
  static constexpr int kWheat = 159, kWheatCount = 12;
  static constexpr int kWood = 171, kWoodCount = 16;
  static constexpr int kCanvas = 187, kCanvasCount = 16;
  static constexpr int kMetal = 203, kMetalCount = 16;
  static constexpr int kPaintRed = 219, kPaintRedCount = 12;
  static constexpr int kWater = 231, kWaterCount = 14;
  static constexpr int kInk = 245;
};

// Table parameters of the game palette.
constexpr int kGameShadeBits = 4;   // 16 shade levels, level 7 is normal light
constexpr int kGameHazeBits = 3;    // 8 haze levels toward the haze colour
constexpr int kGameFirstTranslucent = 10;
constexpr int kGameTranslucentRows = 85;  // colours 10-94: greys, smoke, weather, fire, dusk
constexpr int kGameTranslucencyLevels = 5;
constexpr uint32_t kGameHazeColor = 190 | 205 << 8 | 225 << 16;

// Nearest game colour (FindNearestColor) with a memo of the colours already asked.
class NearestColor {
 public:
  explicit NearestColor(const GFXPalette& palette) : palette_(palette) {}
  int operator()(uint32_t packedRgb);
  int operator()(int r, int g, int b);

 private:
  const GFXPalette& palette_;
  std::unordered_map<uint32_t, uint8_t> memo_;
};

// Entries only: static colours and the game ramps, no tables.
GFXPalette* MakeGamePaletteEntries();
// Entries with the shade/haze and translucency tables.
GFXPalette* MakeGamePalette();
// The shade/haze and translucency tables of the game's layout, for the palette's own entries.
bool BuildGamePaletteTables(GFXPalette* palette);

// The colour of entry k at a shade level and haze level, as the shade table intends it.
uint32_t ShadedColor(const GFXPalette& palette, int index, int shade, int haze);
// Source colour s drawn over destination d at translucency level L.
uint32_t BlendedColor(const GFXPalette& palette, int source, int dest, int level);

}  // namespace datakit
