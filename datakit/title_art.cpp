/*
 * Draws the title screen, the main menu background, the logo and the menu buttons in code. Each
 * picture is painted on a colour canvas from back to front, because later shapes cover or blend
 * over earlier ones, and is reduced to the given palette at the end. The two full screens share
 * their sky, clouds, hills and fields. Lettering is laid out as strokes and turned into coverage
 * per pixel; the same kind of coverage array tells the palette step which pixels of the logo and
 * buttons are see-through.
 */
#include "datakit/title_art.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "datakit/art_canvas.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"

namespace datakit {

namespace {

// The scenery is laid out for this size. Sky, hills and fields all use the horizon row, so they
// meet there.
constexpr int kWidth = 640, kHeight = 480, kHorizon = 360;
constexpr float kPi = 3.14159265f;

// The stops must not be empty and must be in rising order. Outside them the end colours hold;
// inside, the first stop at or past t closes the pair to mix. In the sky, t = 0.5 lies between
// 0.35 and 0.66 and mixes them 0.15 / 0.31, or about 48 percent of the way.
Color Gradient(const std::vector<std::pair<float, Color>>& stops, float t) {
  if (t <= stops.front().first) return stops.front().second;
  for (size_t i = 1; i < stops.size(); ++i)
    if (t <= stops[i].first)
      return Mix(stops[i - 1].second, stops[i].second,
                 (t - stops[i - 1].first) / (stops[i].first - stops[i - 1].first));
  return stops.back().second;
}

std::vector<Point> Ellipse(Point c, float rx, float ry) {
  std::vector<Point> pts;
  for (int i = 0; i < 28; ++i) {
    const float a = 2 * kPi * static_cast<float>(i) / 28;
    pts.push_back({c.x + rx * std::cos(a), c.y + ry * std::sin(a)});
  }
  return pts;
}

void DrawSky(Canvas& c) {
  const std::vector<std::pair<float, Color>> stops = {
      {0.0f, {16, 26, 80}}, {0.35f, {50, 58, 126}}, {0.66f, {146, 82, 120}}, {0.86f, {230, 128, 96}},
      {1.0f, {255, 194, 120}}};
  // Runs four rows past the horizon, where t exceeds 1 and the last colour holds; DrawFields later
  // paints over them.
  for (int y = 0; y < kHorizon + 4; ++y) {
    const Color col = Gradient(stops, static_cast<float>(y) / kHorizon);
    for (int x = 0; x < kWidth; ++x) c.Set(x, y, col, true);
  }
  // The low sun and its glow.
  c.FillDisc({196, 352}, 120, {255, 170, 96}, 0.45f, 150);
  c.FillDisc({196, 352}, 52, {255, 214, 140}, 0.6f, 30);
  c.FillDisc({196, 352}, 38, {255, 236, 178}, 1.0f, 2);
}

void DrawClouds(Canvas& c) {
  // A row of overlapping puffs: x is its left end, y its height on the screen and length the
  // distance from the first puff's centre to the last one's.
  struct Bank {
    float x, y, length;
    int puffs;
    Color top, lit;
  };
  const Bank banks[] = {
      {40, 112, 260, 7, {70, 50, 104}, {120, 76, 126}},   {420, 86, 200, 6, {62, 48, 100}, {108, 70, 120}},
      {250, 236, 330, 8, {118, 64, 104}, {236, 138, 120}}, {-20, 282, 240, 6, {130, 70, 100}, {250, 156, 118}},
      {470, 300, 220, 6, {140, 76, 98}, {252, 170, 120}},  {330, 322, 160, 5, {160, 90, 100}, {255, 190, 130}},
  };
  for (const Bank& b : banks) {
    for (int i = 0; i < b.puffs; ++i) {
      // Spreads the puffs evenly, and needs at least two of them or it divides by zero. In the
      // first bank, puff 3 of 7 has f = 0.5 and so x = 40 + 130 = 170 before the random shift.
      const float f = static_cast<float>(i) / static_cast<float>(b.puffs - 1);
      const float x = b.x + f * b.length + (CellHash(i, static_cast<int>(b.y), 1) - 0.5f) * 30;
      // The hash is keyed on the puff and the bank's row; its last argument gives shift, width and
      // height separate values.
      const float rx = 30 + 40 * CellHash(i, static_cast<int>(b.y), 2);
      const float ry = 4 + 5 * CellHash(i, static_cast<int>(b.y), 3);
      c.FillPolygon(Ellipse({x, b.y}, rx, ry), b.top, 0.75f);
      // Lit from below by the setting sun.
      c.FillPolygon(Ellipse({x + 6, b.y + ry * 0.6f}, rx * 0.8f, ry * 0.45f), b.lit, 0.8f);
    }
  }
}

void DrawHills(Canvas& c) {
  // Builds a closed outline: the bottom left corner, a skyline point every 6 pixels, then the
  // bottom right corner. It reaches past both sides of the canvas so no gap shows at the edges.
  // Sines of three wavelengths keep the skyline from looking regular, and subtracting raises it
  // because y grows downward.
  auto ridge = [&](float base, float amp, float phase, Color col) {
    std::vector<Point> pts = {{-2, kHorizon + 8.0f}};
    for (int x = -2; x <= kWidth + 8; x += 6) {
      const float fx = static_cast<float>(x);
      pts.push_back({fx, base - amp * (0.6f + 0.5f * std::sin(fx * 0.011f + phase) +
                                       0.3f * std::sin(fx * 0.029f + phase * 2) + 0.15f * std::sin(fx * 0.08f))});
    }
    pts.push_back({kWidth + 8.0f, kHorizon + 8.0f});
    c.FillPolygon(pts, col);
  };
  // The paler ridge goes first, so the darker, lower one stands in front of it. Both reach below
  // the horizon, where DrawFields covers them.
  ridge(kHorizon + 1.0f, 12, 0.4f, {92, 56, 84});
  ridge(kHorizon + 3.0f, 7, 2.1f, {58, 40, 62});
}

Color FieldColor(int cx, int cz) {
  // One value picks the crop, the other the shade within it. The colour depends on the cell alone,
  // so DrawFields can ask again for each sample without keeping a map.
  const float h = CellHash(cx, cz, 7), v = CellHash(cx, cz, 9);
  Color base;
  if (h < 0.34f)
    base = Mix({40, 78, 26}, {110, 150, 60}, v);  // pasture
  else if (h < 0.56f)
    base = Mix({150, 124, 50}, {218, 196, 112}, v);  // wheat
  else if (h < 0.76f)
    base = Mix({96, 66, 38}, {150, 110, 70}, v);  // ploughed
  else
    base = Mix({26, 50, 30}, {60, 90, 52}, v);  // woods
  return base;
}

void DrawFields(Canvas& c) {
  const Color haze{168, 104, 112};
  // Works backward from the screen: each sample is turned into a point on flat ground, and the
  // field cell under that point gives the colour.
  for (int y = kHorizon; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      Color sum{0, 0, 0};
      float fade = 0;
      // Averages four samples a pixel, at offsets 0.25 and 0.75 each way, to soften the fine
      // detail far off.
      for (int s = 0; s < 4; ++s) {
        // The added 2 keeps the divisor below away from zero at the horizon. Depth z runs from
        // 2400 / 2.25, about 1067, in the first row to about 20 in the last.
        const float sy = static_cast<float>(y) + 0.25f + 0.5f * static_cast<float>(s / 2) - kHorizon + 2.0f;
        const float sx = static_cast<float>(x) + 0.25f + 0.5f * static_cast<float>(s % 2);
        const float z = 2400.0f / sy;
        const float wx = (sx - 330) * z / 420.0f;
        // Field rows and boundaries wander a little, so the farmland does not look tiled.
        const float fz = z / 5.0f + 0.35f * std::sin(wx * 0.14f);
        // Shifting each row of fields by 0.37 of a field against the one before keeps the side
        // boundaries from lining up. It uses fz, which must be worked out first.
        const float fx = wx / 6.5f + 0.3f * std::sin(z * 0.15f + 1.3f) + 0.37f * std::floor(fz);
        const int cz = static_cast<int>(std::floor(fz)), cx = static_cast<int>(std::floor(fx));
        Color col = FieldColor(cx, cz);
        // Hedgerows between the fields, a furrow pattern inside the ploughed ones.
        const float ex = fx - std::floor(fx), ez = fz - std::floor(fz);
        // Hedges widen with distance, as they would otherwise shrink to nothing on the screen. At
        // z = 20 the edge is 0.08 of a field; beyond about 231 the test on ez takes in the whole
        // field, so the ground near the horizon is all hedge-coloured.
        const float edge = 0.02f + 0.003f * z;
        if (ex < edge || ez < edge * 1.4f) col = Mix(col, {34, 48, 26}, 0.8f);
        // Dusk light: dimmer and warmer.
        col = {col.r * 0.72f + 18, col.g * 0.6f + 6, col.b * 0.62f + 10};
        // The haze grows with depth, from almost nothing at the bottom to about 0.82 at the
        // horizon.
        const float f = std::clamp(z / 1300.0f, 0.0f, 0.88f);
        sum = {sum.r + col.r / 4, sum.g + col.g / 4, sum.b + col.b / 4};
        fade += f / 4;
      }
      c.Set(x, y, Mix(sum, haze, fade), true);
    }
  }
}

// Draws the text centred across the canvas; returns the coverage of its outline.
std::vector<float> DrawName(Canvas& c, const std::string& text, float y, float unit, float radius, float outline,
                            const std::vector<std::pair<float, Color>>& fill, Color edge, float shadow) {
  std::vector<StrokeSegment> segs;
  const float width = StrokeTextWidth(text, unit);
  const float x = (static_cast<float>(c.width()) - width) / 2;
  LayoutStrokeText(text, x, y, unit, &segs);
  // The wide coverage gives the edge and the narrow one the fill; the difference in radius is what
  // shows as the outline.
  const std::vector<float> outer = StrokeCoverage(c.width(), c.height(), segs, radius + outline);
  const std::vector<float> inner = StrokeCoverage(c.width(), c.height(), segs, radius);
  // The shadow falls right and down by the stroke radius in whole pixels: 7 for the title's 6.5.
  const int off = static_cast<int>(std::lround(radius));
  // The shadow has its own pass over the whole canvas. Drawn together with the letters, the shadow
  // of one would darken another already painted.
  for (int py = 0; py < c.height(); ++py)
    for (int px = 0; px < c.width(); ++px) {
      if (shadow > 0 && px >= off && py >= off) {
        const float s = outer[static_cast<size_t>(py - off) * c.width() + (px - off)];
        if (s > 0) c.Blend(px, py, {8, 4, 12}, s * shadow);
      }
    }
  for (int py = 0; py < c.height(); ++py)
    for (int px = 0; px < c.width(); ++px) {
      const size_t i = static_cast<size_t>(py) * c.width() + px;
      if (outer[i] > 0) c.Blend(px, py, edge, outer[i]);
      if (inner[i] > 0) {
        // The fill gradient spans the letter height of 6 units: rows 30 to 114 for the title, with
        // its unit of 14. The clamp holds the end colours where the round stroke ends reach beyond
        // that.
        const float t = std::clamp((static_cast<float>(py) - y) / (6 * unit), 0.0f, 1.0f);
        c.Blend(px, py, Gradient(fill, t), inner[i]);
      }
    }
  return outer;
}

const std::vector<std::pair<float, Color>> kBrass = {
    {0.0f, {255, 240, 176}}, {0.45f, {246, 190, 76}}, {0.55f, {226, 156, 52}}, {1.0f, {160, 86, 30}}};

}  // namespace

