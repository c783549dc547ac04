#include "aircraft/fm_harness.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "aircraft/aero_table.h"
#include "render3d/math/flight_maths.h"

namespace fmh {
namespace {

struct ModelDeleter {
  void operator()(FlightModel* m) const { FlightModel::Destroy(m); }
};
using Model = std::unique_ptr<FlightModel, ModelDeleter>;

constexpr float kHigh = 1000.0f;  // height above ground of a trim: no ground effect

// Solves a small square system in place (partial pivoting); false when singular.
bool Solve(int n, double a[4][4], double b[4]) {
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

struct Problem {
  FlightModel* m;
  bool full;
  TrimAsk ask;
  int n;  // unknowns: pitch, elevator, the third, the simple engine's speed

  // x: pitch, elevator, speed | gamma | throttle, engine speed.
  void Unpack(const double* x, float& pitch, float& e, float& v, float& g, float& t, float& eng) const {
    pitch = float(x[0]), e = float(x[1]);
    v = ask.speed, g = ask.gamma, t = ask.throttle;
    if (ask.freeSpeed) v = float(x[2]);
    if (ask.freeGamma) g = float(x[2]);
    if (ask.freeThrottle) t = float(x[2]);
    eng = n > 3 ? float(x[3]) : 100.0f;
  }
  void Place(const double* x) const {
    float pitch, e, v, g, t, eng;
    Unpack(x, pitch, e, v, g, t, eng);
    m->Init({0, 0, ask.altitude}, {0, pitch, 0}, v * 0.5924951f);
    m->SetVelocity(Vector3::FromPolar(v, 0, g));
    m->RefreshAir();
    m->SetControls(0, e, t, 0);
    m->SetEngineSpeed(eng);
  }
  double Residual(const double* x, double* r) const {
    Place(x);
    m->Step(0, kHigh);
    const Vector3 a = m->GetAcceleration(0);
    r[0] = a.y / kGravity;
    r[1] = a.z / kGravity;
    r[2] = m->GetAngularAcceleration().y / 100.0;
    if (n > 3) r[3] = (m->GetEngineTarget() - m->GetEngineSpeed()) / 100.0;
    double s = 0;
    for (int i = 0; i < n; ++i) s += r[i] * r[i];
    return s;
  }
};

}  // namespace

Trim TrimModel(const FMParamRecord& record, bool full, const TrimAsk& ask) {
  Model model(FlightModel::CreateFromRecord(0, full, record));
  Problem pb{model.get(), full, ask, full ? 3 : 4};
  double x[4] = {2.0, 0.0, 0.0, 100.0};
  double h[4] = {0.01, 0.05, 0.05, 0.05};
  if (ask.freeSpeed) x[2] = ask.speed;
  if (ask.freeGamma) x[2] = ask.gamma, h[2] = 0.01;
  if (ask.freeThrottle) x[2] = 50.0;
  double r[4], f = pb.Residual(x, r);
  for (int it = 0; it < 60 && f > 1e-12; ++it) {
    double J[4][4], rr[4];
    for (int j = 0; j < pb.n; ++j) {
      double xp[4] = {x[0], x[1], x[2], x[3]};
      xp[j] += h[j];
      pb.Residual(xp, rr);
      for (int i = 0; i < pb.n; ++i) J[i][j] = (rr[i] - r[i]) / h[j];
    }
    double d[4] = {-r[0], -r[1], -r[2], -r[3]};
    if (!Solve(pb.n, J, d)) break;
    // Damped: halve the step until the residual falls.
    double lambda = 1.0;
    bool better = false;
    for (int k = 0; k < 12; ++k, lambda *= 0.5) {
      double xn[4] = {x[0], x[1], x[2], x[3]};
      for (int i = 0; i < pb.n; ++i) xn[i] += lambda * d[i];
      if (ask.freeSpeed) xn[2] = std::max(xn[2], 10.0);
      if (pb.n > 3) xn[3] = std::clamp(xn[3], 0.0, 200.0);
      double rn[4];
      const double fn = pb.Residual(xn, rn);
      if (std::isfinite(fn) && fn < f) {
        std::copy(xn, xn + 4, x);
        std::copy(rn, rn + 4, r);
        f = fn;
        better = true;
        break;
      }
    }
    if (!better) break;
  }
  Trim t;
  float pitch, e, v, g, th, eng;
  pb.Unpack(x, pitch, e, v, g, th, eng);
  pb.Place(x);
  model->Step(0, kHigh);
  t.pitch = pitch, t.elevator = e, t.speed = v, t.gamma = g, t.throttle = th;
  t.engine = full ? model->GetEngineTarget() : eng;
  t.alpha = pitch - g;
  double worst = 0;
  for (int i = 0; i < pb.n; ++i) worst = std::max(worst, std::fabs(r[i]));
  t.ok = worst < 1e-3 && std::fabs(e) <= 100.0f && th >= 0.0f && th <= 100.0f && v > 0.0f && std::fabs(g) < 60.0f;
  return t;
}

FlightModel* PlaceTrimmed(const FMParamRecord& record, bool full, float altitude, const Trim& t) {
  FlightModel* m = FlightModel::CreateFromRecord(0, full, record);
  m->Init({0, 0, altitude}, {0, t.pitch, 0}, t.speed * 0.5924951f);
  m->SetVelocity(Vector3::FromPolar(t.speed, 0, t.gamma));
  m->RefreshAir();
  m->SetControls(0, t.elevator, t.throttle, 0);
  m->SetEngineSpeed(t.engine);
  return m;
}

namespace {

float WingStallAngle(const FMParamRecord& r) { return GetAeroStallHigh(r.Table(0)); }

// Level trims walking down in speed from the top speed, each starting from the last.
template <class Visit>
void WalkDown(const FMParamRecord& r, bool full, TrimAsk ask, float from, float to, Visit visit) {
  for (float v = from; v >= to; v -= 2.0f) {
    ask.speed = v;
    const Trim t = TrimModel(r, full, ask);
    if (!visit(t)) break;
  }
}

Trim TopTrim(const FMParamRecord& r, bool full, float altitude) {
  Trim best;
  for (float start : {300.0f, 220.0f, 160.0f}) {
    TrimAsk ask;
    ask.altitude = altitude, ask.speed = start, ask.freeSpeed = true, ask.throttle = 100;
    const Trim t = TrimModel(r, full, ask);
    if (t.ok && t.alpha + r.P(8) <= WingStallAngle(r) && (!best.ok || t.speed > best.speed)) best = t;
  }
  return best;
}

}  // namespace

float TopSpeedMph(const FMParamRecord& r, bool full, float altitude) {
  const Trim t = TopTrim(r, full, altitude);
  return t.ok ? t.speed / kFpsPerMph : 0.0f;
}

float StallMph(const FMParamRecord& r, bool full) {
  const Trim top = TopTrim(r, full, 0);
  if (!top.ok) return 0.0f;
  float slowest = top.speed;
  TrimAsk ask;
  ask.freeThrottle = true;
  WalkDown(r, full, ask, top.speed - 2.0f, 20.0f, [&](const Trim& t) {
    if (!t.ok || t.alpha + r.P(8) > WingStallAngle(r)) return false;
    slowest = t.speed;
    return true;
  });
  return slowest / kFpsPerMph;
}

float BestClimbFpm(const FMParamRecord& r, bool full, float* atSpeed) {
  const Trim top = TopTrim(r, full, 0);
  if (!top.ok) return 0.0f;
  float best = 0.0f;
  TrimAsk ask;
  ask.freeGamma = true, ask.gamma = 0, ask.throttle = 100;
  WalkDown(r, full, ask, top.speed - 2.0f, 30.0f, [&](const Trim& t) {
    if (!t.ok || t.alpha + r.P(8) > WingStallAngle(r)) return false;
    const float climb = t.speed * std::sin(t.gamma * 0.017453293f) * 60.0f;
    if (climb > best) {
      best = climb;
      if (atSpeed) *atSpeed = t.speed;
    }
    return true;
  });
  return best;
}

float BestGlideRatio(const FMParamRecord& r, bool full) {
  const Trim top = TopTrim(r, full, 0);
  if (!top.ok) return 0.0f;
  float best = 0.0f;
  TrimAsk ask;
  ask.freeGamma = true, ask.gamma = -6, ask.throttle = 0;
  WalkDown(r, full, ask, top.speed, 30.0f, [&](const Trim& t) {
    if (!t.ok || t.alpha + r.P(8) > WingStallAngle(r)) return false;
    if (t.gamma < 0.0f) best = std::max(best, 1.0f / std::tan(-t.gamma * 0.017453293f));
    return true;
  });
  return best;
}

namespace {
Trim CruiseTrim(const FMParamRecord& r, bool full, float altitude, float speed) {
  TrimAsk ask;
  ask.altitude = altitude, ask.speed = speed, ask.freeThrottle = true;
  return TrimModel(r, full, ask);
}
}  // namespace

float RollRate(const FMParamRecord& r, bool full, float dt) {
  const float top = TopSpeedMph(r, full, 3000);
  const Trim t = CruiseTrim(r, full, 3000, 0.85f * top * kFpsPerMph);
  if (!t.ok) return 0.0f;
  Model m(PlaceTrimmed(r, full, 3000, t));
  m->SetControls(100, t.elevator, t.throttle, 0);
  float best = 0.0f;
  for (int i = 0, n = int(std::lround(2.0f / dt)); i < n; ++i) {
    m->Step(dt, kHigh);
    best = std::max(best, std::fabs(m->GetAngularVelocity(0).z));
  }
  return best;
}

float CruiseSpeed(const FMParamRecord& r, bool full) {
  return std::min(132.0f, 0.9f * TopSpeedMph(r, full) * kFpsPerMph);
}

float EnduranceHours(const FMParamRecord& r, bool full) {
  const Trim t = CruiseTrim(r, full, 0, CruiseSpeed(r, full));
  if (!t.ok) return 0.0f;
  Model m(PlaceTrimmed(r, full, 0, t));
  m->Step(0, kHigh);
  const float torque = m->GetTorque();
  return torque > 0.0f ? 100.0f / torque : 0.0f;
}

namespace {

// Extremes of alternating sign: the response, then its overshoots.
std::vector<float> Peaks(const std::vector<float>& q) {
  std::vector<float> peaks;
  for (size_t i = 1; i + 1 < q.size(); ++i) {
    const bool max = q[i] >= q[i - 1] && q[i] > q[i + 1], min = q[i] <= q[i - 1] && q[i] < q[i + 1];
    if ((max && q[i] > 0.0f) || (min && q[i] < 0.0f)) {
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
  const float top = TopSpeedMph(r, full, 3000);
  const Trim t = CruiseTrim(r, full, 3000, 0.85f * top * kFpsPerMph);
  if (!t.ok) return false;
  Model m(PlaceTrimmed(r, full, 3000, t));
  // Counted in steps: a float sum of dt would make the pulse a step longer at some dt.
  const int pulse = int(std::lround(0.5f / dt)), steps = int(std::lround(seconds / dt));
  for (int i = 0; i < steps; ++i) {
    const float kick = i < pulse ? 20.0f : 0.0f;
    m->SetControls(0, t.elevator + (control == 1 ? kick : 0.0f), t.throttle, control == 3 ? kick : 0.0f);
    m->Step(dt, kHigh);
    const Vector3 w = m->GetAngularVelocity(0);
    rates.push_back(axis == 0 ? w.x : axis == 1 ? w.y : w.z);
  }
  return true;
}

}  // namespace

bool PitchPulsePeaks(const FMParamRecord& r, bool full, float dt, float& first, float& second) {
  first = second = 0.0f;
  std::vector<float> q;
  if (!PulseRates(r, full, dt, 1, 1, 10.0f, q)) return false;
  const std::vector<float> peaks = Peaks(q);
  if (peaks.empty()) return false;
  first = std::fabs(peaks[0]);
  second = peaks.size() > 1 ? std::fabs(peaks[1]) : 0.0f;
  return std::isfinite(first) && std::isfinite(second);
}

float YawPulseDecay(const FMParamRecord& r, bool full, float dt) {
  std::vector<float> yaw;
  if (!PulseRates(r, full, dt, 3, 0, 20.0f, yaw)) return 1e9f;
  const std::vector<float> peaks = Peaks(yaw);
  if (peaks.empty()) return 1e9f;
  // Per cycle: each peak against the one of the same sign before it.
  float worst = 0.0f;
  for (size_t i = 2; i < peaks.size() && i < 6; ++i) worst = std::max(worst, std::fabs(peaks[i] / peaks[i - 2]));
  return worst;
}

bool ControlSenses(const FMParamRecord& r, bool full, float dt) {
  const float top = TopSpeedMph(r, full, 3000);
  const Trim t = CruiseTrim(r, full, 3000, 0.85f * top * kFpsPerMph);
  if (!t.ok) return false;
  auto fly = [&](float a, float e, float ru) {
    Model m(PlaceTrimmed(r, full, 3000, t));
    m->SetControls(a, t.elevator + e, t.throttle, ru);
    for (int i = 0, n = int(std::lround(1.0f / dt)); i < n; ++i) m->Step(dt, kHigh);
    return m->GetOrientation(0);
  };
  const Vector3 base = fly(0, 0, 0), roll = fly(30, 0, 0), pitch = fly(0, 20, 0), yaw = fly(0, 0, 30);
  auto turn = [](float a, float b) { return std::remainder(a - b, 360.0f); };
  return roll.z > base.z && pitch.y > base.y && turn(yaw.x, base.x) > 0.0f;
}

bool HoldTrim(const FMParamRecord& r, bool full, float dt, float& height, float& pitch) {
  height = pitch = 0.0f;
  const float top = TopSpeedMph(r, full, 3000);
  const Trim t = CruiseTrim(r, full, 3000, 0.85f * top * kFpsPerMph);
  if (!t.ok) return false;
  Model m(PlaceTrimmed(r, full, 3000, t));
  for (int i = 0, n = int(std::lround(60.0f / dt)); i < n; ++i) {
    m->Step(dt, kHigh);
    height = std::max(height, std::fabs(m->GetPosition().z - 3000.0f));
    pitch = std::max(pitch, std::fabs(m->GetOrientation(0).y - t.pitch));
  }
  return std::isfinite(height) && std::isfinite(pitch);
}

const char* ArchetypeName(Archetype a) {
  switch (a) {
    case Archetype::Fighter: return "fighter";
    case Archetype::Monoplane: return "monoplane";
    case Archetype::TwoSeater: return "two-seater";
    default: return "twin";
  }
}

std::vector<Figure> SanityFigures(const FMParamRecord& r, bool full, Archetype a, float endurance, float dt) {
  struct Bands {
    float top[2], stall[2], climb[2], roll[2], glide[2];
    bool high;
  };
  static const Bands kBands[] = {
      {{100, 140}, {38, 62}, {700, 1800}, {60, 150}, {6, 9}, true},
      {{80, 100}, {40, 60}, {500, 1000}, {40, 100}, {6, 9}, true},
      {{90, 145}, {40, 62}, {500, 1300}, {40, 100}, {6, 10}, false},
      {{75, 120}, {45, 65}, {200, 700}, {15, 60}, {7, 11}, false},
  };
  const Bands& b = kBands[int(a)];
  std::vector<Figure> out;
  out.push_back({"top", TopSpeedMph(r, full), b.top[0], b.top[1]});
  out.push_back({"stall", StallMph(r, full), b.stall[0], b.stall[1]});
  out.push_back({"climb", BestClimbFpm(r, full), b.climb[0], b.climb[1]});
  if (b.high) out.push_back({"level12000", TopSpeedMph(r, full, 12000) > 0.0f ? 1.0f : 0.0f, 1, 1});
  out.push_back({"roll", RollRate(r, full, dt), b.roll[0], b.roll[1]});
  out.push_back({"glide", BestGlideRatio(r, full), b.glide[0], b.glide[1]});
  out.push_back({"endurance", EnduranceHours(r, full), 0.85f * endurance, 1.15f * endurance});
  float first = 0, second = 0;
  PitchPulsePeaks(r, full, dt, first, second);
  out.push_back({"damping", first > 0.0f ? second / first : 1e9f, 0, 0.5f});
  out.push_back({"yaw-damping", YawPulseDecay(r, full, dt), 0, 0.8f});
  out.push_back({"senses", ControlSenses(r, full, dt) ? 1.0f : 0.0f, 1, 1});
  float height = 1e9f, pitch = 1e9f;
  HoldTrim(r, full, dt, height, pitch);
  out.push_back({"hold-height", height, 0, 150});
  out.push_back({"hold-pitch", pitch, 0, 3});
  return out;
}

}  // namespace fmh
