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
// The same, made once per run; the sample tables are installed with it, to fly it through.
const FMParamRecord& SampleFMRecord(int32_t type, bool full);
// The shared take-off (43) and landing (44) records.
FMParamRecord MakeTakeOffRecord();
FMParamRecord MakeLandingRecord();

// A figure the sample records are known to miss: the type, the model, the figure's name in the
// sanity table, the sub-step (0 both).
struct OpenFigure {
  int32_t type;
  bool full;
  const char* figure;
  float dt;
};
const std::vector<OpenFigure>& OpenFlightModelFigures();
bool IsOpenFigure(int32_t type, bool full, const std::string& figure, float dt);
// The sanity table of a type's sample record at a sub-step, the top speed held within 2 % of
// the speed it was tuned to.
std::vector<fmh::Figure> RecordFigures(const AircraftType& t, bool full, float dt);
std::vector<fmh::Figure> RecordFigures(const AircraftType& t, bool full, const FMParamRecord& r, float dt);
// Every figure of a record at both sub-steps; false with the first one out of its band and not
// open, as "fm <type> <figure> <value> outside <lo>..<hi>".
bool CheckFlightModelRecord(const AircraftType& t, bool full, const FMParamRecord& r, std::string* error);
// "glide", "glide@0.01", "simple/glide", ...: how the build names a figure it refuses.
std::string FigureName(const std::string& figure, bool full, float dt);

// Both files, deterministic; false with "fm <type> <figure> <value> outside <lo>..<hi>" when a
// figure of any record misses its band at 0.05 or 0.01 s and is not on the open list.
bool BuildFlightModelFiles(std::vector<uint8_t>& full, std::vector<uint8_t>& simple, std::string* error);

}  // namespace datakit