// Draws a side view in one colour, facing right. The shape has its own units, with the tail at x =
// 0, the nose near x = 100 and y downward. `origin` is where the tail lands, and the pitch turns
// the plane about that point. A negative pitch lifts the nose: -8 degrees at scale 2.3 raises it
// by about 32 pixels.
void DrawBiplane(Canvas& c, Point origin, float scale, float pitchDegrees, Color col, float alpha) {
  const float a = pitchDegrees * kPi / 180.0f, ca = std::cos(a), sa = std::sin(a);
  auto tf = [&](float x, float y) {
    return Point{origin.x + (x * ca - y * sa) * scale, origin.y + (x * sa + y * ca) * scale};
  };
  auto poly = [&](std::initializer_list<Point> pts, float al = 1.0f) {
    std::vector<Point> out;
    for (auto& p : pts) out.push_back(tf(p.x, p.y));
    c.FillPolygon(out, col, alpha * al);
  };
  auto strut = [&](Point p, Point q, float w) { c.StrokeLine(tf(p.x, p.y), tf(q.x, q.y), w * scale, col, alpha); };
  // Fuselage with the pilot's head above the cockpit.
  poly({{100, -5}, {97, -10}, {78, -11}, {58, -11}, {44, -11}, {12, -6}, {0, -4}, {0, 1}, {14, 3}, {70, 8}, {96, 8},
        {100, 5}});
  c.FillDisc(tf(51, -14), 4.2f * scale, col, alpha, 1.0f);
  poly({{46, -11}, {56, -11}, {54, -15}, {48, -15}});
  // Fin, rudder and tailplane.
  poly({{0, -4}, {1, -17}, {6, -21}, {11, -19}, {13, -6}});
  poly({{-3, -2}, {20, -4}, {22, -1}, {-3, 0}});
  // Wings: the upper one above on its struts, the lower one under the fuselage.
  poly({{52, -37}, {84, -38}, {88, -36}, {85, -33}, {52, -33}, {50, -35}});
  poly({{56, 6}, {86, 6}, {89, 8}, {86, 10}, {56, 10}, {54, 8}});
  strut({62, -34}, {64, 7}, 0.9f);
  strut({80, -34}, {82, 7}, 0.9f);
  strut({66, -34}, {70, -10}, 0.7f);
  strut({76, -34}, {78, -10}, 0.7f);
  // Undercarriage and wheel, tail skid.
  strut({74, 8}, {80, 22}, 1.0f);
  strut({88, 8}, {82, 22}, 1.0f);
  c.FillDisc(tf(81, 23), 6.5f * scale, col, alpha, 1.0f);
  strut({6, 0}, {2, 6}, 0.8f);
  // Engine, and the propeller as a faint blurred disc.
  poly({{99, -8}, {103, -7}, {103, 6}, {99, 7}});
  // Only the centre passes through the rotation, so the blurred disc stays upright at any pitch.
  c.FillPolygon(Ellipse(tf(105, -1), 2.2f * scale, 19 * scale), col, alpha * 0.35f);
  c.FillDisc(tf(104.5f, -1), 2.5f * scale, col, alpha, 1.0f);
}

