// The flight's weather: one level 0-5, kept in preference 12 as level + 1, and two wind vectors
// drawn for it (the first drifts the cloud layer, the second the cloud field). Every draw comes
// from the world generator.
#pragma once
#include <cstdint>

#include "render3d/math/vector3.h"

struct WeatherState {
  int32_t level = 0;
  Vector3 layerWind;  // world units per second, z 0
  Vector3 fieldWind;
  int32_t initialised = 0;  // the once-per-run pick is made

  static WeatherState& Get();
  static void ResetForTest();
};

// A wind of s mph towards a (radians, counter-clockwise from the x axis), in world units per second.
Vector3 WindVector(float mph, float directionRadians);

// Draws two directions, stores the level (held to 0-5) and preference 12 = level + 1, then the
// speeds for levels 1-4; level 0 zeroes both vectors, level 5 keeps them.
void SetWindLevel(int32_t level);
// Follows preference 12 when it no longer says level + 1; returns the level.
int32_t SyncWindLevel();
// A level drawn by the season's distribution (seasons 0-3; any other leaves the level).
void PickRandomWindLevel();
// The first call of a run picks a level; later ones do nothing.
void InitWindLevelOnce();
// A campaign's new day: the next level drawn from the current one.
void ChangeWindLevel();
// A quick mission's flight start: preference 44, or a level drawn from 0-4 in demo mode.
void StartQuickMissionWeather(bool demo);
