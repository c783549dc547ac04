// The shell message boxes' art: a box and a plate with its pressed face for each of the four
// styles (papers of the war office, the planning room, the headquarters and the paint shop).
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "datakit/art_canvas.h"
#include "datakit/datakit.h"
#include "datakit/game_palette.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"

namespace datakit {
namespace {

struct BoxStyle {
  const char* file;
  Color paper, frame;
};
// Indexed by style minus 1, so the order of the rows fixes which style gets which file and
// colours.
const BoxStyle kBoxStyles[] = {{"mssgpr.pba", {226, 214, 180}, {96, 60, 32}},
                               {"mssgpl.pba", {206, 214, 190}, {60, 72, 50}},
                               {"mssgcp.pba", {232, 220, 196}, {120, 40, 32}},
                               {"mssgpnt.pba", {214, 204, 214}, {70, 54, 90}}};

GFXBitmap* DrawBox(const GFXPalette& palette, const BoxStyle& s) {
  const int w = 360, h = 170;
  Canvas c(w, h, s.frame);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Distance in pixels to the nearest edge, 0 on the border itself. It picks the layer: 0-1
      // the dark rim, 2-6 the frame with a bright line at 3, and 7 upward the paper.
      const int d = std::min(std::min(x, w - 1 - x), std::min(y, h - 1 - y));
      if (d < 2) c.Set(x, y, Mix(s.frame, {20, 12, 8}, 0.6f));
      else if (d < 7) c.Set(x, y, Mix(s.frame, {240, 200, 130}, d == 3 ? 0.45f : 0.1f));
      else {
        // Paper with a faint fibre and darker toward the edges.
        const float edge = std::min(1.0f, static_cast<float>(d - 7) / 18.0f);
        // Stays between 0.94 and 1, so the fibre only ever darkens the paper colour.
        const float fibre = 0.97f + 0.03f * std::sin(static_cast<float>(x) * 0.9f + static_cast<float>(y) * 0.31f);
        c.Set(x, y, Mix({s.paper.r * 0.82f, s.paper.g * 0.8f, s.paper.b * 0.74f},
                        {s.paper.r * fibre, s.paper.g * fibre, s.paper.b * fibre}, edge), true);
      }
    }
  return c.Quantise(palette);
}

GFXBitmap* DrawPlate(const GFXPalette& palette, bool pressed) {
  const int w = 96, h = 28;
  Canvas c(w, h, {0, 0, 0});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Between 0.7 and 1. The inner sine shifts the phase from row to row, which bends the grain
      // into waves.
      const float grain = 0.85f + 0.15f * std::sin(static_cast<float>(x) * 0.23f + std::sin(static_cast<float>(y) * 0.6f) * 2);
      Color wood = {150 * grain, 94 * grain, 48 * grain};
      // Pressing swaps the lit and the shaded edges. In the two corners where both apply, the dark
      // mix comes second and so lies over the light one.
      const bool light = pressed ? (x >= w - 2 || y >= h - 2) : (x < 2 || y < 2);
      const bool dark = pressed ? (x < 2 || y < 2) : (x >= w - 2 || y >= h - 2);
      if (light) wood = Mix(wood, {236, 190, 124}, 0.6f);
      if (dark) wood = Mix(wood, {30, 16, 8}, 0.7f);
      // The face replaces the wood from 4 pixels in, 88 by 20 pixels, leaving the 2-pixel bevel
      // and 2 pixels of plain wood around it.
      if (x >= 4 && x < w - 4 && y >= 4 && y < h - 4) wood = pressed ? Color{160, 148, 112} : Color{218, 206, 170};
      c.Set(x, y, wood);
    }
  return c.Quantise(palette);
}

}  // namespace

// The caller owns the result. It is either a full set of three or null: one failed drawing gives
// up the whole array.
GFXBitmapArray* MakeMessageBoxSprites(const GFXPalette& palette, int style) {
  if (style < 1 || style > 4) return nullptr;
  auto* a = new GFXBitmapArray;
  a->count = 3;
  a->bitmaps = new GFXBitmap*[3]();
  a->bitmaps[0] = DrawBox(palette, kBoxStyles[style - 1]);
  a->bitmaps[1] = DrawPlate(palette, false);
  a->bitmaps[2] = DrawPlate(palette, true);
  for (int i = 0; i < 3; ++i)
    if (a->bitmaps[i] == nullptr) {
      delete a;
      return nullptr;
    }
  return a;
}

const char* MessageBoxArtFile(int style) { return style >= 1 && style <= 4 ? kBoxStyles[style - 1].file : nullptr; }

namespace {
bool BuildMessageBoxArt(const std::filesystem::path& out) {
  std::unique_ptr<GFXPalette> palette(MakeGamePalette());
  // Fail yields an int that commands return as their exit code; comparing it with 0 turns it into
  // the bool a build step returns.
  if (!palette) return Fail("out of memory drawing the message boxes") == 0;
  for (int style = 1; style <= 4; ++style) {
    std::unique_ptr<GFXBitmapArray> a(MakeMessageBoxSprites(*palette, style));
    const std::string path = (out / "data" / MessageBoxArtFile(style)).string();
    // The first failure ends the step, and files written for earlier styles stay in place.
    // SaveFile is lent the array, which is still deleted at the end of each pass.
    if (!a || !GFXBitmapArray::SaveFile(a.get(), path.c_str(), 0)) return Fail("cannot write " + path) == 0;
  }
  return true;
}
}  // namespace

DATAKIT_BUILD_STEP(310, "message boxes", BuildMessageBoxArt);

}  // namespace datakit