GFXBitmap* DrawTitleScreen(const GFXPalette& palette) {
  Canvas c(kWidth, kHeight, {0, 0, 0});
  DrawSky(c);
  DrawClouds(c);
  DrawHills(c);
  DrawFields(c);
  // The small, paler planes come before the large dark one and the lettering, so those lie in
  // front where they meet.
  DrawBiplane(c, {112, 214}, 0.62f, -4, {70, 40, 72}, 0.9f);
  DrawBiplane(c, {44, 170}, 0.4f, -2, {84, 50, 84}, 0.9f);
  DrawBiplane(c, {318, 268}, 2.3f, -8, {20, 14, 28}, 1.0f);
  DrawName(c, kGameTitle, 30, 14, 6.5f, 3.0f, kBrass, {34, 16, 12}, 0.5f);
  DrawName(c, "THE GREAT WAR IN THE AIR", 134, 3.0f, 1.3f, 1.6f,
           {{0.0f, {246, 236, 214}}, {1.0f, {214, 196, 160}}}, {30, 18, 26}, 0.0f);
  return c.Quantise(palette);
}

GFXBitmap* DrawMainMenuScreen(const GFXPalette& palette) {
  Canvas c(kWidth, kHeight, {0, 0, 0});
  DrawSky(c);
  DrawClouds(c);
  DrawHills(c);
  DrawFields(c);
  DrawBiplane(c, {520, 300}, 0.5f, -3, {70, 40, 72}, 0.9f);
  DrawBiplane(c, {420, 380}, 1.5f, -6, {20, 14, 28}, 1.0f);
  // The button board: varnished planks on two brass-capped posts, behind the seven buttons.
  const int boardTop = 66, boardBottom = 394, boardRight = 160;
  for (int y = boardTop; y < boardBottom; ++y)
    for (int x = 0; x < boardRight; ++x) {
      // The outer sine makes bands along the planks and the inner one bends them; brightness stays
      // between 0.6 and 1.
      const float grain = 0.8f + 0.2f * std::sin(static_cast<float>(y) * 0.13f + std::sin(static_cast<float>(x) * 0.07f) * 3);
      Color wood = {112 * grain, 66 * grain, 34 * grain};
      // The board is 328 rows high, so a seam every 41 rows makes eight planks. The edge tints
      // below are mixed in afterwards and so lie over the seams.
      if ((y - boardTop) % 41 == 0) wood = Mix(wood, {30, 16, 8}, 0.6f);
      if (x >= boardRight - 3) wood = Mix(wood, {26, 14, 8}, 0.75f);
      if (y < boardTop + 2) wood = Mix(wood, {230, 180, 110}, 0.5f);
      if (y >= boardBottom - 3) wood = Mix(wood, {26, 14, 8}, 0.75f);
      c.Set(x, y, wood);
    }
  for (int y = boardTop + 8; y < boardBottom - 8; y += 80) c.FillDisc({static_cast<float>(boardRight - 6), static_cast<float>(y)}, 2.5f, {226, 170, 80});
  // A brass frame round the moving picture, which covers what is inside it.
  const int fl = 160, ft = 44, fr = 480, fb = 234;
  for (int y = ft; y < fb; ++y)
    for (int x = fl; x < fr; ++x) {
      // The distance to the nearest side of the frame, 0 on the outermost pixel. Distances 0 and 4
      // are dark rims and 1 to 3 brass that brightens inward; from 5 on, the 310 x 180 opening
      // keeps the background.
      const int d = std::min(std::min(x - fl, fr - 1 - x), std::min(y - ft, fb - 1 - y));
      if (d >= 5) continue;
      const Color brass = d == 0 || d == 4 ? Color{58, 36, 22} : Color{196 + 12.0f * d, 150 + 8.0f * d, 70};
      c.Set(x, y, brass);
    }
  DrawName(c, "THE GREAT WAR IN THE AIR", 440, 3.0f, 1.3f, 1.6f,
           {{0.0f, {246, 236, 214}}, {1.0f, {214, 196, 160}}}, {30, 18, 26}, 0.5f);
  return c.Quantise(palette);
}

