#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "datakit/art_image.h"
#include "datakit/datakit.h"
#include "datakit/game_palette.h"
#include "datakit/title_art.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"
#include "gfx/static_colors.h"
#include "platform/png_image.h"

namespace fs = std::filesystem;

namespace {

fs::path TestDir(const std::string& name) {
  const fs::path dir = fs::path(VOREL_BINARY_DIR) / "datakit_art_test" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

uint32_t Pack(const GFXPaletteEntry& e) { return static_cast<uint32_t>(e.red | e.green << 8 | e.blue << 16); }

// The palette is built once: its tables are the slow part.
const GFXPalette& GamePalette() {
  static std::unique_ptr<GFXPalette> p(datakit::MakeGamePalette());
  return *p;
}

TEST(GamePalette, StaticColoursAndTableShapes) {
  const GFXPalette& p = GamePalette();
  for (int i = 0; i < 20; ++i) {
    const int index = i < 10 ? i : 236 + i;
    EXPECT_EQ(p.entries[index].red, kStaticColors[i].r) << index;
    EXPECT_EQ(p.entries[index].green, kStaticColors[i].g) << index;
    EXPECT_EQ(p.entries[index].blue, kStaticColors[i].b) << index;
  }
  EXPECT_EQ(p.shadeBits, datakit::kGameShadeBits);
  EXPECT_EQ(p.hazeBits, datakit::kGameHazeBits);
  EXPECT_EQ(p.firstColor, 10);
  EXPECT_EQ(p.levelCount, 5);
  // Every translucent row must fit the 64 KiB block.
  EXPECT_LE((p.levelCount - 2) * p.rowsPerLevel * 256, GFXPalette::kTranslucencyBlockSize);
}

TEST(GamePalette, ShadeTableRowsAreNearestColours) {
  const GFXPalette& p = GamePalette();
  const int shades = 1 << p.shadeBits, normal = (shades - 1) / 2;
  const uint8_t* normalRow = p.shadeTable + normal * 256;
  // Normal light without haze keeps every game colour.
  for (int k = 10; k <= 244; ++k) EXPECT_EQ(Pack(p.entries[normalRow[k]]), Pack(p.entries[k])) << k;
  // No light is black; colour 0 stays 0 in every row.
  for (int k = 10; k <= 244; ++k) EXPECT_EQ(Pack(p.entries[p.shadeTable[k]]), 0u) << k;
  for (int row = 0; row < (1 << (p.shadeBits + p.hazeBits)); ++row) EXPECT_EQ(p.shadeTable[row * 256], 0) << row;
  for (int haze : {0, 3, 7})
    for (int shade : {2, normal, shades - 1})
      for (int k : {1, 20, 40, 100, 150, 200, 243, 245, 255}) {
        const uint8_t* row = p.shadeTable + ((haze << p.shadeBits) + shade) * 256;
        // A game entry keeps its own index where its colour is unchanged, even one no art may
        // choose (the glow, the sky, the stars), so the flight's palette effects still reach it.
        const uint32_t shaded = datakit::ShadedColor(p, k, shade, haze);
        const bool kept = k >= 10 && k <= 245 && shaded == Pack(p.entries[k]);
        EXPECT_EQ(row[k], kept ? k : p.FindNearestColor(shaded))
            << "haze " << haze << " shade " << shade << " index " << k;
      }
  // Only the normal, unhazed row keeps the animated entries; darker rows leave them.
  EXPECT_EQ(normalRow[40], 40);
  EXPECT_NE(p.shadeTable[2 * 256 + 40], 40);
  // Haze pulls colours toward the haze colour.
  const uint8_t* hazed = p.shadeTable + ((7 << p.shadeBits) + normal) * 256;
  const int red = datakit::GamePaletteRanges::kPaintRed + 6;
  EXPECT_GT(p.entries[hazed[red]].blue, p.entries[red].blue + 60);
}

// Above normal light the rows show sunshine: each step up a little brighter and warmer, keeping
// the colour's hue and depth, so a field in full sun is still that field and not a pale wash.
TEST(GamePalette, SunlitRowsBrightenWarmlyWithoutBleaching) {
  using R = datakit::GamePaletteRanges;
  const GFXPalette& p = GamePalette();
  const int shades = 1 << p.shadeBits, normal = (shades - 1) / 2;
  struct Rgbf {
    float r, g, b;
  };
  auto rgb = [](uint32_t c) { return Rgbf{float(c & 0xFF), float(c >> 8 & 0xFF), float(c >> 16 & 0xFF)}; };
  auto sum = [](Rgbf c) { return c.r + c.g + c.b; };
  // How far from grey: (max - min) / max.
  auto depth = [](Rgbf c) {
    const float hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
    return hi > 0 ? (hi - lo) / hi : 0.0f;
  };
  struct Case {
    const char* name;
    int index;
  };
  const Case cases[] = {{"grass", R::kGrass + 6}, {"earth", R::kEarth + 8}, {"wheat", R::kWheat + 4},
                        {"forest", R::kForest + 5}, {"red dope", R::kPaintRed + 6}, {"grey", R::kGreyHigh + 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Rgbf base = rgb(Pack(p.entries[c.index]));
    ASSERT_EQ(Pack(p.entries[c.index]), datakit::ShadedColor(p, c.index, normal, 0));
    float last = sum(base);
    for (int shade = normal + 1; shade < shades; ++shade) {
      const Rgbf lit = rgb(datakit::ShadedColor(p, c.index, shade, 0));
      EXPECT_GT(sum(lit), last) << "shade " << shade;
      last = sum(lit);
    }
    const Rgbf top = rgb(datakit::ShadedColor(p, c.index, shades - 1, 0));
    // At most the sunlit gain brighter, and no greyer.
    EXPECT_LE(top.r, base.r * (1 + datakit::kSunlitGain) + 0.5f);
    EXPECT_LE(top.g, base.g * (1 + datakit::kSunlitGain) + 0.5f);
    EXPECT_LE(top.b, base.b * (1 + datakit::kSunlitGain) + 0.5f);
    EXPECT_GE(depth(top) + 0.02f, depth(base));
    // Warm: a grey in full sun leans to red and yellow, blue gaining least.
    if (base.r == base.g && base.g == base.b) {
      EXPECT_GT(top.r, top.g);
      EXPECT_GT(top.g, top.b);
      EXPECT_GT(top.b, base.b);
    }
    // The table's own entry for full sun, the nearest game colour, is still of the same family.
    const Rgbf drawn = rgb(Pack(p.entries[p.shadeTable[(shades - 1) * 256 + c.index]]));
    EXPECT_GE(depth(drawn), depth(base) * 0.75f);
    EXPECT_GT(sum(drawn), sum(base));
  }
}

TEST(GamePalette, TranslucencyRowsBlendSourceOverDestination) {
  GFXPalette p;
  GFXPalette::SetEntries(&p, GamePalette().entries);
  ASSERT_TRUE(p.AllocTranslucencyTables(GamePalette().firstColor, GamePalette().rowsPerLevel, GamePalette().levelCount));
  std::memcpy(p.translucencyTables, GamePalette().translucencyTables, GFXPalette::kTranslucencyBlockSize);
  for (int level = 1; level <= 3; ++level) {
    p.SetTranslucencyLevel(level);
    for (int s : {10, 41, 59, 70, 94})
      for (int d : {0, 30, 100, 200, 255}) {
        ASSERT_TRUE(p.RemapRow(s));
        EXPECT_EQ(p.RemapRow(s)[d], p.FindNearestColor(datakit::BlendedColor(p, s, d, level)))
            << "level " << level << " " << s << " over " << d;
      }
  }
  // White over black gets darker as the level rises.
  using R = datakit::GamePaletteRanges;
  const int white = R::kGreyHigh + R::kGreyHighCount - 1;
  ASSERT_EQ(p.entries[white].red, 255);
  int last = 256;
  for (int level = 1; level <= 3; ++level) {
    p.SetTranslucencyLevel(level);
    const int v = p.entries[p.RemapRow(white)[R::kGreyLow]].red;
    EXPECT_LT(v, last);
    last = v;
  }
}

TEST(ArtImage, PpmSourcesQuantiseToTheNearestColour) {
  const fs::path dir = TestDir("ppm");
  WriteText(dir / "a.ppm", "P3\n# two by two\n2 2\n255\n255 0 0  0 0 255\n10 200 30  250 250 250\n");
  platform::RgbImage image;
  std::string error;
  ASSERT_TRUE(datakit::ReadRgbImage((dir / "a.ppm").string(), &image, &error)) << error;
  ASSERT_EQ(image.width, 2);
  std::unique_ptr<GFXBitmap> b(datakit::QuantiseImage(image, GamePalette(), false));
  ASSERT_TRUE(b);
  const uint32_t colors[4] = {255, 255u << 16, 10 | 200 << 8 | 30 << 16, 250 | 250 << 8 | 250 << 16};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(b->Row(i / 2)[i % 2], GamePalette().FindNearestColor(colors[i])) << i;
  // Binary PPM with maxval 15 scales to 0..255.
  std::string p6 = "P6 1 1 15\n";
  p6 += std::string("\x0f\x00\x00", 3);
  WriteText(dir / "b.ppm", p6);
  ASSERT_TRUE(datakit::ReadRgbImage((dir / "b.ppm").string(), &image, &error)) << error;
  EXPECT_EQ(image.rgb[0], 255);
  for (const char* bad : {"P6 2 2 255\nabc", "P3 1 1 255 300 0 0", "P5 1 1 255 x", "P6 0 1 255 ", "P3 1"}) {
    WriteText(dir / "bad.ppm", bad);
    EXPECT_FALSE(datakit::ReadRgbImage((dir / "bad.ppm").string(), &image, &error)) << bad;
  }
}

TEST(ArtImage, DitheringKeepsExactColoursAndMixesOthers) {
  platform::RgbImage image;
  image.width = 16;
  image.height = 16;
  const GFXPaletteEntry& e = GamePalette().entries[150];
  image.rgb.assign(16 * 16 * 3, 0);
  for (int i = 0; i < 256; ++i) {
    image.rgb[i * 3] = e.red;
    image.rgb[i * 3 + 1] = e.green;
    image.rgb[i * 3 + 2] = e.blue;
  }
  std::unique_ptr<GFXBitmap> flat(datakit::QuantiseImage(image, GamePalette(), true));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(flat->Row(y)[x], 150);
  // A grey between two ramp steps comes out as a mix of both neighbours (the other entries are
  // made far away, so only the dithering decides).
  GFXPalette twoGreys;
  GFXPalette::SetEntries(&twoGreys, GamePalette().entries);
  for (int k = 10; k <= 245; ++k) twoGreys.entries[k] = {255, 0, 0, 0};
  twoGreys.entries[25] = GamePalette().entries[25];
  twoGreys.entries[26] = GamePalette().entries[26];
  const GFXPaletteEntry& g0 = twoGreys.entries[25];
  const GFXPaletteEntry& g1 = twoGreys.entries[26];
  const uint8_t mid = static_cast<uint8_t>((g0.red + g1.red) / 2);
  std::fill(image.rgb.begin(), image.rgb.end(), mid);
  std::unique_ptr<GFXBitmap> mixed(datakit::QuantiseImage(image, twoGreys, true));
  int nLow = 0, nHigh = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      nLow += mixed->Row(y)[x] == 25;
      nHigh += mixed->Row(y)[x] == 26;
    }
  EXPECT_EQ(nLow + nHigh, 256);
  EXPECT_GT(nLow, 64);
  EXPECT_GT(nHigh, 64);
}

TEST(ArtImage, DetailLevelsAverageAndKeepTransparency) {
  std::unique_ptr<GFXBitmap> b(GFXBitmap::Create(8, 8, 8));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) b->Row(y)[x] = x < 4 ? 0 : 30;
  b->flags |= GFXBitmap::kTransparent;
  std::unique_ptr<GFXBitmap> d(datakit::WithDetailLevels(*b, 3, GamePalette()));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->detailLevelCount, 3);
  EXPECT_EQ(d->dataSize, 64 + 16 + 4);
  EXPECT_EQ(d->Attribute(), GFXBitmap::kTransparent);
  const uint8_t* l1 = d->detailLevels[1];
  EXPECT_EQ(l1[0], 0);
  EXPECT_EQ(l1[3], 30);
  EXPECT_EQ(d->detailLevels[2][1], 30);
  std::unique_ptr<GFXBitmap> odd(GFXBitmap::Create(6, 6, 8));  // stride 8: no room for levels
  EXPECT_FALSE(datakit::WithDetailLevels(*odd, 2, GamePalette()));
}

