// The 20 colours an 8-bit display reserves for the desktop: entries 0-9 and 246-255.
#pragma once
#include <cstdint>

struct RGBEntry {
  uint8_t r, g, b;
};
inline int RedOf(const RGBEntry& e) { return e.r; }
inline int GreenOf(const RGBEntry& e) { return e.g; }
inline int BlueOf(const RGBEntry& e) { return e.b; }

// kStaticColors[0..9] are palette entries 0-9, kStaticColors[10..19] entries 246-255.
extern const RGBEntry kStaticColors[20];

inline bool IsStaticColorIndex(int index) { return index < 10 || index >= 246; }
// The palette entry kStaticColors[i] belongs in.
inline int StaticColorEntry(int i) { return i < 10 ? i : 236 + i; }

// Fills the static entries of a 256-entry palette; the others are left alone.
void SetStaticColors(RGBEntry* palette256);

// The one nearest-colour search of the program: the entry of palette[first..last] nearest to
// (r, g, b) by squared RGB distance, ties to the lowest index. With a mask (one bit per entry),
// entries whose bit is clear are skipped, and `none` comes back when every one is. *distance, when
// asked for, is the winner's squared distance. Any entry type with RedOf, GreenOf and BlueOf works.
template <typename Entry>
int NearestColorIndex(const Entry* palette, int first, int last, int r, int g, int b, const uint8_t* mask = nullptr,
                      int none = 0, int* distance = nullptr) {
  int best = none, bestDist = 0x7fffffff;
  for (int i = first; i <= last; ++i) {
    if (mask && !(mask[i >> 3] >> (i & 7) & 1)) continue;
    const int dr = RedOf(palette[i]) - r, dg = GreenOf(palette[i]) - g, db = BlueOf(palette[i]) - b;
    const int d = dr * dr + dg * dg + db * db;
    if (d < bestDist) {
      bestDist = d;
      best = i;
      if (d == 0) break;
    }
  }
  if (distance) *distance = bestDist;
  return best;
}

// Nearest entry of palette[first..last] by squared RGB distance; ties go to the lowest index.
inline int NearestPaletteIndex(const RGBEntry* palette, int first, int last, uint8_t r, uint8_t g, uint8_t b) {
  return NearestColorIndex(palette, first, last, r, g, b, nullptr, first);
}
