/*
 * Draws two short videos in memory, frame by frame, and writes them as AVI files. Every frame is
 * painted on a Canvas, then Pixels applies the fade and packs it into 32-bit values, and the
 * finished list goes to WriteVideo. The logo is drawn wholly from shapes and stroke text, while
 * the introduction lays moving planes over a reduced title scene. A frame function that cannot
 * draw returns an empty list, which WriteVideo turns into an error. The build step and the "avi"
 * command share the same frame functions.
 */
#include "datakit/intro_videos.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "datakit/art_canvas.h"
#include "datakit/datakit.h"
#include "datakit/game_palette.h"
#include "datakit/moving_art.h"
#include "datakit/sample_tree.h"
#include "datakit/title_art.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"
#include "platform/video_player.h"

namespace datakit {
namespace {

constexpr float kTau = 6.2831853f;
// At 15 frames a second this gives 45 frames for the logo and, below, 75 for the introduction.
constexpr int kLogoFrames = 3 * kIntroVideoRate;
constexpr int kIntroFrames = 5 * kIntroVideoRate;

// Clamping comes before the half is added, so the largest sum is 255.5, which truncates to 255 and
// cannot wrap round to 0.
uint8_t Channel(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f); }

// The canvas as video pixels, faded toward black by `light` (0 black, 1 full).
std::vector<uint32_t> Pixels(const Canvas& c, float light) {
  std::vector<uint32_t> out(static_cast<size_t>(c.width()) * c.height());
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) {
      const Color p = c.Get(x, y);
      // Light scales the channels before they are rounded, and the top byte stays 0xff however
      // dark the frame is.
      out[static_cast<size_t>(y) * c.width() + x] = 0xff000000u | uint32_t{Channel(p.r * light)} << 16 |
                                                   uint32_t{Channel(p.g * light)} << 8 | Channel(p.b * light);
    }
  return out;
}

// Light of frame k of n: up from black over `in` frames, down to black over the last `out`.
float FadeLight(int k, int n, int in, int out) {
  // The smaller of the two ramps wins. With n 45, in 6 and out 8, frame 0 has light 1/6, frames 5
  // to 37 are full, and frame 44 ends at 1/8. Because of the k + 1 and n - k, neither end is
  // wholly black.
  return std::clamp(std::min(static_cast<float>(k + 1) / static_cast<float>(in),
                             static_cast<float>(n - k) / static_cast<float>(out)),
                    0.0f, 1.0f);
}

// A line of stroke text centred across the canvas, as coverage to blend with any strength.
std::vector<float> TextCoverage(const std::string& text, float y, float unit, float radius) {
  std::vector<StrokeSegment> segs;
  // Half of the width left over goes on the left; text wider than the video would start at a
  // negative x.
  const float x = (static_cast<float>(kIntroVideoWidth) - StrokeTextWidth(text, unit)) / 2;
  LayoutStrokeText(text, x, y, unit, &segs);
  return StrokeCoverage(kIntroVideoWidth, kIntroVideoHeight, segs, radius);
}

// The coverage must have the canvas's own size, row after row, because it is indexed with the
// canvas width. A strength of 0 or less returns before the pixel loop.
void BlendCoverage(Canvas& c, const std::vector<float>& cover, Color col, float alpha) {
  if (alpha <= 0) return;
  for (int py = 0; py < c.height(); ++py)
    for (int px = 0; px < c.width(); ++px) {
      const float a = cover[static_cast<size_t>(py) * c.width() + px];
      if (a > 0) c.Blend(px, py, col, a * alpha);
    }
}

// A two-bladed wooden propeller turned by `angle`, with its brass hub.
void DrawPropeller(Canvas& c, Point hub, float length, float angle) {
  for (int blade = 0; blade < 2; ++blade) {
    // The second blade is the first turned by half a circle, so the propeller looks the same after
    // each half turn.
    const float a = angle + static_cast<float>(blade) * kTau / 2;
    const float ca = std::cos(a), sa = std::sin(a);
    // Turns blade coordinates, along and across the blade from the hub, into canvas points: rotate
    // by the blade's angle, then shift to the hub.
    auto at = [&](float along, float across) {
      return Point{hub.x + ca * along - sa * across, hub.y + sa * along + ca * across};
    };
    c.FillPolygon({at(4, -5), at(length * 0.55f, -9), at(length, -5), at(length, 4), at(length * 0.55f, 7), at(4, 5)},
                  {122, 74, 38});
    // The pale tip covers the outer 18 percent and must follow the blade, which it is painted
    // over.
    c.FillPolygon({at(length * 0.82f, -6), at(length, -5), at(length, 4), at(length * 0.82f, 5)}, {210, 190, 150});
  }
  // Drawn after both blades, so that the disc of radius 9 hides their roots, which begin 4 from
  // the centre.
  c.FillDisc(hub, 9, {226, 170, 70}, 1.0f, 1.5f);
  c.FillDisc(hub, 3.5f, {90, 54, 24}, 1.0f, 1.0f);
}

}  // namespace

