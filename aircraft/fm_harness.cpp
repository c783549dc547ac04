/*
 * Finds steady flight states of an aircraft record by solving for zero acceleration, then measures
 * performance and handling from them. TrimModel is the solver: it places a model in a guessed
 * state, takes a zero-length step and corrects the guess from the accelerations. The performance
 * figures walk from trim to trim in small speed changes, each seeded by the last, while the
 * handling figures fly a trimmed model forward in time and watch its rates or attitude. The walk
 * up to the top speed comes first, since nearly everything else starts from its result. Results
 * are kept in one shared cache keyed by the record's bytes, and SanityFigures gathers them with
 * their limits.
 */
#include "aircraft/fm_harness.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "aircraft/aero_table.h"
#include "render3d/math/flight_maths.h"
#include "services/state_reset.h"

namespace fmh {
namespace {

// Models come from a factory and go back through Destroy, so the smart pointer must call that and
// not delete.
struct ModelDeleter {
  void operator()(FlightModel* m) const { FlightModel::Destroy(m); }
};
using Model = std::unique_ptr<FlightModel, ModelDeleter>;

constexpr float kHigh = 1000.0f;  // height above ground of a trim: no ground effect
constexpr float kRad = 0.017453293f;
constexpr int kMaxUnknowns = 6;

// Solves a small square system in place (partial pivoting); false when singular.
bool Solve(int n, double a[kMaxUnknowns][kMaxUnknowns], double b[kMaxUnknowns]) {
  // Each column is cleared above and below its pivot, so no back substitution is needed and one
  // division per row finishes. Both a and b are overwritten, even when the result is false.
  for (int c = 0; c < n; ++c) {
    int best = c;
    for (int r = c + 1; r < n; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[best][c])) best = r;
    if (std::fabs(a[best][c]) < 1e-12) return false;
    std::swap(a[c], a[best]);
    std::swap(b[c], b[best]);
    for (int r = 0; r < n; ++r) {
      if (r == c) continue;
      const double f = a[r][c] / a[c][c];
      for (int k = c; k < n; ++k) a[r][k] -= f * a[c][k];
      b[r] -= f * b[c];
    }
  }
  for (int c = 0; c < n; ++c) b[c] /= a[c][c];
  return true;
}

// The simple model's engine speed where the power the throttle gives meets the propeller's
// demand (the speed its lag settles on), for the air the model sees now.
float SimpleEngineSpeed(const FlightModel& m, float throttle) {
  // Bisects for the speed at which demand equals the power term g. The sign bit of the field at
  // 200 means no engine here, so negative zero counts as well.
  const FMParamRecord& r = m.Record();
  if (std::signbit(r.P(200))) return 0.0f;
  float mach = 0;
  const float rho = AirDensityAndMach(mach, m.GetAirspeed(), m.GetAltitude());
  const float v = m.GetBodyVelocity(0).y;
  // The product is an angle in degrees. With rho at 0.002377, rho * 420.69836 is about 1, so
  // throttle 100 gives sin 90° = 1 and throttle 50 gives sin 45° = 0.71.
  const float g = std::sin(throttle * rho * 420.69836f * 0.9f * kRad);
  // The speed at which the bracket in demand is about zero, since 1 / 0.2666 is close to 3.75. A
  // zero field at 172 would divide by zero, so it gives 0 instead.
  const float windmill = r.P(172) != 0.0f ? r.P(176) / r.P(172) * v * 3.7499952f : 0.0f;
  if (g <= 0.01f) return std::clamp(windmill, 0.0f, 200.0f);
  // demand divides by this field, so zero must leave before it is called.
  if (r.P(180) == 0.0f) return 200.0f;
  auto demand = [&](float speed) {
    const float n = speed * 0.2666f;
    return n * (n * r.P(172) - r.P(176) * v) * rho * n * 6.283185307f / r.P(180);
  };
  // Starting at the windmilling speed keeps the search off the range below it, where demand is
  // negative for positive fields. The two tests after this return an end of the range when the
  // crossing lies outside it.
  float lo = std::clamp(windmill, 0.0f, 200.0f), hi = 200.0f;
  if (demand(hi) <= g) return hi;
  if (demand(lo) >= g) return lo;
  for (int i = 0; i < 40; ++i) {
    const float mid = 0.5f * (lo + hi);
    (demand(mid) < g ? lo : hi) = mid;
  }
  return 0.5f * (lo + hi);
}

// The turn rate (deg/s) of a level turn at a bank and speed.
float TurnRate(float bank, float speed) {
  // At 60° and 200 ft/s, with gravity 32.17: 32.17 * 1.732 / 200 = 0.279 rad/s, about 16 deg/s.
  // Zero or negative speed gives no turn.
  return speed > 0.0f ? kGravity * std::tan(bank * kRad) / speed / kRad : 0.0f;
}

// Places a model in the state a trim describes: the path north at the speed and path angle,
// the body at the pitch, bank and heading off the path, turning steadily when banked.
void PlaceState(FlightModel& m, float altitude, const Trim& t) {
  // Init takes knots, hence the factor from ft/s. Its velocity is then replaced, because the path
  // follows gamma due north while the nose may point elsewhere in pitch and yaw.
  m.Init({0, 0, altitude}, {t.yaw, t.pitch, t.bank}, t.speed * 0.5924951f);
  m.SetVelocity(Vector3::FromPolar(t.speed, 0, t.gamma));
  // A steady heading rate in the model's own kinematics: no pitch or roll rate.
  const float w = t.rate, cp = std::cos(t.pitch * kRad), sp = std::sin(t.pitch * kRad);
  const float cr = std::cos(t.bank * kRad), sr = std::sin(t.bank * kRad);
  m.SetAngularVelocity({w * cp * cr, w * cp * sr, -w * sp});
  // Must follow the velocity and angles and come before SimpleEngineSpeed, which reads the
  // airspeed and body velocity this refreshes.
  m.RefreshAir();
  m.SetControls(t.aileron, t.elevator, t.throttle, t.rudder);
  // The trim steps with dt 0, which moves nothing, so the simple model has to be given its settled
  // engine speed here. The full model gets a nominal 100, and TrimModel reads its real target
  // afterwards.
  m.SetEngineSpeed(m.IsFull() ? 100.0f : SimpleEngineSpeed(m, t.throttle));
}

// The equations of one trim. The model is borrowed and reused: every evaluation places it afresh,
// so it is left in whatever state was tried last.
struct Problem {
  FlightModel* m;
  TrimAsk ask;
  int n;  // unknowns: pitch, elevator, the third; a turn's aileron, rudder, heading off the path

