/*
 * Keeps a fixed set of aerodynamic coefficient tables in one process-wide state and turns them
 * into forces. A table file is read whole, parsed and checked into a scratch table, and moved into
 * its slot only when it passes; a failed load leaves the slot empty. Loading, freeing, resetting
 * or installing a different table raises a generation number, which tells the cached zero-angle
 * lift that it is stale. EvaluateAeroElement takes one element's local flow, derives angle,
 * dynamic pressure and Mach number, and returns forces from the table's coefficients. It reads the
 * model choice from the shared mode, so a caller sets that first.
 */
#include "aircraft/aero_table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>

#include "services/record_layout.h"
#include "services/resource_stream.h"
#include "services/state_reset.h"
#include "render3d/math/angles.h"
#include "render3d/math/flight_maths.h"

namespace {

constexpr size_t kFileHeader = 100;
constexpr float kDeg = 0.017453292522222223f;

const char* const kFileNames[kAeroTableCount] = {
    "WINGJ001.DAT", "CTRLJ001.DAT", "FOILJ001.DAT", "WINGJ002.DAT", "WINGJ003.DAT", "WINGJ004.DAT", "WINGJ005.DAT",
    "WINGJ006.DAT", "WINGJ007.DAT", "WINGJ008.DAT", "WINGJ009.DAT", "WINGJ010.DAT", "CTRLJ002.DAT", "CTRLJ003.DAT",
    "CTRLJ004.DAT", "CTRLJ005.DAT", "FOILJ002.DAT", "FOILJ003.DAT", "FOILJ004.DAT", "FOILJ005.DAT",
};

struct AeroState {
  std::array<AeroTable, kAeroTableCount> tables;
  int32_t mode = 2;
};

// Built on the first call, so code that runs during static initialisation still finds it
// constructed.
AeroState& State() {
  static AeroState state;
  return state;
}

// Never reset: a cache keyed by it must not meet an old number again.
uint64_t g_generation = 0;

// Empties the tables and puts the mode back to 2. The generation goes up so that LiftAtZero works
// its figures out again instead of answering from the old tables.
void ResetAero() {
  State() = AeroState{};
  ++g_generation;
}
// The variable exists for its initialiser, which does the registration as a side effect.
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(ResetAero);
// The flight maths sit below the services and cannot register themselves.
[[maybe_unused]] const bool g_mathsResetRegistered = RegisterStateReset(ResetFlightMaths);

// The stored form, read and written by one field list: the count goes first, and a reader
// takes the points it announces.
template <class Io>
void LayoutCurve(Io& io, std::vector<AeroPoint>& curve) {
  // When writing, this is the curve's own size; when reading, the stored count replaces it on the
  // next line.
  int32_t count = static_cast<int32_t>(curve.size());
  io.Field(count);
  if constexpr (std::is_same_v<Io, RecordReader>) {
    // Only the low byte counts, read as signed: a stored 300 (0x12C) gives 44 points, and 0x80
    // becomes -128 and gives an empty curve.
    const int8_t n = static_cast<int8_t>(count & 0xff);
    curve.assign(n > 0 && io.ok() ? size_t(n) : 0, AeroPoint{});
  }
  for (AeroPoint& p : curve) {
    io.Field(p.x);
    io.Field(p.y);
    io.Field(p.slope);
  }
}

// The seven header floats, then lift, then moment. ParseAeroTable works out the positions of both
// counts from this order, so the two have to change together.
template <class Io>
void LayoutTable(Io& io, AeroTable& t) {
  for (float& h : t.h) io.Field(h);
  LayoutCurve(io, t.lift);
  LayoutCurve(io, t.moment);
}

// Finiteness is tested before order, so a NaN is reported as Value and not as Order. Equal
// neighbours such as 10 and 10 are refused too, because InterpolateAeroCurve needs x to rise
// strictly to pick one segment.
AeroTableProblem CheckCurve(const std::vector<AeroPoint>& c) {
  for (size_t i = 0; i < c.size(); ++i) {
    if (!std::isfinite(c[i].x) || !std::isfinite(c[i].y) || !std::isfinite(c[i].slope)) return AeroTableProblem::Value;
    if (i > 0 && !(c[i].x > c[i - 1].x)) return AeroTableProblem::Order;
  }
  return AeroTableProblem::None;
}

// The count byte of the curve that starts at `at`, or 0 when the bytes end first.
int8_t CountByteAt(const uint8_t* bytes, size_t size, size_t at) { return at < size ? int8_t(bytes[at]) : 0; }

// Static storage, because GetAeroTable hands out a reference that has to outlive the call.
const AeroTable& Empty() {
  static const AeroTable empty{};
  return empty;
}

float Sin(float degrees) { return std::sin(degrees * kDeg); }

}  // namespace

