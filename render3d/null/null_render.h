// The renderer's null twin: display objects that record what they are asked, a terrain given by
// a formula, a camera placed by hand, and a sky and cockpit that count their calls. The world
// and flight tests (and headless tools) install it in place of the renderer; nothing is drawn.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "render3d/face/render_face.h"

enum class NullDisplayKind : int32_t { Artifact, Cycle, Infantry, Line, Plane, PlanePart, Projectile };

// Everything one display object was asked, kept after it is deleted.
struct NullDisplayRecord {
  NullDisplayKind kind = NullDisplayKind::Artifact;
  uint32_t id = 0;
  int32_t detailLevels = 1;
  Vector3 position, angles;
  std::map<int32_t, int32_t> frames;  // sequence -> frame last shown
  int32_t loads = 0, loadedNow = 0, unloads = 0, resets = 0, prepares = 0, detailSelections = 0;
  bool loaded = false;
  int32_t queued = 0;  // times queued, all frames
  float damage = 0;
  float animatedSeconds = 0;
  bool deleted = false;
  // Aircraft displays.
  float smoke = 0, fire = 0, propSpeed = 0, secondPropSpeed = 0;
  float aileron = 0, elevator = 0, rudder = 0;
  std::map<int32_t, float> partDamage;
  // Line displays.
  Vector3 head, tail;
  uint8_t color = 0;
  // Cycle displays: the last start of the sequence player.
  int32_t sequenceMode = 0, sequenceFirst = 0, sequenceLast = 0;
  float sequenceRate = 0;
  // Plane parts: the record index of the aircraft display, -1 when none was given.
  int32_t planeRecord = -1;
};

class NullDisplayFactory : public DisplayFactory {
 public:
  DisplayObject* MakeArtifact(int32_t classCode, int32_t type, int32_t subtype) override;
  CycleDisplay* MakeCycle(int32_t detailLevelsMinusOne, int32_t classCode, int32_t type, int32_t variant) override;
  DisplayObject* MakeInfantry(int32_t type) override;
  LineDisplay* MakeLine(int32_t classCode, int32_t type) override;
  PlaneDisplay* MakePlane(int32_t classCode, int32_t type, int32_t variant) override;
  DisplayObject* MakePlanePart(PlaneDisplay* plane, int32_t part) override;
  DisplayObject* MakeProjectile(int32_t shapeType, int32_t value1, int32_t value2) override;
  void ClearDrawQueue() override;

  // The record of a live object made here, or null.
  const NullDisplayRecord* Find(const DisplayObject* object) const;
  // The records in making order; the draw queue as record indices in queueing order.
  std::vector<NullDisplayRecord> records;
  std::vector<int32_t> queue;
  int32_t queueClears = 0;
  // How many frames each shape sequence has once loaded.
  int32_t framesPerSequence = 8;
  // Makes every Make... fail (null), as a failed pool allocation does.
  bool failAllocations = false;
  // Bumped by Clear: objects made before no longer write into the records.
  uint32_t generation = 1;
  void Clear();
};

// A terrain given by a formula. Heights are whole world units (the formula floored); below the
// water level the ground is water (kind 4).
class AnalyticTerrain : public GroundQueries {
 public:
  static AnalyticTerrain Flat(float height);
  // height = atOrigin + slopeEast x + slopeNorth y.
  static AnalyticTerrain Ramp(float atOrigin, float slopeEast, float slopeNorth);
  // Rolling country: base + amplitude sin(x k + a) cos(y k + b), k = 2 pi / wavelength, the two
  // phases drawn from the seed.
  static AnalyticTerrain Sines(uint32_t seed, float base, float amplitude, float wavelength);

  // The formula itself at (x, y) and its upward unit normal.
  double Surface(double x, double y) const;
  Vector3 Normal(double x, double y) const;

  float GetGroundHeight(float x, float y) override;
  float GetGroundHeightAtIntPoint(int32_t x, int32_t y) override;
  GroundSample GetGroundCell(const Vector3& point) override;
  int32_t GetGroundTypeAt(const Vector3& point) override;
  Vector3 PlaceOnGround(Vector3* position, const Vector3& angles) override;
  float GetTerrainMaxHeight() override;
  float GetTerrainMinHeight() override;
  TerrainExtents GetTerrainExtents() override { return extents; }

