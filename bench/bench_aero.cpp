// A million force-element evaluations over a WWI envelope (40 to 200 ft/s, flow angles from
// -40 to +40 degrees, incidences into the stall and beyond) through a sample wing table,
// beside a plain double-precision reference of the same formulas (std::upper_bound for the
// curve, fresh square roots); and the standard atmosphere beside std::pow in double. No packaged
// flight model computes these coefficients, so the reference is written here. Prints the table
// on stderr and one JSON object of calls per second and ratios (ours over the reference: above
// 1 is faster) on stdout.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "aircraft/aero_table.h"
#include "datakit/aero_tables.h"
#include "ratio_report.h"
#include "render3d/math/flight_maths.h"

namespace {

// 1 << 20 is 1,048,576 cases in each pass; Count multiplies by the same constant, so the rates
// come out per call and not per pass.
constexpr int kCalls = 1 << 20;
constexpr int kTable = 4;  // WINGJ003, the thick cantilever wing

struct Case {
  float k, density, forward, vertical, incidence;
};

// Inputs shared by the four benchmarks. The generator's seed is fixed, so both sides of a
// comparison, and repeated runs of one build, see the same cases. The table is kept here for
// RefElement and also installed under kTable, where EvaluateAeroElement finds it by number.
struct Bench {
  std::vector<Case> cases;
  std::vector<float> altitudes, speeds;
  AeroTable table;
  Bench() {
    std::string error;
    if (!datakit::SampleAeroTable(kTable, table, &error)) std::fprintf(stderr, "%s\n", error.c_str());
    SetAeroTable(kTable, table);
    FlightModelTestMode() = 1;
    std::mt19937 rng(1916);
    std::uniform_real_distribution<float> speed(40, 200), flow(-40, 40), incidence(-25, 45), alt(0, 21000);
    for (int i = 0; i < kCalls; ++i) {
      // The factor turns degrees into radians for the sine and cosine below: 100 ft/s at 30
      // degrees gives forward 86.6 and vertical 50.
      const float v = speed(rng), phi = flow(rng) * 0.017453292f;
      const float a = alt(rng);
      // The first value, k, turns speed into a Mach number, 200 / 1116.7 being about 0.18, and is
      // the same for each case whatever its altitude. Density does follow altitude, from 0.002377
      // at 0 ft down to about 0.00123 at 21,000 ft.
      cases.push_back({1.0f / 1116.7f, 0.002377f * std::pow(1 - 7.03e-6f * a, 4.14f), v * std::cos(phi), v * std::sin(phi),
                       incidence(rng)});
      altitudes.push_back(a);
      speeds.push_back(v);
    }
  }
};

// Built on the first call and kept until exit. main makes that call before the benchmarks run,
// which keeps the million random draws out of their time.
Bench& TheBench() {
  static Bench b;
  return b;
}

// The reference: the same element in double, written plainly.
double RefCurve(const std::vector<AeroPoint>& c, double x) {
  // The two end checks clamp x and also protect the search: with x strictly inside the curve,
  // upper_bound can return neither begin nor end, so both neighbours exist. They also have lo.x <=
  // x < hi.x, so the division is never by zero. The curve must be non-empty and sorted by x.
  // Between (0, 0) and (10, 1), x = 4 gives 0.4.
  if (x <= c.front().x) return c.front().y;
  if (x >= c.back().x) return c.back().y;
  const auto it = std::upper_bound(c.begin(), c.end(), x, [](double v, const AeroPoint& p) { return v < p.x; });
  const AeroPoint& lo = *(it - 1);
  const AeroPoint& hi = *it;
  return lo.y + (x - lo.x) * (hi.y - lo.y) / (hi.x - lo.x);
}

// Angles are in degrees throughout and converted only at each sine or cosine. Returns the moment
// and hands back the two forces through normal and axial.
double RefElement(const AeroTable& t, const Case& c, double& normal, double& axial) {
  const double deg = M_PI / 180.0;
  double phi = c.vertical == 0 ? 0 : c.forward == 0 ? (c.vertical > 0 ? 90 : -90) : std::atan2(c.vertical, c.forward) / deg;
  double alpha = c.incidence - phi;
  // Brings the angle back into -180 to 180, so 270 becomes -90. The cases drawn in Bench stay
  // between -65 and 85 and do not need it.
  if (alpha > 180 || alpha < -180) {
    alpha = std::fmod(alpha, 360.0);
    if (alpha > 180) alpha -= 360;
    if (alpha < -180) alpha += 360;
  }
  const double v2 = double(c.forward) * c.forward + double(c.vertical) * c.vertical;
  const double mach = std::sqrt(v2) * c.k, q = 0.5 * c.density * v2;
  // Inside the curve's range lift comes from the table; outside it follows a double-angle sine
  // that peaks at h[3] when the angle is 45 degrees past h[2] and returns to zero at 90.
  auto lift = [&](double a) {
    return t.lift.front().x <= a && a <= t.lift.back().x ? RefCurve(t.lift, a) : t.h[3] * std::sin(2 * (a - t.h[2]) * deg);
  };
  // Only the part of the lift that differs from its value at zero angle is scaled for Mach. At
  // Mach 0.179 the factor is about 1.016, so cl0 = 0.2 and a table lift of 1.2 give 1.216. Mach
  // must stay below 1 or the root fails.
  const double factor = 1.0 / std::sqrt(1.0 - mach * mach);
  const double cl0 = lift(0), cl = cl0 + (lift(alpha) - cl0) * factor;
  // Between h[1] and h[0] drag grows with the square of lift: cl = 1 adds 200 / (pi * 900), about
  // 0.071. Outside that band it follows a sine of the angle. The 30 and 200 here and the 20 in qa
  // match the literals BM_Element passes, so they must change together.
  double cd = t.h[1] <= alpha && alpha <= t.h[0] ? t.h[6] + cl * cl * 200.0 / (M_PI * 30.0 * 30.0)
                                                 : t.h[6] + std::fabs(t.h[4] * std::sin((alpha - t.h[2]) * deg));
  cd /= std::sqrt(1.0 - mach * mach);
  const double cm = t.moment.front().x <= alpha && alpha <= t.moment.back().x ? RefCurve(t.moment, alpha)
                                                                              : t.h[5] * std::sin(alpha * deg);
  const double qa = q * 20.0, l = qa * cl, d = qa * cd;
  // Turns lift and drag from the flow's direction into the element's own axes; at phi = 0 normal
  // is simply lift and axial is drag.
  normal = l * std::cos(phi * deg) - d * std::sin(phi * deg);
  axial = d * std::cos(phi * deg) + l * std::sin(phi * deg);
  return qa * cm;
}

void Count(benchmark::State& state) { state.SetItemsProcessed(int64_t(state.iterations()) * kCalls); }

void BM_Element(benchmark::State& state) {
  Bench& b = TheBench();
  for (auto _ : state) {
    float sum = 0;
    for (const Case& c : b.cases) {
      float n, x;
      sum += EvaluateAeroElement(kTable, c.k, c.density, 30, 200, 20, c.forward, c.vertical, c.incidence, false, n, x);
      // Both output forces go into the sum along with the moment, so none of the three results can
      // be optimised away as unused.
      sum += n + x;
    }
    benchmark::DoNotOptimize(sum);
  }
  Count(state);
}

void BM_ElementReference(benchmark::State& state) {
  Bench& b = TheBench();
  for (auto _ : state) {
    double sum = 0;
    for (const Case& c : b.cases) {
      double n, x;
      sum += RefElement(b.table, c, n, x);
      sum += n + x;
    }
    benchmark::DoNotOptimize(sum);
  }
  Count(state);
}

void BM_Atmosphere(benchmark::State& state) {
  Bench& b = TheBench();
  for (auto _ : state) {
    float sum = 0;
    for (int i = 0; i < kCalls; ++i) {
      float mach;
      sum += AirDensityAndMach(mach, b.speeds[size_t(i)], b.altitudes[size_t(i)]) + mach;
    }
    benchmark::DoNotOptimize(sum);
  }
  Count(state);
}

void BM_AtmosphereReference(benchmark::State& state) {
  Bench& b = TheBench();
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < kCalls; ++i) {
      const double alt = b.altitudes[size_t(i)], sigma = 1.0 - 7.03e-6 * alt;
      // The fixed temperature above 35,000 ft is not reached by these altitudes, which stop at
      // 21,000. At 0 ft, sqrt(2402.82 * 519) is about 1116.7 ft/s, the speed whose reciprocal
      // Bench uses for k.
      const double temp = alt >= 35000 ? 390.0 : 519.0 * sigma;
      sum += 0.002377 * std::pow(sigma, 4.14) + b.speeds[size_t(i)] / std::sqrt(2402.82 * temp);
    }
    benchmark::DoNotOptimize(sum);
  }
  Count(state);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("element", BM_Element)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("element_reference", BM_ElementReference)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("atmosphere", BM_Atmosphere)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("atmosphere_reference", BM_AtmosphereReference)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TheBench();
  bench::RateReporter collector;
  // Both report streams go to stderr so that stdout carries nothing but the JSON object.
  collector.SetOutputStream(&std::cerr);
  collector.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&collector);
  auto rate = [&](const char* name) { return collector.rate[name]; };
  // A reference with no rate gives a ratio of 0 rather than an infinity or NaN, which JSON cannot
  // hold.
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  std::printf(
      "{\"calls\": %d, \"element_per_s\": %.4g, \"element_reference_per_s\": %.4g, \"atmosphere_per_s\": %.4g, "
      "\"atmosphere_reference_per_s\": %.4g, \"element_over_reference\": %.3f, \"atmosphere_over_reference\": %.3f}\n",
      kCalls, rate("element"), rate("element_reference"), rate("atmosphere"), rate("atmosphere_reference"),
      ratio(rate("element"), rate("element_reference")), ratio(rate("atmosphere"), rate("atmosphere_reference")));
  benchmark::Shutdown();
  return 0;
}