const char* AeroTableProblemName(AeroTableProblem problem) {
  switch (problem) {
    case AeroTableProblem::Short:
      return "short";
    case AeroTableProblem::Count:
      return "count";
    case AeroTableProblem::Order:
      return "order";
    case AeroTableProblem::Value:
      return "value";
    default:
      return "none";
  }
}

// Works on a local table and moves it out at the very end, so on a refusal the caller holds an
// empty table and not a half-read one.
AeroTableProblem ParseAeroTable(const uint8_t* bytes, size_t size, AeroTable& out) {
  out = AeroTable{};
  // The smallest size worth looking at is 132 bytes: the 100-byte header, seven floats and the
  // lift count.
  if (size < kFileHeader + 28 + 4) return AeroTableProblem::Short;
  // The counts are checked before their points are taken, so a bad count is named as such.
  const size_t liftAt = kFileHeader + 28;
  // The stored integer is little-endian, so its first byte is the low one, the same byte
  // LayoutCurve uses.
  const int8_t nl = CountByteAt(bytes, size, liftAt);
  if (nl < 1) return AeroTableProblem::Count;
  // A point is three floats, 12 bytes. With 10 lift points the moment count sits at 128 + 4 + 120
  // = 252, so the file needs at least 256 bytes to hold it.
  const size_t momentAt = liftAt + 4 + 12 * size_t(nl);
  if (momentAt + 4 > size) return AeroTableProblem::Short;
  if (CountByteAt(bytes, size, momentAt) < 1) return AeroTableProblem::Count;
  AeroTable t;
  RecordReader in(bytes + kFileHeader, size - kFileHeader);
  LayoutTable(in, t);
  // The moment points are the one length not measured above, so a file that ends among them is
  // caught here.
  if (!in.ok()) return AeroTableProblem::Short;
  for (float h : t.h)
    if (!std::isfinite(h)) return AeroTableProblem::Value;
  for (const auto* c : {&t.lift, &t.moment})
    if (AeroTableProblem p = CheckCurve(*c); p != AeroTableProblem::None) return p;
  out = std::move(t);
  return AeroTableProblem::None;
}

// The header is left as zeros, since ParseAeroTable skips it. Each curve needs 1 to 127 points for
// the result to parse again, because the reader takes the count as a signed byte.
std::vector<uint8_t> BuildAeroTableFile(const AeroTable& table) {
  std::vector<uint8_t> bytes(kFileHeader, 0);
  RecordWriter w(bytes);
  LayoutTable(w, const_cast<AeroTable&>(table));  // the writer only reads the fields
  return bytes;
}

// Each slope belongs to the segment that ends at its point: (0, 0.2) followed by (10, 1.2) stores
// 0.1 in the second point. Two points with equal x get slope 0 instead of a division by zero.
void ComputeAeroSlopes(std::vector<AeroPoint>& curve) {
  for (size_t i = 0; i < curve.size(); ++i) {
    const float dx = i > 0 ? curve[i].x - curve[i - 1].x : 0.0f;
    curve[i].slope = i > 0 && dx != 0.0f ? (curve[i].y - curve[i - 1].y) / dx : 0.0f;
  }
}

// The null result doubles as the range check for the functions here that take a table number.
const char* AeroTableFileName(int32_t number) {
  return number >= 0 && number < kAeroTableCount ? kFileNames[number] : nullptr;
}

