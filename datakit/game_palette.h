// The game's 256-colour palette, designed for this game, with its shade/haze and
// translucency tables.
#pragma once
#include <cstdint>
#include <unordered_map>

class GFXPalette;

namespace datakit {

// Layout of the game colours (entries 10-245; 0-9 and 246-255 are the static colours). The flight's
// palette manager gives some entries fixed jobs, so the ramps sit around them: 10-15 and 23-31 dim
// with the day, 16 and 17-22 never dim (a lamp, and the glow of fire), 32-47 are the sky (dimmed
// by the sky's own level and tinted at dusk from 226-236), 48-63 take an aircraft's paint overlay,
// 127 is the night and blackout colour, 150 the sunlight, 153 the lamp's daytime colour, 202-204
// the sun's glare, 227 the wound tint, 239-241 the night sky and 242-245 the stars, moon and sun.
struct GamePaletteRanges {
  static constexpr int kGreyLow = 10, kGreyLowCount = 6;     // black to dark grey
  static constexpr int kLamp = 16;
  static constexpr int kGlow = 17, kGlowCount = 6;           // fire's hot end, unlit by night
  static constexpr int kGreyHigh = 23, kGreyHighCount = 9;   // grey to white
  static constexpr int kSky = 32, kSkyCount = 16;            // zenith to horizon
  static constexpr int kPaint = 48, kPaintCount = 10;        // default dope, replaced by a paint overlay
  static constexpr int kWeather = 58;                        // 58 cloud, 59 rain, 61 snow, 62-63 cloud greys
  static constexpr int kSmoke = 64, kSmokeCount = 16;        // soot to pale smoke
  static constexpr int kFire = 80, kFireCount = 10;          // embers to flame
  static constexpr int kCloud = 90, kCloudCount = 5;         // cloud greys
  static constexpr int kEarth = 95, kEarthCount = 16;
  static constexpr int kGrass = 111, kGrassCount = 12;
  static constexpr int kInk = 123, kInkCount = 4;            // ink and deep blues
  static constexpr int kNight = 127;
  static constexpr int kForest = 128, kForestCount = 12;
  static constexpr int kWheat = 140, kWheatCount = 10;
  static constexpr int kSunlight = 150;
  static constexpr int kStraw = 151, kStrawCount = 3;        // 153 is the lamp's daytime colour
  static constexpr int kWood = 154, kWoodCount = 16;
  static constexpr int kCanvas = 170, kCanvasCount = 16;
  static constexpr int kMetal = 186, kMetalCount = 16;
  static constexpr int kGlare = 202, kGlareCount = 3;
  static constexpr int kPaintRed = 205, kPaintRedCount = 12;
  static constexpr int kWater = 217, kWaterCount = 9;
  static constexpr int kTwilight = 226, kTwilightCount = 11;  // dusk violet to sunset gold; 227 is the wound red
  static constexpr int kDeepWater = 237, kDeepWaterCount = 2;
  static constexpr int kNightSky = 239, kNightSkyCount = 3;
  static constexpr int kStars = 242, kStarsCount = 4;        // 244 the moon, 245 the sun
};

// Which entries the flight's pictures may be drawn in: scenery keeps off the entries the flight
// animates; the sky's art may use the sky; the sun and moon take the unlit and star entries.
enum class ArtEntries { kScenery, kSky, kCelestial };
// The 32-byte mask (bit set: the entry may be chosen) of a kind of art.
void FillArtMask(ArtEntries kind, uint8_t mask[32]);
// A copy of palette's entries choosing only entries of kind (for drawing that kind of art).
GFXPalette* CopyForArt(const GFXPalette& palette, ArtEntries kind);

// Table parameters of the game palette.
constexpr int kGameShadeBits = 4;   // 16 shade levels, level 7 is normal light
constexpr int kGameHazeBits = 3;    // 8 haze levels toward the haze colour
constexpr int kGameFirstTranslucent = 10;
constexpr int kGameTranslucentRows = 85;  // colours 10-94: greys, glow, sky, dope, weather, smoke, fire, cloud
constexpr int kGameTranslucencyLevels = 5;
constexpr uint32_t kGameHazeColor = 190 | 205 << 8 | 225 << 16;
// Rows above normal light: full sun brightens a colour by this much at most, each channel in
// proportion to the sunlight's tint (red fullest, blue least).
constexpr float kSunlitGain = 0.35f;
constexpr uint32_t kSunlitTint = 255 | 236 << 8 | 190 << 16;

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

// Entries only: static colours and the game ramps, no tables. Shell pictures may use every entry.
GFXPalette* MakeGamePaletteEntries();
// The same entries with the scenery mask: what the flight's pictures are drawn in.
GFXPalette* MakeSceneryPalette();
// Entries with the shade/haze and translucency tables.
GFXPalette* MakeGamePalette();
// The shade/haze and translucency tables of the game's layout, for the palette's own entries.
bool BuildGamePaletteTables(GFXPalette* palette);

// The colour of entry k at a shade level and haze level, as the shade table intends it.
uint32_t ShadedColor(const GFXPalette& palette, int index, int shade, int haze);
// Source colour s drawn over destination d at translucency level L.
uint32_t BlendedColor(const GFXPalette& palette, int source, int dest, int level);

}  // namespace datakit
