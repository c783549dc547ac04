// The data set's palettes, textures and detail levels read back through the graphics library's
// readers: datakit's content in the owners' formats.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "datakit/art_image.h"
#include "datakit/flight_palettes.h"
#include "datakit/texture_art.h"
#include "gfx/chunk_file.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_mem_surface.h"
#include "gfx/gfx_palette.h"
#include "gfx/palette_manager.h"
#include "gfx/screen.h"
#include "gfx/texture_page.h"
#include "gfx/texture_set.h"
#include "services/resource_locator.h"
#include "platform/path_resolver.h"
#include "platform/tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using BitmapPtr = std::unique_ptr<GFXBitmap>;

// Red goes in the lowest byte, then green, then blue: Rgb(1, 2, 3) is 1 | 0x200 | 0x30000 =
// 0x030201, the order RgbOf leaves behind.
uint32_t Rgb(int r, int g, int b) { return static_cast<uint32_t>(r | g << 8 | b << 16); }
// Drops the top byte, so that whatever a packed entry holds beside its colour takes no part in a
// comparison.
uint32_t RgbOf(uint32_t packed) { return packed & 0xFFFFFF; }

// Takes the palettes the manager shows, on a surface of its own.
class QuietScreen : public ScreenServices {
 public:
  QuietScreen() : back(GFXMemSurface::CreateWithBitmap(4, 4, 8)) {}
  // The surface belongs to this class; BackSurface only lends it.
  ~QuietScreen() override { delete back; }
  GFXSurface* BackSurface() override { return back; }
  // Keeps the pointer and no copy, so the palette must live for as long as the surface is used
  // with it.
  void SetPalette(GFXPalette* palette) override { back->palette = palette; }
  void ResetPalette() override { back->palette = nullptr; }
  GFXMemSurface* back;
};

class SampleArtReadback : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder.path().empty());
    // Kept before the move, because the working directory belongs to the whole process and
    // TearDown has to put it back.
    old = fs::current_path();
    fs::current_path(folder.path());
    ResetResourceLocatorForTest();
    SetExtraSearchDir(folder.path().string().c_str());
    platform::FlushPathCache();
    ResetTexturePagesForTest();
  }
  void TearDown() override {
    ResetTexturePagesForTest();
    // A test's QuietScreen is a local that has ended by now, so the registered pointer is dropped
    // here.
    SetScreenServices(nullptr);
    // Members are destroyed after TearDown, so the process has left the temporary folder before
    // that object goes.
    fs::current_path(old);
    ResetResourceLocatorForTest();
    platform::FlushPathCache();
  }
  TempFolder folder{"sample_art"};
  fs::path old;
};

TEST_F(SampleArtReadback, TheSampleSetsAndPaintSchemesLoad) {
  QuietScreen screen;
  SetScreenServices(&screen);
  // An ASSERT inside the lambda returns from the lambda alone: a failed save marks the test as
  // failed, but the loop calling it goes on.
  auto save = [&](const GFXPalette& p, const std::string& name) {
    ASSERT_TRUE(GFXPalette::SaveFile(&p, (folder.path() / name).string().c_str(), 0));
  };
  for (int32_t id = 1; id <= datakit::kFlightPaletteSetCount; ++id) {
    std::unique_ptr<GFXPalette> p(datakit::MakeFlightPaletteSet(id, false));
    char name[16];
    // The number is padded to eight hex digits: set 1 becomes "00000001.spl", 12 characters and
    // the closing zero, which fits the 16.
    std::snprintf(name, sizeof name, "%08x.spl", static_cast<unsigned>(id));
    save(*p, name);
  }
  std::unique_ptr<GFXPalette> paint(datakit::MakePaintOverlay(datakit::kFirstPaintOverlay));
  save(*paint, "00000101.pal");
  PaletteManager m;
  // Loaded once, before the sets, so the loop also shows that the paint entries outlast each
  // change of set.
  m.LoadPaintEntries(datakit::kFirstPaintOverlay);
  for (int32_t id = 1; id <= datakit::kFlightPaletteSetCount; ++id) {
    m.LoadSimPalette(id);
    ASSERT_TRUE(m.IsLoaded()) << id;
    EXPECT_EQ(RgbOf(m.GetReferenceEntry(datakit::kBlackoutEntry)), 0u);
    const GFXPaletteEntry& e = paint->entries[55];
    const GFXPaletteEntry& out = m.OutputPalette()->entries[55];
    // Entry 55 stands for the painted ones. Set 5 must show its own reference colour there, while
    // the other sets must show the overlay's.
    EXPECT_EQ(Rgb(out.red, out.green, out.blue), id == 5 ? RgbOf(m.GetReferenceEntry(55)) : Rgb(e.red, e.green, e.blue))
        << id;
  }
}

