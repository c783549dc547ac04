#include "frame/sky_wiring.h"

#include "flight/flight_room.h"
#include "render3d/face/render_face.h"
#include "render3d/view/celestial.h"
#include "world/sim_world.h"

namespace {

void MakeSky(int32_t, float) {
  SimWorld& w = SimWorld::Get();
  CreateSunAndMoon();
  // The date holds the Julian day number less one.
  SetCelestialTime(kFlightOriginLatitude, kFlightOriginLongitude, w.date.value + 1, w.timeOfDay.ms);
  // The bodies find their places and their light at once, not a minute into the flight.
  UpdateCelestialObjects(0, 0.0f, Vector3{});
}

}  // namespace

void WireSky() {
  RenderFace face = GetRenderFace();
  face.sky = &GetRealSkyFace();
  SetRenderFace(face);
  SetFlightStep("sky", &MakeSky);
}
