// What the terrain asks of the program above it; unset, each answer falls back as described.
#pragma once

class GFXPalette;

struct TerrainSeams {
  // The flight's palette, which the world lists' colour materials are matched against when the
  // scene's own loader binds them. The lists load between frames, when no render context is
  // current: without it (or when it answers null) only a context current at the time gives a
  // palette, and none gives colour 0, black.
  const GFXPalette* (*palette)() = nullptr;
};

void SetTerrainSeams(const TerrainSeams& seams);
const TerrainSeams& GetTerrainSeams();

// The hook's palette; null when unset or when it has none.
const GFXPalette* TerrainListPalette();
