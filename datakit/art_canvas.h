// A floating-point RGB canvas for drawing procedural art with smooth edges, then turning it
// into palette indices, and a simple stroke font of our own for titles and labels.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class GFXBitmap;
class GFXPalette;

namespace datakit {

struct Color {
  float r = 0, g = 0, b = 0;
};
Color Mix(Color a, Color b, float t);

struct Point {
  float x = 0, y = 0;
};

class Canvas {
 public:
  Canvas(int width, int height, Color fill);

  int width() const { return width_; }
  int height() const { return height_; }
  Color Get(int x, int y) const { return pixels_[Index(x, y)]; }
  // Blends c over the pixel with weight alpha (0..1); dithered pixels get an ordered
  // dither when quantised, for smooth gradients.
  void Blend(int x, int y, Color c, float alpha, bool dithered = false);
  void Set(int x, int y, Color c, bool dithered = false) { Blend(x, y, c, 1.0f, dithered); }

  // Coverage-sampled filled polygon (4x4 samples per pixel).
  void FillPolygon(const std::vector<Point>& points, Color c, float alpha = 1.0f);
  // A disc with a soft edge of the given width.
  void FillDisc(Point centre, float radius, Color c, float alpha = 1.0f, float soft = 1.0f);
  // Thick round-capped line.
  void StrokeLine(Point a, Point b, float radius, Color c, float alpha = 1.0f);

  // Palette indices by nearest colour; coverage below the mask threshold becomes colour 0
  // when a mask is given.
  GFXBitmap* Quantise(const GFXPalette& palette, const std::vector<float>* mask = nullptr) const;

 private:
  size_t Index(int x, int y) const { return static_cast<size_t>(y) * width_ + x; }
  int width_, height_;
  std::vector<Color> pixels_;
  std::vector<uint8_t> dithered_;
};

// Our stroke font: capitals, digits, space, '-' and '.', on a grid 4 units wide and 6 high.
struct StrokeSegment {
  Point a, b;
};
// Segments of a text line at (x, y) top-left, unit pixels per grid unit; returns the width.
float LayoutStrokeText(const std::string& text, float x, float y, float unit, std::vector<StrokeSegment>* out);
float StrokeTextWidth(const std::string& text, float unit);

// Distance-based coverage of stroked segments, for every pixel of the canvas: 0..1.
std::vector<float> StrokeCoverage(int width, int height, const std::vector<StrokeSegment>& segments, float radius);

// A repeatable hash of a grid cell, 0..1: the grain, fibre and scatter of the painted art.
float CellHash(int x, int y, int salt);

}  // namespace datakit