TEST_F(SampleArtReadback, TheSampleAircraftTexturesLoadFromTheirSetAndList) {
  ASSERT_TRUE(datakit::WriteAircraftTextures(folder.path()));
  platform::FlushPathCache();
  // The same textures are checked from both sources. The reset at the top of each pass keeps the
  // second from finding entries that the first one loaded.
  for (bool fromSet : {true, false}) {
    ResetTexturePagesForTest();
    ASSERT_TRUE(fromSet ? LoadTextureSet("aircraft.txs") : LoadTextureList("aircraft.txl"));
    for (const datakit::TextureArt& t : datakit::AircraftTextures()) {
      TextureEntry* e = FindTextureEntry(t.name);
      ASSERT_NE(e, nullptr) << t.name;
      EXPECT_EQ(e->width, t.width);
      EXPECT_EQ(e->height, t.height);
      std::unique_ptr<GFXBitmap> file(GFXBitmap::LoadFile(t.name, 0));
      ASSERT_NE(file, nullptr);
      // Both pictures are flattened row by row, taking just the width of each row, so the spacing
      // between rows in the page or the bitmap does not matter.
      std::vector<uint8_t> pixels, view;
      for (int32_t y = 0; y < file->height; ++y) pixels.insert(pixels.end(), file->Row(y), file->Row(y) + file->width);
      for (int32_t y = 0; y < e->height; ++y) view.insert(view.end(), e->view->Row(y), e->view->Row(y) + e->width);
      EXPECT_EQ(view, pixels) << t.name;
    }
  }
}

TEST(SampleDetailLevels, LevelsOf64x64StartAtTheQuarterSizes) {
  // Pixel (x, y) is x * 7 + y * 13.
  BitmapPtr base(GFXBitmap::Create(64, 64, 8));
  // The cast wraps the sum at 256: pixel (63, 63) is 441 + 819 = 1260, stored as 236.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) base->Row(y)[x] = static_cast<uint8_t>(x * 7 + y * 13);
  GFXPalette pal;
  for (int i = 0; i < 256; ++i) pal.entries[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i / 2), 9, 4};
  BitmapPtr tex(datakit::WithDetailLevels(*base, 4, pal));
  ASSERT_TRUE(tex);
  BufferWStream saved;
  ASSERT_TRUE(GFXBitmap::Write(tex.get(), saved, 0));
  std::vector<uint8_t> bytes = saved.bytes;
  MemRWStream in(static_cast<int32_t>(bytes.size()), bytes.data());
  BitmapPtr q(GFXBitmap::Load(in, 0));
  ASSERT_TRUE(q);
  EXPECT_EQ(q->detailLevelCount, 4);
  // Each level halves both sides: 64x64, 32x32, 16x16 and 8x8 are 4096, 1024, 256 and 64 bytes,
  // 5440 together. The offsets below are the running sums of the levels before.
  EXPECT_EQ(q->dataSize, 4096 + 1024 + 256 + 64);
  const int expect[4] = {0, 4096, 5120, 5376};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(q->detailLevels[i] - q->pixels, expect[i]) << i;
  // The slot after the last level is null, so four levels need a fifth slot.
  EXPECT_EQ(q->detailLevels[4], nullptr);
  // The full-size level must be the base untouched; the comparison after it covers the smaller
  // levels as well.
  for (int y = 0; y < 64; ++y) EXPECT_EQ(std::memcmp(base->Row(y), q->Row(y), 64), 0) << "row " << y;
  EXPECT_EQ(std::memcmp(q->pixels, tex->pixels, static_cast<size_t>(q->dataSize)), 0);
}

}  // namespace
