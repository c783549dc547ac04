#include "frame/cockpit_wiring.h"

#include <cstdio>

#include "render3d/face/render_face.h"
#include "render3d/objects/cockpit_object.h"
#include "render3d/objects/plane_seams.h"
#include "render3d/view/sky_manager.h"
#include "render3d/view/world_view.h"
#include "services/resource_stream.h"
#include "shell/paint_assign_table.h"
#include "world/cockpit_state.h"
#include "world/entity_registry.h"
#include "world/obj_dat.h"
#include "world/sim_world.h"
#include "world/weather.h"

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

// The player's table only for the player's aircraft (table 0), the squadron's for everyone.
const PaintScheme* PaintAssignment(int32_t table, int32_t type, int32_t squadron) {
  return (table == 0 ? PlayerPaintTable() : SquadronPaintTable()).SchemeFor(type, squadron);
}

// Switches the flight palette to a set and shows it. A set that cannot be read would leave the
// manager without a palette, so the one in place stays then.
void ShowPaletteSet(uint32_t id) {
  char name[16];
  std::snprintf(name, sizeof name, "%08x.spl", id);
  ResourceStream probe;
  if (!probe.Open(name)) return;
  probe.Close();
  PaletteManager& palette = SimWorld::Get().paletteManager;
  palette.LoadSimPalette(static_cast<int32_t>(id));
  palette.Update();
}

// The cockpit's palette modes are sets: 5 the map's (no paint overlay merged), 1 the flight's own
// set of the weather, with the overlay.
void SetCockpitPaletteMode(int32_t mode, int32_t) {
  ShowPaletteSet(static_cast<uint32_t>(mode == 1 ? PaletteSetForWeather(SyncWindLevel()) : mode));
}

// This frame's time as the world view took it (0 while paused).
float ViewFrameSeconds() {
  const WorldView* view = GetWorldViewSet().Held();
  return view ? static_cast<float>(view->lastFrameMs) * 0.001f : 0.0f;
}

}  // namespace

void WireCockpit() {
  PlaneSeams planes;
  planes.sizeCategory = [](uint32_t c, uint32_t t) { return GetAircraftSizeCategory(c, t); };
  planes.squadronSide = SquadronSide;
  planes.paintAssignment = PaintAssignment;
  planes.makeShadow = MakeGroundPlaneShadow;
  SetPlaneSeams(planes);
  CockpitSeams seams;
  seams.viewMode = [] { return CockpitState::GetViewMode(); };
  seams.eyeOffset = [] { return *CockpitState::EyeOffset(); };
  seams.lookAngles = [] { return *CockpitState::LookAngles(); };
  seams.holdPropeller = [] { return (SimWorld::Get().flags & kWorldPaused) != 0; };
  seams.frameSeconds = ViewFrameSeconds;
  seams.loadPalette = [](uint32_t id) { ShowPaletteSet(id); };
  seams.setPaletteMode = SetCockpitPaletteMode;
  SetCockpitSeams(seams);
  CockpitFace& face = Face();
  face.cockpit.InitParts();
  SetPlayerCockpit(&face.cockpit);
  RenderFace installed = GetRenderFace();
  installed.cockpit = &face;
  SetRenderFace(installed);
}
