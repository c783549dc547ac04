// The art a book test opens: the button plaques, one book's page art and a body-text font,
// written into a test folder from the same code that makes the sample data; and the suite that
// writes it once for all its tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "services/resource_locator.h"
#include "datakit/book_art.h"
#include "datakit/font_maker.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_font.h"
#include "gfx/gfx_palette.h"
#include "gfx/screen.h"
#include "shellbase/shell_book.h"
#include "gui/tests/gui_harness.h"
#include "platform/platform.h"
#include "platform/tests/temp_folder.h"

// "book.pba", "testbook.pba" (titled "TEST BOOK") and "booktext.pft".
inline void WriteBookTestArt(const std::filesystem::path& dir) {
  std::unique_ptr<GFXPalette> palette(datakit::MakeBlotterPalette());
  ASSERT_NE(palette, nullptr);
  const auto save = [&dir](GFXBitmapArray* a, const char* name) {
    std::unique_ptr<GFXBitmapArray> owned(a);
    ASSERT_NE(owned, nullptr);
    ASSERT_TRUE(GFXBitmapArray::SaveFile(owned.get(), (dir / name).string().c_str(), 0));
  };
  save(datakit::MakeBookButtons(*palette), "book.pba");
  save(datakit::MakeBookPageArt(*palette, "TEST BOOK", 0), "testbook.pba");
  datakit::FontOptions o;
  o.pixelSize = 13;
  std::string error;
  std::unique_ptr<GFXFont> font = datakit::RasteriseFont(datakit::kBodyFace.path, o, &error);
  ASSERT_NE(font, nullptr) << error;
  ASSERT_TRUE(GFXFont::SaveFile(font.get(), (dir / "booktext.pft").string().c_str()));
}

// What every book test stands on: the headless platform, the art folder searched, the screen.
inline void StartBookPlatform(const std::filesystem::path& art, ScreenServices* screen) {
  for (const char* v : {"VOREL_INPUT", "VOREL_FRAMES", "VOREL_SNAPSHOT", "VOREL_TRACE"}) unsetenv(v);
  setenv("VOREL_PLATFORM", "headless", 1);
  std::string error;
  ASSERT_TRUE(platform::Init(&error)) << error;
  ResetResourceLocatorForTest();
  SetExtraSearchDir(art.string().c_str());
  SetScreenServices(screen);
}

inline void StopBookPlatform() {
  SetBookEffectSinkForTest(nullptr);
  SetScreenServices(nullptr);
  ResetResourceLocatorForTest();
  platform::Shutdown(nullptr);
}

// A suite of book tests over one art folder, written before the first test and removed after
// the last.
class BookTestSuite : public gui_harness::GuiTest {
 protected:
  static void SetUpTestSuite() {
    folder = new TempFolder("vorel_book");
    WriteBookTestArt(folder->path());
  }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }
  static inline TempFolder* folder = nullptr;
};
