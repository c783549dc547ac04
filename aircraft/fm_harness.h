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
  bool ok = false;         // converged with every control within its travel
  bool converged = false;  // every residual small, the controls perhaps beyond their travel
  float pitch = 0, elevator = 0, throttle = 0, gamma = 0;  // deg, %, %, deg
  float speed = 0, alpha = 0, engine = 0;                   // ft/s, deg, engine speed
  // A level turn: the bank held, the turn rate (deg/s, heading rising), the aileron and rudder
  // that balance it and the body's heading off the path (deg).
  float bank = 0, rate = 0, aileron = 0, rudder = 0, yaw = 0;
};

// What the trim may move; the rest is given. Level: gamma given. A free speed is solved for.
struct TrimAsk {
  float altitude = 0;
  float speed = 0;     // ft/s, the start when free
  float gamma = 0;     // deg, the start when free
  float throttle = 100;
  float elevator = 0;
  bool freeSpeed = false, freeGamma = false, freeThrottle = false;
  float bank = 0;             // deg: a steady level turn at this bank (gamma stays 0)
  const Trim* from = nullptr;  // a neighbouring trim to start beside
};

// Newton over dt-0 steps: pitch and elevator always, then speed, path angle or throttle as asked;
// a turn adds aileron, rudder and the body's heading off the path. The simple model's engine runs
// where its power meets the propeller's demand. ok when every residual is below 1e-3 g (or
// 1e-3 of 100 deg/s^2) and the controls lie within their travel.
Trim TrimModel(const FMParamRecord& record, bool full, const TrimAsk& ask);

// A model placed in a trimmed state, heading north, wings level.
FlightModel* PlaceTrimmed(const FMParamRecord& record, bool full, float altitude, const Trim& trim);

// Sea-level top speed (mph), 0 when no full-throttle level trim exists.
float TopSpeedMph(const FMParamRecord& r, bool full, float altitude = 0);
// The same at sea level from a trim of a nearby record (tuning), which it moves to the new top;
// walked up to as above when that fails.
float TopSpeedNear(const FMParamRecord& r, bool full, Trim& near);
// The trim the dynamic checks start from: 3,000 ft at 0.85 of the top speed there.
Trim CheckTrim(const FMParamRecord& r, bool full);
// Slowest level trim with the wing below its stall angle (mph); 0 when none.
float StallMph(const FMParamRecord& r, bool full);
// Best sea-level climb at full throttle (ft/min) and the speed it is flown at (ft/s).
float BestClimbFpm(const FMParamRecord& r, bool full, float* atSpeed = nullptr);
// Best unpowered glide ratio.
float BestGlideRatio(const FMParamRecord& r, bool full);
// Steady roll rate with full aileron from level flight at 0.85 of top speed (deg/s).
float RollRate(const FMParamRecord& r, bool full, float dt);
// The same from a given trim (the aileron's travel leaves the trim as it is).
float RollRateFrom(const FMParamRecord& r, bool full, float dt, const Trim& t);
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
// The sustained 360-degree turn (s): the tightest level turn at sea level and full throttle or
// less, banked at most maxBank; 1e9 when none holds.
float TurnSeconds(const FMParamRecord& r, bool full, float maxBank);
// How far the first pitch-rate peak after the elevator pulse at 0.05 s lies from the one at
// 0.01 s, as a share of the latter.
float FirstPeakAgreement(const FMParamRecord& r, bool full);

// Trims and figures are kept per record, sub-step and table set; the program-wide reset and
// this clear them.
void ClearHarnessCache();

enum class Archetype { Fighter, Monoplane, TwoSeater, Twin };
const char* ArchetypeName(Archetype a);

struct Figure {
  std::string name;
  float value = 0, lo = 0, hi = 0;
  bool ok() const { return value >= lo && value <= hi; }
};

// The bank of the archetype's sustained turn (60, 30 for twins).
float TurnBank(Archetype a);

// An archetype's bands: [lo, hi] of the top speed and stall (mph), climb (ft/min), roll rate
// (deg/s) and glide ratio, the longest sustained turn (s), and whether it must fly level at
// 12,000 ft.
struct Bands {
  float top[2], stall[2], climb[2], roll[2], glide[2], turn;
  bool high;
};
const Bands& ArchetypeBands(Archetype a);

// The band table of an archetype for one record, at a sub-step; publishedEndurance in hours.
// Sub-step-independent figures (trims, turn, first-peak) appear in the tables of both.
std::vector<Figure> SanityFigures(const FMParamRecord& r, bool full, Archetype a, float publishedEndurance,
                                  float dt);

}  // namespace fmh
