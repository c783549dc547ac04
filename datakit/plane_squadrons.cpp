/*
 * Generates sample pairs of plane type and squadron number, packs them into fixed-size records and
 * writes them to data/planesq.DAT as build step 215. A failed write is reported through Fail and
 * returned as false.
 */
#include "datakit/plane_squadrons.h"

#include <filesystem>
#include <string>

#include "services/record_layout.h"
#include "datakit/datakit.h"
#include "datakit/record_file_writer.h"
#include "gfx/chunk_file.h"

namespace datakit {

std::vector<PlaneSquadronPair> SamplePlaneSquadrons() {
  std::vector<PlaneSquadronPair> out;
  // Written newest type first, so the reader's sort matters.
  for (int32_t t = kPlaneTypeCount - 1; t >= 0; --t) {
    // The ranges 20-24, 1-9 and 192-197 don't overlap, so no type repeats a number: type 8 gets
    // 23, 9 and 194.
    out.push_back({t, 20 + t % 5});
    out.push_back({t, 1 + t % 9});
    if (t % 4 == 0) out.push_back({t, 192 + t % 6});
  }
  return out;
}

std::vector<uint8_t> BuildPlaneSquadronFile(const std::vector<PlaneSquadronPair>& pairs) {
  return BuildRecordTable(pairs, kPlaneSquadronRecordSize);
}

namespace {
bool WritePlaneSquadrons(const std::filesystem::path& out) {
  const std::vector<uint8_t> bytes = BuildPlaneSquadronFile(SamplePlaneSquadrons());
  const std::string path = (out / "data" / "planesq.DAT").string();
  if (!chunkio::WriteWholeFile(path.c_str(), bytes)) {
    Fail("cannot write " + path);
    return false;
  }
  return true;
}
}  // namespace

DATAKIT_BUILD_STEP(215, "plane-squadron paints", WritePlaneSquadrons);

}  // namespace datakit
