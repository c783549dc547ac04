// The 20 colours an 8-bit display reserves for the desktop: entries 0-9 and 246-255.
#pragma once
#include <cstdint>

struct RGBEntry {
  uint8_t r, g, b;
};

// kStaticColors[0..9] are palette entries 0-9, kStaticColors[10..19] entries 246-255.
extern const RGBEntry kStaticColors[20];

inline bool IsStaticColorIndex(int index) { return index < 10 || index >= 246; }
// The palette entry kStaticColors[i] belongs in.
inline int StaticColorEntry(int i) { return i < 10 ? i : 236 + i; }

// Fills the static entries of a 256-entry palette; the others are left alone.
void SetStaticColors(RGBEntry* palette256);

// Nearest entry of palette[first..last] by squared RGB distance; ties go to the lowest index.
int NearestPaletteIndex(const RGBEntry* palette, int first, int last, uint8_t r, uint8_t g, uint8_t b);
