// A room test's work folder: a fresh folder the test runs in, which can hold the menu faces the
// datakit draws as a room's sprite archive.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "datakit/game_palette.h"
#include "datakit/title_art.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"
#include "platform/tests/temp_folder.h"

class RoomTestFolder {
 public:
  explicit RoomTestFolder(const std::string& prefix) : folder_(prefix) {}

  // Makes the folder the current one; from SetUp, under ASSERT_NO_FATAL_FAILURE.
  void Enter() {
    ASSERT_FALSE(folder_.path().empty());
    cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.path());
  }
  // Back to the folder the test started in.
  void Leave() {
    if (!cwd_.empty()) std::filesystem::current_path(cwd_);
    cwd_.clear();
  }
  // The title art and the seven pairs of menu faces, saved in the folder under the name.
  void WriteMenuSprites(const char* archive) const {
    std::unique_ptr<GFXPalette> palette(datakit::MakeGamePalette());
    ASSERT_NE(palette, nullptr);
    std::unique_ptr<GFXBitmapArray> sprites(datakit::MakeMenuSprites(*palette));
    ASSERT_NE(sprites, nullptr);
    ASSERT_TRUE(GFXBitmapArray::SaveFile(sprites.get(), (folder_.path() / archive).string().c_str(), 0));
  }
  const std::filesystem::path& path() const { return folder_.path(); }

 private:
  TempFolder folder_;
  std::filesystem::path cwd_;
};
