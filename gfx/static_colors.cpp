/*
 * Holds the reserved colours and copies them into both ends of a caller's palette: index 9 goes to
 * entry 9, index 10 to entry 246.
 */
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
