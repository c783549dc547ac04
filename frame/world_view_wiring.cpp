/*
 * Connects the flight's named steps and the renderer's hooks to the world view. WireWorldView only
 * registers functions; the view itself is made when the flight runs its world-view step.
 * SimWorld::worldView is the state the steps share: one step fills it, the controller step looks
 * it up, and the leave step clears it. The controller step therefore does nothing unless a view
 * was made before it.
 */
#include "frame/world_view_wiring.h"

#include "flight/flight_room.h"
#include "flight/view_controller.h"
#include "frame/mission_wiring.h"
#include "gfx/screen.h"
#include "render3d/face/render_face.h"
#include "render3d/terrain/terrain_scene.h"
#include "render3d/view/view_seams.h"
#include "render3d/view/world_view.h"
#include "services/pref_table.h"
#include "world/cockpit_state.h"
#include "world/sim_world.h"
#include "world/weather.h"

namespace {

// The flight's camera controller behind the view's seam: it reads the view's pose, moves it, and
// writes it back.
class FlightCamera final : public ViewController {
 public:
  // pose_ is declared before controller_, so it is filled before the controller's constructor
  // receives it; swapping the two members would hand over an unset pose.
  explicit FlightCamera(WorldView& view) : pose_{view.position, view.angles, view.velocity}, controller_(SimWorld::Get().registry, pose_) {
    Apply(view);
  }
  void Update(WorldView& view) override {
    // Rereading the view first carries into the controller whatever moved the view since the last
    // update.
    pose_ = ViewPose{view.position, view.angles, view.velocity};
    controller_.Update(pose_);
    Apply(view);
  }
  int32_t IsCockpitView() const override { return controller_.IsCockpitView(); }

 private:
  void Apply(WorldView& view) const {
    view.position = pose_.position;
    view.angles = pose_.angles;
    view.velocity = pose_.velocity;
  }
  ViewPose pose_;
  FlightViewController controller_;
};

// Null both when no view is held and when the held object is not a WorldView, so callers must test
// the result.
WorldView* HeldWorldView() { return dynamic_cast<WorldView*>(SimWorld::Get().worldView); }

void MakeWorldView(int32_t, float) {
  EnsureFlightMission();
  SimWorld& w = SimWorld::Get();
  WorldView* view = WorldView::Create(Screen().BackSurface(), nullptr, kFlightFieldOfView, kFlightProjectionDistance, 1);
  if (!view) return;
  // Until the set accepts the view, this function is its only owner and must delete it; worldView
  // is assigned only after that.
  if (!GetWorldViewSet().Add(view)) {
    delete view;
    return;
  }
  // Until aircraft fly and a controller moves the camera, the view stands where the player's
  // flight starts, level, looking north.
  const TerrainData* terrain = GetTerrainScene().GetTerrainData();
  // With no terrain data the ground counts as 0, so the height is kQuickStartAboveHighest alone.
  view->position = {kQuickStartX, kQuickStartY,
                    static_cast<float>(terrain ? terrain->highest : 0) + kQuickStartAboveHighest};
  w.worldView = view;
}

void MakeViewController(int32_t, float) {
  if (WorldView* view = HeldWorldView()) view->CreateViewController();
}

// The flight has taken the view out of the set already; its owner destroys it.
void DestroyWorldView(int32_t, float) {
  WorldView* view = HeldWorldView();
  if (!view) return;
  // The set and worldView both drop their pointers before the delete, so neither is left pointing
  // at a destroyed view.
  GetWorldViewSet().Remove(view);
  SimWorld::Get().worldView = nullptr;
  delete view;
}

}  // namespace

void WireWorldView() {
  // The face is copied, changed and set back, which keeps its other members as they were.
  RenderFace face = GetRenderFace();
  face.views = &GetWorldViewSet();
  SetRenderFace(face);
  SimWorld::Get().viewSet = &GetWorldViewSet();
  SetFlightStep("world-view", &MakeWorldView);
  SetFlightStep("view-controller", &MakeViewController);
  SetFlightStep("leave:display-objects", &DestroyWorldView);
  SetFlightViewCommandSource(&CurrentViewCommand);

  ViewSeams seams;
  seams.syncWindLevel = [] { return SyncWindLevel(); };
  seams.setWindLevel = [](int32_t level) { SetWindLevel(level); };
  seams.pickFlightWeather = [] { InitWindLevelOnce(); };
  seams.cloudDrift = [](float* x, float* y) {
    const Vector3 wind = WeatherState::Get().layerWind;
    *x = wind.x;
    *y = wind.y;
  };
  seams.random = [] { return SimWorld::Get().Random(); };
  seams.pref = [](int32_t index) { return GetPref(index); };
  seams.cockpitViewMode = [] { return CockpitState::GetViewMode(); };
  seams.paletteManager = []() -> PaletteManager* { return &SimWorld::Get().paletteManager; };
  seams.season = [] { return GetTerrainScene().season; };
  // The new camera is handed over as a raw pointer and not kept here; its constructor has already
  // written the pose back to the view.
  seams.makeViewController = [](WorldView& view) -> ViewController* { return new FlightCamera(view); };
  SetViewSeams(seams);
}