  // x: pitch, elevator, speed | gamma | throttle, aileron, rudder, heading off the path.
  Trim Unpack(const double* x) const {
    Trim t;
    t.pitch = float(x[0]), t.elevator = float(x[1]);
    t.speed = ask.speed, t.gamma = ask.gamma, t.throttle = ask.throttle;
    // Slot 2 holds whichever of speed, gamma or throttle the request frees; the other two keep the
    // requested values.
    if (ask.freeSpeed) t.speed = float(x[2]);
    if (ask.freeGamma) t.gamma = float(x[2]);
    if (ask.freeThrottle) t.throttle = float(x[2]);
    t.bank = ask.bank;
    if (n > 3) {
      // A turn is solved level, so a gamma in the request is ignored.
      t.gamma = 0.0f;
      t.aileron = float(x[3]), t.rudder = float(x[4]), t.yaw = float(x[5]);
      t.rate = TurnRate(t.bank, t.speed);
    }
    return t;
  }
  double Residual(const double* x, double* r) const {
    const Trim t = Unpack(x);
    PlaceState(*m, ask.altitude, t);
    // A zero step yields the accelerations without moving the model.
    m->Step(0, kHigh);
    const Vector3 a = m->GetAcceleration(0);
    const Vector3 w = m->GetAngularAcceleration();
    // Scaled so that unlike quantities weigh alike in the sum of squares: linear accelerations in
    // g, angular ones in hundreds of deg/s².
    r[0] = a.y / kGravity;
    r[1] = a.z / kGravity;
    r[2] = w.y / 100.0;
    if (n > 3) {
      // The path turns to the right, east of north: the acceleration toward the centre.
      r[3] = (a.x - t.speed * t.rate * kRad) / kGravity;
      r[4] = w.x / 100.0;
      r[5] = w.z / 100.0;
    }
    double s = 0;
    for (int i = 0; i < n; ++i) s += r[i] * r[i];
    return s;
  }
};

}  // namespace

