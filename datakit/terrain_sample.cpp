// Build step 400 and "datakit ted": the sample front sector "vorel1.ted" (and "vorel4.ted", the
// multiplayer map, the same sector), and terrain volumes from height bitmaps.
#include "datakit/terrain_sample.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "gfx/chunk_file.h"
#include "datakit/datakit.h"
#include "datakit/ground_textures.h"
#include "render3d/shapes/material.h"

namespace datakit {
namespace {

constexpr int32_t kSamples = 257;  // 256 x 256 cells of 512 units: 2^14 nodes, the most a level can address
// Goes into every Hash value, so a change here reshapes farmland, river, ridge and fields
// together.
constexpr uint32_t kSeed = 0x5EC7;
// Materials of the sector's list row.
enum : uint8_t { kPasture = 0, kPlough = 1, kWheat = 2, kWater = 3, kScrub = 4, kWoods = 5 };
// The town sits in the root's level-4 cell (3, 11): 16 x 16 finest cells.
constexpr int32_t kTownLevel = 4, kTownCellX = 3, kTownCellY = 11;
// Height index of the town's ground. SampleHeight flattens the sector to it and the town block
// keeps it along its border, so the two surfaces meet without a step.
constexpr int32_t kPlateau = 64;

uint32_t Hash(int32_t x, int32_t y, uint32_t salt) {
  uint32_t h = static_cast<uint32_t>(x) * 0x8DA6B343u ^ static_cast<uint32_t>(y) * 0xD8163841u ^ (kSeed + salt) * 0xCB1AB31Fu;
  h ^= h >> 13;
  h *= 0x85EBCA6Bu;
  h ^= h >> 16;
  return h;
}

double Value(int32_t x, int32_t y, uint32_t salt) { return (Hash(x, y, salt) & 0xFFFF) / 65535.0; }

// Smooth value noise in 0..1.
double Noise(double x, double y, uint32_t salt) {
  const int32_t xi = static_cast<int32_t>(std::floor(x)), yi = static_cast<int32_t>(std::floor(y));
  const double fx = x - xi, fy = y - yi;
  // The smoothstep curve is level at 0 and 1, so neighbouring noise squares join without creases;
  // 0.5 stays 0.5 and 0.25 becomes 0.15625.
  const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const double a = Value(xi, yi, salt), b = Value(xi + 1, yi, salt);
  const double c = Value(xi, yi + 1, salt), d = Value(xi + 1, yi + 1, salt);
  return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// Adds four octaves of noise, each half as strong and twice as fine as the one before. The weights
// 0.5, 0.25, 0.125 and 0.0625 sum to 0.9375, so the division brings the result back to 0..1. A
// call uses up salt to salt + 3.
double Fbm(double x, double y, uint32_t salt) {
  double sum = 0, amp = 0.5, f = 1;
  for (int o = 0; o < 4; ++o, amp *= 0.5, f *= 2) sum += amp * Noise(x * f, y * f, salt + o);
  return sum / 0.9375;
}

// The river's course: its u for a given v (both 0..1 across the sector).
double RiverU(double v) { return 0.36 + 0.07 * std::sin(v * 7.0) + 0.03 * (Fbm(v * 3.0, 0.5, 40) - 0.5); }

double RidgeDistance(double u, double v) {
  // The ridge runs from (0.68, 0) to (0.92, 1), its crest wandering a little.
  u += 0.06 * (Fbm(v * 2.5, 2.5, 60) - 0.5);
  const double ax = 0.68, ay = 0.0, bx = 0.92, by = 1.0;
  // Projects the point onto the ridge line. The denominator is the line's squared length, where
  // 1.0 is the v part, and the clamp keeps the nearest point between the two ends.
  const double t = std::clamp(((u - ax) * (bx - ax) + (v - ay) * (by - ay)) / ((bx - ax) * (bx - ax) + 1.0), 0.0, 1.0);
  return std::hypot(u - (ax + t * (bx - ax)), v - (ay + t * (by - ay)));
}

// Distance in finest cells from the town's square (0 inside).
double TownDistance(double cx, double cy) {
  // The square spans x 48 to 64 and y 176 to 192, so (70, 200) is hypot(6, 8) = 10 cells away,
  // just where SampleHeight stops blending.
  const double x0 = kTownCellX * 16, y0 = kTownCellY * 16, x1 = x0 + 16, y1 = y0 + 16;
  const double dx = std::max({x0 - cx, 0.0, cx - x1}), dy = std::max({y0 - cy, 0.0, cy - y1});
  return std::hypot(dx, dy);
}

// Height index of vertex (x, y), y counted from the sector's south edge.
int32_t SampleHeight(int32_t x, int32_t y) {
  const double u = x / 256.0, v = y / 256.0;
  double h = 38 + 22 * Fbm(u * 4, v * 4, 1);  // rolling farmland
  const double river = std::fabs(u - RiverU(v));
  h -= 26 * std::exp(-(river / 0.07) * (river / 0.07));  // the valley
  // Farmland starts at 38 or more and the valley takes off at most 26, so the ground is still at
  // 12 or above and the cut leaves the channel level at 10.
  if (river < 0.012) h = std::min(h, 10.0);  // the water
  const double ridge = RidgeDistance(u, v);
  // The rise is at most 187.5 on the crest and falls to a quarter of its strength at distance
  // 0.07. On top of 60 for the highest farmland that makes 247.5, still below the clamp.
  if (ridge < 0.14) h += 150 * std::pow(1 - ridge / 0.14, 2) * (0.75 + 0.5 * Fbm(u * 9, v * 9, 7));
  const double town = TownDistance(x, y);
  // Blended last so that it overrides hill and valley. Distance 0 gives exactly 64, and a height
  // of 100 five cells out becomes 64 + 36 * 0.25 = 73.
  if (town < 10) h = kPlateau + (h - kPlateau) * (town / 10.0) * (town / 10.0);  // the plateau
  // 255 is kept out because that index stands for no height.
  return std::clamp(static_cast<int32_t>(std::lround(h)), 0, 254);
}

// The order of the tests decides: water wins over scrub, scrub over woods, and farm plots take
// what is left. The position is the cell's centre, but the caller passes the height of its
// south-west vertex.
uint8_t SampleMaterial(int32_t x, int32_t y, int32_t height) {
  const double u = (x + 0.5) / 256.0, v = (y + 0.5) / 256.0;
  if (std::fabs(u - RiverU(v)) < 0.012) return kWater;
  if (RidgeDistance(u, v) < 0.06 || height > 150) return kScrub;
  if (RidgeDistance(u, v) < 0.11) return kWoods;
  // Farm plots of 12 x 16 cells (about 750 by 1000 yards), some strips split in half.
  const uint32_t plot = Hash(x / 12, y / (Hash(x / 12, 0, 3) & 1 ? 8 : 16), 5);
  // Repeats set the shares: out of eight plots, on average, three are pasture, two plough, two
  // wheat and one woods.
  static constexpr uint8_t kFarm[] = {kPasture, kPlough, kWheat, kPasture, kWheat, kWoods, kPlough, kPasture};
  return kFarm[plot % 8];
}

}  // namespace

// The sampling functions count y from the south edge while the bitmaps keep that edge in their
// last row, so each row index is flipped: y = 0 goes into row 256 of the heights and row 255 of
// the materials. Heights belong to vertices and materials to cells, hence 257 against 256 a side.
SampleTerrainSources MakeSampleTerrainSources() {
  SampleTerrainSources s;
  s.heights.reset(GFXBitmap::Create(kSamples, kSamples, 8));
  s.materials.reset(GFXBitmap::Create(kSamples - 1, kSamples - 1, 8));
  s.town.reset(GFXBitmap::Create(17, 17, 8));
  for (int32_t y = 0; y < kSamples; ++y)
    for (int32_t x = 0; x < kSamples; ++x) s.heights->Row(kSamples - 1 - y)[x] = static_cast<uint8_t>(SampleHeight(x, y));
  for (int32_t y = 0; y < kSamples - 1; ++y)
    for (int32_t x = 0; x < kSamples - 1; ++x)
      s.materials->Row(kSamples - 2 - y)[x] = SampleMaterial(x, y, SampleHeight(x, y));
  // The town: the plateau with a church mound and a lower market square; its edges meet the sector.
  for (int32_t y = 0; y < 17; ++y)
    for (int32_t x = 0; x < 17; ++x) {
      // Border vertices keep exactly kPlateau; inside, the mound reaches 67 and the market lies at
      // 63.
      int32_t h = kPlateau;
      if (x > 0 && x < 16 && y > 0 && y < 16) {
        if (std::abs(x - 11) <= 1 && std::abs(y - 10) <= 1) h += 3;
        if (x >= 4 && x <= 7 && y >= 4 && y <= 7) h -= 1;
      }
      s.town->Row(16 - y)[x] = static_cast<uint8_t>(h);
    }
  // The steps between heights widen from about 8 at the bottom to about 40 at the top: index 10
  // gives 86, 64 gives 768 and 254 gives 6064.
  for (int32_t i = 0; i < 256; ++i) s.table[i] = 8 * i + i * i / 16;
  // 256 cells of 512 units put the sector's top-level cells at 65536 units.
  s.originX = kQuickStartX / 65536;
  s.originY = kQuickStartY / 65536;
  return s;
}

// Fills the materials of each level from one bitmap of the finest cells. A coarser cell copies the
// finest cell at its south-west corner and does not average: with k = 4, cell (3, 11) takes the
// material of (48, 176). Levels set before a failure keep their new materials.
bool SetAllLevelMaterials(TerrainBlock& block, const GFXBitmap& materials) {
  for (int32_t level = block.firstLevel; level <= block.topLevel; ++level) {
    const TerrainLevel* l = block.Level(level);
    if (!l) return false;
    const int32_t k = level - block.firstLevel, w = l->Width(), h = l->Height();
    std::unique_ptr<GFXBitmap> bm(GFXBitmap::Create(w, h, 8));
    if (!bm) return false;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        // The clamp repeats the bitmap's last row and column for cells that start beyond its edge.
        const int32_t sx = std::min(x << k, materials.width - 1), sy = std::min(y << k, materials.height - 1);
        bm->Row(h - 1 - y)[x] = materials.Row(materials.height - 1 - sy)[sx];
      }
    if (SetLevelMaterials(block, level, *bm) < 0) return false;
  }
  return true;
}

// The order matters: the root is built and given its materials before single cells are edited, the
// town block is added before a root cell is made to refer to it, and the limits are updated once
// the cells are final. On failure t is left partly built.
bool BuildSampleTerrain(TerrainData& t, std::string* error) {
  auto fail = [&](const char* why) {
    *error = why;
    return false;
  };
  const SampleTerrainSources s = MakeSampleTerrainSources();
  if (!s.heights || !s.materials || !s.town) return fail("out of memory");
  if (!NewTerrainFromBitmap(t, -1, *s.heights)) return fail("the sector's heights do not make a terrain");
  if (!SetTerrainRootOrigin(t, s.originX, s.originY)) return fail("the sector's origin is out of range");
  SetTerrainHeights(t, s.table.data());
  if (!SetAllLevelMaterials(*t.root, *s.materials)) return fail("the sector's materials do not fit");
  SetBlockName(t, kTerrainRootBlockId, "front sector");

  // A hole of empty cells in the far north-east corner.
  for (int32_t y = 252; y < 256; ++y)
    for (int32_t x = 252; x < 256; ++x) {
      TerrainCell c;
      // Read, changed and written back, so the cell's other fields stay as built.
      GetLevelCell(*t.root, 0, x, y, &c);
      c.code = kCellEmpty;
      SetLevelCell(*t.root, 0, x, y, c);
    }
  // A strip of cells in the southern fields whose +x +y corner is not stored: the ground fills
  // it from the parent cell.
  for (int32_t x = 160; x < 176; ++x) {
    TerrainCell c;
    GetLevelCell(*t.root, 0, x, 20, &c);
    c.corner[2] = kNoHeight;
    UpdateCellTopIndex(c);
    SetLevelCell(*t.root, 0, x, 20, c);
  }

  // The town: its own block, sharing the sector's heights, with its own material list.
  auto town = std::make_unique<TerrainBlock>();
  if (!BuildBlockLevels(*town, -1, *s.town)) return fail("the town's heights do not make a block");
  std::unique_ptr<GFXBitmap> streets(GFXBitmap::Create(16, 16, 8));
  // The codes index the list from TownMaterials: 0, cobbles, for the two crossing streets and the
  // market; elsewhere plots of 2 x 2 cells, about one in three a garden (2) and the others roofs
  // (1).
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x)
      streets->Row(15 - y)[x] = static_cast<uint8_t>((x == 8 || y == 7) ? 0 : (x >= 4 && x <= 7 && y >= 4 && y <= 7) ? 0
                                                     : (Hash(x / 2, y / 2, 9) % 3 == 0)                   ? 2
                                                                                                          : 1);
  if (!SetAllLevelMaterials(*town, *streets)) return fail("the town's materials do not fit");
  town->inheritMaterials = 0;
  const int32_t townTop = town->topLevel;
  if (!AddTerrainBlock(t, kTownBlockId, std::move(town))) return fail("the town block cannot be added");
  SetBlockName(t, kTownBlockId, "town");
  // BuildTerrainStep writes the list under this same name, so the two must change together.
  SetBlockMaterialListName(t, kTownBlockId, "vorel1t.dml");
  TerrainCell ref;
  // The referring cell must lie one level above the block's top to cover it exactly: 16 cells a
  // side have shrunk to 2 at level 3, and one level-4 cell spans all 16.
  if (townTop + 1 != kTownLevel || !GetLevelCell(*t.root, kTownLevel, kTownCellX, kTownCellY, &ref))
    return fail("the town does not fit its cell");
  ref.code = static_cast<uint16_t>(kCellReference | kTownBlockId);
  SetLevelCell(*t.root, kTownLevel, kTownCellX, kTownCellY, ref);
  UpdateTerrainLimits(t);
  return true;
}