// The start-up art: files, formats and a golden picture.
TEST(StartupArt, BuildWritesTitleArtThatLoads) {
  const fs::path dir = TestDir("build");
  ASSERT_TRUE(datakit::BuildStartupArt(dir));
  const std::string bmp = (dir / "data" / "title.bmp").string();
  std::unique_ptr<GFXBitmap> title(GFXBitmap::LoadFile(bmp.c_str(), GFXBitmap::kKeepPalette));
  ASSERT_TRUE(title);
  EXPECT_EQ(title->width, 640);
  EXPECT_EQ(title->height, 480);
  {
    std::ifstream f(bmp, std::ios::binary);
    char bm[2];
    f.read(bm, 2);
    EXPECT_EQ(std::string(bm, 2), "BM");
  }
  std::unique_ptr<GFXPalette> pal(GFXPalette::LoadFile((dir / "data" / "title.pal").string().c_str()));
  ASSERT_TRUE(pal);
  ASSERT_TRUE(title->palette);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(Pack(pal->entries[i]), Pack(title->palette->entries[i])) << i;
  EXPECT_TRUE(pal->shadeTable);
  EXPECT_TRUE(pal->translucencyTables);
  EXPECT_EQ(std::memcmp(pal->shadeTable, GamePalette().shadeTable, 1 << (4 + 3 + 8)), 0);

  std::unique_ptr<GFXBitmapArray> sprites(
      GFXBitmapArray::LoadFile((dir / "data" / "rmmain.pba").string().c_str(), 0));
  ASSERT_TRUE(sprites);
  ASSERT_EQ(sprites->count, 15);
  EXPECT_EQ(sprites->bitmaps[0]->Attribute(), GFXBitmap::kTransparent);
  EXPECT_EQ(sprites->bitmaps[0]->Row(0)[0], 0);
  for (int i = 1; i < 15; ++i) {
    EXPECT_EQ(sprites->bitmaps[i]->width, 150) << i;
    EXPECT_EQ(sprites->bitmaps[i]->height, 40) << i;
  }
  // Pressed and normal faces differ.
  EXPECT_NE(std::memcmp(sprites->bitmaps[1]->pixels, sprites->bitmaps[2]->pixels, 150 * 40), 0);

  // The title uses the sky, the fields and the dark silhouette: many colours, not a blank.
  std::vector<int> used(256, 0);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) used[title->Row(y)[x]] = 1;
  int distinct = 0;
  for (int u : used) distinct += u;
  EXPECT_GT(distinct, 60);
  EXPECT_GT(pal->entries[title->Row(5)[320]].blue, pal->entries[title->Row(5)[320]].red);  // night-blue top
  EXPECT_GT(pal->entries[title->Row(345)[196]].red, 240);  // the setting sun

  // "datakit png" of the built title: a golden checksum of the picture it shows.
  const std::string png = (dir / "title.png").string();
  ASSERT_EQ(datakit::RunCommand({"png", bmp, "-", png}), 0);
  platform::RgbImage image;
  ASSERT_TRUE(platform::ReadPng(png, &image));
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 480);
  EXPECT_EQ(datakit::Fnv1a(image.rgb.data(), image.rgb.size()), 0x91781d39u)
      << "the title art changed; check it by eye and update the checksum";
  // The picture the checksum stands for is kept beside this test, so a reviewer can look at it;
  // VOREL_UPDATE_GOLDEN=1 writes it again.
  const fs::path golden = fs::path(VOREL_SOURCE_DIR) / "datakit/tests/golden/title.png";
  if (const char* update = std::getenv("VOREL_UPDATE_GOLDEN"); update && *update == '1') {
    fs::create_directories(golden.parent_path());
    fs::copy_file(png, golden, fs::copy_options::overwrite_existing);
  }
  platform::RgbImage kept;
  ASSERT_TRUE(platform::ReadPng(golden.string(), &kept)) << golden;
  EXPECT_EQ(kept.width, image.width);
  EXPECT_TRUE(kept.rgb == image.rgb) << "the title art differs from " << golden;
}

