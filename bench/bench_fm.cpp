// 64 aircraft (the seven archetypes' sample records, full and simple models, with different
// controls) flying 60 simulated seconds at 0.01-s sub-steps, beside a plain double-precision
// reference of the same step (generic 3x3 products built from the three rotations each step,
// fresh trigonometry, no caches; the element's Mach branch below 0.9 only, which no aeroplane of
// the period leaves). No packaged flight model flies these equations, so the reference is written
// here; before timing, it checks our tracks (within 1 ft after 10 s). Prints simulated seconds per
// CPU second for both and their ratio (ours over the reference: above 1 is faster) as JSON.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <vector>

#include "aircraft/aero_table.h"
#include "aircraft/flight_model.h"
#include "datakit/flight_models.h"
#include "ratio_report.h"
#include "render3d/math/flight_maths.h"

namespace {

constexpr int kAircraft = 64;
constexpr float kDt = 0.01f;
constexpr int kSteps = 6000;  // 60 s
const int kTypes[] = {24, 28, 10, 0, 26, 39, 4};

struct Start {
  int type;
  bool full;
  float aileron, elevator, throttle, rudder;
};

// The type cycles through the seven, and full and simple models alternate in blocks of seven.
// Aircraft 8, for example, is type 28, simple, with aileron 4, elevator -1, throttle 82 and rudder
// 0.
std::vector<Start> Starts() {
  std::vector<Start> s;
  for (int i = 0; i < kAircraft; ++i) {
    const int type = kTypes[i % 7];
    s.push_back({type, (i / 7) % 2 == 0, float((i * 7) % 21 - 10), float((i * 3) % 11 - 3), float(60 + (i * 13) % 41),
                 float((i * 5) % 9 - 4)});
  }
  return s;
}

// ---- the reference, in double ---------------------------------------------------------------

using M3 = double[3][3];
const double kD = M_PI / 180.0;

// a and b are the two axes that the turn mixes. The y turn has its own branch because its sine
// signs are the other way round. Rot(2, 90) takes (1, 0, 0) to (0, 1, 0).
void Rot(int axis, double deg, M3 out) {
  const double c = std::cos(deg * kD), s = std::sin(deg * kD);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[i][j] = i == j ? 1 : 0;
  const int a = axis == 0 ? 1 : 0, b = axis == 2 ? 1 : 2;
  if (axis == 1) {  // y: (c 0 s; 0 1 0; -s 0 c)
    out[0][0] = c, out[0][2] = s, out[2][0] = -s, out[2][2] = c;
  } else {
    out[a][a] = c, out[a][b] = -s, out[b][a] = s, out[b][b] = c;
  }
}
void Mul(const M3 x, const M3 y, M3 out) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      out[i][j] = 0;
      for (int k = 0; k < 3; ++k) out[i][j] += x[i][k] * y[k][j];
    }
}
void Apply(const M3 m, const double v[3], double out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
}
double Atan2D(double y, double x) {
  if (y == 0) return 0;
  if (x == 0) return y > 0 ? 90 : -90;
  return std::atan2(y, x) / kD;
}
// Straight lines between points, held flat beyond both ends; the points must rise in x. The end
// tests come first so that the search stops inside the list. With (0, 0) and (10, 1), x = 4 gives
// 0.4.
double Curve(const std::vector<AeroPoint>& c, double x) {
  if (c.empty()) return 0;
  if (x <= c.front().x) return c.front().y;
  if (x >= c.back().x) return c.back().y;
  size_t i = 1;
  while (x > c[i].x) ++i;
  return c[i - 1].y + (x - c[i - 1].x) * (c[i].y - c[i - 1].y) / (c[i].x - c[i - 1].x);
}
// The full model uses the curve only within the angles it covers, and a sine beyond them or when
// the curve is empty. The simple model uses the curve from -90 to 90 whatever its extent.
double Lift(const AeroTable& t, double a, bool full) {
  if (full) return !t.lift.empty() && t.lift.front().x <= a && a <= t.lift.back().x ? Curve(t.lift, a)
                                                                                      : t.h[3] * std::sin(2 * (a - t.h[2]) * kD);
  return -90 <= a && a <= 90 ? Curve(t.lift, a) : t.h[3] * std::sin(2 * a * kD);
}
double Moment(const AeroTable& t, double a, bool full) {
  if (full) return !t.moment.empty() && t.moment.front().x <= a && a <= t.moment.back().x ? Curve(t.moment, a)
                                                                                          : t.h[5] * std::sin(a * kD);
  return -90 <= a && a <= 90 ? Curve(t.moment, a) : t.h[5] * std::sin((a + 90) * kD);
}
// Returns one surface's moment and gives its force through n (across the forward axis) and x
// (backward along it). The angle of attack is inc less the flow angle: fwd 100, vert -10 and inc 2
// give about 7.7 degrees.
double Element(int table, bool full, double k, double rho, double span, double total, double area, double fwd,
               double vert, double inc, bool rotate, double& n, double& x) {
  const AeroTable& t = GetAeroTable(table);
  const double phi = Atan2D(vert, fwd);
  double a = inc - phi;
  if (a > 180 || a < -180) {
    a = std::fmod(a, 360.0);
    if (a > 180) a -= 360;
    if (a < -180) a += 360;
  }
  const double v2 = fwd * fwd + vert * vert, mach = std::sqrt(v2) * k, q = 0.5 * rho * v2;
  const double f = 1 / std::sqrt(1 - mach * mach);
  // Only the lift above its zero-angle value grows with f, which needs mach below 1. With cl0 0.3,
  // 0.8 at this angle and mach 0.5 (f about 1.155), cl is about 0.877.
  const double cl0 = Lift(t, 0, full), cl = cl0 + (Lift(t, a, full) - cl0) * f;
  // Between h[1] and h[0] the drag rises with the square of lift; a zero span drops that term
  // instead of dividing by it.
  double cd = t.h[1] <= a && a <= t.h[0] ? t.h[6] + (span > 0 ? cl * cl * total / (M_PI * span * span) : 0)
                                         : t.h[6] + std::fabs(t.h[4] * std::sin((a - t.h[2]) * kD));
  cd *= f;
  const double cm = Moment(t, a, full), qa = q * area, l = qa * cl, d = qa * cd;
  const double c = std::cos(phi * kD), s = std::sin(phi * kD);
  // The simple model leaves lift out of x unless rotate is set, as Step does for N[6] alone.
  if (full || rotate) {
    n = l * c - d * s, x = d * c + l * s;
  } else {
    n = l - d * s, x = d * c;
  }
  return qa * cm;
}
double Defl(double cmd, double up, double down) { return cmd * (cmd >= 0 ? up : down) / 100; }
// The remainder comes first, so several turns are handled: 550 becomes 190, then -170. Both 180
// and -180 stay as they are.
double Wrap180(double a) {
  if (a > 180 || a < -180) {
    a = std::fmod(a, 360.0);
    if (a > 180) a -= 360;
    if (a < -180) a += 360;
  }
  return a;
}
double Wrap360(double a) {
  if (a < 0 || a >= 360) a = std::fmod(a, 360.0);
  if (a < 0) a += 360;
  return a;
}
// Moves cur one step towards target, never past it. The climb is slow when cur is small, so with
// on set it gets an extra 1.25 a second and starts from at least 3; without on, zero stays zero.
// From 50 towards 100 with on set, the rate is 26.25, and a 0.01-s step gives 50.2625.
double Lag(bool on, double target, double cur, double dt) {
  target = std::min(target, 200.0);
  if (target > cur) {
    double rate = cur * (target - cur) * 0.01 + (on ? 1.25 : 0);
    const double base = on && cur < 3 ? 3 : cur;
    return std::min(base + dt * rate, target);
  }
  if (target < cur) return std::max(cur + dt * (on || cur >= 20 ? 2 * (target - cur) : -3.75), target);
  return cur;
}