  float waterLevel = 0;
  TerrainExtents extents{-1048576.0f, -1048576.0f, 1048576.0f, 1048576.0f};

 private:
  enum class Shape : int32_t { Flat, Ramp, Sines };
  Shape shape_ = Shape::Flat;
  double base_ = 0, slopeEast_ = 0, slopeNorth_ = 0, amplitude_ = 0, k_ = 0, phaseX_ = 0, phaseY_ = 0;
};

// A view whose camera a test places by hand.
class FakeViewCamera : public WorldViewFace {
 public:
  Vector3 CameraAngles() const override { return angles; }
  Vector3 CameraPosition() const override { return position; }
  Vector3 CameraVelocity() const override { return velocity; }
  void SetViewport(int32_t width, int32_t height) override {
    viewportWidth = width;
    viewportHeight = height;
  }
  Vector3 angles, position, velocity;
  int32_t viewportWidth = 0, viewportHeight = 0;
};

class NullViewSet : public ViewSet {
 public:
  void AddView(WorldViewFace* view) override;
  void RemoveView(WorldViewFace* view) override;
  void RenderAll(float frameSeconds, int32_t paused) override;
  uint32_t NearestViewDistanceToPoint(const Vector3& point) override;
  float SquaredViewDistanceToPoint(const Vector3& point) override;

  std::vector<WorldViewFace*> views;
  int32_t renders = 0;
  float lastFrameSeconds = 0;
  int32_t lastPaused = 0;
};

class NullSky : public SkyFace {
 public:
  void AdvanceCelestialClock(int32_t milliseconds) override { clock = milliseconds % 86400000; }
  void CreateSunAndMoon() override { sunAndMoon = true; }
  void DeleteSunAndMoon() override { sunAndMoon = false; }
  void DeleteCelestialObjects() override { ++celestialDeletes; }
  void SetCelestialTime(float originLatitude, float originLongitude, uint32_t julianDay, int32_t timeOfDay) override;
  void UpdateCelestialObjects(int32_t paused, float step, const Vector3& offset) override { ++updates; }
  void UpdateDaylight(int32_t force) override { ++daylightUpdates; }
  float GetAmbientLight() override { return ambient; }
  float GetCelestialLightAt(const Vector3& angles) override { return lightFromDirection; }

  int32_t clock = 0;
  bool sunAndMoon = false;
  int32_t celestialDeletes = 0, updates = 0, daylightUpdates = 0;
  float latitude = 0, longitude = 0;
  uint32_t day = 0;
  // What the light queries answer: full daylight from nowhere in particular.
  float ambient = 1.0f, lightFromDirection = 0.0f;
};

class NullCockpit : public CockpitDisplay {
 public:
  void Invalidate() override { ++invalidates; }
  void Unload() override { ++unloads; }
  void Prepare() override { ++prepares; }
  void DrawBackLayers() override { ++backDraws; }
  void DrawFrontLayers() override { ++frontDraws; }
  void DamageInstrument(float damage) override { instrumentDamage.push_back(damage); }
  void ResetInstruments() override { ++instrumentResets; }

  int32_t invalidates = 0, unloads = 0, prepares = 0, backDraws = 0, frontDraws = 0, instrumentResets = 0;
  std::vector<float> instrumentDamage;
};

class NullScene : public SceneControl {
 public:
  void ApplyTerrainSettings() override { ++settingsApplied; }
  void SetCombatDetailCountdown(int32_t milliseconds) override { combatDetailCountdown = milliseconds; }
  int32_t settingsApplied = 0, combatDetailCountdown = 0;
};

// The whole twin. Its members are what the face points at.
struct NullRender {
  NullDisplayFactory display;
  AnalyticTerrain terrain = AnalyticTerrain::Flat(0);
  NullViewSet views;
  NullSky sky;
  NullCockpit cockpit;
  NullScene scene;

  RenderFace Face();
};

// The program-wide twin, installed as the face; the test reset gives it back its start state
// (flat ground at 0, no view, no records).
NullRender& InstallNullRenderFace();
