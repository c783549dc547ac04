// The desk and the reference books: a blotter on a walnut desk, leather-bound books with aged
// paper, gilt titles and thumb tabs, and the small leather plaques the book rooms use as buttons.
#include "datakit/book_art.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "datakit/art_canvas.h"
#include "datakit/datakit.h"
#include "datakit/game_palette.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"

namespace datakit {
namespace {

// The book's measures: a page, its text panel and the tab that sticks out past the page edge.
constexpr int kPageW = 260, kPageH = 380, kPanelW = 250, kPanelH = 344, kTabW = 36, kTabH = 40;
// Where the panels sit on their pages: the outer margin and the top margin.
constexpr int kPanelOuter = kPageW - kPanelW, kPanelTop = (kPageH - kPanelH) / 2;
constexpr int kButtonW = 100, kButtonH = 28;

constexpr Color kGilt{206, 170, 86}, kGiltDark{132, 98, 40}, kSepia{96, 64, 38}, kIvory{236, 226, 196};

// Smooth value noise on a grid of the given cell size, 0..1.
float Noise(float x, float y, float cell, int salt) {
  const float fx = x / cell, fy = y / cell;
  const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
  const float tx = fx - static_cast<float>(ix), ty = fy - static_cast<float>(iy);
  const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  const float a = CellHash(ix, iy, salt), b = CellHash(ix + 1, iy, salt), c = CellHash(ix, iy + 1, salt), d = CellHash(ix + 1, iy + 1, salt);
  return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

Color Scale(Color c, float f) { return {c.r * f, c.g * f, c.b * f}; }

// Grained leather: a fine pebble with slow mottling.
Color Leather(Color base, int x, int y) {
  const float mottle = 0.86f + 0.2f * Noise(static_cast<float>(x), static_cast<float>(y), 23, 11);
  const float pebble = 0.93f + 0.1f * Noise(static_cast<float>(x), static_cast<float>(y), 2.2f, 12);
  return Scale(base, mottle * pebble);
}

const Color kBindings[] = {{104, 30, 24}, {36, 66, 44}, {30, 40, 74}, {92, 56, 30}};

// The paper of a page at (x, y): aged toward the edges, shaded in the gutter by the spine.
// Left pages have their spine on the right.
Color Paper(int x, int y, bool left) {
  const int outer = left ? x : kPageW - 1 - x, spine = left ? kPageW - 1 - x : x;
  const float fx = static_cast<float>(x + (left ? 0 : kPageW)), fy = static_cast<float>(y);
  Color c = Mix({214, 196, 150}, {238, 228, 198}, 0.55f + 0.45f * Noise(fx, fy, 37, 3));
  c = Scale(c, 0.985f + 0.03f * CellHash(x, y, left ? 5 : 6));  // fibre
  // Foxing: a few faint brown spots.
  const float fox = Noise(fx, fy, 9, 8);
  if (fox > 0.87f) c = Mix(c, {180, 140, 92}, (fox - 0.87f) * 1.5f);
  const int edge = std::min({outer, y, kPageH - 1 - y});
  if (edge < 24) c = Mix(c, {196, 170, 120}, 0.35f * (1.0f - static_cast<float>(edge) / 24.0f));
  if (spine < 30) {
    const float t = 1.0f - static_cast<float>(spine) / 30.0f;
    c = Mix(c, {156, 140, 104}, 0.75f * t * t);  // a warm shadow: the gutter stays paper
  }
  return c;
}

// A whole page: the leather board peeping out round it, the edges of the leaves, then paper.
Color PagePixel(int x, int y, bool left, Color binding) {
  const int outer = left ? x : kPageW - 1 - x;
  const int across = std::min(y, kPageH - 1 - y);
  const int edge = std::min(outer, across);
  if (edge < 4) {
    Color c = Leather(binding, x + (left ? 0 : kPageW), y);
    if (edge == 3) c = Mix(c, {0, 0, 0}, 0.4f);
    return c;
  }
  if (edge < 8) {
    // The stacked leaves seen edge-on, the outermost darkest.
    const float shade = 0.78f + 0.05f * static_cast<float>(edge - 4) + ((edge & 1) ? 0.04f : -0.04f);
    return Scale({226, 212, 176}, shade);
  }
  return Paper(x, y, left);
}

GFXBitmap* DrawPage(const GFXPalette& palette, bool left, Color binding) {
  Canvas c(kPageW, kPageH, {0, 0, 0});
  for (int y = 0; y < kPageH; ++y)
    for (int x = 0; x < kPageW; ++x) c.Set(x, y, PagePixel(x, y, left, binding), true);
  return c.Quantise(palette);
}

// The text panel: the page's own paper under a double rule at the head and a single at the foot.
GFXBitmap* DrawPanel(const GFXPalette& palette, bool left) {
  Canvas c(kPanelW, kPanelH, {0, 0, 0});
  const int px = left ? kPanelOuter : 0;
  for (int y = 0; y < kPanelH; ++y)
    for (int x = 0; x < kPanelW; ++x) c.Set(x, y, Paper(px + x, kPanelTop + y, left), true);
  const int from = left ? 10 : 14, to = kPanelW - (left ? 14 : 10);
  for (int x = from; x < to; ++x) {
    c.Blend(x, 3, kSepia, 0.85f);
    c.Blend(x, 5, kSepia, 0.5f);
    c.Blend(x, kPanelH - 4, kSepia, 0.7f);
  }
  return c.Quantise(palette);
}

std::vector<float> Cover(int w, int h) { return std::vector<float>(static_cast<size_t>(w) * h, 1.0f); }

// Strokes a line of the stroke font centred on a canvas at height top.
void StrokeCentred(Canvas& c, const std::string& text, float top, float unit, float radius, Color ink, float dx = 0) {
  std::vector<StrokeSegment> segs;
  LayoutStrokeText(text, (static_cast<float>(c.width()) - StrokeTextWidth(text, unit)) / 2 + dx, top, unit, &segs);
  const std::vector<float> cover = StrokeCoverage(c.width(), c.height(), segs, radius);
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) c.Blend(x, y, ink, cover[static_cast<size_t>(y) * c.width() + x]);
}

// Gilt tooled into leather: a dark bed under the gold, so it reads as pressed in.
void StrokeGilt(Canvas& c, const std::string& text, float top, float unit) {
  StrokeCentred(c, text, top + 1, unit, 1.1f, {30, 14, 10}, 1);
  StrokeCentred(c, text, top, unit, 0.95f, kGilt);
}

void GiltFrame(Canvas& c, int inset, float alpha) {
  const int w = c.width(), h = c.height();
  for (int x = inset; x < w - inset; ++x) {
    c.Blend(x, inset, kGilt, alpha);
    c.Blend(x, h - 1 - inset, kGiltDark, alpha);
  }
  for (int y = inset; y < h - inset; ++y) {
    c.Blend(inset, y, kGilt, alpha);
    c.Blend(w - 1 - inset, y, kGiltDark, alpha);
  }
}

void Diamond(Canvas& c, Point at, float r, Color col) {
  c.FillPolygon({{at.x, at.y - r}, {at.x + r, at.y}, {at.x, at.y + r}, {at.x - r, at.y}}, col);
}

// Splits a title into lines that fit the width at the unit.
std::vector<std::string> TitleLines(const std::string& title, float unit, float width) {
  std::vector<std::string> lines;
  std::string line, word;
  auto flush = [&]() {
    if (word.empty()) return;
    const std::string tried = line.empty() ? word : line + " " + word;
    if (!line.empty() && StrokeTextWidth(tried, unit) > width) {
      lines.push_back(line);
      line = word;
    } else {
      line = tried;
    }
    word.clear();
  };
  for (char ch : title) {
    if (ch == ' ') flush();
    else word += ch;
  }
  flush();
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// A winged roundel: the flying service's badge in gold.
void WingedBadge(Canvas& c, Point at) {
  for (int side = -1; side <= 1; side += 2) {
    const float s = static_cast<float>(side);
    for (int f = 0; f < 5; ++f) {
      const float y = at.y - 6 + static_cast<float>(f) * 4.0f;
      const float len = 62 - static_cast<float>(f) * 9;
      c.FillPolygon({{at.x + s * 16, y}, {at.x + s * (16 + len), y - 5 + static_cast<float>(f)},
                     {at.x + s * (14 + len), y + 2}, {at.x + s * 16, y + 4}},
                    kGilt);
      c.StrokeLine({at.x + s * 18, y + 3.5f}, {at.x + s * (12 + len), y + 1.5f}, 0.5f, kGiltDark, 0.8f);
    }
  }
  c.FillDisc(at, 17, kGilt);
  c.FillDisc(at, 13, {30, 14, 10});
  c.FillDisc(at, 11, kGilt);
  c.FillDisc(at, 6, {30, 14, 10});
  c.FillDisc(at, 4, kGilt);
}

GFXBitmap* DrawCover(const GFXPalette& palette, const std::string& title, Color binding) {
  Canvas c(kPageW, kPageH, binding);
  for (int y = 0; y < kPageH; ++y)
    for (int x = 0; x < kPageW; ++x) {
      Color l = Leather(binding, x, y);
      // The hinge along the spine, and the board's worn edges.
      if (x < 14) l = Scale(l, 0.7f + 0.02f * static_cast<float>(x));
      const int edge = std::min({x, kPageW - 1 - x, y, kPageH - 1 - y});
      if (edge < 3) l = Mix(l, {0, 0, 0}, 0.35f);
      else if (edge < 6) l = Mix(l, {255, 230, 200}, 0.08f);
      c.Set(x, y, l, true);
    }
  for (int x = 0; x < kPageH; x += 1) c.Blend(14, x, {20, 10, 8}, 0.6f);
  GiltFrame(c, 24, 1.0f);
  GiltFrame(c, 29, 0.7f);
  for (Point p : {Point{24, 24}, Point{kPageW - 25.0f, 24}, Point{24, kPageH - 25.0f}, Point{kPageW - 25.0f, kPageH - 25.0f}})
    Diamond(c, p, 5, kGilt);
  const float unit = 3.2f;
  const std::vector<std::string> lines = TitleLines(title, unit, static_cast<float>(kPageW - 80));
  float top = 92;
  for (const std::string& line : lines) {
    StrokeGilt(c, line, top, unit);
    top += 6 * unit + 12;
  }
  WingedBadge(c, {static_cast<float>(kPageW) / 2 + 6, 238});
  StrokeGilt(c, "CONFIDENTIAL", 300, 1.6f);
  StrokeGilt(c, "1914 - 1918", 322, 1.6f);
  return c.Quantise(palette);
}

// The thumb tab: a leather tongue glued on at its left end, rounded where it sticks out.
GFXBitmap* DrawTab(const GFXPalette& palette, Color binding) {
  Canvas c(kTabW, kTabH, {0, 0, 0});
  std::vector<float> shape(static_cast<size_t>(kTabW) * kTabH, 0.0f);
  const float r = 7, top = 3, bottom = kTabH - 4, right = kTabW - 1;
  for (int y = 0; y < kTabH; ++y)
    for (int x = 0; x < kTabW; ++x) {
      const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
      bool inside = fy >= top && fy <= bottom && fx <= right;
      const float cx = right - r;
      if (inside && fx > cx) {
        const float cy = fy < top + r ? top + r : (fy > bottom - r ? bottom - r : fy);
        inside = (fx - cx) * (fx - cx) + (fy - cy) * (fy - cy) <= r * r;
      }
      if (!inside) continue;
      shape[static_cast<size_t>(y) * kTabW + x] = 1.0f;
      Color l = Leather(Scale(binding, 1.15f), x, y);
      if (fy < top + 2) l = Mix(l, {255, 220, 190}, 0.25f);
      if (fy > bottom - 2) l = Scale(l, 0.65f);
      if (x < 10) l = Scale(l, 0.82f);  // the part over the page lies in its shadow
      c.Set(x, y, l);
    }
  return c.Quantise(palette, &shape);
}

// A small printer's ornament.
GFXBitmap* DrawOrnament(const GFXPalette& palette) {
  const int w = 40, h = 12;
  Canvas c(w, h, {0, 0, 0});
  Diamond(c, {20, 6}, 4.5f, kSepia);
  c.StrokeLine({4, 6}, {13, 6}, 0.7f, kSepia);
  c.StrokeLine({27, 6}, {36, 6}, 0.7f, kSepia);
  c.FillDisc({3, 6}, 1.6f, kSepia);
  c.FillDisc({37, 6}, 1.6f, kSepia);
  std::vector<float> shape(static_cast<size_t>(w) * h, 0.0f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Color p = c.Get(x, y);
      shape[static_cast<size_t>(y) * w + x] = (p.r + p.g + p.b) > 30 ? 1.0f : 0.0f;
    }
  return c.Quantise(palette, &shape);
}

// A leather plaque with a gilt rim and an ivory label; pressed, it sinks and darkens. An arrow
// of -1 points back, 1 forward.
GFXBitmap* DrawButton(const GFXPalette& palette, const std::string& label, int arrow, bool pressed) {
  const int w = kButtonW, h = kButtonH;
  Canvas c(w, h, {0, 0, 0});
  const Color base = pressed ? Color{70, 22, 18} : Color{112, 34, 26};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Color l = Leather(base, x, y + (pressed ? 40 : 0));
      const bool lit = pressed ? (x >= w - 2 || y >= h - 2) : (x < 2 || y < 2);
      const bool shaded = pressed ? (x < 2 || y < 2) : (x >= w - 2 || y >= h - 2);
      if (lit) l = Mix(l, {240, 200, 150}, 0.45f);
      if (shaded) l = Mix(l, {10, 4, 2}, 0.7f);
      c.Set(x, y, l, true);
    }
  GiltFrame(c, 4, pressed ? 0.7f : 1.0f);
  const float unit = 1.6f, shift = pressed ? 1.0f : 0.0f;
  const float textW = StrokeTextWidth(label, unit);
  const float arrowW = arrow != 0 ? 10.0f : 0.0f;
  const float left = (static_cast<float>(w) - textW - arrowW) / 2 + shift;
  const float top = (static_cast<float>(h) - 6 * unit) / 2 + shift;
  const Color ink = pressed ? Color{214, 196, 150} : kIvory;
  std::vector<StrokeSegment> segs;
  LayoutStrokeText(label, arrow < 0 ? left + arrowW : left, top, unit, &segs);
  const std::vector<float> cover = StrokeCoverage(w, h, segs, 0.9f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) c.Blend(x, y, ink, cover[static_cast<size_t>(y) * w + x]);
  if (arrow != 0) {
    const float cy = top + 3 * unit;
    const float tip = arrow < 0 ? left : left + textW + arrowW;
    const float back = arrow < 0 ? tip + 6 : tip - 6;
    c.FillPolygon({{tip, cy}, {back, cy - 4.5f}, {back, cy + 4.5f}}, ink);
  }
  std::vector<float> shape = Cover(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int dx = std::min(x, w - 1 - x), dy = std::min(y, h - 1 - y);
      if (dx + dy < 2) shape[static_cast<size_t>(y) * w + x] = 0.0f;
    }
  return c.Quantise(palette, &shape);
}

GFXBitmapArray* MakeArray(std::vector<GFXBitmap*> bitmaps) {
  auto* a = new GFXBitmapArray;
  a->count = static_cast<int32_t>(bitmaps.size());
  a->bitmaps = new GFXBitmap*[bitmaps.size()]();
  bool ok = true;
  for (size_t i = 0; i < bitmaps.size(); ++i) {
    a->bitmaps[i] = bitmaps[i];
    ok = ok && bitmaps[i] != nullptr;
  }
  if (!ok) {
    delete a;
    return nullptr;
  }
  return a;
}

// Blotting paper shows what was blotted on it: faint mirrored lines of a hand.
void BlottedScript(Canvas& c, float x0, float y0, float length, int salt) {
  float x = x0;
  int word = 0;
  while (x < x0 + length) {
    const float len = 16 + 34 * CellHash(word, salt, 1);
    const float freq = 0.55f + 0.6f * CellHash(word, salt, 3), amp = 1.4f + 2.2f * CellHash(word, salt, 4);
    std::vector<Point> pts;
    for (float t = 0; t < len; t += 1.0f) {
      // Letters as a slanting wave, with now and then a tall loop of an ascender.
      const float phase = t * freq + static_cast<float>(salt + word);
      float y = std::sin(phase) * amp;
      if (CellHash(static_cast<int>(phase / 6.283f), word, salt) > 0.8f) y -= 4.0f * std::max(0.0f, std::sin(phase));
      pts.push_back({x + t + 0.3f * y, y0 + y + 0.02f * (x - x0)});
    }
    const float ink = 0.16f + 0.1f * CellHash(word, salt, 5);
    for (size_t i = 1; i < pts.size(); ++i) c.StrokeLine(pts[i - 1], pts[i], 0.6f, {26, 34, 40}, ink);
    x += len + 6 + 6 * CellHash(word, salt, 6);
    ++word;
  }
}

// The palette the art is drawn in: every colour but the text inks, which stay free for text, so
// the art looks the same under every shell palette whatever inks that palette gives them.
constexpr int kTextInks[] = {41, 63, 65};
std::unique_ptr<GFXPalette> ArtPalette(const GFXPalette& palette) {
  auto art = std::make_unique<GFXPalette>();
  GFXPalette::SetEntries(art.get(), palette.entries);
  art->colorMask = new uint8_t[32];
  std::fill(art->colorMask, art->colorMask + 32, static_cast<uint8_t>(0xff));
  for (int ink : kTextInks) art->colorMask[ink / 8] = static_cast<uint8_t>(art->colorMask[ink / 8] & ~(1 << (ink % 8)));
  return art;
}

}  // namespace

GFXPalette* MakeBlotterPalette() {
  GFXPalette* p = MakeGamePaletteEntries();
  if (p == nullptr) return nullptr;
  // The book's print and its shadows.
  p->entries[41] = {30, 22, 18, 4};
  p->entries[63] = {168, 138, 100, 4};
  p->entries[65] = {150, 118, 82, 4};
  if (!BuildGamePaletteTables(p)) {
    delete p;
    return nullptr;
  }
  return p;
}

GFXBitmap* DrawBlotter(const GFXPalette& shellPalette) {
  const std::unique_ptr<GFXPalette> art = ArtPalette(shellPalette);
  const GFXPalette& palette = *art;
  const int w = 640, h = 480;
  Canvas c(w, h, {60, 36, 20});
  // Walnut: long wavering grain.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float fx = static_cast<float>(x), fy = static_cast<float>(y);
      // Fine figure along the boards, with slow darker streaks.
      const float grain = std::sin(fy * 0.8f + 9.0f * Noise(fx, fy * 3, 120, 21) + 2.0f * Noise(fx, fy, 10, 22));
      const float streak = Noise(fx * 0.25f, fy * 2.0f, 40, 24);
      Color wood = Mix({62, 36, 18}, {98, 60, 32}, 0.35f + 0.3f * grain * grain + 0.35f * streak);
      wood = Scale(wood, 0.92f + 0.12f * Noise(fx, fy, 160, 23));
      c.Set(x, y, wood, true);
    }
  // The pad: blotting paper held by leather at the ends and corners.
  const int left = 116, top = 24, right = 628, bottom = 458;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const float fx = static_cast<float>(x), fy = static_cast<float>(y);
      Color paper = Mix({56, 82, 48}, {74, 98, 58}, Noise(fx, fy, 30, 31));
      paper = Scale(paper, 0.97f + 0.05f * CellHash(x, y, 32));
      c.Set(x, y, paper, true);
    }
  for (int i = 0; i < 9; ++i)
    BlottedScript(c, 170 + 40 * CellHash(i, 1, 40), 80 + 38.0f * static_cast<float>(i), 260 + 120 * CellHash(i, 2, 40), i);
  // Ink blots.
  for (Point p : {Point{520, 120}, Point{240, 380}, Point{560, 400}}) {
    c.FillDisc(p, 9, {22, 30, 52}, 0.55f, 4);
    c.FillDisc({p.x + 11, p.y + 4}, 3, {22, 30, 52}, 0.5f, 2);
  }
  const Color leather{74, 40, 24};
  // The leather ends of the pad.
  for (int y = top - 6; y < bottom + 6; ++y)
    for (int x = left - 6; x < right + 6; ++x) {
      const bool end = x < left + 26 || x >= right - 26 || y < top || y >= bottom;
      const bool corner = (x - left) + (y - top) < 70 || (right - x) + (y - top) < 70 || (x - left) + (bottom - y) < 70 ||
                          (right - x) + (bottom - y) < 70;
      if (!end && !corner) continue;
      Color l = Leather(leather, x, y);
      const int edge = std::min({x - (left - 6), right + 5 - x, y - (top - 6), bottom + 5 - y});
      if (edge < 2) l = Mix(l, {0, 0, 0}, 0.5f);
      c.Set(x, y, l, true);
    }
  // Gilt tooling along the leather's inner edges.
  for (int y = top + 4; y < bottom - 4; ++y) {
    c.Blend(left + 22, y, kGilt, 0.8f);
    c.Blend(right - 23, y, kGilt, 0.8f);
  }
  for (int k = 0; k < 62; ++k) {
    c.Blend(left + 4 + k, top + 62 - k, kGilt, 0.8f);
    c.Blend(right - 5 - k, top + 62 - k, kGilt, 0.8f);
    c.Blend(left + 4 + k, bottom - 63 + k, kGilt, 0.8f);
    c.Blend(right - 5 - k, bottom - 63 + k, kGilt, 0.8f);
  }
  // A brass inkstand and a pen on the desk's left.
  for (int y = 300; y < 344; ++y) {
    const float t = static_cast<float>(y - 300) / 44.0f;
    const float inset = 6.0f * (1.0f - t);
    c.FillPolygon({{12 + inset, static_cast<float>(y)}, {104 - inset, static_cast<float>(y)}, {104 - inset, y + 1.0f}, {12 + inset, y + 1.0f}},
                  Mix({222, 186, 104}, {110, 80, 30}, t));
  }
  c.StrokeLine({12, 344}, {104, 344}, 1.0f, {60, 40, 14});
  c.FillDisc({40, 296}, 13, {30, 34, 44});
  c.FillDisc({40, 290}, 8, {190, 150, 70});
  c.FillDisc({76, 296}, 13, {30, 34, 44});
  c.FillDisc({76, 290}, 8, {190, 150, 70});
  c.StrokeLine({22, 440}, {100, 380}, 3.0f, {24, 20, 22});
  c.StrokeLine({100, 380}, {108, 374}, 1.6f, {196, 160, 80});
  c.StrokeLine({26, 437}, {40, 426}, 3.4f, {170, 130, 56});
  // A shadow under the pad's edge.
  for (int y = top - 6; y < bottom + 12; ++y)
    for (int x = right + 6; x < right + 12 && x < w; ++x) c.Blend(x, y, {0, 0, 0}, 0.3f);
  for (int x = left; x < right + 12 && x < w; ++x)
    for (int y = bottom + 6; y < bottom + 12 && y < h; ++y) c.Blend(x, y, {0, 0, 0}, 0.3f);
  return c.Quantise(palette);
}