// One reference aircraft. Body axes are x sideways, y forward, z up. Init must run before Step and
// on a fresh object, since it leaves w, alpha and beta alone.
struct Ref {
  FMParamRecord rec;
  bool full;
  double pos[3], h, p, r, vel[3], body[3] = {0, 0, 0}, w[3] = {0, 0, 0};  // w: r, q, p
  double weight, alpha = 0, beta = 0, speed, eng;
  double ail, ele, thr, rud;
  double P(int o) const { return rec.P(o); }
  // b2w undoes w2b: the same three turns in reverse order with opposite signs. At heading 90, b2w
  // takes forward (0, 1, 0) to world (1, 0, 0).
  void Matrices(M3 w2b, M3 b2w) const {
    M3 a, b, c, t;
    Rot(1, -r, a), Rot(0, -p, b), Rot(2, h, c);
    Mul(a, b, t), Mul(t, c, w2b);
    Rot(2, -h, a), Rot(0, p, b), Rot(1, r, c);
    Mul(a, b, t), Mul(t, c, b2w);
  }
  void Init(const FMParamRecord& record, bool isFull, double z, double knots) {
    rec = record, full = isFull;
    pos[0] = pos[1] = 0, pos[2] = z, h = p = r = 0;
    speed = knots * 1.6877777777777778;
    vel[0] = 0, vel[1] = speed, vel[2] = 0;
    body[0] = 0, body[1] = speed, body[2] = 0;
    // signbit also catches negative zero, which a test for less than zero would miss; such a
    // record starts with eng at 0.
    weight = P(208), eng = std::signbit(P(200)) ? 0 : 95;
  }
  // Forces come from the state the previous step left; then velocity, position, attitude and body
  // velocity advance in that order. Another order would change the track that main compares.
  void Step(double dt) {
    const double sigma = 1 - 7.03e-6 * pos[2];
    const double rho = 0.002377 * std::pow(sigma, 4.14), mach = speed / std::sqrt(2402.82 * 519 * sigma);
    // 0.031080997 is one over 32.174, the gravity used below, so weight becomes mass. k turns a
    // speed into a Mach number for Element and is 0 at rest to avoid dividing by zero.
    const double m = weight * 0.031080997, sb = std::sin(beta * kD), k = speed > 0 ? mach / speed : 0;
    M3 w2b, b2w;
    Matrices(w2b, b2w);
    const double u = body[0], v = body[1], ww = body[2];
    double vt = v, T = 0, Dp = 0;
    // Adds s to the tail's forward speed, fading to nothing as either flow angle nears P(236)
    // degrees. On the axis the factor is 2 * 2 / 4 = 1; at half the limit in one plane it is 0.5.
    auto tail = [&](double s) {
      const double e1 = std::fabs(Atan2D(ww, s)), e2 = std::fabs(Atan2D(u, s));
      if (e1 < P(236) && e2 < P(236))
        vt = v + s * (1 + std::cos(180 * e1 / P(236) * kD)) * (1 + std::cos(180 * e2 / P(236) * kD)) / 4;
    };
    // 420.69836 is one over 0.002377, so E is the throttle scaled by density relative to sea
    // level: 80 at 5,000 ft gives about 69.
    const double E = thr * rho * 420.69836;
    if (full) {
      // The sine and the root both give about 0.707 at L = 0.5, so U has no jump there.
      const double L = E / 100, U = L >= 0.5 ? std::sqrt(L) : std::sin(L * 90 * kD), d = P(184) * U - v;
      if (eng >= 10) {
        if (d <= 0) {
          const double dd = std::max(d, -double(P(184)));
          Dp = 0.5 * rho * P(224) * P(228) * dd * dd;
        } else {
          T = d * P(168) * 0.031080997, Dp = 0.5 * rho * P(224) * P(228) * d * d;
          tail(d * P(232));
        }
      }
      eng = Lag(thr > 0, std::max(P(240) / P(184) * rho * v * 420.69836, U) * 100, eng, dt);
    } else {
      const double G = std::sin(E * 0.9 * kD), n = eng * 0.2666;
      T = (n * P(172) - P(176) * v) * rho * n;
      const double A = n * T * 6.283185307 / P(180);
      tail((P(184) * G - v) * P(232));
      // With G near zero, the target is the eng at which n * P(172) nearly equals P(176) * v, so
      // thrust is close to nil; this branch also keeps a tiny G out of the divisor.
      double target = G <= 0.01 ? P(176) / P(172) * v * 3.7499952 : eng + (G - A) / G * (G > A ? P(160) : P(240));
      eng = Lag(thr > 0, std::max(target, 0.0), eng, dt);
    }
    double UL = P(16) / 2, UR = UL, LL = P(20) / 2, LR = LL;
    // Sideslip shrinks the areas on one side only: beta -10 with alpha 0 leaves UR and LR about
    // 0.826 of theirs.
    const double f = 1 - std::fabs(std::cos(alpha * kD) * sb);
    if (beta <= 0)
      UR *= f, LR *= f;
    else
      UL *= f, LL *= f;
    const double dL = Defl(-ail, P(36), P(40)), dR = Defl(ail, P(36), P(40)), D = P(12) * sb;
    const double ph = w[2] * kD, qh = w[1] * kD, rh = w[0] * kD;
    const double a1 = P(24) * ph, a2 = -P(32) * qh, a3 = P(24) * rh, b1 = P(28) * ph, b3 = P(28) * rh;
    const int wing = rec.Table(0);
    const double span = P(4), tot = P(16) + P(20), li = full ? 0 : P(8);
    double N[10], X[10];
    double Mw = Element(wing, full, k, rho, span, tot, UL, v - a3, ww - a1 - a2, P(8) - D + dL, false, N[0], X[0]);
    Mw += Element(wing, full, k, rho, span, tot, UR, v + a3, ww + a1 - a2, P(8) + D + dR, false, N[1], X[1]);
    Mw += Element(wing, full, k, rho, span, tot, LL, v - b3, ww - b1 - a2, li - D, false, N[2], X[2]);
    Mw += Element(wing, full, k, rho, span, tot, LR, v + b3, ww + b1 - a2, li + D, false, N[3], X[3]);
    const double eL = Defl(ele, P(88), P(92)), t1 = P(84) * ph, t2 = P(80) * qh;
    double Mt = Element(rec.Table(64), full, k, rho, P(72), P(76), P(76) / 2, vt, ww - t1 - t2, P(68) - eL, false,
                        N[4], X[4]);
    Mt += Element(rec.Table(64), full, k, rho, P(72), P(76), P(76) / 2, vt, ww + t1 - t2, P(68) - eL, false, N[5],
                  X[5]);
    const double Mfin = Element(rec.Table(96), full, k, rho, P(100), P(104), P(104), vt - P(108) * qh,
                                u + P(108) * ph - P(112) * rh, -Defl(rud, P(116), P(120)), true, N[6], X[6]);
    const double fv = ww + P(136) * qh;
    const double Mf = Element(rec.Table(124), full, k, rho, P(128), P(132), P(132), vt, fv, 0, false, N[7], X[7]);
    const double g = full ? 0 : std::clamp(-Atan2D(2.2 * fv, v), -25.0, 25.0);
    const double Ms = Element(rec.Table(140), full, k, rho, P(144), P(148), P(148), vt, u + P(152) * rh, 0, false,
                              N[8], X[8]);
    // v times its own size keeps the sign, so this drag opposes backward motion too. At the
    // 25-degree clamp of g the factor is about 14.9.
    const double Dpar = 0.5 * rho * v * std::fabs(v) * P(164) * (1 + g * g * 0.022222223);
    const double sumW = N[0] + N[1] + N[2] + N[3];
    double a[3] = {(N[6] + N[8]) / m, (T - (X[0] + X[1] + X[2] + X[3] + X[4] + X[5] + X[6] + X[7] + X[8]) - Dpar - Dp) / m,
                   (sumW + N[4] + N[5] + N[7]) / m};
    double acc[3];
    Apply(b2w, a, acc);
    // Gravity acts along world z, so it joins only after the turn out of body axes.
    acc[2] -= 32.174;
    const double roll = (N[1] - N[0]) * P(24) + (N[3] - N[2]) * P(28) + (N[5] - N[4]) * P(84) + P(108) * N[6];
    const double pitch = Mf + Mw + sumW * P(32) - P(80) * (N[4] + N[5]) + P(80) * Mt + P(108) * X[6] +
                         P(136) * N[7] - (T - Dp) * P(192);
    const double R = P(112);
    double yaw = full ? -R * N[6] + Ms + R * Mfin - P(152) * N[8] : -R * N[6] - Ms - R * Mfin + P(152) * N[8];
    yaw += (X[0] - X[1]) * P(24) + (X[2] - X[3]) * P(28) + (X[4] - X[5]) * P(84);
    for (int i = 0; i < 3; ++i) vel[i] += dt * acc[i];
    w[0] += dt * yaw / (P(216) * m), w[1] += dt * pitch / (P(212) * m), w[2] += dt * roll / (P(220) * m);
    for (int i = 0; i < 3; ++i) pos[i] += dt * vel[i];
    const double cr = std::cos(r * kD), sr = std::sin(r * kD);
    const double dp = dt * (w[1] * cr - w[0] * sr), e = dt * (w[0] * cr + w[1] * sr);
    // Heading divides by the cosine of the old pitch, while roll below uses the tangent of the new
    // one, so these three lines must keep their order.
    h += e / std::cos(p * kD);
    p += dp;
    r += e * std::tan(p * kD) + dt * w[2];
    // w2b still holds the attitude from the start of the step.
    Apply(w2b, vel, body);
    speed = std::sqrt(vel[0] * vel[0] + vel[1] * vel[1] + vel[2] * vel[2]);
    alpha = -Atan2D(body[2], body[1]), beta = -Atan2D(body[0], body[1]);
    h = Wrap360(h), p = Wrap180(p), r = Wrap180(r);
    // Past the vertical, the same attitude is written with pitch back within 90: pitch 95, heading
    // 10, roll 0 becomes 85, 190, 180.
    if (p > 90) h = Wrap360(h + 180), p = 180 - p, r = Wrap180(r + 180);
    if (p < -90) h = Wrap360(h + 180), p = -p - 180, r = Wrap180(r + 180);
  }
};

