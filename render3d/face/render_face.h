// What the world and the flight ask of the 3D side: display objects and their draw queue, the
// views' distances and cameras, the ground, the sky, the world view and the cockpit display.
// Entities hold display objects only through these interfaces. The program frame installs one
// side (the renderer, or the null twin of render3d/null that records what it is asked); until
// something is installed every slot is null.
#pragma once
#include <cstdint>

#include "render3d/math/vector3.h"

// A display object as its owner holds it. Ids are class << 24 | type << 16 | variant.
class DisplayObject {
 public:
  // Deleting one returns it to its pool, where its kind has one.
  virtual ~DisplayObject() = default;
  virtual uint32_t Id() const = 0;
  virtual void Reset() = 0;
  virtual void SelectDetail() = 0;
  // Sets the position (world units) and copies it into every detail item.
  virtual void SetPosition(const Vector3& position) = 0;
  // Pitch, roll, yaw in radians, as the entity holds them.
  virtual void SetAngles(const Vector3& angles) = 0;
  // Sets the frame of a shape sequence of the detail-0 item, clamped to the sequence's
  // length - 1; nothing when the sequence has no frames.
  virtual void ShowFrame(int32_t sequence, int32_t frame) = 0;
  // The frame count of a shape sequence, readable once the shapes are loaded (0 before).
  virtual int32_t FrameCount(int32_t sequence) const = 0;
  // 1 loads every detail level now, 0 lazily.
  virtual void LoadShapes(int32_t now) = 0;
  virtual void Unload() = 0;
  // Appends the object to this frame's draw queue.
  virtual void QueueForDraw() = 0;
  virtual void AdvanceAnimation(float seconds) = 0;
  virtual void PrepareDraw() = 0;
  // The damage state of a ground object's display, 0..1; other kinds ignore it.
  virtual void SetDamage(float fraction) = 0;
};

// The animated effect display; its first sequence player can be started.
class CycleDisplay : public DisplayObject {
 public:
  virtual void StartSequence(int32_t mode, float rate, int32_t first, int32_t last) = 0;
};

// The tracer display: a line between two points in one palette colour.
class LineDisplay : public DisplayObject {
 public:
  virtual void SetEndPoints(const Vector3& head, const Vector3& tail) = 0;
  virtual void SetColor(uint8_t paletteIndex) = 0;
};

// The aircraft's display.
class PlaneDisplay : public DisplayObject {
 public:
  // Non-zero shows the engine's smoke or fire sequence, 0 hides it.
  virtual void SetEngineSmoke(float amount) = 0;
  virtual void SetEngineFire(float amount) = 0;
  // Engine speed: stopped at 0, blurred above 10.
  virtual void SetPropSpeed(float engineSpeed) = 0;
  virtual void SetSecondPropSpeed(float engineSpeed) = 0;
  // Deflections -100..100 set the control-surface frames of intact parts.
  virtual void SetAileronDeflection(float deflection) = 0;
  virtual void SetElevatorDeflection(float deflection) = 0;
  virtual void SetRudderDeflection(float deflection) = 0;
  // Up to 0.2 a part shows intact, above 1.0 destroyed.
  virtual void SetPartDamage(int32_t part, float ratio) = 0;
};

// Sequences of the aircraft display that the show-frame operation drives.
constexpr int32_t kGunnerFigureSequence = 20, kPilotFigureSequence = 21;
constexpr int32_t kGun0FlashSequence = 17, kGun1FlashSequence = 16;

// Makes the display objects of every kind and owns the frame's draw queue. A failed allocation
// gives null.
class DisplayFactory {
 public:
  virtual ~DisplayFactory() = default;
  // A ground object's display, taken from its pool.
  virtual DisplayObject* MakeArtifact(int32_t classCode, int32_t type, int32_t subtype) = 0;
  virtual CycleDisplay* MakeCycle(int32_t detailLevelsMinusOne, int32_t classCode, int32_t type, int32_t variant) = 0;
  // The three-level soldier display.
  virtual DisplayObject* MakeInfantry(int32_t type) = 0;
  virtual LineDisplay* MakeLine(int32_t classCode, int32_t type) = 0;
  virtual PlaneDisplay* MakePlane(int32_t classCode, int32_t type, int32_t variant) = 0;
  // A part falling off an aircraft.
  virtual DisplayObject* MakePlanePart(PlaneDisplay* plane, int32_t part) = 0;
  // A point-like display of class 11 with one detail level, from its pool.
  virtual DisplayObject* MakeProjectile(int32_t shapeType, int32_t value1, int32_t value2) = 0;
  // Empties the frame's draw queue.
  virtual void ClearDrawQueue() = 0;
};

// Surface kinds of the ground.
constexpr int32_t kGroundWater = 4;