TEST(ArtCommands, BmpPbaPngAndPalFromTheCommandLine) {
  const fs::path dir = TestDir("commands");
  auto p = [&](const char* name) { return (dir / name).string(); };
  WriteText(dir / "src.ppm", "P3 8 4 255\n" + [] {
    std::string s;
    for (int i = 0; i < 32; ++i) s += std::to_string(i * 8) + " " + std::to_string(255 - i * 8) + " 40\n";
    return s;
  }());
  ASSERT_EQ(datakit::RunCommand({"pal", p("game.pal")}), 0);
  ASSERT_EQ(datakit::RunCommand({"pal", "--riff", p("riff.pal")}), 0);
  EXPECT_EQ(fs::file_size(p("riff.pal")), 1048u);
  ASSERT_EQ(datakit::RunCommand({"bmp", p("game.pal"), p("src.ppm"), p("a.bmp")}), 0);
  ASSERT_EQ(datakit::RunCommand({"bmp", "--detail", "3", "--palette", "game", p("src.ppm"), p("a.pbm")}), 0);
  ASSERT_EQ(datakit::RunCommand({"pba", "--ids", "3,7", p("riff.pal"), p("a.pba"), p("src.ppm"), "@logo"}), 0);
  std::unique_ptr<GFXBitmap> a(GFXBitmap::LoadFile(p("a.bmp").c_str(), GFXBitmap::kKeepPalette));
  std::unique_ptr<GFXBitmap> b(GFXBitmap::LoadFile(p("a.pbm").c_str(), GFXBitmap::kKeepPalette));
  std::unique_ptr<GFXBitmapArray> arr(GFXBitmapArray::LoadFile(p("a.pba").c_str(), 0));
  ASSERT_TRUE(a && b && arr);
  EXPECT_TRUE(a->palette);
  EXPECT_TRUE(b->palette);
  EXPECT_EQ(b->detailLevelCount, 3);
  for (int y = 0; y < 4; ++y) EXPECT_EQ(std::memcmp(a->Row(y), b->Row(y), 8), 0);
  EXPECT_EQ(a->Row(0)[0], GamePalette().FindNearestColor(0 | 255 << 8 | 40 << 16));
  ASSERT_EQ(arr->count, 2);
  EXPECT_EQ(GFXBitmapArray::FindIndex(arr.get(), 7), 1);
  EXPECT_EQ(GFXBitmapArray::FindIndex(arr.get(), 4), -1);
  EXPECT_EQ(datakit::RunCommand({"png", p("a.pba"), p("game.pal"), p("logo.png"), "1"}), 0);
  platform::RgbImage logo;
  ASSERT_TRUE(platform::ReadPng(p("logo.png"), &logo));
  EXPECT_EQ(logo.width, 300);
  // Errors are one line and a non-zero exit.
  EXPECT_NE(datakit::RunCommand({"bmp", "game", p("missing.png"), p("x.bmp")}), 0);
  EXPECT_NE(datakit::RunCommand({"bmp", "game", "@nothing", p("x.bmp")}), 0);
  EXPECT_NE(datakit::RunCommand({"bmp", "--detail", "2", "game", p("src.ppm"), p("x.bmp")}), 0);
  EXPECT_NE(datakit::RunCommand({"pba", "--ids", "7,3", "game", p("x.pba"), p("src.ppm"), "@logo"}), 0);
  EXPECT_NE(datakit::RunCommand({"png", p("src.ppm"), "-", p("x.png")}), 0);
  EXPECT_NE(datakit::RunCommand({"png", p("a.pbm"), p("nopal.pal"), p("x.png")}), 0);
  EXPECT_FALSE(fs::exists(p("x.bmp")));
}

}  // namespace
