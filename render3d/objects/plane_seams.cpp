/*
 * Answers the aircraft displays' questions about size, side, paint and shadow through one
 * installed set of function pointers. SetPlaneSeams replaces the whole set at once, and a state
 * reset puts back an empty one. While a hook is unset, its question gets a fixed fallback here.
 * The flight's shadow maker wraps an ObjShadow behind the PlaneShadow interface.
 */
#include "render3d/objects/plane_seams.h"

#include <memory>
#include <new>

#include "render3d/objects/shadows.h"
#include "render3d/shapes/light_set.h"
#include "services/state_reset.h"

namespace {

// Built on first use, so static initialisers in other files can call it in any order.
PlaneSeams& Seams() {
  static PlaneSeams seams;
  return seams;
}

const bool kRegistered = RegisterStateReset([] { Seams() = PlaneSeams{}; });

class GroundPlaneShadow : public PlaneShadow {
 public:
  void Update(const float p[3], const float a[3]) override {
    shadow.Update({p[0], p[1], p[2]}, {a[0], a[1], a[2]}, LightSet::ActiveSunDirection());
  }
  bool Visible() const override { return shadow.visible != 0; }
  void ClearRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override {
    shadow.EraseRect(left, top, right, bottom);
  }
  void Restore() override { shadow.RefreshTexture(); }
  ObjShadow* Ground() override { return &shadow; }
  ObjShadow shadow;
};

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
  // A negative side means no such entity and becomes 4; others keep their low byte.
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

PlaneShadow* MakeGroundPlaneShadow(int32_t size, uint32_t kind) {
  // Held by unique_ptr so that a failed Load frees the shadow on the early return.
  std::unique_ptr<GroundPlaneShadow> s(new (std::nothrow) GroundPlaneShadow);
  // Level 1: the aircraft's shadows are translucent.
  if (!s || !s->shadow.Load(size, static_cast<int32_t>(kind & 0xFF), 1)) return nullptr;
  return s.release();
}
