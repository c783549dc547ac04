// The 43 aircraft types of the sample data: period aeroplanes of 1915-1918 with their class,
// wings, engine, guns and stores and their published figures, and the type records (ACSpecs)
// made from them ("ACSpecs.dat" and "ACSpecs2.dat").
#pragma once
#include <cstdint>
#include <vector>

#include "aircraft/aircraft_type_records.h"

namespace datakit {

enum class Wings { Monoplane, Biplane, Triplane };
enum class EngineKind { Rotary, Inline, Twin };
enum class Side { Central, Allied };

struct AircraftType {
  int32_t type;
  const char* name;
  Side side;
  int32_t year;  // first in service
  AircraftClass aircraftClass;
  Wings wings;
  EngineKind engine;
  const char* engineName;
  int32_t horsepower;  // each engine
  // Published figures, rounded: loaded weight lb, span ft, wing area sq ft, top speed mph,
  // climb ft/min near the ground, landing speed mph, service ceiling ft, endurance h, range mi.
  int32_t weight;
  float span, area;
  int32_t topSpeed, climb, landingSpeed, ceiling;
  float endurance;
  int32_t range;
  int32_t fixedGuns;     // synchronised or wing guns fired by the pilot (0-2)
  int32_t flexibleGuns;  // observer's and bombardier's (0-2)
  int32_t upperWingGun;  // the fixed station (0 or 1) on the upper wing, else -1
  int32_t storesA, storesB;  // bombs; rockets or small bombs
};

// Types 0-42 in type order.
const std::vector<AircraftType>& AircraftRoster();

// A type's ACSpecs record: load limits by class, torque by engine, guns of the nation, one set
// of steering gains; the rated speed (1.7 x stall), the climb figure (the best climb) and the
// take-off speed (1.15 x stall) as the flight model the type flies shows them.
ACSpecRecord MakeSpecRecord(const AircraftType& t, bool fullModel);
// Whether a type flies the full model with a spec file: "ACSpecs.dat" goes with preference 56
// on, where every type does; "ACSpecs2.dat" with it off, where class 2 flies the simple one.
bool FliesFullModel(const AircraftType& t, bool firstFile);
// A spec file of the whole roster: "ACSpecs.dat" (firstFile) or "ACSpecs2.dat".
std::vector<uint8_t> BuildSpecFile(bool firstFile);

}  // namespace datakit
