/*
 * Shapes are blended in floating point and turned into palette indices only at the end. The
 * polygon, disc and line methods each work out a coverage of 0 to 1 per pixel and pass it to Blend
 * as alpha, which gives smooth edges; Blend also keeps a dither mark per pixel that Quantise
 * reads. Text takes a separate path: it is laid out as segments, and StrokeCoverage turns those
 * into a per-pixel array of weights without touching a canvas.
 */
#include "datakit/art_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "datakit/game_palette.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"

namespace datakit {

// t is not clamped here: 0 gives a, 1 gives b, and values outside that range overshoot, which is
// why Blend limits alpha first.
Color Mix(Color a, Color b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

Canvas::Canvas(int width, int height, Color fill)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, fill),
      dithered_(static_cast<size_t>(width) * height, 0) {}

void Canvas::Blend(int x, int y, Color c, float alpha, bool dithered) {
  // Pixels off the canvas are dropped here, so callers of Blend and Set need not clip; Get has no
  // such check.
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || alpha <= 0) return;
  Color& p = pixels_[Index(x, y)];
  p = Mix(p, c, std::min(alpha, 1.0f));
  // A dithered blend marks the pixel at any alpha, but a plain one clears the mark only from half
  // cover up. A faint smooth edge drawn over a gradient therefore leaves the gradient dithered.
  dithered_[Index(x, y)] = dithered ? 1 : (alpha >= 0.5f ? 0 : dithered_[Index(x, y)]);
}

namespace {

float SegmentDistance(Point p, Point a, Point b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float len2 = dx * dx + dy * dy;
  // A zero-length segment is treated as a point, which avoids dividing by zero and lets the '.'
  // glyph, whose two ends coincide, come out as a dot.
  float t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
  t = std::clamp(t, 0.0f, 1.0f);
  const float ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
  return std::sqrt(ex * ex + ey * ey);
}

// Pixels a segment thickened by radius can touch, inside a width x height canvas (inclusive).
struct PixelBox {
  int x0, x1, y0, y1;
};
PixelBox SegmentBox(Point a, Point b, float radius, int width, int height) {
  // The extra pixel leaves room for the soft edge. For a segment far off the canvas the first
  // index ends up past the last, so the callers' loops do not run.
  return {std::max(0, static_cast<int>(std::min(a.x, b.x) - radius - 1)),
          std::min(width - 1, static_cast<int>(std::max(a.x, b.x) + radius + 1)),
          std::max(0, static_cast<int>(std::min(a.y, b.y) - radius - 1)),
          std::min(height - 1, static_cast<int>(std::max(a.y, b.y) + radius + 1))};
}

}  // namespace

void Canvas::FillPolygon(const std::vector<Point>& points, Color c, float alpha) {
  if (points.size() < 3) return;
  float minY = points[0].y, maxY = minY;
  for (auto& p : points) {
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  const int y0 = std::max(0, static_cast<int>(std::floor(minY))), y1 = std::min(height_ - 1, static_cast<int>(maxY));
  std::vector<float> cover(static_cast<size_t>(width_) + 1);
  std::vector<float> xs;
  for (int y = y0; y <= y1; ++y) {
    std::fill(cover.begin(), cover.end(), 0.0f);
    // Four sub-rows per pixel row; along each, the exact overlap of the inside spans.
    for (int sub = 0; sub < 4; ++sub) {
      const float sy = static_cast<float>(y) + (static_cast<float>(sub) + 0.5f) / 4;
      xs.clear();
      for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
        const Point& a = points[i];
        const Point& b = points[j];
        // Testing one end against the other this way counts a vertex lying exactly on the sample
        // row once where the outline passes through it, so crossings come in pairs. Horizontal
        // edges never qualify, which keeps the divisor from being zero.
        if ((a.y > sy) != (b.y > sy)) xs.push_back(a.x + (sy - a.y) * (b.x - a.x) / (b.y - a.y));
      }
      std::sort(xs.begin(), xs.end());
      // Taking sorted crossings two by two gives the even-odd rule: an area the outline encloses
      // twice stays empty.
      for (size_t k = 0; k + 1 < xs.size(); k += 2) {
        const float l = std::clamp(xs[k], 0.0f, static_cast<float>(width_));
        const float r = std::clamp(xs[k + 1], 0.0f, static_cast<float>(width_));
        for (int x = static_cast<int>(l); x < width_ && static_cast<float>(x) < r; ++x) {
          const float fx = static_cast<float>(x);
          // Each sub-row adds at most a quarter. A span from 2.25 to 4 adds 0.1875 to pixel 2 and
          // 0.25 to pixel 3; four such sub-rows make 0.75 and 1.
          cover[x] += (std::min(r, fx + 1) - std::max(l, fx)) / 4;
        }
      }
    }
    // The blend waits until all four sub-rows are summed, since blending each one separately would
    // compound alpha and leave full pixels short of the colour.
    for (int x = 0; x < width_; ++x)
      if (cover[x] > 0) Blend(x, y, c, alpha * std::min(cover[x], 1.0f));
  }
}