GFXBitmap* DrawTitleLogo(const GFXPalette& palette) {
  Canvas c(300, 64, {0, 0, 0});
  // Drawn without a shadow, since the mask made from the outline would cut off whatever falls
  // outside the letters.
  const std::vector<float> outer = DrawName(c, kGameTitle, 6, 5.5f, 3.0f, 2.0f, kBrass, {34, 16, 12}, 0.0f);
  GFXBitmap* b = c.Quantise(palette, &outer);
  if (b) b->flags |= GFXBitmap::kTransparent;
  return b;
}

GFXBitmap* DrawMenuButton(const GFXPalette& palette, const std::string& label, bool pressed) {
  const int w = 150, h = 40;
  Canvas c(w, h, {0, 0, 0});
  // A varnished wooden frame around a doped-linen plate.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float grain = 0.85f + 0.15f * std::sin(static_cast<float>(x) * 0.21f + std::sin(static_cast<float>(y) * 0.5f) * 2);
      Color wood = {150 * grain, 94 * grain, 48 * grain};
      // Light comes from the upper left: a raised button is bright on its top and left edges, a
      // pressed one on the opposite two. In the corners where both apply, the dark tint is mixed
      // in last.
      const bool light = pressed ? (x >= w - 2 || y >= h - 2) : (x < 2 || y < 2);
      const bool dark = pressed ? (x < 2 || y < 2) : (x >= w - 2 || y >= h - 2);
      if (light) wood = Mix(wood, {236, 190, 124}, 0.6f);
      if (dark) wood = Mix(wood, {30, 16, 8}, 0.7f);
      c.Set(x, y, wood);
    }
  const Color plate = pressed ? Color{150, 140, 104} : Color{214, 204, 168};
  for (int y = 5; y < h - 5; ++y)
    for (int x = 5; x < w - 5; ++x) {
      const float t = static_cast<float>(y - 5) / static_cast<float>(h - 10);
      c.Set(x, y, Mix(plate, {plate.r * 0.82f, plate.g * 0.82f, plate.b * 0.8f}, t));
    }
  // The shade line lies along the bottom of a raised plate and the top of a sunken one.
  for (int x = 5; x < w - 5; ++x) c.Set(x, pressed ? 5 : h - 6, {90, 80, 60});
  const float unit = 1.7f;
  std::vector<StrokeSegment> segs;
  // The label moves one pixel right and down with the press.
  const float shift = pressed ? 1.0f : 0.0f;
  LayoutStrokeText(label, (static_cast<float>(w) - StrokeTextWidth(label, unit)) / 2 + shift,
                   (static_cast<float>(h) - 6 * unit) / 2 + shift, unit, &segs);
  const std::vector<float> ink = StrokeCoverage(w, h, segs, 0.95f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) c.Blend(x, y, {28, 22, 30}, ink[static_cast<size_t>(y) * w + x]);
  // Chamfered corners are see-through, and so outside the button's hit mask.
  std::vector<float> shape(static_cast<size_t>(w) * h, 1.0f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int dx = std::min(x, w - 1 - x), dy = std::min(y, h - 1 - y);
      // Each corner loses the six pixels whose distances to the two sides add up to less than 3.
      if (dx + dy < 3) shape[static_cast<size_t>(y) * w + x] = 0.0f;
    }
  return c.Quantise(palette, &shape);
}