namespace {

// Cobbles, roofs and gardens, in the browns and greens of a tinted plate.
std::vector<uint8_t> TownMaterials() {
  QVMaterialList list(3, 1);
  const uint8_t rgb[3][3] = {{118, 108, 92}, {150, 74, 52}, {84, 112, 60}};
  for (int i = 0; i < 3; ++i) {
    QVMaterial& m = *list.materials[static_cast<size_t>(i)];
    m.type = QVMaterial::kRgb;
    m.shading = QVMaterial::kFlat;
    std::copy(rgb[i], rgb[i] + 3, m.rgb);
  }
  return StoreMaterialList(list);
}

bool BuildTerrainStep(const std::filesystem::path& out) {
  TerrainData t;
  std::string error;
  if (!BuildSampleTerrain(t, &error)) return Fail("sample terrain: " + error), false;
  const std::filesystem::path data = out / "data";
  if (!SaveTerrainVolume(t, (data / "vorel1.ted").string(), &error)) return Fail(error), false;
  // The multiplayer program always flies map 4: the same sector.
  if (!SaveTerrainVolume(t, (data / "vorel4.ted").string(), &error)) return Fail(error), false;
  if (!chunkio::WriteWholeFile((data / "vorel1t.dml").string().c_str(), TownMaterials()))
    return Fail("cannot write " + (data / "vorel1t.dml").string()), false;
  return true;
}

bool ParseInt(const std::string& text, int32_t* out) {
  char* end = nullptr;
  // The wider type lets the range test see values beyond 32 bits; on overflow strtoll returns its
  // own limits, which that test refuses too. Trailing characters fail, so "12x" is no number.
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// 255 or 256 whitespace-separated integers; entry 255 is always "none".
bool ReadHeightTable(const std::string& path, std::array<int32_t, 256>* table, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!ReadInputFile(path, &bytes, error)) return false;
  std::string text(bytes.begin(), bytes.end());
  size_t i = 0, n = 0;
  while (true) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i == text.size()) break;
    size_t j = i;
    while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j]))) ++j;
    int32_t v = 0;
    // The count is tested first, so a 257th number is refused before it could be stored past the
    // table's end.
    if (n == 256 || !ParseInt(text.substr(i, j - i), &v)) return *error = path + ": expected 255 or 256 integers", false;
    (*table)[n++] = v;
    i = j;
  }
  // With 255 numbers, entry 255 keeps what the caller put there.
  if (n < 255) return *error = path + ": expected 255 or 256 integers", false;
  return true;
}