std::vector<std::vector<uint32_t>> PublisherLogoFrames() {
  std::vector<std::vector<uint32_t>> frames;
  // Both lines are laid out once, before the loop, as only their strength changes between frames.
  const std::vector<float> name = TextCoverage("OSTREL", 158, 9, 3.2f);
  const std::vector<float> presents = TextCoverage("PRESENTS", 212, 3, 1.1f);
  for (int k = 0; k < kLogoFrames; ++k) {
    // On black, which every codec keeps exact: a dark tint comes back as a box of another shade.
    Canvas c(kIntroVideoWidth, kIntroVideoHeight, {0, 0, 0});
    // The propeller slows to a stop as the name comes up beneath it.
    const float t = static_cast<float>(k) / kLogoFrames;
    // An ease-out, 9 * (1 - (1 - u)^2) with u = min(1.6t, 1): fast at first, slowing to a stop at
    // t = 0.625, so frame 29 is the first one at rest. The result counts half turns, as the next
    // line multiplies it by half of kTau.
    const float spin = 9.0f * (1.0f - (1.0f - std::min(t * 1.6f, 1.0f)) * (1.0f - std::min(t * 1.6f, 1.0f)));
    DrawPropeller(c, {160, 92}, 62, spin * kTau * 0.5f + 0.4f);
    // The name begins to show at t = 0.25 and is full from frame 27; "PRESENTS" starts at t = 0.5
    // and is full from frame 34, before the closing fade.
    BlendCoverage(c, name, {236, 196, 100}, std::clamp((t - 0.25f) * 3.0f, 0.0f, 1.0f));
    BlendCoverage(c, presents, {200, 190, 170}, std::clamp((t - 0.5f) * 4.0f, 0.0f, 1.0f));
    frames.push_back(Pixels(c, FadeLight(k, kLogoFrames, 6, 8)));
  }
  return frames;
}

std::vector<std::vector<uint32_t>> IntroductionFrames(const GFXPalette& palette) {
  std::vector<std::vector<uint32_t>> frames;
  // Without a title scene the frame list stays empty, and that is the sign of failure for the
  // caller.
  const GFXBitmap* title = TitleScene(palette);
  if (!title) return frames;
  // The title scene at half size, each pixel the mean of four.
  Canvas scene(kIntroVideoWidth, kIntroVideoHeight, {0, 0, 0});
  for (int y = 0; y < kIntroVideoHeight; ++y)
    for (int x = 0; x < kIntroVideoWidth; ++x) {
      Color sum{};
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          // Colours are averaged, not palette indices, whose mean would be an unrelated colour.
          // The loops read up to column 639 and row 479, so the title bitmap must be at least 640
          // x 480.
          const GFXPaletteEntry& e = palette.entries[title->Row(2 * y + dy)[2 * x + dx]];
          sum.r += e.red / 4.0f;
          sum.g += e.green / 4.0f;
          sum.b += e.blue / 4.0f;
        }
      scene.Set(x, y, sum);
    }
  for (int k = 0; k < kIntroFrames; ++k) {
    // Starting from a fresh copy of the scene keeps the planes of the frame before from leaving a
    // trail.
    Canvas c = scene;
    const float t = static_cast<float>(k) / kIntroFrames;
    // A flight of three scouts sweeps past, the leader closest.
    for (int plane = 2; plane >= 0; --plane) {
      // Plane 0 is the leader. The loop counts down so that it is drawn last, over the two behind
      // it, which are smaller and higher: scale 0.9, 0.68, 0.46 at a base y of 132, 110, 88.
      const float lag = 0.12f * static_cast<float>(plane);
      // The leader goes from x = -120 to about 393 in the last frame, beyond the right edge; the
      // third plane, 0.24 of the running time behind, reaches only about 268.
      const float x = -120.0f + (t - lag) * 520.0f;
      const float y = 132.0f - 22.0f * static_cast<float>(plane) + 6.0f * std::sin((t + lag) * kTau);
      const float scale = 0.9f - 0.22f * static_cast<float>(plane);
      DrawBiplane(c, {x, y}, scale, -5.0f + 3.0f * std::cos(t * kTau), {30, 20, 34}, 1.0f);
    }
    frames.push_back(Pixels(c, FadeLight(k, kIntroFrames, 12, 12)));
  }
  return frames;
}

namespace {

bool WriteVideo(const std::filesystem::path& path, const std::vector<std::vector<uint32_t>>& frames) {
  std::string error;
  // With no frames the writer is not called and the error stays empty, which is how the message
  // below tells a drawing failure from a writing one.
  if (frames.empty() || !platform::WriteAviVideo(path.string(), kIntroVideoWidth, kIntroVideoHeight, kIntroVideoRate,
                                                 frames, &error)) {
    Fail(error.empty() ? "cannot draw " + path.string() : error);
    return false;
  }
  return true;
}

bool BuildIntroVideosStep(const std::filesystem::path& out) { return BuildIntroVideos(out); }

int AviCommand(const std::vector<std::string>& args) {
  // The count is tested first, so args[0] and args[1] exist when they are read.
  if (args.size() != 2 || (args[0] != "logo" && args[0] != "intro")) return Fail("usage: avi logo|intro OUT.avi");
  std::unique_ptr<GFXPalette> palette(MakeGamePaletteEntries());
  return WriteVideo(args[1], args[0] == "logo" ? PublisherLogoFrames() : IntroductionFrames(*palette)) ? 0 : 1;
}

}  // namespace

bool BuildIntroVideos(const std::filesystem::path& out) {
  std::filesystem::path folder;
  if (!MakeGameFolder(out, "Data\\Video", &folder)) return false;
  std::unique_ptr<GFXPalette> palette(MakeGamePaletteEntries());
  // If the logo cannot be written, && stops here and the introduction is not drawn at all.
  return WriteVideo(folder / "ostrel.avi", PublisherLogoFrames()) &&
         WriteVideo(folder / "intro.avi", IntroductionFrames(*palette));
}

DATAKIT_COMMAND("avi", "avi logo|intro OUT.avi     write the publisher's logo or the introduction video", AviCommand);
DATAKIT_BUILD_STEP(370, "intro videos", BuildIntroVideosStep);

}  // namespace datakit
