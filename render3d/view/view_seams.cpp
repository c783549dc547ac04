/*
 * Keeps one table of hooks and wraps them in functions that test the pointer first, so callers get
 * a neutral answer where a hook was not set.
 */
#include "render3d/view/view_seams.h"

namespace {
// Wiring, set once at start (or by a test), so no test reset clears it.
ViewSeams g_seams;
}  // namespace

void SetViewSeams(const ViewSeams& seams) { g_seams = seams; }
const ViewSeams& GetViewSeams() { return g_seams; }

int32_t ViewWindLevel() { return g_seams.syncWindLevel ? g_seams.syncWindLevel() : 0; }
void ViewSetWindLevel(int32_t level) {
  if (g_seams.setWindLevel) g_seams.setWindLevel(level);
}
void ViewPickWeather() {
  if (g_seams.pickFlightWeather) g_seams.pickFlightWeather();
}
// Both outputs are zeroed before the call, so they hold a defined value even when no hook is set;
// neither pointer may be null.
void ViewCloudDrift(float* x, float* y) {
  *x = *y = 0.0f;
  if (g_seams.cloudDrift) g_seams.cloudDrift(x, y);
}
float ViewRandom() { return g_seams.random ? g_seams.random() : 0.0f; }
int32_t ViewPref(int32_t index) {
  if (g_seams.pref) return g_seams.pref(index);
  return index == kPrefCloudLayer || index == 16 ? 1 : 0;
}
int32_t ViewCockpitMode() { return g_seams.cockpitViewMode ? g_seams.cockpitViewMode() : 21; }
PaletteManager* ViewPaletteManager() { return g_seams.paletteManager ? g_seams.paletteManager() : nullptr; }
int32_t ViewSeason() { return g_seams.season ? g_seams.season() : 0; }