// Keeps empty parts, the last one included: "7:a.bmp:" gives three, the third empty, which is how
// --block leaves out a material list.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i)
    if (i == s.size() || s[i] == sep) {
      parts.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  return parts;
}

// Options are gathered first and applied afterwards in a fixed order, so their order on the
// command line is free. A repeated option takes its last value, except --block, which adds one
// block each time.
int TedCommand(const std::vector<std::string>& args) {
  const char* usage =
      "usage: datakit ted OUT.ted HEIGHTS.bmp [--materials M.bmp] [--levels N] [--heights T.txt] "
      "[--block ID:H.bmp:L.dml[:X:Y]]...";
  if (args.size() < 2) return Fail(usage);
  std::string materials, heights;
  int32_t levels = -1;
  struct BlockArg {
    int32_t id = 0;
    std::string bitmap, list;
    bool placed = false;
    int32_t x = 0, y = 0;
  };
  std::vector<BlockArg> blocks;
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (i + 1 >= args.size()) return Fail(usage);
    const std::string& v = args[++i];
    if (a == "--materials") {
      materials = v;
    } else if (a == "--levels") {
      if (!ParseInt(v, &levels) || levels == 0 || levels < -1) return Fail("--levels wants a positive count or -1");
    } else if (a == "--heights") {
      heights = v;
    } else if (a == "--block") {
      const std::vector<std::string> p = Split(v, ':');
      BlockArg b;
      if ((p.size() != 3 && p.size() != 5) || !ParseInt(p[0], &b.id) || b.id < 1 || b.id > 0x3FFF ||
          b.id == kTerrainRootBlockId || p[1].empty())
        return Fail("--block wants ID:H.bmp:L.dml[:X:Y] with an id of 1-16383 other than 300");
      b.bitmap = p[1];
      b.list = p[2];
      if (p.size() == 5) {
        if (!ParseInt(p[3], &b.x) || !ParseInt(p[4], &b.y)) return Fail("--block: X and Y are world units");
        b.placed = true;
      }
      blocks.push_back(b);
    } else {
      return Fail(usage);
    }
  }
  TerrainData t;
  if (!NewTerrainFromBitmap(t, levels, args[1].c_str()))
    return Fail(args[1] + ": not an 8-bit bitmap of at least 3 x 3 samples that makes " +
                (levels < 0 ? std::string("its levels") : std::to_string(levels) + " levels"));
  std::array<int32_t, 256> table{};
  // Without --heights, each index is its own height.
  for (int32_t i = 0; i < 256; ++i) table[i] = i;
  std::string error;
  if (!heights.empty() && !ReadHeightTable(heights, &table, &error)) return Fail(error);
  SetTerrainHeights(t, table.data());
  if (!materials.empty()) {
    std::unique_ptr<GFXBitmap> bm(GFXBitmap::LoadFile(materials.c_str(), 0));
    if (!bm || bm->bitsPerPixel != 8 || !SetAllLevelMaterials(*t.root, *bm))
      return Fail(materials + ": not an 8-bit bitmap");
  }
  for (const BlockArg& b : blocks) {
    auto block = std::make_unique<TerrainBlock>();
    if (!BuildBlockLevelsFromFile(*block, -1, b.bitmap.c_str())) return Fail(b.bitmap + ": not a height bitmap");
    if (!b.list.empty()) block->inheritMaterials = 0;
    // As with the town, the root cell that covers the whole block lies one level above its top.
    // The level is taken now because the block is moved away in the next line.
    const int32_t level = block->topLevel + 1;
    if (!AddTerrainBlock(t, b.id, std::move(block))) return Fail("block " + std::to_string(b.id) + " is given twice");
    if (!b.list.empty()) SetBlockMaterialListName(t, b.id, b.list.c_str());
    // A block without X and Y goes into the volume, but no root cell is made to refer to it here.
    if (b.placed) {
      TerrainCell c;
      // A root cell of this level is 2^s units wide. The origin counts top-level cells, so it is
      // scaled to this level before it is subtracted: with baseShift 9, top level 7, level 4 and
      // originX 2, b.x = 160000 gives 19 - 16 = 3.
      const int32_t s = t.baseShift + level;
      // Tested before the shifts below, because a level above the root's top would make their
      // counts negative.
      const bool fits = level <= t.root->topLevel && t.Contains(b.x, b.y);
      const int64_t cx = fits ? (int64_t{b.x} >> s) - (int64_t{t.originX} << (t.root->topLevel - level)) : -1;
      const int64_t cy = fits ? (int64_t{b.y} >> s) - (int64_t{t.originY} << (t.root->topLevel - level)) : -1;
      if (!fits || !GetLevelCell(*t.root, level, static_cast<int32_t>(cx), static_cast<int32_t>(cy), &c))
        return Fail("block " + std::to_string(b.id) + ": no cell of the root at level " + std::to_string(level) +
                    " holds the point");
      c.code = static_cast<uint16_t>(kCellReference | b.id);
      SetLevelCell(*t.root, level, static_cast<int32_t>(cx), static_cast<int32_t>(cy), c);
    }
  }
  // Runs after the last block and reference are in, so that the saved limits take them into
  // account.
  UpdateTerrainLimits(t);
  if (!SaveTerrainVolume(t, args[0], &error)) return Fail(error);
  return 0;
}

}  // namespace

DATAKIT_COMMAND("ted", "ted OUT.ted HEIGHTS.bmp [--materials M.bmp] [--levels N] [--heights T.txt]\n"
                "          [--block ID:H.bmp:L.dml[:X:Y]]...  build a terrain volume from height bitmaps", TedCommand);
DATAKIT_BUILD_STEP(400, "terrain", BuildTerrainStep);

bool BuildSampleTerrainFiles(const std::filesystem::path& out) { return BuildTerrainStep(out); }

}  // namespace datakit
