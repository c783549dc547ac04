// The flight's camera controller: where the camera is and where it looks, by the view commands
// (0xff100700-0xff100741), written into the view every frame, with the cockpit view mode and the
// head's look angles told to the cockpit state.
//
// Built so far: the controller's life (its camera object in the registry, the view keys), the
// cockpit views (forward, the side and rear views, forward and up, the panel, the map, the raised
// views and straight up) and the cockpit camera riding on the view target. The view target is
// the player's aircraft, which the aircraft manager will give through its source; until then
// there is none and the camera stays where it is. The tracking, outside, path and orbit views are
// bound but still do nothing.
#pragma once
#include <cstdint>

#include "render3d/math/vector3.h"

class Entity;
class EntityRegistry;

// What the controller writes into its view: angles (radians), position (world units), velocity.
struct ViewPose {
  Vector3 position, angles, velocity;
};

// The entity viewed for a target mode (0 the player's aircraft, 1-8 the other choices); null when
// there is none. Without a source there is never one.
using ViewTargetSource = Entity* (*)(int32_t mode, Entity* after);
void SetViewTargetSource(ViewTargetSource source);

constexpr uint32_t kViewCommandFirst = 0xff100700, kViewCommandLast = 0xff100741;
constexpr uint32_t kViewLastCockpit = 0xff100700, kViewForward = 0xff100701, kViewForwardUp = 0xff100709,
                   kViewPanel = 0xff10070a, kViewMap = 0xff10070b, kViewUp = 0xff100718, kViewForwardUp2 = 0xff100719;
// A view target 3 miles or more from the camera gives way to the player's aircraft.
constexpr float kViewTargetReach = 126720.0f;

class FlightViewController {
 public:
  // Makes the camera object (class 5) in the registry, enters the forward cockpit view, runs the
  // cockpit camera once into the view's pose and binds the view commands (remap list 4).
  FlightViewController(EntityRegistry& registry, ViewPose& pose);
  // Lets both targets and the camera object go, deactivates remap lists 4, 5 and 14 and unbinds
  // every view command.
  ~FlightViewController();
  FlightViewController(const FlightViewController&) = delete;
  FlightViewController& operator=(const FlightViewController&) = delete;

  // One command as its event brings it (value: the event's analog value).
  void Dispatch(uint32_t command, float value);
  // Every frame before the 3D pass: the targets checked, then the camera of the view type.
  void Update(ViewPose& pose);
  int32_t IsCockpitView() const { return viewType == 0 || viewType == 1 ? 1 : 0; }
  uint32_t CurrentCommand() const { return current; }

  void SetViewTarget(Entity* entity);
  void SetSecondaryTarget(Entity* entity);

  float headYaw = 0, headPitch = 0;  // degrees
  Entity* viewTarget = nullptr;
  Entity* secondaryTarget = nullptr;
  int32_t viewType = 0;  // 0 cockpit, 1 tracking, 2 outside, 3 path-trailing, 4 orbit
  uint32_t current = kViewLastCockpit, previous = 0;
  uint32_t lastCockpitCommand = kViewForward;
  float zoom = 0.75f;
  int32_t outside = 0, lookAroundAllowed = 0, freeLook = 0, lockAllowed = 0;
  Entity* cameraObject = nullptr;

 private:
  void EnterCockpitView(uint32_t command, float value);
  void CockpitCamera(ViewPose& pose) const;

  EntityRegistry& registry_;
};

// The controller of the running flight, or null.
FlightViewController* CurrentViewController();
// The current controller's view command, 0 without one (the flight room's view command source).
uint32_t CurrentViewCommand();
