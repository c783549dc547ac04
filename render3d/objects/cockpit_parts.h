// The flight screen's cockpit pieces as the cockpit display object drives them: the panel's
// layers, the instruments, the map and the gunsight, and the cockpit state it reads each frame.
// Each piece is a small interface with a plain stand-in that draws nothing, until the flight
// screen fills them; the gunsight is read here from its text file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "render3d/math/vector3.h"

class GFXSurface;

class CockpitPanel {
 public:
  virtual ~CockpitPanel() = default;
  virtual void Load(int32_t aircraftType, int32_t cockpitId) {}
  virtual void Unload() {}
  virtual void Prepare(int32_t) {}
  virtual void DrawBackLayers() {}
  virtual void DrawFrontLayer() {}
  virtual int32_t GetVerticalOffset() const { return 0; }
  // Where the instruments draw in the panel views, in screen pixels.
  virtual void GetLayerPosition(int32_t* x, int32_t* y) const { *x = *y = 0; }
  virtual void Invalidate() {}
  int32_t damageMark = 0;
  int32_t smokeMark = 0;
};

class InstrumentList {
 public:
  virtual ~InstrumentList() = default;
  virtual void Load(int32_t aircraftType) {}
  virtual void UpdateAll() {}
  virtual void Update(int32_t, int32_t lookView) {}
  // Draws into the surface with the origin in its pixels.
  virtual void Draw(GFXSurface* surface, int32_t originX, int32_t originY) {}
  virtual void ResetAll() {}
  virtual void Invalidate() {}
  virtual void Hit(int32_t index, float amount) {}
  virtual int32_t Count() const { return 0; }
};

class CockpitMap {
 public:
  virtual ~CockpitMap() = default;
  virtual void Load(int32_t aircraftType, int32_t laterTypes) {}
  virtual void UpdateAndDraw() {}
  virtual void Invalidate() {}
  virtual void Unload() {}
};

// The gunsight: line segments around a centre, in colour 18.
struct GunsightLine {
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
class Gunsight {
 public:
  // "vo2sight.inf" and the like: a count line of 1 to 500, then that many lines of four
  // comma-separated integers. False (no lines) for anything else.
  bool Parse(const std::string& text);
  bool Load(const char* name);
  void Draw(int32_t centreX, int32_t centreY) const;
  std::vector<GunsightLine> lines;
};
constexpr int32_t kGunsightColour = 18;

// What the cockpit reads of the flight each frame. Unset hooks answer: outside view (21), no
// eye offset or look angles, not paused, no frame time.
struct CockpitSeams {
  int32_t (*viewMode)() = nullptr;
  Vector3 (*eyeOffset)() = nullptr;
  Vector3 (*lookAngles)() = nullptr;
  // The flight paused or the joystick control panel running: the propeller holds still.
  bool (*holdPropeller)() = nullptr;
  // Seconds of this frame.
  float (*frameSeconds)() = nullptr;
  // Loads the flight palette of an id, and switches the palette manager to a mode.
  void (*loadPalette)(uint32_t paletteId) = nullptr;
  void (*setPaletteMode)(int32_t mode, int32_t secondState) = nullptr;
  // The pieces of the flight screen; null gives the plain stand-ins.
  CockpitPanel* (*makePanel)() = nullptr;
  InstrumentList* (*makeInstruments)() = nullptr;
  CockpitMap* (*makeMap)() = nullptr;
};
void SetCockpitSeams(const CockpitSeams& seams);
const CockpitSeams& GetCockpitSeams();

int32_t CockpitViewMode();
Vector3 CockpitEyeOffset();
Vector3 CockpitLookAngles();
bool CockpitHoldsPropeller();
float CockpitFrameSeconds();