GFXBitmapArray* MakeBookButtons(const GFXPalette& shellPalette) {
  const std::unique_ptr<GFXPalette> art = ArtPalette(shellPalette);
  const GFXPalette& palette = *art;
  struct Face {
    const char* label;
    int arrow;
  };
  static const Face kFaces[] = {{"BACK", -1}, {"NEXT", 1},   {"LEAVE", 0}, {"DONE", 0},
                                {"REPLAY", 0}, {"DELETE", 0}, {"NEXT", 1},  {"NEXT", 1}};
  std::vector<GFXBitmap*> faces;
  for (const Face& f : kFaces) {
    faces.push_back(DrawButton(palette, f.label, f.arrow, false));
    faces.push_back(DrawButton(palette, f.label, f.arrow, true));
  }
  return MakeArray(faces);
}

GFXBitmapArray* MakeBookPageArt(const GFXPalette& shellPalette, const std::string& title, int binding) {
  const std::unique_ptr<GFXPalette> art = ArtPalette(shellPalette);
  const GFXPalette& palette = *art;
  const Color b = kBindings[static_cast<size_t>(binding) % std::size(kBindings)];
  return MakeArray({DrawCover(palette, title, b), DrawPage(palette, true, b), DrawPanel(palette, true),
                    DrawPanel(palette, false), DrawPage(palette, false, b), DrawOrnament(palette), DrawTab(palette, b)});
}