GFXBitmapArray* MakeMenuSprites(const GFXPalette& palette) {
  static const char* const kLabels[] = {"QUICK MISSION", "SINGLE MISSION", "CAMPAIGN", "AIRCRAFT",
                                        "REFERENCE", "PREFERENCES", "QUIT"};
  // One logo and two pictures a label, 15 in all: entry 0 is the logo, then each label has its
  // normal picture at 2i + 1 and its pressed one at 2i + 2. QUIT, label 6, has 13 and 14. A new or
  // moved label renumbers the entries after it.
  const int n = 1 + 2 * static_cast<int>(std::size(kLabels));
  GFXBitmapArray* a = new GFXBitmapArray;
  a->bitmaps = new GFXBitmap*[n]();
  a->count = n;
  a->bitmaps[0] = DrawTitleLogo(palette);
  for (size_t i = 0; i < std::size(kLabels); ++i) {
    a->bitmaps[2 * i + 1] = DrawMenuButton(palette, kLabels[i], false);
    a->bitmaps[2 * i + 2] = DrawMenuButton(palette, kLabels[i], true);
  }
  // One failed picture rejects the whole set, so a returned array has no null entry.
  for (int i = 0; i < n; ++i)
    if (!a->bitmaps[i]) {
      delete a;
      return nullptr;
    }
  return a;
}

// Names must match exactly; any other gives null. The menu buttons have no name here and come from
// MakeMenuSprites.
GFXBitmap* DrawNamedPicture(const std::string& name, const GFXPalette& palette) {
  if (name == "title") return DrawTitleScreen(palette);
  if (name == "logo") return DrawTitleLogo(palette);
  if (name == "mainmenu") return DrawMainMenuScreen(palette);
  return nullptr;
}

}  // namespace datakit
