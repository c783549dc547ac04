// Flight-model records from arbitrary bytes: the loader takes only finite records within broad
// bounds (a refused one is left zero), and whatever it gives flies 100 steps of fuzzed controls
// under the sanitizers.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "aircraft/flight_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::vector<uint8_t> bytes(data, data + size);  // exactly the input, so any over-read is caught
  FMParamRecord r;
  const FMRecordProblem problem = ParseFMRecord(bytes.data(), bytes.size(), r);
  if (problem != FMRecordProblem::None) {
    for (float f : r.field)
      if (f != 0.0f) __builtin_trap();
  }
  // Controls and the start from the bytes after the record.
  float c[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  for (size_t i = 0; i < 8 && size_t(kFMRecordSize) + 4 * (i + 1) <= size; ++i) {
    std::memcpy(&c[i], bytes.data() + kFMRecordSize + 4 * i, 4);
    if (!std::isfinite(c[i]) || std::fabs(c[i]) > 1000.0f) c[i] = 0;
  }
  for (bool full : {true, false}) {
    FlightModel* m = FlightModel::CreateFromRecord(1, full, r);
    m->SetPlayersFlightModel(true);
    m->Init({0, 0, 3000}, {c[4], c[5] * 0.09f, c[6] * 0.18f}, std::fabs(c[7]) * 0.3f);
    m->SetControls(c[0] * 0.1f, c[1] * 0.1f, std::fabs(c[2]) * 0.1f, c[3] * 0.1f);
    for (int i = 0; i < 100; ++i) {
      m->Step(0.05f, 3000);
      m->ApplyTorqueRoll(50);
    }
    // The zero record has no divisor left to guard: it must fall, finite.
    if (problem != FMRecordProblem::None && !std::isfinite(m->GetPosition().z)) __builtin_trap();
    FlightModel::Destroy(m);
  }
  return 0;
}
