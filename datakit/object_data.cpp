#include "datakit/object_data.h"

#include <cmath>
#include <filesystem>
#include <string>

#include "services/record_layout.h"
#include "datakit/datakit.h"
#include "datakit/mesh_maker.h"
#include "datakit/record_file_writer.h"
#include "gfx/chunk_file.h"

namespace datakit {

ObjDatRecord MakeObjDatRecord(uint32_t entityClass, uint32_t type, uint32_t hitPoints, const float box[6]) {
  ObjDatRecord r;
  r.entityClass = entityClass;
  r.type = type;
  r.damage = hitPoints;
  r.dotColor = 16;  // a dark speck against the sky and the fields
  for (int i = 0; i < 6; ++i) r.box[i] = box[i];
  const double dx = box[3] - box[0], dy = box[4] - box[1], dz = box[5] - box[2];
  r.ranges[0] = static_cast<int32_t>(16.0 * std::sqrt(dx * dx + dy * dy + dz * dz));
  r.baseRange = r.ranges[0];
  // The shadow lies under the footprint, a foot deep, in the shape's units (world units, z up).
  const float shadow[6] = {box[0], box[1], 0.0f, box[3], box[4], 1.0f};
  for (int i = 0; i < 6; ++i) r.shadowBox[i] = shadow[i] * kWorldUnitsPerFoot;
  return r;
}

std::vector<ObjDatRecord> SampleObjDat() {
  std::vector<ObjDatRecord> out;
  auto add = [&out](uint32_t c, uint32_t t, uint32_t hp, float xn, float zn, float yn, float xp, float zp, float yp,
                    uint32_t shadow, bool burns) {
    // The rows below give width, height, then length; the table stores x, y (forward), z (up).
    const float box[6] = {xn, yn, zn, xp, yp, zp};
    ObjDatRecord r = MakeObjDatRecord(c, t, hp, box);
    r.shadow = shadow;
    r.flammable = burns ? 1 : 0;
    out.push_back(r);
  };
  // Anything without a record of its own: a ten-foot crate.
  add(kObjDatAny, kObjDatAny, 10, -5, 0, -5, 5, 10, 5, 0, false);
  // Aircraft: the small scouts, the two-seaters and the big bombers (spans of 24, 36 and 76 ft).
  add(3, kObjDatAny, 100, -18, -5, -13, 18, 5, 13, 1, true);
  for (uint32_t t = 0; t < 44; ++t) {
    if (t == 0 || t == 19)
      add(3, t, 60, -12, -4, -10, 12, 4, 10, 1, true);
    else if (t == 10 || t == 34)
      add(3, t, 260, -38, -8, -20, 38, 8, 20, 1, true);
    else
      add(3, t, 100, -18, -5, -13, 18, 5, 13, 1, true);
  }
  add(1, kObjDatAny, 2000, -400, 0, -400, 400, 20, 400, 0, false);    // brigade camp
  add(2, kObjDatAny, 1500, -150, 0, -150, 150, 60, 150, 0, false);    // landmark
  add(4, kObjDatAny, 5, -1, 0, -1, 1, 6, 1, 0, false);                // soldier
  add(6, kObjDatAny, 40, -9, 0, -4, 9, 8, 4, 2, true);                // lorry
  add(7, kObjDatAny, 60, -6, 0, -5, 6, 9, 5, 2, false);               // anti-aircraft gun
  add(8, kObjDatAny, 80, -30, 0, -30, 30, 6, 30, 0, false);           // column on the march
  add(9, kObjDatAny, 300, -20, 0, -12, 20, 30, 12, 3, true);          // farmhouse
  // A hangar: the overall box, then its hall and its lean-to, for the hit tests.
  add(9, 0, 400, -40, 0, -30, 40, 35, 30, 3, true);
  add(9, 0, 400, -40, 0, -20, 40, 35, 30, 3, true);
  add(9, 0, 150, -40, 0, -30, 0, 12, -20, 3, true);
  add(9, 3, 120, -10, 0, -8, 10, 12, 8, 3, true);            // shed
  add(10, kObjDatAny, 1, -2, 0, -2, 2, 2, 2, 0, false);      // debris
  add(11, kObjDatAny, 1, -0.5f, -0.5f, -1, 0.5f, 0.5f, 1, 0, false);  // projectile
  add(12, kObjDatAny, 1, -15, 0, -15, 15, 30, 15, 0, false);  // explosion
  add(13, kObjDatAny, 1, -8, 0, -8, 8, 16, 8, 0, false);      // smoke ball
  add(18, kObjDatAny, 1, -6, 0, -6, 6, 14, 6, 0, false);      // fire
  add(19, kObjDatAny, 600, -60, 0, -60, 60, 25, 60, 3, true); // company billets
  return out;
}

std::vector<uint8_t> BuildObjDatFile(const std::vector<ObjDatRecord>& records) {
  return BuildRecordTable(records, kObjDatRecordSize);
}

namespace {
bool WriteObjDat(const std::filesystem::path& out) {
  const std::vector<uint8_t> bytes = BuildObjDatFile(SampleObjDat());
  const std::string path = (out / "data" / "OBJDAT.DAT").string();
  if (!chunkio::WriteWholeFile(path.c_str(), bytes)) {
    Fail("cannot write " + path);
    return false;
  }
  return true;
}
}  // namespace

DATAKIT_BUILD_STEP(210, "object data", WriteObjDat);

}  // namespace datakit
