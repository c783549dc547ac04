#include "gfx/static_colors.h"

const RGBEntry kStaticColors[20] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

void SetStaticColors(RGBEntry* palette256) {
  for (int i = 0; i < 20; ++i) palette256[StaticColorEntry(i)] = kStaticColors[i];
}

int NearestPaletteIndex(const RGBEntry* palette, int first, int last, uint8_t r, uint8_t g, uint8_t b) {
  int best = first;
  int bestDist = 0x7fffffff;
  for (int i = first; i <= last; ++i) {
    const int dr = palette[i].r - r, dg = palette[i].g - g, db = palette[i].b - b;
    const int d = dr * dr + dg * dg + db * db;
    if (d < bestDist) {
      bestDist = d;
      best = i;
      if (d == 0) break;
    }
  }
  return best;
}
