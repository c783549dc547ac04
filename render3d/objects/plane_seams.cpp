#include "render3d/objects/plane_seams.h"

#include "services/state_reset.h"

namespace {

PlaneSeams& Seams() {
  static PlaneSeams seams;
  return seams;
}

const bool kRegistered = RegisterStateReset([] { Seams() = PlaneSeams{}; });

}  // namespace

void SetPlaneSeams(const PlaneSeams& seams) { Seams() = seams; }
const PlaneSeams& GetPlaneSeams() { return Seams(); }

int32_t PlaneSizeCategory(uint32_t c, uint32_t t) {
  if (Seams().sizeCategory) return Seams().sizeCategory(c, t);
  if (c != 3) return 0;
  if (t == 0 || t == 19) return 1;
  return t == 10 || t == 34 ? 3 : 2;
}

uint32_t PlaneNationOf(uint32_t squadron) {
  if (squadron > 190 || !Seams().squadronSide) return 4;
  const int32_t side = Seams().squadronSide(squadron);
  return side < 0 ? 4u : static_cast<uint32_t>(side & 0xFF);
}

const PaintScheme* AssignedPaintScheme(int32_t type, int32_t squadron) {
  if (!Seams().paintAssignment) return nullptr;
  if (const PaintScheme* s = Seams().paintAssignment(0, type, squadron)) return s;
  return Seams().paintAssignment(1, type, squadron);
}

PlaneShadow* MakePlaneShadow(int32_t size, uint32_t kind) {
  return Seams().makeShadow ? Seams().makeShadow(size, kind) : nullptr;
}
