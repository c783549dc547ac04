// The ten mouse cursors, drawn in brass, steel and cream like the instruments of the period, as
// "cursors.pba": one 32x32 bitmap with its own palette per cursor resource, keyed by resource id,
// the hot spot (int32 x, y) as each bitmap's record.
#include "datakit/cursor_art.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <memory>

#include "datakit/art_canvas.h"
#include "datakit/datakit.h"
#include "gfx/chunk_file.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_palette.h"

namespace datakit {
namespace {

constexpr int kSize = 32;
// The cursor colours sit where nearest-colour search looks (10 on); 10 is the outline ink.
constexpr int kFirstColour = 10;
// The outline shares index 10 with kInk, the first palette colour, so Finish treats drawn ink and
// added outline alike.
constexpr uint8_t kOutline = kFirstColour;

const Color kInk{24, 18, 12};
const Color kBrassDark{112, 80, 32};
const Color kBrass{182, 142, 62};
const Color kBrassLight{232, 204, 124};
const Color kCream{246, 240, 222};
const Color kSteelDark{72, 76, 82};
const Color kSteel{142, 148, 152};
const Color kSteelLight{204, 208, 212};
const Color kRed{172, 34, 26};
const Color kWood{96, 58, 30};
const Color kGlass{186, 210, 214};

// Returns a new palette that the caller owns. Indices 10 to 20 hold the eleven colours in the
// order listed, so 10 is kInk, 14 is kCream and 20 is kGlass. Reordering the list would move both
// the outline ink and colours[4], the filler for the unused indices.
GFXPalette* CursorPalette() {
  auto* p = new GFXPalette;
  const Color colours[] = {kInk,  kBrassDark, kBrass, kBrassLight, kCream, kSteelDark,
                           kSteel, kSteelLight, kRed,   kWood,       kGlass};
  constexpr int n = static_cast<int>(std::size(colours));
  for (int i = 0; i < 256; ++i) {
    // Colour 0 is see-through; the rest repeat the cream.
    const Color c = i == 0 ? Color{255, 0, 255}
                           : colours[i >= kFirstColour && i < kFirstColour + n ? i - kFirstColour : 4];
    p->entries[i] = GFXPaletteEntry{static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.b), 0};
  }
  return p;
}

// Draws the same shapes into the picture and into a coverage mask.
struct Painter {
  Canvas picture{kSize, kSize, kCream};
  // The picture starts out cream, so its colours can't tell a drawn cream pixel from bare ground;
  // this mask starts black, and white in it marks what was drawn.
  Canvas mask{kSize, kSize, Color{0, 0, 0}};
  void Polygon(const std::vector<Point>& pts, Color c) {
    picture.FillPolygon(pts, c);
    mask.FillPolygon(pts, Color{255, 255, 255});
  }
  void Disc(Point centre, float r, Color c) {
    picture.FillDisc(centre, r, c, 1.0f, 0.5f);
    mask.FillDisc(centre, r, Color{255, 255, 255}, 1.0f, 0.5f);
  }
  void Line(Point a, Point b, float r, Color c) {
    picture.StrokeLine(a, b, r, c);
    mask.StrokeLine(a, b, r, Color{255, 255, 255});
  }
  // Colour only, inside what is already drawn.
  void Tint(const std::vector<Point>& pts, Color c) { picture.FillPolygon(pts, c); }
  // Colour tinted beyond the drawn shape gets no coverage, so a part that sticks out has to go
  // through Line, Disc or Polygon.
  void TintLine(Point a, Point b, float r, Color c) { picture.StrokeLine(a, b, r, c); }
  void TintDisc(Point centre, float r, Color c) { picture.FillDisc(centre, r, c, 1.0f, 0.5f); }
};

// The quantised picture with a one-pixel dark edge round everything drawn, so the pointer shows
// on light and dark screens alike.
GFXBitmap* Finish(const Painter& p, const GFXPalette& palette) {
  // The mask is painted only in black and white, so its red channel divided by 255 gives each
  // pixel's coverage from 0 to 1, row by row.
  std::vector<float> coverage(kSize * kSize);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) coverage[y * kSize + x] = p.mask.Get(x, y).r / 255.0f;
  GFXBitmap* b = p.picture.Quantise(palette, &coverage);
  if (!b) return nullptr;
  std::vector<uint8_t> src(kSize * kSize);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) src[y * kSize + x] = b->Row(y)[x];
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      // Only see-through pixels can become edge, so the outline grows outwards and no drawn pixel
      // is lost.
      if (src[y * kSize + x]) continue;
      bool edge = false;
      for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        const int nx = x + dx, ny = y + dy;
        // A neighbour already in outline ink doesn't count, so a shape with ink at its rim gets no
        // second dark line. Only the four direct neighbours are tried: a pixel touching the shape
        // just at a corner stays see-through.
        if (nx >= 0 && ny >= 0 && nx < kSize && ny < kSize && src[ny * kSize + nx] != 0 && src[ny * kSize + nx] != kOutline) edge = true;
      }
      if (edge) b->Row(y)[x] = kOutline;
    }
  return b;
}

