// The two videos of the first start: the publisher's logo and the game's introduction.
#pragma once
#include <cstdint>
#include <filesystem>
#include <vector>

class GFXPalette;

namespace datakit {

constexpr int32_t kIntroVideoWidth = 320, kIntroVideoHeight = 240, kIntroVideoRate = 15;

// Frames of 0xffRRGGBB pixels, kIntroVideoWidth x kIntroVideoHeight each.
std::vector<std::vector<uint32_t>> PublisherLogoFrames();
std::vector<std::vector<uint32_t>> IntroductionFrames(const GFXPalette& palette);

// Build step: OUT/data/video/ostrel.avi and intro.avi.
bool BuildIntroVideos(const std::filesystem::path& out);

}  // namespace datakit