// The slot is emptied and the generation raised before the file is opened, so each failure path
// leaves a zero table that caches already know about. Filling the slot at the end needs no second
// increment, as nothing in between evaluates a table.
bool LoadAeroTable(int32_t number) {
  const char* name = AeroTableFileName(number);
  if (!name) return false;
  AeroTable& slot = State().tables[size_t(number)];
  slot = AeroTable{};
  ++g_generation;
  ResourceStream stream;
  if (!stream.Open(name)) {
    std::fprintf(stderr, "aerodynamic table %s is missing: it reads as zero\n", name);
    return false;
  }
  const int32_t size = stream.GetSize();
  std::vector<uint8_t> bytes(size > 0 ? size_t(size) : 0);
  // A failed read ends with no bytes, which ParseAeroTable refuses as Short, so it needs no error
  // path of its own.
  if (size > 0 && !stream.Read(size, bytes.data())) bytes.clear();
  AeroTable t;
  const AeroTableProblem problem = ParseAeroTable(bytes.data(), bytes.size(), t);
  if (problem != AeroTableProblem::None) {
    std::fprintf(stderr, "aerodynamic table %s refused (%s): it reads as zero\n", name, AeroTableProblemName(problem));
    return false;
  }
  slot = std::move(t);
  return true;
}

void LoadAeroTables() {
  // The results are ignored on purpose of the loop: one bad file leaves its own slot at zero and
  // the rest still load.
  for (int32_t n = 0; n < kAeroTableCount; ++n) LoadAeroTable(n);
}

void FreeAeroTables() {
  for (AeroTable& t : State().tables) t = AeroTable{};
  ++g_generation;
}

namespace {
// Compares bit patterns, not values: a NaN equals itself, while 0 and -0 count as different. With
// plain comparison a table holding a NaN would look changed at each install.
bool SameCurve(const std::vector<AeroPoint>& a, const std::vector<AeroPoint>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::bit_cast<uint32_t>(a[i].x) != std::bit_cast<uint32_t>(b[i].x) ||
        std::bit_cast<uint32_t>(a[i].y) != std::bit_cast<uint32_t>(b[i].y) ||
        std::bit_cast<uint32_t>(a[i].slope) != std::bit_cast<uint32_t>(b[i].slope))
      return false;
  return true;
}
}  // namespace

// Unlike the loader it does not run CheckCurve, so the caller supplies finite values and strictly
// rising x. The generation stays as it is when the bits already match.
bool SetAeroTable(int32_t number, const AeroTable& table) {
  if (!AeroTableFileName(number)) return false;
  AeroTable& slot = State().tables[size_t(number)];
  // The same table installed again keeps what was flown through it.
  bool same = SameCurve(slot.lift, table.lift) && SameCurve(slot.moment, table.moment);
  for (int i = 0; i < 7 && same; ++i) same = std::bit_cast<uint32_t>(slot.h[i]) == std::bit_cast<uint32_t>(table.h[i]);
  if (!same) {
    slot = table;
    ++g_generation;
  }
  return true;
}

uint64_t AeroTablesGeneration() { return g_generation; }

// The slots live in a static array, so the reference stays valid, but its contents change with the
// next load, install or free.
const AeroTable& GetAeroTable(int32_t number) {
  return AeroTableFileName(number) ? State().tables[size_t(number)] : Empty();
}

// For x between the ends it walks to the segment holding x and uses the slope stored at that
// segment's far point. With (0, 0.2) and (10, 1.2, slope 0.1), x = 4 gives 0.2 + 4 × 0.1 = 0.6.
// The stored slope is trusted as given, so edited points need ComputeAeroSlopes first.
float InterpolateAeroCurve(const std::vector<AeroPoint>& c, float x) {
  if (c.empty()) return 0.0f;
  if (x <= c.front().x) return c.front().y;
  if (x >= c.back().x) return c.back().y;
  size_t i = 0;
  while (i + 1 < c.size() && !(x <= c[i + 1].x)) ++i;
  return c[i].y + (x - c[i].x) * c[i + 1].slope;
}

float GetAeroStallHigh(int32_t number) { return GetAeroTable(number).h[0]; }
float GetAeroStallLow(int32_t number) { return GetAeroTable(number).h[1]; }

int32_t& FlightModelTestMode() { return State().mode; }

float LiftCoefficient(int32_t number, float alpha, bool fullModel) {
  const AeroTable& t = GetAeroTable(number);
  if (fullModel) {
    if (!t.lift.empty() && t.lift.front().x <= alpha && alpha <= t.lift.back().x) return InterpolateAeroCurve(t.lift, alpha);
    return t.h[3] * Sin(2.0f * (alpha - t.h[2]));
  }
  if (-90.0f <= alpha && alpha <= 90.0f) return InterpolateAeroCurve(t.lift, alpha);
  // Beyond 90 degrees the doubled angle turns the lift round: at 135 the sine of 270 is -1, giving
  // -h3.
  return t.h[3] * Sin(2.0f * alpha);
}