void Arrow(Painter& p) {
  // The first corner, (1, 1), is the tip and also the hot spot given in Art(); moving one means
  // moving the other.
  p.Polygon({{1, 1}, {1, 22}, {6, 17}, {10, 26}, {14, 24}, {10, 16}, {17, 16}}, kCream);
  p.TintLine({2, 3}, {2, 19}, 0.6f, kBrassLight);
  p.TintLine({3, 3}, {14, 15}, 0.5f, kBrass);
}

void Hand(Painter& p) {
  p.Polygon({{9, 2}, {13, 2}, {13, 14}, {22, 14}, {26, 17}, {26, 26}, {22, 30}, {11, 30}, {6, 24}, {5, 17}, {9, 17}},
            kCream);
  for (int k = 0; k < 3; ++k) p.TintLine({13.5f + 4 * k, 15}, {13.5f + 4 * k, 21}, 0.45f, kBrass);
  p.TintLine({11, 3}, {11, 13}, 0.5f, kBrassLight);
  p.Tint({{10, 27}, {23, 27}, {22, 30}, {11, 30}}, kBrassDark);  // the cuff
}

void Watch(Painter& p) {
  p.Line({16, 2}, {16, 6}, 1.6f, kBrass);  // the crown
  // The discs are stacked from large to small: radii 12.5, 10.5 and 9.5 leave a brass rim two
  // pixels wide and a dark ring one pixel wide round the cream face. The first also covers the
  // lower end of the crown.
  p.Disc({16, 18}, 12.5f, kBrass);
  p.TintDisc({16, 18}, 10.5f, kBrassDark);
  p.TintDisc({16, 18}, 9.5f, kCream);
  for (int h = 0; h < 12; ++h) {
    const float a = static_cast<float>(h) * 3.14159265f / 6.0f;
    // The angle runs clockwise from twelve, with y growing downwards: h = 0 gives (16, 10) and h =
    // 3 gives (24, 18). At radius 8 the dots stay inside the face.
    p.TintDisc({16 + 8 * std::sin(a), 18 - 8 * std::cos(a)}, 0.7f, kInk);
  }
  p.TintLine({16, 18}, {16, 11}, 0.6f, kInk);
  p.TintLine({16, 18}, {21, 21}, 0.6f, kInk);
}

void IBeam(Painter& p) {
  p.Line({16, 6}, {16, 26}, 1.0f, kCream);
  p.Line({11, 5}, {21, 5}, 1.0f, kCream);
  p.Line({11, 27}, {21, 27}, 1.0f, kCream);
}

void Move(Painter& p) {
  p.Line({16, 5}, {16, 27}, 1.2f, kSteel);
  p.Line({5, 16}, {27, 16}, 1.2f, kSteel);
  p.Polygon({{16, 1}, {21, 7}, {11, 7}}, kSteelLight);
  p.Polygon({{16, 31}, {21, 25}, {11, 25}}, kSteelLight);
  p.Polygon({{1, 16}, {7, 11}, {7, 21}}, kSteelLight);
  p.Polygon({{31, 16}, {25, 11}, {25, 21}}, kSteelLight);
}

void Nib(Painter& p) {
  p.Polygon({{2, 30}, {8, 16}, {20, 4}, {28, 12}, {16, 24}}, kBrass);
  p.Tint({{2, 30}, {8, 16}, {12, 20}}, kBrassLight);
  p.TintLine({2, 30}, {11, 21}, 0.5f, kInk);  // the slit
  p.TintDisc({11.5f, 20.5f}, 1.3f, kInk);
  // This stroke lies along the nib's edge from (20, 4) to (28, 12), so half its width falls
  // outside the brass and it needs Line to be covered.
  p.Line({21, 5}, {27, 11}, 1.5f, kSteelDark);  // the holder
}

void Magnifier(Painter& p, bool plus) {
  p.Line({19, 19}, {29, 29}, 2.3f, kWood);
  // Drawn after the handle, whose upper end lies inside this radius, so the brass hides the joint.
  p.Disc({12, 12}, 10.5f, kBrass);
  p.TintDisc({12, 12}, 8.0f, kGlass);
  p.TintLine({6, 12}, {18, 12}, 0.9f, kInk);
  if (plus) p.TintLine({12, 6}, {12, 18}, 0.9f, kInk);
}

