/*
 * Keeps one cockpit state for the whole program, which the static functions reach through Get().
 * Init sets the start values but leaves the gun flags alone, while ResetForTest replaces the whole
 * object and is registered during static initialisation.
 */
#include "world/cockpit_state.h"

#include <cmath>

#include "services/state_reset.h"

namespace {
CockpitState g_cockpit;
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(&CockpitState::ResetForTest);
}  // namespace

CockpitState& CockpitState::Get() { return g_cockpit; }

void CockpitState::ResetForTest() { g_cockpit = CockpitState{}; }

void CockpitState::Init() {
  CockpitState& c = Get();
  c.detailLevel_ = 1;
  c.gaugeUnits_ = 0;
  c.declination_ = 0;
  c.inclination_ = -40.0f;
}

float CockpitState::WrapGaugeAngle(float degrees) {
  // Subtracting 360 at a time would never end on 1e30, and NaN would pass unchanged.
  if (!std::isfinite(degrees)) return 0.0f;
  float v = degrees;
  if (v >= 360.0f || v < 0.0f) {
    // fmod keeps the sign of its input: 725 gives 5, while -30 stays -30 and then becomes 330.
    v = std::fmod(v, 360.0f);
    if (v < 0.0f) v += 360.0f;
  }
  // -1e-6 + 360 rounds to 360 in float.
  return v >= 360.0f ? 0.0f : v;
}

void CockpitState::GetMagneticField(float* declination, float* inclination) {
  if (declination != nullptr) *declination = Get().declination_;
  if (inclination != nullptr) *inclination = Get().inclination_;
}

void CockpitState::SetMagneticField(float declination, float inclination) {
  Get().declination_ = declination;
  Get().inclination_ = inclination;
}

void CockpitState::SetGunFiring(int32_t index, int32_t flag) {
  // Indexes other than 0 and 1 are ignored here and read as 0 in IsGunFiring.
  if (index == 0 || index == 1) Get().gunFiring_[index] = flag;
}

int32_t CockpitState::IsGunFiring(int32_t index) { return index == 0 || index == 1 ? Get().gunFiring_[index] : 0; }
