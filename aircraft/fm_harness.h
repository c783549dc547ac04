// The physical-sanity harness of the flight model: a Newton trim over steps of zero length, and
// the figures a period aeroplane must show (top speed, stall, climb, roll rate, glide, endurance,
// pitch damping, holding a trimmed state). Shared by the tests, the datakit and fmlab. Speeds
// are ft/s unless a name says mph.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "aircraft/flight_model.h"

namespace fmh {

inline constexpr float kFpsPerMph = 1.4666667f;

struct Trim {
  bool ok = false;
  float pitch = 0, elevator = 0, throttle = 0, gamma = 0;  // deg, %, %, deg
  float speed = 0, alpha = 0, engine = 0;                   // ft/s, deg, engine speed
};

// What the trim may move; the rest is given. Level: gamma given. A free speed is solved for.
struct TrimAsk {
  float altitude = 0;
  float speed = 0;     // ft/s, the start when free
  float gamma = 0;     // deg, the start when free
  float throttle = 100;
  float elevator = 0;
  bool freeSpeed = false, freeGamma = false, freeThrottle = false;
};

// Newton over dt-0 steps: pitch and elevator always, then speed, path angle or throttle as asked
// (three unknowns, plus the engine speed of the simple model). ok when every residual is below
// 1e-3 g and the controls lie within their travel.
Trim TrimModel(const FMParamRecord& record, bool full, const TrimAsk& ask);

// A model placed in a trimmed state, heading north, wings level.
FlightModel* PlaceTrimmed(const FMParamRecord& record, bool full, float altitude, const Trim& trim);

// Sea-level top speed (mph), 0 when no full-throttle level trim exists.
float TopSpeedMph(const FMParamRecord& r, bool full, float altitude = 0);
// Slowest level trim with the wing below its stall angle (mph); 0 when none.
float StallMph(const FMParamRecord& r, bool full);
// Best sea-level climb at full throttle (ft/min) and the speed it is flown at (ft/s).
float BestClimbFpm(const FMParamRecord& r, bool full, float* atSpeed = nullptr);
// Best unpowered glide ratio.
float BestGlideRatio(const FMParamRecord& r, bool full);
// Steady roll rate with full aileron from level flight at 0.85 of top speed (deg/s).
float RollRate(const FMParamRecord& r, bool full, float dt);
// The cruise: 132 ft/s, or 0.9 of the top speed for a type slower than 90 mph / 0.9.
float CruiseSpeed(const FMParamRecord& r, bool full);
// Endurance (h) on the fuel rule at the cruise, level at sea level.
float EnduranceHours(const FMParamRecord& r, bool full);
// Pitch-rate peaks after a 0.5-s 20 % elevator pulse from trim at 3,000 ft and 0.85 of top
// speed: the first two peaks' sizes, deg/s.
bool PitchPulsePeaks(const FMParamRecord& r, bool full, float dt, float& first, float& second);
// The worst ratio of a yaw-rate peak to the one a cycle before after a 0.5-s 20 % rudder pulse.
float YawPulseDecay(const FMParamRecord& r, bool full, float dt);
// +aileron, +elevator and +rudder raise roll, pitch and heading in a second from the trim.
bool ControlSenses(const FMParamRecord& r, bool full, float dt);
// Largest height (ft) and pitch (deg) departure over 60 s of fixed controls from that trim.
bool HoldTrim(const FMParamRecord& r, bool full, float dt, float& height, float& pitch);

enum class Archetype { Fighter, Monoplane, TwoSeater, Twin };
const char* ArchetypeName(Archetype a);

struct Figure {
  std::string name;
  float value = 0, lo = 0, hi = 0;
  bool ok() const { return value >= lo && value <= hi; }
};

// The band table of an archetype for one record, at a sub-step; publishedEndurance in hours.
std::vector<Figure> SanityFigures(const FMParamRecord& r, bool full, Archetype a, float publishedEndurance,
                                  float dt);

}  // namespace fmh
