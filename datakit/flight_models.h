// The flight-model records of the sample data, derived from each type's published figures
// (weight, span, wing area, engine, top speed, endurance) and tuned with the sanity harness:
// "FMParams.dat" (the 43 types, then the take-off and landing records) and "FMParam2.dat".
#pragma once
#include <string>
#include <vector>

#include "aircraft/flight_model.h"
#include "aircraft/fm_harness.h"
#include "datakit/aircraft_roster.h"

namespace datakit {

// Installs the sample aerodynamic tables the records are tuned against.
bool InstallSampleAeroTables(std::string* error);

fmh::Archetype ArchetypeOf(const AircraftType& t);
// The record of a type, tuned: top speed within 2 % of the published one, elevator 0 at
// 90 mph, full aileron in the archetype's roll band, fuel for the published endurance.
FMParamRecord MakeFMRecord(const AircraftType& t, bool full);
// The same, made once per run for the sample tables (tests and tools that fly many).
const FMParamRecord& SampleFMRecord(int32_t type, bool full);
// The shared take-off (43) and landing (44) records.
FMParamRecord MakeTakeOffRecord();
FMParamRecord MakeLandingRecord();

// Both files, deterministic; false with "fm <type> <figure> <value> outside <lo>..<hi>" when a
// tuned figure misses its band.
bool BuildFlightModelFiles(std::vector<uint8_t>& full, std::vector<uint8_t>& simple, std::string* error);

}  // namespace datakit