float MomentCoefficient(int32_t number, float alpha, bool fullModel) {
  const AeroTable& t = GetAeroTable(number);
  if (fullModel) {
    if (!t.moment.empty() && t.moment.front().x <= alpha && alpha <= t.moment.back().x)
      return InterpolateAeroCurve(t.moment, alpha);
    return t.h[5] * Sin(alpha);
  }
  if (-90.0f <= alpha && alpha <= 90.0f) return InterpolateAeroCurve(t.moment, alpha);
  // Just past 90 degrees this starts near zero, and at 180 the sine of 270 gives -h5.
  return t.h[5] * Sin(alpha + 90.0f);
}

float LiftCoefficient(int32_t number, float alpha) { return LiftCoefficient(number, alpha, FlightModelTestMode() == 1); }
float MomentCoefficient(int32_t number, float alpha) {
  return MomentCoefficient(number, alpha, FlightModelTestMode() == 1);
}

// Here, lift is the coefficient, not the force. Lift 1, area 200 and span 40 add 200 / (3.1416 ×
// 1600), about 0.04, to h6.
float InducedDrag(int32_t number, float lift, float span, float area, float alpha) {
  const AeroTable& t = GetAeroTable(number);
  if (t.h[1] <= alpha && alpha <= t.h[0]) {
    const float b2 = span * span;
    return b2 > 0.0f ? t.h[6] + lift * lift * area / (3.141592654f * b2) : t.h[6];
  }
  return t.h[6] + std::fabs(t.h[4] * Sin(alpha - t.h[2]));
}

float ReduceByPercent(float x, float percent) { return (100.0f - percent) * x * 0.01f; }

// The command is a percentage of the travel and the modifier a percentage lost. Command 50 with
// travelUp 20 asks for 10, and a modifier of 10 leaves 9. A negative command scales travelDown, so
// the result keeps the command's sign when the travels are positive.
float ControlDeflection(float command, float modifier, float travelUp, float travelDown) {
  return ReduceByPercent(command * (command >= 0.0f ? travelUp : travelDown) * 0.01f, modifier);
}

float AeroAtan2Degrees(float y, float x) {
  // Also 0 when x is negative, where std::atan2 would give 180. EvaluateAeroElement keeps its
  // cosine at 1 in that case to agree with it.
  if (y == 0.0f) return 0.0f;
  if (x == 0.0f) return y > 0.0f ? 90.0f : -90.0f;
  // atan of |y/x| by reduction to |t| <= tan(pi/8) and an odd polynomial (relative error about
  // 1e-7), then the quadrant.
  const float ay = std::fabs(y), ax = std::fabs(x);
  float t = ay / ax, base = 0.0f;
  // Above tan(67.5°) it uses atan t = 90° - atan(1/t), and above tan(22.5°) the offset from 45°.
  // For y = x, t becomes 0 and the base alone gives 45.
  if (t > 2.414213562f) {
    base = 1.570796327f, t = -1.0f / t;
  } else if (t > 0.414213562f) {
    base = 0.785398163f, t = (t - 1.0f) / (t + 1.0f);
  }
  const float z = t * t;
  float a = base + (((8.05374449538e-2f * z - 1.38776856032e-1f) * z + 1.99777106478e-1f) * z - 3.33329491539e-1f) * z * t + t;
  a *= 57.29577951f;
  // The angle so far is for |y/x|; a negative x mirrors it about 90 and a negative y flips the
  // sign. (1, -1) goes from 45 to 135, and (-1, -1) to -135.
  if (x < 0.0f) a = 180.0f - a;
  return y < 0.0f ? -a : a;
}