// Damped Newton iteration on Residual with a numerical Jacobian. Without bank only the three
// longitudinal unknowns are solved; any bank brings in aileron, rudder and yaw for six.
Trim TrimModel(const FMParamRecord& record, bool full, const TrimAsk& ask) {
  Model model(FlightModel::CreateFromRecord(0, full, record));
  Problem pb{model.get(), ask, ask.bank != 0.0f ? 6 : 3};
  double x[kMaxUnknowns] = {2.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  // h is the nudge used for each finite difference and cap the largest change of each unknown in
  // one iteration, both in the order Unpack reads x.
  double h[kMaxUnknowns] = {0.01, 0.05, 0.05, 0.05, 0.05, 0.01};
  double cap[kMaxUnknowns] = {2.0, 10.0, 15.0, 10.0, 10.0, 2.0};
  if (ask.freeSpeed) x[2] = ask.speed, cap[2] = 20.0;
  if (ask.freeGamma) x[2] = ask.gamma, h[2] = 0.01, cap[2] = 2.0;
  if (ask.freeThrottle) x[2] = 50.0;
  // A neighbouring trim replaces the default guess. Only the freed quantity is taken for slot 2;
  // the fixed ones still come from the request.
  if (const Trim* s = ask.from) {
    x[0] = s->pitch, x[1] = s->elevator, x[3] = s->aileron, x[4] = s->rudder, x[5] = s->yaw;
    if (ask.freeSpeed) x[2] = s->speed;
    if (ask.freeGamma) x[2] = s->gamma;
    if (ask.freeThrottle) x[2] = s->throttle;
  }
  double r[kMaxUnknowns] = {}, f = pb.Residual(x, r);
  for (int it = 0; it < 50 && f > 1e-12; ++it) {
    double J[kMaxUnknowns][kMaxUnknowns], rr[kMaxUnknowns];
    // One column per unknown by forward difference: nudge it, evaluate again, divide the change by
    // the nudge.
    for (int j = 0; j < pb.n; ++j) {
      double xp[kMaxUnknowns];
      std::copy(x, x + kMaxUnknowns, xp);
      xp[j] += h[j];
      pb.Residual(xp, rr);
      for (int i = 0; i < pb.n; ++i) J[i][j] = (rr[i] - r[i]) / h[j];
    }
    double d[kMaxUnknowns];
    // Solve works in place, so d goes in as the negated residual and comes out as the step.
    for (int i = 0; i < kMaxUnknowns; ++i) d[i] = -r[i];
    if (!Solve(pb.n, J, d)) break;
    // A trust region: steps of bounded size keep the trim on the branch it started beside
    // (the propeller's wash over the tail allows far-off equilibria).
    double scale = 1.0;
    // The whole step shrinks by one factor, which keeps its direction: a pitch step of 8 against
    // its cap of 2 gives 0.25, and an elevator step of 20 then becomes 5.
    for (int i = 0; i < pb.n; ++i)
      if (std::fabs(d[i]) * scale > cap[i]) scale = cap[i] / std::fabs(d[i]);
    for (int i = 0; i < pb.n; ++i) d[i] *= scale;
    // Damped: halve the step until the residual falls.
    double lambda = 1.0;
    bool better = false;
    // Tries fractions from 1 down to 1/2048. A non-finite residual counts as no improvement, and
    // if no fraction helps the iteration ends with the best x so far.
    for (int k = 0; k < 12; ++k, lambda *= 0.5) {
      double xn[kMaxUnknowns];
      std::copy(x, x + kMaxUnknowns, xn);
      for (int i = 0; i < pb.n; ++i) xn[i] += lambda * d[i];
      if (ask.freeSpeed) xn[2] = std::max(xn[2], 10.0);
      double rn[kMaxUnknowns] = {};
      const double fn = pb.Residual(xn, rn);
      if (std::isfinite(fn) && fn < f) {
        std::copy(xn, xn + kMaxUnknowns, x);
        std::copy(rn, rn + kMaxUnknowns, r);
        f = fn;
        better = true;
        break;
      }
    }
    if (!better) break;
  }
  Trim t = pb.Unpack(x);
  // The last evaluation may have been a rejected try, so the accepted state is placed again before
  // engine speed and angle of attack are read.
  PlaceState(*model, ask.altitude, t);
  model->Step(0, kHigh);
  t.engine = full ? model->GetEngineTarget() : model->GetEngineSpeed();
  t.alpha = model->GetAngleOfAttack();
  double worst = 0;
  for (int i = 0; i < pb.n; ++i) worst = std::max(worst, std::fabs(r[i]));
  // Judged by the residuals and not by how the loop ended: each must be under 0.001, meaning 0.001
  // g or 0.1 deg/s².
  t.converged = worst < 1e-3 && t.speed > 0.0f && std::fabs(t.gamma) < 60.0f && std::fabs(t.yaw) < 30.0f;
  // A converged trim may still need impossible controls, such as throttle 110. It is then not ok
  // as a result, but the walks can still use it as a seed.
  t.ok = t.converged && std::fabs(t.elevator) <= 100.0f && t.throttle >= 0.0f && t.throttle <= 100.0f &&
         std::fabs(t.aileron) <= 100.0f && std::fabs(t.rudder) <= 100.0f;
  return t;
}

// The caller owns the returned model and must release it through FlightModel::Destroy. The engine
// speed found by the trim replaces the one PlaceState sets, so flight starts with the engine
// settled.
FlightModel* PlaceTrimmed(const FMParamRecord& record, bool full, float altitude, const Trim& t) {
  FlightModel* m = FlightModel::CreateFromRecord(0, full, record);
  PlaceState(*m, altitude, t);
  m->SetEngineSpeed(t.engine);
  return m;
}

namespace {

// Figures and trims per record, model, table set and sub-step.
struct Cache {
  std::map<std::string, float> figures;
  std::map<std::string, Trim> trims;
};
// A function-local static is built on first use, whatever the order in which files initialise.
Cache& TheCache() {
  static Cache cache;
  return cache;
}
// Runs at program start, so that a state reset also empties the cache.
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(ClearHarnessCache);

std::string Key(const FMParamRecord& r, bool full, const char* what, float arg) {
  // A fixed-length binary prefix followed by the name, so different parts cannot run together.
  // Fields are compared by bits, which keeps 0 and -0 apart; the engine test on the sign bit needs
  // that.
  std::string key(sizeof r.field + sizeof(uint64_t) + sizeof arg + 1, '\0');
  // The trims depend on the aero tables too, so a new generation makes old entries unreachable.
  const uint64_t generation = AeroTablesGeneration();
  char* p = key.data();
  std::memcpy(p, r.field, sizeof r.field), p += sizeof r.field;
  std::memcpy(p, &generation, sizeof generation), p += sizeof generation;
  std::memcpy(p, &arg, sizeof arg), p += sizeof arg;
  *p = full ? 1 : 0;
  return key + what;
}

// A bound on the memory a long tuning run can hold.
template <class Map>
void Bound(Map& map) {
  // Everything is dropped at once. That is harmless to callers, because the memo functions return
  // copies.
  if (map.size() > 50000) map.clear();
}

template <class Compute>
float MemoFigure(const FMParamRecord& r, bool full, const char* what, float arg, Compute compute) {
  Cache& c = TheCache();
  const std::string key = Key(r, full, what, arg);
  if (auto it = c.figures.find(key); it != c.figures.end()) return it->second;
  Bound(c.figures);
  // compute may call the memo functions itself and add to or clear this same map, so no iterator
  // is held across it.
  const float value = compute();
  c.figures.emplace(key, value);
  return value;
}

template <class Compute>
Trim MemoTrim(const FMParamRecord& r, bool full, const char* what, float arg, Compute compute) {
  Cache& c = TheCache();
  const std::string key = Key(r, full, what, arg);
  if (auto it = c.trims.find(key); it != c.trims.end()) return it->second;
  Bound(c.trims);
  const Trim value = compute();
  c.trims.emplace(key, value);
  return value;
}

float WingStallAngle(const FMParamRecord& r) { return GetAeroStallHigh(r.Table(0)); }
// The field at byte 8 is added to alpha before the comparison with the high stall angle of the
// table the record names first.
bool Unstalled(const FMParamRecord& r, const Trim& t) { return t.alpha + r.P(8) <= WingStallAngle(r); }

// The top speed, walked up to: level trims at rising speed, each from the last, until the
// throttle is full; then the full-throttle trim beside the last.
Trim ComputeTopTrim(const FMParamRecord& r, bool full, float altitude, Trim& below) {
  float mach = 0;
  const float rho = AirDensityAndMach(mach, 100.0f, altitude);
  const float area = r.P(16) + r.P(20);
  // The speed at which a lift coefficient of 0.7 carries the field at 208: with 1400, area 200 and
  // rho 0.002377, sqrt(2800 / 0.333) is about 92 ft/s. The clamp bounds odd records, and zero area
  // starts at 100.
  const float start = area > 0.0f ? std::clamp(std::sqrt(2.0f * r.P(208) / (rho * area * 0.7f)), 50.0f, 250.0f) : 100.0f;
  TrimAsk ask;
  ask.altitude = altitude, ask.freeThrottle = true;
  // Long steps while they hold, halved where a trim fails.
  Trim last, lastOk;
  float step = 24.0f;
  for (float v = start; v < 600.0f;) {
    ask.speed = v;
    ask.from = last.converged ? &last : nullptr;
    const Trim t = TrimModel(r, full, ask);
    if (!t.converged || !Unstalled(r, t)) {
      // Until something converges, the walk just moves on to faster speeds. After that a failure
      // goes back to the last good speed with half the step: from 200, a failure at 224 leads to
      // 212, 206 and 203, then the walk stops.
      if (!last.converged) {
        v += step;
        continue;
      }
      if (step <= 3.0f) break;
      step *= 0.5f;
      v = last.speed + step;
      continue;
    }
    last = t;
    if (t.ok) lastOk = t;
    if (t.throttle >= 100.0f) break;
    v += step;
  }
  Trim best;
  // below keeps the last trim within control limits, whereas last may already ask for more than
  // full throttle. It stays a default Trim if there was none.
  below = lastOk;
  if (last.converged) {
    TrimAsk top;
    top.altitude = altitude, top.freeSpeed = true, top.throttle = 100, top.from = &last;
    const Trim t = TrimModel(r, full, top);
    if (t.ok && Unstalled(r, t)) best = t;
  }
  if (!best.ok) {
    // No slow trim to walk from: straight at full throttle from a few speeds.
    for (float s : {300.0f, 220.0f, 160.0f}) {
      TrimAsk top;
      top.altitude = altitude, top.speed = s, top.freeSpeed = true, top.throttle = 100;
      const Trim t = TrimModel(r, full, top);
      // These starts are independent of one another, so the fastest usable answer wins.
      if (t.ok && Unstalled(r, t) && (!best.ok || t.speed > best.speed)) best = t;
    }
  }
  return best;
}

Trim TopTrim(const FMParamRecord& r, bool full, float altitude) {
  return MemoTrim(r, full, "top", altitude, [&] {
    Trim below;
    const Trim top = ComputeTopTrim(r, full, altitude, below);
    // One walk yields both trims, so the second is stored here under its own name for BelowTopTrim
    // to find.
    TheCache().trims[Key(r, full, "below-top", altitude)] = below;
    return top;
  });
}

// The last trim of the walk up to the top speed, throttle short of full: where walks at part
// throttle start (beside the top itself the propeller allows a second, far-off throttle).
Trim BelowTopTrim(const FMParamRecord& r, bool full, float altitude) {
  // Called for its side effect of filling the "below-top" entry; the lookup after it then finds
  // that entry.
  TopTrim(r, full, altitude);
  return MemoTrim(r, full, "below-top", altitude, [] { return Trim{}; });
}

// Trims walking down in speed from a start, each beside the last, while visit says go on.
template <class Visit>
void WalkDown(const FMParamRecord& r, bool full, TrimAsk ask, const Trim& seed, float from, float to, float step,
              Visit visit) {
  // Only converged trims become the next seed, so a failure that visit tolerates does not spoil
  // the start of the following one.
  Trim last = seed;
  for (float v = from; v >= to; v -= step) {
    ask.speed = v;
    ask.from = last.converged ? &last : nullptr;
    const Trim t = TrimModel(r, full, ask);
    if (!visit(t)) break;
    if (t.converged) last = t;
  }
}

Trim CruiseTrim(const FMParamRecord& r, bool full, float altitude, float speed) {
  TrimAsk ask;
  ask.altitude = altitude, ask.speed = speed, ask.freeThrottle = true;
  return TrimModel(r, full, ask);
}

}  // namespace

void ClearHarnessCache() { TheCache() = Cache{}; }

Trim CheckTrim(const FMParamRecord& r, bool full) {
  return MemoTrim(r, full, "check", 0, [&] {
    // Seeded from the part-throttle trim, not from the top itself, to stay on the ordinary
    // throttle branch at 85 % of top speed.
    const Trim top = TopTrim(r, full, 3000), below = BelowTopTrim(r, full, 3000);
    if (!top.ok) return Trim{};
    TrimAsk ask;
    ask.altitude = 3000, ask.speed = 0.85f * top.speed, ask.freeThrottle = true;
    ask.from = below.ok ? &below : nullptr;
    return TrimModel(r, full, ask);
  });
}



float TopSpeedMph(const FMParamRecord& r, bool full, float altitude) {
  const Trim t = TopTrim(r, full, altitude);
  return t.ok ? t.speed / kFpsPerMph : 0.0f;
}

float TopSpeedNear(const FMParamRecord& r, bool full, Trim& near) {
  // near is both seed and result. A usable seed saves the long walk; if it fails, near is
  // overwritten by the cached top trim, even when that one is not ok.
  if (near.ok) {
    TrimAsk top;
    top.freeSpeed = true, top.throttle = 100, top.from = &near;
    const Trim t = TrimModel(r, full, top);
    if (t.ok && Unstalled(r, t)) {
      near = t;
      return t.speed / kFpsPerMph;
    }
  }
  near = TopTrim(r, full, 0);
  return near.ok ? near.speed / kFpsPerMph : 0.0f;
}

float StallMph(const FMParamRecord& r, bool full) {
  return MemoFigure(r, full, "stall", 0, [&] {
    const Trim top = TopTrim(r, full, 0);
    if (!top.ok) return 0.0f;
    // Coarse steps down to the first failure, then halving between it and the last success.
    const Trim below = BelowTopTrim(r, full, 0);
    Trim slowest = below.ok ? below : top;
    TrimAsk ask;
    ask.freeThrottle = true;
    WalkDown(r, full, ask, slowest, slowest.speed - 6.0f, 20.0f, 6.0f, [&](const Trim& t) {
      if (!t.ok || !Unstalled(r, t)) return false;
      slowest = t;
      return true;
    });
    float lo = std::max(20.0f, slowest.speed - 6.0f);
    // lo is the failing side and slowest the working one. Five halvings narrow a 6 ft/s gap to
    // about 0.2 ft/s.
    for (int i = 0; i < 5; ++i) {
      const float mid = 0.5f * (lo + slowest.speed);
      ask.speed = mid, ask.from = &slowest;
      const Trim t = TrimModel(r, full, ask);
      if (t.ok && Unstalled(r, t))
        slowest = t;
      else
        lo = mid;
    }
    return slowest.speed / kFpsPerMph;
  });
}

namespace {
float ClimbWalk(const FMParamRecord& r, bool full, float* atSpeed) {
  const Trim top = TopTrim(r, full, 0);
  if (!top.ok) return 0.0f;
  // Vertical speed in feet per minute: 120 ft/s at 5° is 120 * 0.0872 * 60, about 628.
  auto climbOf = [&](const Trim& t) { return t.speed * std::sin(t.gamma * kRad) * 60.0f; };
  Trim best;
  float bestClimb = 0.0f;
  TrimAsk ask;
  ask.freeGamma = true, ask.gamma = 0, ask.throttle = 100;
  // Coarse steps down to the stall, then halving steps about the best.
  WalkDown(r, full, ask, top, top.speed - 3.0f, 30.0f, 8.0f, [&](const Trim& t) {
    if (!t.ok || !Unstalled(r, t)) return false;
    if (climbOf(t) > bestClimb) bestClimb = climbOf(t), best = t;
    return true;
  });
  for (float step = 4.0f; step >= 1.0f && best.ok; step *= 0.5f) {
    // Copied because best can change inside the inner loop; both sides must be tried about the
    // same centre, for steps of 4, 2 and 1 ft/s.
    const Trim centre = best;
    for (float side : {-step, step}) {
      ask.speed = centre.speed + side, ask.from = &centre;
      const Trim t = TrimModel(r, full, ask);
      if (t.ok && Unstalled(r, t) && climbOf(t) > bestClimb) bestClimb = climbOf(t), best = t;
    }
  }
  if (atSpeed) *atSpeed = best.ok ? best.speed : 0.0f;
  return bestClimb;
}
}  // namespace

float BestClimbFpm(const FMParamRecord& r, bool full, float* atSpeed) {
  const float climb = MemoFigure(r, full, "climb", 0, [&] { return ClimbWalk(r, full, nullptr); });
  // The speed is in ft/s, 0 when nothing climbs. The walk is repeated for it, but only when asked
  // for and not yet cached.
  if (atSpeed) *atSpeed = MemoFigure(r, full, "climb-speed", 0, [&] {
    float at = 0;
    ClimbWalk(r, full, &at);
    return at;
  });
  return climb;
}

float BestGlideRatio(const FMParamRecord& r, bool full) {
  return MemoFigure(r, full, "glide", 0, [&] {
    const Trim top = TopTrim(r, full, 0);
    if (!top.ok) return 0.0f;
    float best = 0.0f;
    // From the level trim below the top, the throttle closed; on down to the stall.
    TrimAsk ask;
    ask.freeGamma = true, ask.throttle = 0;
    const Trim below = BelowTopTrim(r, full, 0);
    Trim seed = below.ok ? below : top;
    bool found = false;
    WalkDown(r, full, ask, seed, seed.speed, 30.0f, 3.0f, [&](const Trim& t) {
      // Failures before the first good glide are passed over, since the seed was a powered trim;
      // after one has been found, the next failure ends the walk.
      if (!t.ok || !Unstalled(r, t)) return !found;
      found = true;
      // Distance over height lost: a path 7° down gives 1 / tan 7°, about 8.1. Climbing or level
      // paths do not count.
      if (t.gamma < 0.0f) best = std::max(best, 1.0f / std::tan(-t.gamma * kRad));
      return true;
    });
    return best;
  });
}

float RollRateFrom(const FMParamRecord& r, bool full, float dt, const Trim& t) {
  if (!t.ok) return 0.0f;
  // The flight is placed at 3,000 ft, so t should be a trim for that height. Full aileron is held
  // for two seconds with the rudder centred, and the greatest roll rate either way is returned.
  Model m(PlaceTrimmed(r, full, 3000, t));
  m->SetControls(100, t.elevator, t.throttle, 0);
  float best = 0.0f;
  for (int i = 0, n = int(std::lround(2.0f / dt)); i < n; ++i) {
    m->Step(dt, kHigh);
    best = std::max(best, std::fabs(m->GetAngularVelocity(0).z));
  }
  return best;
}

float RollRate(const FMParamRecord& r, bool full, float dt) {
  return MemoFigure(r, full, "roll", dt, [&] { return RollRateFrom(r, full, dt, CheckTrim(r, full)); });
}

float CruiseSpeed(const FMParamRecord& r, bool full) {
  // In ft/s: 132 is 90 mph, so the 90 % rule takes over for types with a top speed below 100 mph.
  return std::min(132.0f, 0.9f * TopSpeedMph(r, full) * kFpsPerMph);
}

float EnduranceHours(const FMParamRecord& r, bool full) {
  return MemoFigure(r, full, "endurance", 0, [&] {
    const Trim t = CruiseTrim(r, full, 0, CruiseSpeed(r, full));
    if (!t.ok) return 0.0f;
    Model m(PlaceTrimmed(r, full, 0, t));
    // The zero step works out the torque for the placed state. A torque of 25 then reads as 4
    // hours.
    m->Step(0, kHigh);
    const float torque = m->GetTorque();
    return torque > 0.0f ? 100.0f / torque : 0.0f;
  });
}

float TurnSeconds(const FMParamRecord& r, bool full, float maxBank) {
  return MemoFigure(r, full, "turn", maxBank, [&] {
    const Trim top = TopTrim(r, full, 0);
    if (!top.ok) return 1e9f;
    const float stall = StallMph(r, full) * kFpsPerMph;
    // The steepest bank with a flyable turn decides, and shallower ones are not tried after it.
    // The result 1e9 means no turn was found.
    for (float bank = maxBank; bank >= 10.0f; bank -= 10.0f) {
      // Banked by degrees at a speed the turn surely holds, then slower, each beside the last.
      TrimAsk ask;
      ask.freeThrottle = true;
      Trim seed;
      const float from = std::max(0.8f * top.speed, stall + 10.0f);
      ask.speed = from;
      for (float b = 10.0f; b < bank; b += 10.0f) {
        ask.bank = b, ask.from = seed.converged ? &seed : nullptr;
        const Trim t = TrimModel(r, full, ask);
        if (t.converged) seed = t;
      }
      ask.bank = bank;
      float best = 1e9f;
      WalkDown(r, full, ask, seed, from, std::max(20.0f, 0.8f * stall), 3.0f, [&](const Trim& t) {
        if (!t.converged) return false;
        if (!Unstalled(r, t)) return false;
        // A rate of 16 deg/s gives 22.5 s. Converged turns beyond the control limits are not
        // counted, yet the walk goes on through them, as a slower one may fit.
        if (t.ok) best = std::min(best, 360.0f / t.rate);
        return true;
      });
      if (best < 1e9f) return best;
    }
    return 1e9f;
  });
}

namespace {

// Extremes of alternating sign: the response, then its overshoots.
std::vector<float> Peaks(const std::vector<float>& q) {
  std::vector<float> peaks;
  for (size_t i = 1; i + 1 < q.size(); ++i) {
    // One side allows equality, so a flat top counts once, at its last sample. The first and last
    // samples are never extremes.
    const bool max = q[i] >= q[i - 1] && q[i] > q[i + 1], min = q[i] <= q[i - 1] && q[i] < q[i + 1];
    if ((max && q[i] > 0.0f) || (min && q[i] < 0.0f)) {
      // Neighbouring extremes of one sign merge into the larger: 0, 4, 3, 5, 0, -2, 0 gives 5, -2.
      if (!peaks.empty() && (peaks.back() > 0.0f) == (q[i] > 0.0f)) {
        if (std::fabs(q[i]) > std::fabs(peaks.back())) peaks.back() = q[i];
        continue;
      }
      peaks.push_back(q[i]);
    }
  }
  return peaks;
}

// A 0.5-s 20 % pulse of one control (1 elevator, 3 rudder) from the 3,000-ft trim; the rate of
// the axis it moves (1 pitch, 0 yaw) each step for the seconds given.
bool PulseRates(const FMParamRecord& r, bool full, float dt, int control, int axis, float seconds,
                std::vector<float>& rates) {
  const Trim t = CheckTrim(r, full);
  if (!t.ok) return false;
  Model m(PlaceTrimmed(r, full, 3000, t));
  // Counted in steps: a float sum of dt would make the pulse a step longer at some dt.
  const int pulse = int(std::lround(0.5f / dt)), steps = int(std::lround(seconds / dt));
  for (int i = 0; i < steps; ++i) {
    const float kick = i < pulse ? 20.0f : 0.0f;
    // The elevator pulse is added to its trimmed position; the rudder pulse starts from centre.
    m->SetControls(0, t.elevator + (control == 1 ? kick : 0.0f), t.throttle, control == 3 ? kick : 0.0f);
    m->Step(dt, kHigh);
    const Vector3 w = m->GetAngularVelocity(0);
    rates.push_back(axis == 0 ? w.x : axis == 1 ? w.y : w.z);
  }
  return true;
}

}  // namespace

bool PitchPulsePeaks(const FMParamRecord& r, bool full, float dt, float& first, float& second) {
  first = MemoFigure(r, full, "pitch-first", dt, [&] {
    std::vector<float> q;
    float a = -1.0f, b = -1.0f;
    if (PulseRates(r, full, dt, 1, 1, 10.0f, q)) {
      const std::vector<float> peaks = Peaks(q);
      if (!peaks.empty()) {
        a = std::fabs(peaks[0]);
        // No second peak means no overshoot, stored as 0, while -1 marks a failed measurement and
        // becomes a false result below.
        b = peaks.size() > 1 ? std::fabs(peaks[1]) : 0.0f;
      }
    }
    if (!std::isfinite(a) || !std::isfinite(b)) a = b = -1.0f;
    // Both peaks come from one flight, so the second is stored from inside the computation of the
    // first and simply read back afterwards.
    TheCache().figures[Key(r, full, "pitch-second", dt)] = b;
    return a;
  });
  second = MemoFigure(r, full, "pitch-second", dt, [] { return -1.0f; });
  if (first < 0.0f) {
    first = second = 0.0f;
    return false;
  }
  return true;
}

float FirstPeakAgreement(const FMParamRecord& r, bool full) {
  float a1, a2, b1, b2;
  if (!PitchPulsePeaks(r, full, 0.05f, a1, a2) || !PitchPulsePeaks(r, full, 0.01f, b1, b2) || b1 <= 0.0f) return 1e9f;
  // The 0.05-s step is measured against the 0.01-s one: 5.4 against 5.0 gives 0.08.
  return std::fabs(a1 - b1) / b1;
}

float YawPulseDecay(const FMParamRecord& r, bool full, float dt) {
  return MemoFigure(r, full, "yaw", dt, [&] {
    std::vector<float> yaw;
    if (!PulseRates(r, full, dt, 3, 0, 20.0f, yaw)) return 1e9f;
    const std::vector<float> peaks = Peaks(yaw);
    if (peaks.empty()) return 1e9f;
    // Per cycle: each peak against the one of the same sign before it.
    float worst = 0.0f;
    // Peaks 4, -3, 2, -1.8 give ratios 0.5 and 0.6, so 0.6 is returned. Fewer than three peaks
    // leave 0, the best possible value.
    for (size_t i = 2; i < peaks.size() && i < 6; ++i) worst = std::max(worst, std::fabs(peaks[i] / peaks[i - 2]));
    return worst;
  });
}

bool ControlSenses(const FMParamRecord& r, bool full, float dt) {
  // The cache holds floats, so the answer is kept as 1 or 0 and turned back into a bool by the
  // final comparison.
  return MemoFigure(r, full, "senses", dt, [&] {
           const Trim t = CheckTrim(r, full);
           if (!t.ok) return 0.0f;
           auto fly = [&](float a, float e, float ru) {
             Model m(PlaceTrimmed(r, full, 3000, t));
             m->SetControls(a, t.elevator + e, t.throttle, ru);
             for (int i = 0, n = int(std::lround(1.0f / dt)); i < n; ++i) m->Step(dt, kHigh);
             return m->GetOrientation(0);
           };
           // Each input is compared with an undisturbed flight of the same second, so drift of the
           // trim itself does not count as a response.
           const Vector3 base = fly(0, 0, 0), roll = fly(30, 0, 0), pitch = fly(0, 20, 0), yaw = fly(0, 0, 30);
           // Wraps the heading difference across north: from 359 to 2 is +3, not -357.
           auto turn = [](float a, float b) { return std::remainder(a - b, 360.0f); };
           return roll.z > base.z && pitch.y > base.y && turn(yaw.x, base.x) > 0.0f ? 1.0f : 0.0f;
         }) > 0.5f;
}

bool HoldTrim(const FMParamRecord& r, bool full, float dt, float& height, float& pitch) {
  // Flies a minute with the trimmed controls untouched and keeps the greatest departures in height
  // and pitch. As with the pulse peaks, the pitch figure is stored on the side and read back.
  height = MemoFigure(r, full, "hold-height", dt, [&] {
    float h = 1e9f, p = 1e9f;
    const Trim t = CheckTrim(r, full);
    if (t.ok) {
      h = p = 0.0f;
      Model m(PlaceTrimmed(r, full, 3000, t));
      for (int i = 0, n = int(std::lround(60.0f / dt)); i < n; ++i) {
        m->Step(dt, kHigh);
        h = std::max(h, std::fabs(m->GetPosition().z - 3000.0f));
        p = std::max(p, std::fabs(m->GetOrientation(0).y - t.pitch));
      }
      if (!std::isfinite(h) || !std::isfinite(p)) h = p = 1e9f;
    }
    TheCache().figures[Key(r, full, "hold-pitch", dt)] = p;
    return h;
  });
  pitch = MemoFigure(r, full, "hold-pitch", dt, [] { return 1e9f; });
  return height < 1e9f;
}

const char* ArchetypeName(Archetype a) {
  switch (a) {
    case Archetype::Fighter: return "fighter";
    case Archetype::Monoplane: return "monoplane";
    case Archetype::TwoSeater: return "two-seater";
    default: return "twin";
  }
}

float TurnBank(Archetype a) { return a == Archetype::Twin ? 30.0f : 60.0f; }

const Bands& ArchetypeBands(Archetype a) {
  static const Bands kBands[] = {
      {{100, 140}, {38, 62}, {700, 1800}, {60, 150}, {6, 9}, 20, true},
      {{80, 100}, {40, 60}, {500, 1000}, {40, 100}, {6, 9}, 20, true},
      {{90, 145}, {40, 62}, {500, 1300}, {40, 100}, {6, 10}, 24, false},
      {{75, 120}, {45, 65}, {200, 700}, {15, 60}, {7, 11}, 90, false},
  };
  // The archetype's value is the row number, so the rows must stay in the enum's order.
  return kBands[int(a)];
}

// Pairs each figure with its lower and upper limit and leaves the verdict to the caller. The
// failure values, 0 or 1e9, fall outside these limits as long as endurance is positive.
std::vector<Figure> SanityFigures(const FMParamRecord& r, bool full, Archetype a, float endurance, float dt) {
  const Bands& b = ArchetypeBands(a);
  std::vector<Figure> out;
  out.push_back({"top", TopSpeedMph(r, full), b.top[0], b.top[1]});
  out.push_back({"stall", StallMph(r, full), b.stall[0], b.stall[1]});
  out.push_back({"climb", BestClimbFpm(r, full), b.climb[0], b.climb[1]});
  // Present only for some archetypes, so figures should be found by name and not by position.
  if (b.high) out.push_back({"level12000", TopSpeedMph(r, full, 12000) > 0.0f ? 1.0f : 0.0f, 1, 1});
  out.push_back({"roll", RollRate(r, full, dt), b.roll[0], b.roll[1]});
  out.push_back({"turn", TurnSeconds(r, full, TurnBank(a)), 0, b.turn});
  out.push_back({"glide", BestGlideRatio(r, full), b.glide[0], b.glide[1]});
  out.push_back({"endurance", EnduranceHours(r, full), 0.85f * endurance, 1.15f * endurance});
  float first = 0, second = 0;
  PitchPulsePeaks(r, full, dt, first, second);
  // First peak 6 and overshoot 2.4 give 0.4, inside the limit of 0.5. No first peak gives 1e9 and
  // avoids the division.
  out.push_back({"damping", first > 0.0f ? second / first : 1e9f, 0, 0.5f});
  out.push_back({"first-peak", FirstPeakAgreement(r, full), 0, 0.1f});
  out.push_back({"yaw-damping", YawPulseDecay(r, full, dt), 0, 0.8f});
  out.push_back({"senses", ControlSenses(r, full, dt) ? 1.0f : 0.0f, 1, 1});
  float height = 1e9f, pitch = 1e9f;
  HoldTrim(r, full, dt, height, pitch);
  out.push_back({"hold-height", height, 0, 150});
  out.push_back({"hold-pitch", pitch, 0, 3});
  return out;
}

}  // namespace fmh