void Canvas::FillDisc(Point centre, float radius, Color c, float alpha, float soft) {
  const int x0 = std::max(0, static_cast<int>(centre.x - radius - soft - 1));
  const int x1 = std::min(width_ - 1, static_cast<int>(centre.x + radius + soft + 1));
  const int y0 = std::max(0, static_cast<int>(centre.y - radius - soft - 1));
  const int y1 = std::min(height_ - 1, static_cast<int>(centre.y + radius + soft + 1));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const float dx = static_cast<float>(x) + 0.5f - centre.x, dy = static_cast<float>(y) + 0.5f - centre.y;
      const float d = std::sqrt(dx * dx + dy * dy);
      // The radius is the half-covered line: with radius 10 and soft 4, distance 8 is full, 10
      // gives 0.5 and 12 gives nothing. soft is a divisor and must be above zero.
      const float cover = std::clamp((radius + soft * 0.5f - d) / soft, 0.0f, 1.0f);
      // Only a wide edge is marked for dithering: it is a gradient that could show bands, while a
      // narrow one is just edge smoothing.
      if (cover > 0) Blend(x, y, c, alpha * cover, soft > 2.0f);
    }
}

void Canvas::StrokeLine(Point a, Point b, float radius, Color c, float alpha) {
  const PixelBox box = SegmentBox(a, b, radius, width_, height_);
  for (int y = box.y0; y <= box.y1; ++y)
    for (int x = box.x0; x <= box.x1; ++x) {
      const float d = SegmentDistance({static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f}, a, b);
      // Cover fades over one pixel around the radius: a radius of 2 is full up to 1.5 and gone at
      // 2.5. Measuring to the segment rather than to its infinite line gives the round caps.
      const float cover = std::clamp(radius - d + 0.5f, 0.0f, 1.0f);
      if (cover > 0) Blend(x, y, c, alpha * cover);
    }
}

GFXBitmap* Canvas::Quantise(const GFXPalette& palette, const std::vector<float>* mask) const {
  GFXBitmap* b = GFXBitmap::Create(width_, height_, 8);
  if (!b) return nullptr;
  // Holds 0 to 15 once each. Less 7.5 and times 1.6, they become offsets from -12 to +12 that
  // average zero, so dithering does not shift the overall brightness.
  static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  NearestColor nearest(palette);
  for (int y = 0; y < height_; ++y) {
    uint8_t* row = b->Row(y);
    for (int x = 0; x < width_; ++x) {
      const size_t i = Index(x, y);
      // The mask must hold one value per pixel in the canvas's row order, as StrokeCoverage
      // returns for the same size.
      if (mask && (*mask)[i] < 0.5f) {
        row[x] = 0;
        continue;
      }
      const Color& c = pixels_[i];
      // Ramps are about 8-16 levels apart; an offset of that order breaks up the bands.
      const float d = dithered_[i] ? (static_cast<float>(kBayer[y & 3][x & 3]) - 7.5f) * 1.6f : 0.0f;
      row[x] = static_cast<uint8_t>(nearest(static_cast<int>(std::lround(c.r + d)), static_cast<int>(std::lround(c.g + d)),
                                            static_cast<int>(std::lround(c.b + d))));
    }
  }
  return b;
}

// ---- stroke font ----

