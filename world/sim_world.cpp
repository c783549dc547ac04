/*
 * Owns the single global world and handles its teardown, reset and clock, along with a squadron
 * lookup in its registry and a rectangle helper. Shutdown serves both the destructor and
 * ResetForTest, so it has to leave the world fit to be shut down again.
 */
#include "world/sim_world.h"

#include "services/state_reset.h"
#include <algorithm>
#include <new>

#include "services/ini_file.h"
#include "gfx/gfx_bitmap.h"

namespace {
SimWorld g_world;
}

SimWorld& SimWorld::Get() { return g_world; }

SimWorld::~SimWorld() { Shutdown(); }

void SimWorld::Shutdown() {
  for (GFXBitmap*& b : mapBitmaps) {
    delete b;
    // Cleared because Shutdown can run more than once, and a stale pointer would be deleted twice.
    b = nullptr;
  }
  eventLog.DeleteFile();
  // At exit the reference counts no longer protect anything.
  registry.DeleteAll();
}

void SimWorld::ResetForTest() {
  SimWorld& w = g_world;
  w.Shutdown();
  // The registry is destroyed and rebuilt in place, so its address stays the same while its state
  // starts afresh.
  w.registry.~EntityRegistry();
  new (&w.registry) EntityRegistry();
  w.date = JulianDate{};
  w.timeOfDay = TimeOfDay{};
  w.lastTick = w.lastFrameTime = 0;
  w.flags = 0;
  w.s1 = w.s2 = w.s3 = 0;
  w.missionStatus = 0;
  w.playerSide = 0;
  w.alternativeOrdnance = 0;
  w.missionGenerator = nullptr;
  w.eventLog.Reset();
  w.skyHolder = nullptr;
  w.cockpit = nullptr;
  w.paletteManager = PaletteManager{};
  w.viewSet = nullptr;
  w.worldView = nullptr;
  std::fill(std::begin(w.mapState), std::end(w.mapState), 0);
  w.mapZoom = 0;
  w.gameMode = 0;
  w.season = 0;
}

void SimWorld::MeasureFrameTime(uint32_t tick) {
  // Unsigned subtraction survives a wrap of the tick counter: from 0xFFFFFFF0 to 0x10 gives 32.
  lastFrameTime = static_cast<int32_t>(tick - static_cast<uint32_t>(lastTick));
  lastTick = static_cast<int32_t>(tick);
  // Whole days that the time of day runs over are carried into the date.
  const int32_t days = timeOfDay.Add(lastFrameTime);
  date.value += static_cast<uint32_t>(days);
}

void SimWorld::ReadAlternativeOrdnance(const std::string& folder) {
  IniFile ini;
  ini.Load(folder + "vo2sim.ini", nullptr);
  alternativeOrdnance = ini.GetProfileInt("Vorel", kAlternativeOrdnanceKey, 0);
}

Entity* LookupSquadronEntity(int32_t id) {
  // The unsigned cast turns negative ids into large values, so one comparison rejects both ends.
  if (static_cast<uint32_t>(id) >= 191) return nullptr;
  EntityQuery query(SimWorld::Get().registry.Lists());
  query.classMask.SetBit(EntityClass::kSquadron);
  query.SelectId(id);
  return query.First();
}

int32_t IntersectRects(const int32_t a[4], const int32_t b[4], int32_t out[4]) {
  const int32_t left = std::max(std::min(a[0], a[2]), std::min(b[0], b[2]));
  const int32_t top = std::max(std::min(a[1], a[3]), std::min(b[1], b[3]));
  const int32_t right = std::min(a[2], b[2]);
  const int32_t bottom = std::min(a[3], b[3]);
  // Touching edges count as an overlap: spans 0-10 and 10-20 give left = right = 10 and a result
  // of 1. On a miss, out is left untouched.
  if (right < left || bottom < top) return 0;
  if (out != nullptr) {
    out[0] = left;
    out[1] = top;
    out[2] = right;
    out[3] = bottom;
  }
  return 1;
}

namespace {
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(&SimWorld::ResetForTest);
}  // namespace