// What the ground is at one position.
struct GroundSample {
  float height = 0;  // world units, a whole number
  Vector3 normal{0, 0, 1};
  int32_t kind = 0;
  float friction = 1.0f;
  const void* object = nullptr;  // the object record standing there, if any
};

struct TerrainExtents {
  float minX = 0, minY = 0, maxX = 0, maxY = 0;  // world units
};

class GroundQueries {
 public:
  virtual ~GroundQueries() = default;
  // The height at (x, y) truncated to integers, as a whole number of world units.
  virtual float GetGroundHeight(float x, float y) = 0;
  virtual float GetGroundHeightAtIntPoint(int32_t x, int32_t y) = 0;
  virtual GroundSample GetGroundCell(const Vector3& point) = 0;
  virtual int32_t GetGroundTypeAt(const Vector3& point) = 0;
  // Sets the position's z to the ground height and returns angles that keep the heading and lie
  // on the ground's slope.
  virtual Vector3 PlaceOnGround(Vector3* position, const Vector3& angles) = 0;
  virtual float GetTerrainMaxHeight() = 0;
  virtual float GetTerrainMinHeight() = 0;
  virtual TerrainExtents GetTerrainExtents() = 0;
};

// What a view's camera shows: angles (radians), position (world units) and velocity.
class ViewCamera {
 public:
  virtual ~ViewCamera() = default;
  virtual Vector3 CameraAngles() const = 0;
  virtual Vector3 CameraPosition() const = 0;
  virtual Vector3 CameraVelocity() const = 0;
};

// The flight's 3D view.
class WorldViewFace : public ViewCamera {
 public:
  virtual void SetViewport(int32_t width, int32_t height) = 0;
};

// Distance answers of a view set that holds no view. Both mean far away: a range test must
// count the object as out of range.
constexpr uint32_t kNoViewDistance = 0xFFFFFFFFu;
constexpr float kNoViewSquaredDistance = -1.0f;

// The views of the flight and the distances from their cameras, in world units.
class ViewSet {
 public:
  virtual ~ViewSet() = default;
  virtual void AddView(WorldViewFace* view) = 0;
  virtual void RemoveView(WorldViewFace* view) = 0;
  virtual void RenderAll(float frameSeconds, int32_t paused) = 0;
  // The distance to the nearest view camera, truncated; kNoViewDistance without a view.
  virtual uint32_t NearestViewDistanceToPoint(const Vector3& point) = 0;
  // The smallest squared distance; kNoViewSquaredDistance without a view.
  virtual float SquaredViewDistanceToPoint(const Vector3& point) = 0;
};

// The sky's objects and clock.
class SkyFace {
 public:
  virtual ~SkyFace() = default;
  // Milliseconds since midnight; wraps at a day.
  virtual void AdvanceCelestialClock(int32_t milliseconds) = 0;
  virtual void CreateSunAndMoon() = 0;
  virtual void DeleteSunAndMoon() = 0;
  virtual void DeleteCelestialObjects() = 0;
  virtual void SetCelestialTime(float originLatitude, float originLongitude, uint32_t julianDay, int32_t timeOfDay) = 0;
  virtual void UpdateCelestialObjects(int32_t paused, float step, const Vector3& offset) = 0;
  virtual void UpdateDaylight(int32_t force) = 0;
  // Sun level + 0.2 x moon level + 0.05, at most 1.
  virtual float GetAmbientLight() = 0;
  // 0.91 x the sun's light from the direction + 0.09 x the moon's.
  virtual float GetCelestialLightAt(const Vector3& angles) = 0;
};

// The one cockpit display object.
class CockpitDisplay {
 public:
  virtual ~CockpitDisplay() = default;
  virtual void Invalidate() = 0;
  virtual void Unload() = 0;
  // Each frame before the 3D scene.
  virtual void Prepare() = 0;
  virtual void DrawBackLayers() = 0;
  virtual void DrawFrontLayers() = 0;
  // Damages one instrument chosen at random, when there is an instrument list.
  virtual void DamageInstrument(float damage) = 0;
  virtual void ResetInstruments() = 0;
};

// Terrain settings the flight applies.
class SceneControl {
 public:
  virtual ~SceneControl() = default;
  // Applies the terrain preferences to the terrain renderer.
  virtual void ApplyTerrainSettings() = 0;
  // While it runs (milliseconds) and preference 21 is on, the terrain draws with less detail.
  virtual void SetCombatDetailCountdown(int32_t milliseconds) = 0;
};

// The installed side. The pointers are wiring: the installer keeps the objects alive.
struct RenderFace {
  DisplayFactory* display = nullptr;
  GroundQueries* ground = nullptr;
  ViewSet* views = nullptr;
  SkyFace* sky = nullptr;
  CockpitDisplay* cockpit = nullptr;
  SceneControl* scene = nullptr;
};

const RenderFace& GetRenderFace();
void SetRenderFace(const RenderFace& face);