namespace {

// In the strokes y runs downwards, from 0 at the top of a capital to 6 at its foot. The width
// excludes the gap to the next glyph.
struct Glyph {
  float width;
  const char* strokes;  // polylines "x,y x,y ..." separated by '|'
};

const std::map<char, Glyph>& Glyphs() {
  static const std::map<char, Glyph> glyphs = {
      {'A', {4, "0,6 0,2 2,0 4,2 4,6|0,3.6 4,3.6"}},
      {'B', {4, "0,3 3,3 4,4 4,5 3,6 0,6 0,0 3,0 4,1 4,2 3,3"}},
      {'C', {4, "4,1 3,0 1,0 0,1 0,5 1,6 3,6 4,5"}},
      {'D', {4, "0,0 0,6 2.5,6 4,4.5 4,1.5 2.5,0 0,0"}},
      {'E', {4, "4,0 0,0 0,6 4,6|0,3 3,3"}},
      {'F', {4, "4,0 0,0 0,6|0,3 3,3"}},
      {'G', {4, "4,1 3,0 1,0 0,1 0,5 1,6 3,6 4,5 4,3.5 2.5,3.5"}},
      {'H', {4, "0,0 0,6|4,0 4,6|0,3 4,3"}},
      {'I', {2, "1,0 1,6|0,0 2,0|0,6 2,6"}},
      {'J', {4, "4,0 4,5 3,6 1,6 0,5"}},
      {'K', {4, "0,0 0,6|4,0 0,3.6|1.4,2.7 4,6"}},
      {'L', {4, "0,0 0,6 4,6"}},
      {'M', {4.5f, "0,6 0,0 2.25,3.5 4.5,0 4.5,6"}},
      {'N', {4, "0,6 0,0 4,6 4,0"}},
      {'O', {4, "1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,1 1,0"}},
      {'P', {4, "0,6 0,0 3,0 4,1 4,2 3,3 0,3"}},
      {'Q', {4, "1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,1 1,0|2.5,4.5 4.2,6.2"}},
      {'R', {4, "0,6 0,0 3,0 4,1 4,2 3,3 0,3|2,3 4,6"}},
      {'S', {4, "4,1 3,0 1,0 0,1 0,2 1,3 3,3 4,4 4,5 3,6 1,6 0,5"}},
      {'T', {4, "0,0 4,0|2,0 2,6"}},
      {'U', {4, "0,0 0,5 1,6 3,6 4,5 4,0"}},
      {'V', {4, "0,0 2,6 4,0"}},
      {'W', {5, "0,0 1.25,6 2.5,2.5 3.75,6 5,0"}},
      {'X', {4, "0,0 4,6|4,0 0,6"}},
      {'Y', {4, "0,0 2,3 4,0|2,3 2,6"}},
      {'Z', {4, "0,0 4,0 0,6 4,6"}},
      {'0', {4, "1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,1 1,0|0.6,5.4 3.4,0.6"}},
      {'1', {3, "0.5,1 1.5,0 1.5,6|0.5,6 2.5,6"}},
      {'2', {4, "0,1 1,0 3,0 4,1 4,2 0,6 4,6"}},
      {'3', {4, "0,1 1,0 3,0 4,1 4,2 3,3 4,4 4,5 3,6 1,6 0,5|1.5,3 3,3"}},
      {'4', {4, "3,6 3,0 0,4 4,4"}},
      {'5', {4, "4,0 0,0 0,3 3,3 4,4 4,5 3,6 0,6"}},
      {'6', {4, "3,0 1,0 0,1 0,5 1,6 3,6 4,5 4,4 3,3 0,3"}},
      {'7', {4, "0,0 4,0 1.5,6"}},
      {'8', {4, "1,3 0,2 0,1 1,0 3,0 4,1 4,2 3,3 1,3 0,4 0,5 1,6 3,6 4,5 4,4 3,3"}},
      {'9', {4, "4,3 1,3 0,2 0,1 1,0 3,0 4,1 4,5 3,6 1,6"}},
      {'-', {3, "0.5,3 2.5,3"}},
      {'.', {1, "0.5,6 0.5,6"}},
      {' ', {2.5f, ""}},
  };
  return glyphs;
}

constexpr float kGap = 1.2f;

}  // namespace

float StrokeTextWidth(const std::string& text, float unit) {
  float w = 0;
  for (char ch : text) {
    // Characters without a glyph, lower case included, take no room, and LayoutStrokeText skips
    // them in the same way so the two agree.
    auto it = Glyphs().find(ch);
    if (it != Glyphs().end()) w += (it->second.width + kGap) * unit;
  }
  // The gap after the last glyph is taken off: "AB" at unit 2 is two advances of 10.4 less 2.4, or
  // 18.4.
  return text.empty() ? 0 : w - kGap * unit;
}

float LayoutStrokeText(const std::string& text, float x, float y, float unit, std::vector<StrokeSegment>* out) {
  const float start = x;
  for (char ch : text) {
    auto it = Glyphs().find(ch);
    if (it == Glyphs().end()) continue;
    const char* s = it->second.strokes;
    bool havePrev = false;
    Point prev;
    while (*s) {
      if (*s == '|') {
        // Lifts the pen, so the next point starts a new polyline instead of being joined to the
        // last one.
        havePrev = false;
        ++s;
        continue;
      }
      if (*s == ' ') {
        ++s;
        continue;
      }
      char* end;
      const float gx = std::strtof(s, &end);
      s = end + 1;  // the comma
      const float gy = std::strtof(s, &end);
      s = end;
      const Point p{x + gx * unit, y + gy * unit};
      if (havePrev) out->push_back({prev, p});
      prev = p;
      havePrev = true;
    }
    x += (it->second.width + kGap) * unit;
  }
  // The gap after the last glyph is still included here, unlike in StrokeTextWidth: "AB" at unit 2
  // returns 20.8.
  return x - start;
}

std::vector<float> StrokeCoverage(int width, int height, const std::vector<StrokeSegment>& segments, float radius) {
  std::vector<float> cover(static_cast<size_t>(width) * height, 0.0f);
  for (auto& seg : segments) {
    const PixelBox box = SegmentBox(seg.a, seg.b, radius, width, height);
    for (int y = box.y0; y <= box.y1; ++y)
      for (int x = box.x0; x <= box.x1; ++x) {
        const float d = SegmentDistance({static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f}, seg.a, seg.b);
        float& c = cover[static_cast<size_t>(y) * width + x];
        // Keeping the largest cover instead of adding stops the joints, where two segments
        // overlap, from coming out heavier than the strokes.
        c = std::max(c, std::clamp(radius - d + 0.5f, 0.0f, 1.0f));
      }
  }
  return cover;
}

float CellHash(int x, int y, int salt) {
  // The unsigned casts make negative cells well defined and let the products wrap. The result
  // depends on the arguments alone, so art drawn from it repeats exactly.
  uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^
               static_cast<uint32_t>(salt) * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<float>(h & 0xFFFF) / 65535.0f;
}

}  // namespace datakit