// ---- the flights ------------------------------------------------------------------------------

struct Fleet {
  std::vector<Start> starts = Starts();
  std::vector<FMParamRecord> records;
  // The tables must be in place before Element reads them, and both flights get them by going
  // through TheFleet. records keeps the order of starts.
  Fleet() {
    std::string error;
    if (!datakit::InstallSampleAeroTables(&error)) std::fprintf(stderr, "%s\n", error.c_str());
    for (const Start& s : starts) records.push_back(datakit::SampleFMRecord(s.type, s.full));
  }
};

// Built on first use, which is main's track check, so its cost stays out of the timings.
Fleet& TheFleet() {
  static Fleet f;
  return f;
}

// Creating and destroying the models is timed along with the flying. ends, when given, gets the
// final positions in fleet order, which main pairs by index with the reference's.
double FlyOurs(int steps, std::vector<Vector3>* ends = nullptr) {
  Fleet& f = TheFleet();
  std::vector<FlightModel*> models;
  for (size_t i = 0; i < f.starts.size(); ++i) {
    const Start& s = f.starts[i];
    FlightModel* m = FlightModel::CreateFromRecord(s.type, s.full, f.records[i]);
    m->Init({0, 0, 5000}, {0, 0, 0}, 85);
    m->SetControls(s.aileron, s.elevator, s.throttle, s.rudder);
    models.push_back(m);
  }
  for (int k = 0; k < steps; ++k)
    for (FlightModel* m : models) m->Step(kDt, 5000);
  double sum = 0;
  for (FlightModel* m : models) {
    sum += m->GetPosition().z;
    if (ends) ends->push_back(m->GetPosition());
    FlightModel::Destroy(m);
  }
  return sum;
}

