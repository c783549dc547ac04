// The sky clock, the sun, the moon and the night's 280 stars on a celestial sphere that turns with
// the clock, their light, glare and twilight, and the flight's daylight: the view's sun light and
// the palette's levels and sky colours.
#pragma once
#include <cstdint>
#include <vector>

#include "render3d/face/render_face.h"
#include "render3d/math/vector3.h"

class GFXBitmap;

// A distance of this or more is infinitely far (every body here).
constexpr float kInfinitelyFar = 42781944.0f;
constexpr int32_t kStarCount = 280;

struct SkyClock {
  int32_t milliseconds = 0;  // of the day
  // Kept as a float on purpose: at a Julian day's size its step is hours, so the sun and the
  // moon keep their places along the ecliptic for a whole flight.
  float totalSeconds = 0;
  float skyAngle = 0;  // degrees 0-360
  float latitude = 0;
};
SkyClock& GetSkyClock();

class CelestialObject {
 public:
  // A star: its place and brightness from the world generator, in this order: altitude,
  // azimuth, the kind of star, its colour and its magnitude.
  CelestialObject();
  virtual ~CelestialObject();
  CelestialObject(const CelestialObject&) = delete;
  CelestialObject& operator=(const CelestialObject&) = delete;

  virtual void Advance(float seconds) {}
  virtual void Draw();
  void SetSkyPosition(float azimuth, float altitude, float distance);
  void RecomputeWorldDirection();
  // The per-step position update: the world direction again once the update period is over.
  void PositionStep(const Vector3& offset, float seconds);

  float heading = 0, elevation = 0;
  float skyAzimuth = 0, skyAltitude = 0, distance = kInfinitelyFar;
  float updatePeriod = 60, accumulated = 0;
  // The stars are stepped together: the sky's elapsed seconds when this one last turned.
  double turnedAt = 0;
  Vector3 sphereDirection, worldDirection, worldOffset, position;
  GFXBitmap* bitmap = nullptr;  // owned (through the texture loader)
  int32_t sizeClass = 1;
  int32_t colourIndex = 242;
  float visibilityLimit = 0;
  float magnitude = 0;
  uint32_t referenceCount = 0;  // holders, when no list stands behind the bodies
  void* listEntry = nullptr;     // the list's own record of the body
  bool isPlanetary = false;
};

// 3 for a magnitude of 1.0 or less, 2 up to 2.5, else 1.
int32_t StarSizeClass(float magnitude);
// 242 for colour numbers 0-1, 243 for 2-3, 244 for 4-5, 245 for 6.
int32_t StarColourIndex(int32_t colourNumber);

class PlanetaryObject : public CelestialObject {
 public:
  PlanetaryObject(float angularSize, float magnitude);
  void Advance(float seconds) override;
  virtual void UpdateGlare() {}
  virtual void RecomputePosition() {}
  void ComputeLight();
  // The body's light seen along pitch and heading (radians).
  float LightAt(float pitch, float heading) const;
  void SetBitmap(const char* name);

  float recomputePeriod = 60, recomputeTimer = 60;
  float lastHeading = 0, lastElevation = 0;
  float angularSize = 2;
  float light = 0, lightSquared = 0, lightScale = 0;
  float discRadius = 0, haloWidth = 0;
  Vector3 lightDirection;
};

// The light level at x = elevation + 3 for a body of angular size s.
float PlanetaryLightLevel(float x, float s);

class Sun : public PlanetaryObject {
 public:
  Sun();
  void UpdateGlare() override;
  void RecomputePosition() override;
  float GlareAt(float pitch, float heading) const;
  // At or below -5 degrees for the sun.
  bool IsBelowStarLimit() const { return -angularSize >= elevation + 3; }
  float GetGlareFactor() const;
  float Twilight() const;
  // The sun's longitude for the clock's total seconds.
  static float Longitude(float totalSeconds);

  float glareFactor = 0, glareHalfWidth = 0, glareHalfHeight = 0;
};

class Moon : public PlanetaryObject {
 public:
  Moon();
  void RecomputePosition() override;
  void SetNight(int32_t night);
  void LoadPhaseBitmap();

  int32_t phase = 0;
  int32_t night = 0;
};

// "Moon" + phase digit + n or d + ".bmp"; a phase of 8 is 0.
void MoonBitmapName(int32_t phase, int32_t night, char out[16]);
// truncate(wrap360(sun longitude - moon longitude) / 45 + 0.5), 8 taken as 0.
int32_t MoonPhase(float sunLongitude, float moonLongitude);
// 0 at or above the horizon's glow and below -11.25 degrees of x = elevation + 3; 1.0 at x = -2.
float TwilightAt(float elevation);

// The list of celestial bodies. The program puts the world's registry behind it (entity class
// 17), so the bodies are entities the world sees; until a list is given they live in a plain
// list here.
class CelestialList {
 public:
  virtual ~CelestialList() = default;
  virtual void Add(CelestialObject* body) = 0;
  virtual void Remove(CelestialObject* body) = 0;
  virtual int32_t Count() const = 0;
  virtual CelestialObject* At(int32_t index) const = 0;
  // How many hold the body; a body held is not deleted with the unheld ones.
  virtual uint32_t References(const CelestialObject& body) const { return body.referenceCount; }
  // The body's position changed.
  virtual void Moved(const CelestialObject&) {}
};
void SetCelestialList(CelestialList* list);
CelestialList& GetCelestialList();

Sun* CurrentSun();
Moon* CurrentMoon();
bool StarsExist();

void SetCelestialTime(float latitude, float longitude, uint32_t julianDay, int32_t milliseconds);
void AdvanceCelestialClock(int32_t milliseconds);
void UpdateCelestialObjects(int32_t paused, float seconds, const Vector3& offset);
void DrawCelestialObjects();
void CreateSunAndMoon();
void DeleteSunAndMoon();
void CreateStars();
void DeleteStars();
// Every body nothing refers to.
void DeleteCelestialObjects();
void UpdateDaylight(int32_t force);
float GetAmbientLight();
float GetCelestialLightAt(const Vector3& angles);
float GetSunGlareAt(const Vector3& angles);

// The face's sky.
class RealSkyFace : public SkyFace {
 public:
  void AdvanceCelestialClock(int32_t milliseconds) override { ::AdvanceCelestialClock(milliseconds); }
  void CreateSunAndMoon() override { ::CreateSunAndMoon(); }
  void DeleteSunAndMoon() override { ::DeleteSunAndMoon(); }
  void DeleteCelestialObjects() override { ::DeleteCelestialObjects(); }
  void SetCelestialTime(float latitude, float longitude, uint32_t day, int32_t timeOfDay) override {
    ::SetCelestialTime(latitude, longitude, day, timeOfDay);
  }
  void UpdateCelestialObjects(int32_t paused, float step, const Vector3& offset) override {
    ::UpdateCelestialObjects(paused, step, offset);
  }
  void UpdateDaylight(int32_t force) override { ::UpdateDaylight(force); }
  float GetAmbientLight() override { return ::GetAmbientLight(); }
  float GetCelestialLightAt(const Vector3& angles) override { return ::GetCelestialLightAt(angles); }
};
RealSkyFace& GetRealSkyFace();
