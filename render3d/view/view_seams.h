// What the world view, the sky and the celestial bodies need from the simulation, the flight
// screen and the preferences, reached through hooks the program frame fills (the renderer never
// includes the world's code). Unset hooks answer as a clear day with no world would: weather 0,
// no drift, random 0, preferences 0 (13 and 16 on), the outside view, no palette manager.
#pragma once
#include <cstdint>

class PaletteManager;
class WorldView;

// A camera controller of the flight screen, kept and deleted by its view.
class ViewController {
 public:
  virtual ~ViewController() = default;
  // Writes the view's angles and position for this frame.
  virtual void Update(WorldView& view) = 0;
  // 1 for the cockpit and the padlock from the cockpit.
  virtual int32_t IsCockpitView() const = 0;
};

struct ViewSeams {
  // The weather (wind) level 0-5, and setting it (the sky sets 5 back to 4).
  int32_t (*syncWindLevel)() = nullptr;
  void (*setWindLevel)(int32_t level) = nullptr;
  // Chooses the flight's weather once; later calls do nothing.
  void (*pickFlightWeather)() = nullptr;
  // The cloud layer's drift, world units per second.
  void (*cloudDrift)(float* x, float* y) = nullptr;
  // The world generator's next value in [0, 1).
  float (*random)() = nullptr;
  int32_t (*pref)(int32_t index) = nullptr;
  // The cockpit's view mode: 3 is the map.
  int32_t (*cockpitViewMode)() = nullptr;
  // The flight's palette manager, or null.
  PaletteManager* (*paletteManager)() = nullptr;
  // The season 0-2 of the terrain (the streaks' colour).
  int32_t (*season)() = nullptr;
  // Makes the flight's camera controller for a view; null when there is none yet.
  ViewController* (*makeViewController)(WorldView& view) = nullptr;
};

void SetViewSeams(const ViewSeams& seams);
const ViewSeams& GetViewSeams();

int32_t ViewWindLevel();
void ViewSetWindLevel(int32_t level);
void ViewPickWeather();
void ViewCloudDrift(float* x, float* y);
float ViewRandom();
int32_t ViewPref(int32_t index);
int32_t ViewCockpitMode();
PaletteManager* ViewPaletteManager();
int32_t ViewSeason();

constexpr int32_t kPrefCloudLayer = 13;
constexpr int32_t kPrefSunTint = 34;
constexpr int32_t kMapViewMode = 3;