double FlyReference(int steps, std::vector<Vector3>* ends = nullptr) {
  Fleet& f = TheFleet();
  std::vector<Ref> refs(f.starts.size());
  for (size_t i = 0; i < f.starts.size(); ++i) {
    const Start& s = f.starts[i];
    refs[i].Init(f.records[i], s.full, 5000, 85);
    refs[i].ail = s.aileron, refs[i].ele = s.elevator, refs[i].thr = s.throttle, refs[i].rud = s.rudder;
  }
  for (int k = 0; k < steps; ++k)
    for (Ref& r : refs) r.Step(kDt);
  double sum = 0;
  for (const Ref& r : refs) {
    sum += r.pos[2];
    if (ends) ends->push_back({float(r.pos[0]), float(r.pos[1]), float(r.pos[2])});
  }
  return sum;
}

void BM_Ours(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(FlyOurs(kSteps));
  // One iteration flies 60 * 64 = 3,840 simulated seconds; the flag multiplies by the iterations
  // and divides by the time taken.
  state.counters["sim_s_per_s"] = benchmark::Counter(60.0 * kAircraft, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Reference(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(FlyReference(kSteps));
  state.counters["sim_s_per_s"] = benchmark::Counter(60.0 * kAircraft, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("fm", BM_Ours)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("fm_reference", BM_Reference)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The tracks first: both flights agree within a foot after 10 s.
  std::vector<Vector3> ours, ref;
  FlyOurs(1000, &ours);
  FlyReference(1000, &ref);
  float worst = 0;
  for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, Vector3::Distance(ours[i], ref[i]));
  std::fprintf(stderr, "tracks after 10 s: largest difference %.4g ft over %d aircraft\n", worst, kAircraft);
  bench::RateReporter collector("sim_s_per_s");
  collector.SetOutputStream(&std::cerr);
  collector.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&collector);
  // The names must match those registered above; one filtered out reads as 0, and the ratio is
  // then printed as 0.
  const double a = collector.rate["fm"], b = collector.rate["fm_reference"];
  std::printf("{\"aircraft\": %d, \"track_difference_ft\": %.4g, \"tracks_agree\": %s, \"fm_sim_s_per_cpu_s\": %.4g, "
              "\"reference_sim_s_per_cpu_s\": %.4g, \"fm_over_reference\": %.3f}\n",
              kAircraft, worst, worst <= 1.0f ? "true" : "false", a, b, b > 0 ? a / b : 0.0);
  benchmark::Shutdown();
  return worst <= 1.0f ? 0 : 1;
}