namespace {
// The same rule as LiftCoefficient, on a table already looked up, so an element pays for one
// lookup. A change to either has to be made in both; the same goes for Moment and Induced.
float Lift(const AeroTable& t, float alpha, bool full) {
  if (full) {
    if (!t.lift.empty() && t.lift.front().x <= alpha && alpha <= t.lift.back().x) return InterpolateAeroCurve(t.lift, alpha);
    return t.h[3] * Sin(2.0f * (alpha - t.h[2]));
  }
  if (-90.0f <= alpha && alpha <= 90.0f) return InterpolateAeroCurve(t.lift, alpha);
  return t.h[3] * Sin(2.0f * alpha);
}
float Moment(const AeroTable& t, float alpha, bool full) {
  if (full) {
    if (!t.moment.empty() && t.moment.front().x <= alpha && alpha <= t.moment.back().x)
      return InterpolateAeroCurve(t.moment, alpha);
    return t.h[5] * Sin(alpha);
  }
  if (-90.0f <= alpha && alpha <= 90.0f) return InterpolateAeroCurve(t.moment, alpha);
  return t.h[5] * Sin(alpha + 90.0f);
}
float Induced(const AeroTable& t, float lift, float span, float area, float alpha) {
  if (t.h[1] <= alpha && alpha <= t.h[0]) {
    const float b2 = span * span;
    return b2 > 0.0f ? t.h[6] + lift * lift * area / (3.141592654f * b2) : t.h[6];
  }
  return t.h[6] + std::fabs(t.h[4] * Sin(alpha - t.h[2]));
}
}  // namespace

// The lift at zero angle of each table for both models, made again whenever a table changes.
static float LiftAtZero(int32_t table, bool full) {
  // Starts at the largest value so that it differs from generation 0 and the first call fills the
  // cache.
  static uint64_t made = ~uint64_t{0};
  static float lift[kAeroTableCount][2];
  if (made != AeroTablesGeneration()) {
    for (int32_t n = 0; n < kAeroTableCount; ++n)
      for (int m = 0; m < 2; ++m) lift[n][m] = Lift(GetAeroTable(n), 0.0f, m == 1);
    made = AeroTablesGeneration();
  }
  return table >= 0 && table < kAeroTableCount ? lift[table][full ? 1 : 0] : 0.0f;
}

float EvaluateAeroElement(int32_t table, float k, float density, float span, float totalArea, float area,
                          float forward, float vertical, float incidence, bool alwaysRotate, float& normal,
                          float& axial) {
  const bool full = FlightModelTestMode() == 1;
  const AeroTable& t = GetAeroTable(table);  // once for the element's coefficients
  const float phi = AeroAtan2Degrees(vertical, forward);
  float alpha = incidence - phi;
  if (alpha > 180.0f || alpha < -180.0f) {
    // fmod keeps the sign and can leave up to 360 either way, so both corrections are needed: 185
    // becomes -175.
    alpha = std::fmod(alpha, 360.0f);
    if (alpha > 180.0f) alpha -= 360.0f;
    if (alpha < -180.0f) alpha += 360.0f;
  }
  const float v2 = forward * forward + vertical * vertical;
  const float speed = std::sqrt(v2);
  // The flow's direction cosines straight from the velocity (phi is 0 when vertical is 0).
  float c = 1.0f, s = 0.0f;
  if (vertical != 0.0f && speed > 0.0f) {
    const float inverse = 1.0f / speed;
    c = forward * inverse, s = vertical * inverse;
  }
  const float mach = speed * k;
  const float q = 0.5f * density * v2;
  const float liftAt = Lift(t, alpha, full), liftAtZero = LiftAtZero(table, full);
  float cl, cd, cm = Moment(t, alpha, full);
  // Below Mach 0.9 the factor is 1 / sqrt(1 - M²), 1.25 at Mach 0.6. It grows without limit
  // towards Mach 1, so from 0.9 up the flight maths functions take over. Only the lift gained over
  // the zero-angle value is scaled, and the moment stays uncorrected in this range.
  if (mach < 0.9f) {
    const float factor = 1.0f / std::sqrt(1.0f - mach * mach);  // one for lift and drag
    cl = liftAtZero + (liftAt - liftAtZero) * factor;
    // Uses the corrected lift, and the whole surface's span and area rather than the element's
    // share, because the induced term depends on the aspect ratio of the complete surface.
    cd = Induced(t, cl, span, totalArea, alpha) * factor;
  } else {
    cl = MachCorrectLift(liftAt, liftAtZero, mach, alpha);
    cd = CompressibilityCorrection(Induced(t, cl, span, totalArea, alpha), mach, alpha);
    cm = MachCorrectMoment(cm, mach);
  }
  const float qa = q * area;
  const float lift = qa * cl, drag = qa * cd;
  // Turns lift and drag from flow axes to the element's own. The simple model leaves lift
  // unrotated, so it adds nothing to the axial force unless alwaysRotate is set.
  if (full || alwaysRotate) {
    normal = lift * c - drag * s;
    axial = drag * c + lift * s;
  } else {
    normal = lift - drag * s;
    axial = drag * c;
  }
  return qa * cm;
}
