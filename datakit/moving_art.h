// Our moving pictures: the main menu's animation, drawn over the title scene.
#pragma once
#include <filesystem>
#include <vector>

#include "gfx/flic_file.h"

class GFXBitmap;
class GFXPalette;

namespace datakit {

constexpr int32_t kMainMenuFlicWidth = 310, kMainMenuFlicHeight = 180, kMainMenuFlicDelay = 80;

// The title screen drawn in the palette's colours, drawn once per run for the moving pictures
// (null when out of memory).
const GFXBitmap* TitleScene(const GFXPalette& palette);

// A biplane crossing the evening sky of the title scene, seen through the menu's window.
std::vector<flic::Frame> MainMenuFlicFrames(const GFXPalette& palette);

// Build step: OUT/data/rmmain.flc.
bool BuildMovingPictures(const std::filesystem::path& out);

}  // namespace datakit
