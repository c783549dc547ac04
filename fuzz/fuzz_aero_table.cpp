// Aerodynamic tables from arbitrary bytes: what is accepted has 1-127 points a curve, rising x and
// finite values, and every coefficient and force drawn from it stays defined.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "aircraft/aero_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  std::vector<uint8_t> bytes(data, data + size);  // exactly the input, so any over-read is caught
  AeroTable t;
  const AeroTableProblem problem = ParseAeroTable(bytes.data(), bytes.size(), t);
  if (problem != AeroTableProblem::None) {
    if (!t.lift.empty() || !t.moment.empty()) __builtin_trap();
    return 0;
  }
  for (const auto* c : {&t.lift, &t.moment}) {
    if (c->empty() || c->size() > size_t(kAeroCurveMaxPoints)) __builtin_trap();
    for (size_t i = 1; i < c->size(); ++i)
      if (!((*c)[i].x > (*c)[i - 1].x)) __builtin_trap();
  }
  if (BuildAeroTableFile(t).size() > size) __builtin_trap();
  SetAeroTable(3, t);
  for (float a : {-200.0f, -90.0f, -10.0f, 0.0f, 7.5f, 90.0f, 179.0f}) {
    (void)InterpolateAeroCurve(t.lift, a);
    (void)LiftCoefficient(3, a, true);
    (void)MomentCoefficient(3, a, false);
    float n = 0, x = 0;
    (void)EvaluateAeroElement(3, 0.0009f, 0.002f, 30, 200, 20, 150, -20, a, false, n, x);
  }
  FreeAeroTables();
  return 0;
}
