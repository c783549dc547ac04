/*
 * Draws the main menu's looping animation and writes it as a flic file. Each frame copies a window
 * of the menu screen, draws the biplane over it in full colour and reduces the result to palette
 * indices. The build step and the "flc" command share this path, from MainMenuFlicFrames to
 * WriteMainMenuFlic. TitleScene stands apart: it keeps one title drawing for reuse, and the frames
 * here do not read it.
 */
#include "datakit/moving_art.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "datakit/art_canvas.h"
#include "datakit/datakit.h"
#include "datakit/game_palette.h"
#include "datakit/title_art.h"
#include "gfx/chunk_file.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"

namespace datakit {
namespace {

constexpr int kMainMenuFrames = 24;
// Where the menu's animation sits on the 640x480 screen; the scene behind it is the menu's.
constexpr int kMainMenuFlicX = 165, kMainMenuFlicY = 49;

std::vector<uint8_t> PaletteRgb(const GFXPalette& palette) {
  std::vector<uint8_t> rgb(768);
  for (int i = 0; i < 256; ++i) {
    rgb[3 * i] = palette.entries[i].red;
    rgb[3 * i + 1] = palette.entries[i].green;
    rgb[3 * i + 2] = palette.entries[i].blue;
  }
  return rgb;
}

bool WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  // No bytes counts as a failure too. The error is reported here, so callers only pass the result
  // on.
  if (bytes.empty() || !chunkio::WriteWholeFile(path.string().c_str(), bytes)) {
    Fail("cannot write " + path.string());
    return false;
  }
  return true;
}

}  // namespace

const GFXBitmap* TitleScene(const GFXPalette& palette) {
  static std::unique_ptr<GFXBitmap> scene;
  static GFXPaletteEntry drawnIn[256];
  // The null test comes first because drawnIn starts as zeros, which would match an all-black
  // palette before anything was drawn. The bitmap stays owned here, and a call with other colours
  // frees the one handed out earlier. After a failed drawing the next call tries again.
  if (!scene || !std::equal(std::begin(drawnIn), std::end(drawnIn), palette.entries, [](auto& a, auto& b) {
        return a.red == b.red && a.green == b.green && a.blue == b.blue;
      })) {
    scene.reset(DrawTitleScreen(palette));
    std::copy(palette.entries, palette.entries + 256, drawnIn);
  }
  return scene.get();
}

std::vector<flic::Frame> MainMenuFlicFrames(const GFXPalette& palette) {
  std::vector<flic::Frame> frames;
  std::unique_ptr<GFXBitmap> scene(DrawMainMenuScreen(palette));
  if (!scene) return frames;
  const int w = kMainMenuFlicWidth, h = kMainMenuFlicHeight;
  for (int k = 0; k < kMainMenuFrames; ++k) {
    Canvas c(w, h, {0, 0, 0});
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // The scene holds palette indices; they go back to colours here so that the biplane can be
        // blended in before Quantise.
        const GFXPaletteEntry& e = palette.entries[scene->Row(kMainMenuFlicY + y)[kMainMenuFlicX + x]];
        c.Set(x, y, {static_cast<float>(e.red), static_cast<float>(e.green), static_cast<float>(e.blue)});
      }
    // A scout crosses once per loop, rising and falling a little as it goes.
    const float t = static_cast<float>(k) / kMainMenuFrames;
    // Moves 400 / 24, about 16.7 pixels, a frame: -70 at frame 0, 130 at frame 12, about 313 at
    // frame 23. The next step would be 330, where the loop starts again at -70.
    const float x = -70.0f + t * (w + 90.0f);
    const float y = 70.0f + 10.0f * std::sin(t * 6.2831853f);
    // The cosine is the slope of the sine in y, so this angle keeps step with the rise and fall,
    // and both meet their starting values when the loop wraps.
    DrawBiplane(c, {x, y}, 0.55f, -3.0f + 4.0f * std::cos(t * 6.2831853f), {38, 24, 40}, 1.0f);
    std::unique_ptr<GFXBitmap> b(c.Quantise(palette));
    if (!b) return {};
    flic::Frame f;
    f.pixels.resize(static_cast<size_t>(w) * h);
    // The frame's pixels are packed w to a row, so row 2 starts at 620.
    for (int yy = 0; yy < h; ++yy) std::copy(b->Row(yy), b->Row(yy) + w, f.pixels.begin() + static_cast<size_t>(yy) * w);
    // Only the first frame carries the colours; the later ones are drawn in the same palette and
    // leave rgb empty.
    if (k == 0) f.rgb = PaletteRgb(palette);
    frames.push_back(std::move(f));
  }
  return frames;
}

namespace {

bool WriteMainMenuFlic(const std::filesystem::path& path, const std::vector<flic::Frame>& frames) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!flic::Encode(kMainMenuFlicWidth, kMainMenuFlicHeight, kMainMenuFlicDelay, frames, &bytes, &error))
    return Fail("the main menu's animation: " + error) == 0;
  return WriteBytes(path, bytes);
}

bool BuildMovingPicturesStep(const std::filesystem::path& out) { return BuildMovingPictures(out); }

int FlcCommand(const std::vector<std::string>& args) {
  // The arguments start after the command's own name, so exactly "rmmain" and the output path are
  // expected.
  if (args.size() != 2 || args[0] != "rmmain") return Fail("usage: flc rmmain OUT.flc");
  std::unique_ptr<GFXPalette> palette(MakeGamePaletteEntries());
  const auto frames = MainMenuFlicFrames(*palette);
  return WriteMainMenuFlic(args[1], frames) ? 0 : 1;
}

}  // namespace

bool BuildMovingPictures(const std::filesystem::path& out) {
  std::unique_ptr<GFXPalette> palette(MakeGamePaletteEntries());
  if (!palette) return Fail("out of memory drawing the moving pictures") == 0;
  const auto frames = MainMenuFlicFrames(*palette);
  return WriteMainMenuFlic(out / "data" / "rmmain.flc", frames);
}

DATAKIT_COMMAND("flc", "flc rmmain OUT.flc         write the main menu's animation", FlcCommand);
DATAKIT_BUILD_STEP(350, "moving pictures", BuildMovingPicturesStep);

}  // namespace datakit