void Crosshair(Painter& p) {
  p.Disc({16, 16}, 10.5f, kSteel);
  p.TintDisc({16, 16}, 9.0f, kGlass);
  // The four arms reach past the disc, hence Line and not TintLine. They stop four pixels short of
  // the centre, which keeps the red dot clear.
  p.Line({16, 1}, {16, 12}, 0.8f, kSteelDark);
  p.Line({16, 20}, {16, 31}, 0.8f, kSteelDark);
  p.Line({1, 16}, {12, 16}, 0.8f, kSteelDark);
  p.Line({20, 16}, {31, 16}, 0.8f, kSteelDark);
  p.Disc({16, 16}, 1.2f, kRed);
}

void Pennant(Painter& p) {
  p.Line({6, 3}, {6, 30}, 1.0f, kWood);
  p.Polygon({{7, 3}, {28, 9}, {7, 15}}, kRed);
  p.TintLine({8, 5}, {24, 9}, 0.5f, kCream);
  p.Disc({6, 3}, 1.6f, kBrass);
}

struct CursorArt {
  int32_t resourceId;
  int32_t hotX, hotY;
  std::function<void(Painter&)> draw;
};

// By shape: 0 text, 1 move, 2 pen, 3 and 4 zoom in and out, 5 aim, 6 arrow, 7 hand, 8 busy, 9 flag.
const std::vector<CursorArt>& Art() {
  // The list is static because MakeCursorArchive keeps pointers to its elements.
  static const std::vector<CursorArt> art = {
      {137, 16, 16, IBeam}, {124, 16, 16, Move},      {125, 4, 27, Nib},
      {126, 12, 12, [](Painter& p) { Magnifier(p, true); }}, {127, 12, 12, [](Painter& p) { Magnifier(p, false); }},
      {128, 16, 16, Crosshair}, {138, 1, 1, Arrow},   {131, 11, 2, Hand},
      {136, 16, 18, Watch},    {130, 6, 30, Pennant},
  };
  return art;
}

}  // namespace

// Returns an archive the caller owns, or null if a picture can't be quantised. Slot i of bitmaps,
// idMap and userRecords belongs to the same cursor.
GFXBitmapArray* MakeCursorArchive() {
  std::vector<const CursorArt*> sorted;
  for (const CursorArt& a : Art()) sorted.push_back(&a);
  // Art() is ordered by shape, the archive by ascending resource id, from 124 to 138.
  std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->resourceId < b->resourceId; });
  auto array = std::make_unique<GFXBitmapArray>();
  const int32_t n = static_cast<int32_t>(sorted.size());
  array->count = n;
  // The trailing () makes the pointers null, so an early return destroys an array whose unfilled
  // slots are null and not garbage.
  array->bitmaps = new GFXBitmap*[static_cast<size_t>(n)]();
  array->idMap = new int32_t[static_cast<size_t>(n)];
  array->userRecordSize = 8;
  array->userRecords = new uint8_t[static_cast<size_t>(n) * 8];
  std::unique_ptr<GFXPalette> palette(CursorPalette());
  for (int32_t i = 0; i < n; ++i) {
    Painter painter;
    sorted[static_cast<size_t>(i)]->draw(painter);
    GFXBitmap* b = Finish(painter, *palette);
    if (!b) return nullptr;
    b->flags = (b->flags & ~GFXBitmap::kAttributeMask) | GFXBitmap::kTransparent;
    // The shared palette serves only for quantising and is deleted on return, so each bitmap gets
    // a fresh one with the same entries.
    b->palette = CursorPalette();
    array->bitmaps[i] = b;
    array->idMap[i] = sorted[static_cast<size_t>(i)]->resourceId;
    const int32_t hot[2] = {sorted[static_cast<size_t>(i)]->hotX, sorted[static_cast<size_t>(i)]->hotY};
    // Writes x then y with the low byte first, whatever the host's byte order: the watch's (16,
    // 18) becomes 16 0 0 0 18 0 0 0.
    for (int v = 0; v < 2; ++v)
      for (int k = 0; k < 4; ++k)
        array->userRecords[i * 8 + v * 4 + k] = static_cast<uint8_t>(static_cast<uint32_t>(hot[v]) >> (8 * k));
  }
  return array.release();
}

bool WriteCursorArchive(const std::filesystem::path& path) {
  std::unique_ptr<GFXBitmapArray> cursors(MakeCursorArchive());
  // A null archive is caught first, so SaveFile is reached only with a complete one.
  if (!cursors || !GFXBitmapArray::SaveFile(cursors.get(), path.string().c_str(), GFXBitmap::kKeepPalette)) {
    Fail("cannot write " + path.string());
    return false;
  }
  return true;
}

namespace {
bool BuildCursors(const std::filesystem::path& out) { return WriteCursorArchive(out / "data" / kCursorArchiveFile); }
}  // namespace

DATAKIT_BUILD_STEP(330, "cursors", BuildCursors);

}  // namespace datakit
