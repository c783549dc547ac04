#include "frame/cockpit_wiring.h"

#include "render3d/face/render_face.h"
#include "render3d/objects/cockpit_object.h"
#include "render3d/objects/plane_seams.h"
#include "world/cockpit_state.h"
#include "world/entity_registry.h"
#include "world/obj_dat.h"
#include "world/sim_world.h"

namespace {

// The face's cockpit: the run's one cockpit display object.
class CockpitFace : public CockpitDisplay {
 public:
  void Invalidate() override { cockpit.Invalidate(); }
  void Unload() override { cockpit.Unload(); }
  void Prepare() override { cockpit.Prepare(0); }
  void DrawBackLayers() override { cockpit.DrawBackLayers(0); }
  void DrawFrontLayers() override { cockpit.DrawFrontLayers(0); }
  void DamageInstrument(float damage) override { cockpit.DamageRandomInstrument(damage); }
  void ResetInstruments() override { cockpit.ResetInstruments(); }
  TDCockpitObject cockpit;
};

CockpitFace& Face() {
  // Made once and kept for the run, as the world keeps its cockpit.
  static CockpitFace* face = new CockpitFace;
  return *face;
}

int32_t SquadronSide(uint32_t squadron) {
  EntityQuery* query = SimWorld::Get().registry.AcquireQuery();
  if (!query) return -1;
  query->SelectId(static_cast<int32_t>(squadron));
  const Entity* e = query->First();
  const int32_t side = e ? e->side : -1;
  SimWorld::Get().registry.ReleaseQuery(query);
  return side;
}

}  // namespace

void WireCockpit() {
  PlaneSeams planes;
  planes.sizeCategory = [](uint32_t c, uint32_t t) { return GetAircraftSizeCategory(c, t); };
  planes.squadronSide = SquadronSide;
  SetPlaneSeams(planes);
  CockpitSeams seams;
  seams.viewMode = [] { return CockpitState::GetViewMode(); };
  seams.eyeOffset = [] { return *CockpitState::EyeOffset(); };
  seams.lookAngles = [] { return *CockpitState::LookAngles(); };
  SetCockpitSeams(seams);
  CockpitFace& face = Face();
  face.cockpit.InitParts();
  SetPlayerCockpit(&face.cockpit);
  RenderFace installed = GetRenderFace();
  installed.cockpit = &face;
  SetRenderFace(installed);
}
