// The twenty aerodynamic coefficient tables of wings, control surfaces and fuselage shapes, and
// the force element the flight model evaluates through them: lift and moment curves by angle of
// attack (degrees), drag due to lift, a post-stall model beyond the curves, and the Mach
// corrections of the flight maths.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int32_t kAeroTableCount = 20;
inline constexpr int32_t kAeroCurveMaxPoints = 127;  // the count is a signed byte

struct AeroPoint {
  float x = 0;      // angle of attack, degrees
  float y = 0;      // coefficient
  float slope = 0;  // of the segment that ends here (the first point's is not used)
};

// h0 upper and h1 lower limit of the unstalled range (deg), h2 post-stall angle offset (deg),
// h3 post-stall lift amplitude, h4 post-stall amplitude of the drag due to lift, h5 amplitude of
// the moment beyond the curve, h6 minimum drag coefficient.
struct AeroTable {
  float h[7] = {0, 0, 0, 0, 0, 0, 0};
  std::vector<AeroPoint> lift, moment;
};

// Why a table file was refused: a file that ends early, a curve whose count byte is below 1,
// x that does not rise strictly, or a value that is not finite.
enum class AeroTableProblem { None, Short, Count, Order, Value };
const char* AeroTableProblemName(AeroTableProblem problem);  // "short", "count", "order", "value"

// The file: a 100-byte record-file header (not read), h0-h6, then for the lift and the moment
// curve an int32 count (only its low byte counts, as a signed byte) and that many points
// {x, y, slope}, little-endian floats.
AeroTableProblem ParseAeroTable(const uint8_t* bytes, size_t size, AeroTable& out);
std::vector<uint8_t> BuildAeroTableFile(const AeroTable& table);
// Slopes of the segments ending at each point from the points' x and y (the first is 0).
void ComputeAeroSlopes(std::vector<AeroPoint>& curve);

// The file of a table number ("WINGJ001.DAT" for 0 ...); null outside 0-19.
const char* AeroTableFileName(int32_t number);

// Loads the twenty tables through the resource locator (flight start). A missing or refused
// table reads as zero (no curve points, header 0) and says so in one stderr line.
void LoadAeroTables();
bool LoadAeroTable(int32_t number);
void FreeAeroTables();
// Installs a table directly (tools, tests); false for a number outside 0-19.
bool SetAeroTable(int32_t number, const AeroTable& table);
// Rises whenever a table is installed, loaded or freed (caches of figures flown through them).
uint64_t AeroTablesGeneration();
// The table of a number; an empty one outside 0-19 or when not loaded.
const AeroTable& GetAeroTable(int32_t number);

// y1 at or below x1, yn at or above xn, else the segment's line; 0 for an empty curve.
float InterpolateAeroCurve(const std::vector<AeroPoint>& curve, float x);
float GetAeroStallHigh(int32_t number);
float GetAeroStallLow(int32_t number);

// The flight model's mode: 1 the full model, anything else the simple one. Starts at 2.
int32_t& FlightModelTestMode();

// Lift and moment coefficients. Full model: the curve within its own x range, outside it
// h3·sin 2(α − h2) (lift) and h5·sin α (moment). Simple model: the curve clamped to its ends
// for -90 ≤ α ≤ 90, outside h3·sin 2α and h5·sin(α + 90).
float LiftCoefficient(int32_t number, float alpha, bool fullModel);
float MomentCoefficient(int32_t number, float alpha, bool fullModel);
float LiftCoefficient(int32_t number, float alpha);   // by FlightModelTestMode
float MomentCoefficient(int32_t number, float alpha);
// Unstalled (h1 ≤ α ≤ h0): h6 + C_L²·S / (π b²), no induced term for a span of 0; stalled
// h6 + |h4·sin(α − h2)|.
float InducedDrag(int32_t number, float lift, float span, float area, float alpha);

float ReduceByPercent(float x, float percent);
float ControlDeflection(float command, float modifier, float travelUp, float travelDown);

// Atan2Degrees180 in float arithmetic (error below 3e-5 degrees): 0 when y is 0, +-90 when x is.
float AeroAtan2Degrees(float y, float x);

// One force element: the moment term, with the normal force (along the element's normal) and
// the axial force (backwards along the body's y) through normal and axial. k is the Mach number
// per ft/s, speeds ft/s, incidence degrees; alwaysRotate (the fin) resolves both forces through
// the flow angle in the simple model too.
float EvaluateAeroElement(int32_t table, float k, float density, float span, float totalArea, float area,
                          float forward, float vertical, float incidence, bool alwaysRotate, float& normal,
                          float& axial);