const BookArtFile* BookArtFiles(int* count) {
  static const BookArtFile kFiles[] = {{"dosintel.pba", "INTELLIGENCE DOSSIER"}, {"dossquad.pba", "SQUADRON DOSSIER"},
                                       {"dosace.pba", "THE ACES"},              {"doschal.pba", "PILOT DOSSIER"},
                                       {"sqinfo.pba", "SQUADRONS"},             {"statbook.pba", "RECORD OF SERVICE"}};
  *count = static_cast<int>(std::size(kFiles));
  return kFiles;
}

namespace {

bool BuildBookArt(const std::filesystem::path& out) {
  const std::filesystem::path data = out / "data";
  std::unique_ptr<GFXPalette> palette(MakeBlotterPalette());
  if (!palette) return Fail("out of memory making the blotter palette") == 0;
  std::unique_ptr<GFXBitmap> blotter(DrawBlotter(*palette));
  std::unique_ptr<GFXBitmapArray> buttons(MakeBookButtons(*palette));
  if (!blotter || !buttons) return Fail("out of memory drawing the blotter") == 0;
  blotter->palette = new GFXPalette;
  GFXPalette::SetEntries(blotter->palette, palette->entries);
  const std::string pal = (data / "blotter.pal").string(), bmp = (data / "blotter.bmp").string(),
                    pba = (data / "book.pba").string();
  if (!GFXPalette::SaveFile(palette.get(), pal.c_str(), 0)) return Fail("cannot write " + pal) == 0;
  if (!GFXBitmap::SaveFile(blotter.get(), bmp.c_str(), GFXBitmap::kSaveBmp)) return Fail("cannot write " + bmp) == 0;
  if (!GFXBitmapArray::SaveFile(buttons.get(), pba.c_str(), 0)) return Fail("cannot write " + pba) == 0;
  int count = 0;
  const BookArtFile* files = BookArtFiles(&count);
  for (int i = 0; i < count; ++i) {
    std::unique_ptr<GFXBitmapArray> art(MakeBookPageArt(*palette, files[i].title, i));
    const std::string path = (data / files[i].file).string();
    if (!art || !GFXBitmapArray::SaveFile(art.get(), path.c_str(), 0)) return Fail("cannot write " + path) == 0;
  }
  return true;
}

}  // namespace

DATAKIT_BUILD_STEP(315, "blotter and books", BuildBookArt);

}  // namespace datakit
