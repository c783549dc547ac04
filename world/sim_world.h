// The one static world object of the simulation: the flight's date and clock, its flags, the
// world random generator, the entity registry and the mission-wide objects everything reaches
// through it.
#pragma once
#include <cstdint>
#include <string>

#include "services/julian_date.h"
#include "gfx/palette_manager.h"
#include "world/entity_registry.h"
#include "world/mission_event_log.h"

class GFXBitmap;
class MissionGenerator;
class CockpitDisplay;
class ViewSet;
class WorldViewFace;

// Bits of SimWorld::flags.
constexpr uint32_t kWorldPaused = 1u << 0;

struct SimWorld {
  JulianDate date;
  TimeOfDay timeOfDay;
  // The system tick (ms) of the last frame-time measurement, and the time between the last two.
  int32_t lastTick = 0;
  int32_t lastFrameTime = 0;
  // World flags; bit 0 is the pause bit.
  uint32_t flags = 0;
  // The world random generator's three streams (see Random).
  int32_t s1 = 0, s2 = 0, s3 = 0;
  EntityRegistry registry;
  // Set and cleared by the debriefing, the pilot records and the campaign after a flight.
  uint32_t missionStatus = 0;
  uint8_t playerSide = 0;
  // "Bunny" of the simulation ini's section "Vorel", read at each flight's start.
  static constexpr const char* kAlternativeOrdnanceKey = "Bunny";
  int32_t alternativeOrdnance = 0;
  // Mission-wide objects built by the subsystems that own them; null until they exist.
  MissionGenerator* missionGenerator = nullptr;
  // "Debrief.Dat"; the multiplayer program never opens it.
  MissionEventLog eventLog;
  void* skyHolder = nullptr;
  CockpitDisplay* cockpit = nullptr;
  // The flight's palette.
  PaletteManager paletteManager;
  ViewSet* viewSet = nullptr;
  WorldViewFace* worldView = nullptr;
  // Origin and extent values of the map screens, their six images (loaded on demand, owned) and
  // their zoom level.
  int32_t mapState[5] = {};
  GFXBitmap* mapBitmaps[6] = {};
  int32_t mapZoom = 0;
  // 0 quick mission, 1 single mission, 2 campaign; the shell's copy is this one.
  int32_t gameMode = 0;
  // 0-3.
  int8_t season = 0;

  SimWorld() = default;
  // Frees the map images, deletes the event log's file and every entity still listed.
  ~SimWorld();
  SimWorld(const SimWorld&) = delete;
  SimWorld& operator=(const SimWorld&) = delete;

  // Next value of the world generator in [0, 1). Drawing before the streams were seeded is a
  // fault (asserted): every stream would stay 0.
  float Random();
  // Seeds the three streams from three values of the C library generator, each taken modulo
  // its stream's prime. A stream seeded 0 would stay 0 for ever, so 0 becomes 1.
  void SeedRandom(int32_t a, int32_t b, int32_t c);

  // One frame-time measurement at system tick t (ms): the difference is taken unsigned, so a
  // tick counter that wraps gives the true span. The time of day advances by it and the date by
  // the midnights passed.
  void MeasureFrameTime(uint32_t tick);

  // Reads "Bunny" from the simulation ini in a folder ("" the current one; a non-empty one ends
  // in '/'); 0 when the file or the key is missing.
  void ReadAlternativeOrdnance(const std::string& folder = "");

  // Empties the world at program exit: the map images, the event log's file and every entity,
  // whatever holds them.
  // The frame calls it after the last room has left; the object itself stays for static exit.
  void Shutdown();

  static SimWorld& Get();
  // Deletes every entity and gives the world back its start state.
  static void ResetForTest();
};

// The squadron entity (class 15) whose id is the given one: null for ids of 191 and above (and
// negative ones) without a search.
Entity* LookupSquadronEntity(int32_t id);

// Rectangles of left, top, right, bottom. Returns 0 when they do not overlap (out untouched),
// else 1 with the overlap in out when out is given; rectangles that only touch overlap in a line.
int32_t IntersectRects(const int32_t a[4], const int32_t b[4], int32_t out[4]);
