/*
 * Turns view commands into a head direction and a cockpit view mode, and rides the camera on an
 * entity. A bound key reaches DispatchViewCommand, which hands it to the controller in g_m;
 * EnterCockpitView then looks the command up in the table and stores the head's yaw and pitch.
 * Update later combines those angles with the target's attitude and writes the pose. A target
 * source set before the controller is built gives it a target at once; otherwise Update keeps
 * asking while there is none.
 */
#include "flight/view_controller.h"

#include "render3d/math/transform.h"
#include "services/command_bindings.h"
#include "services/input_devices.h"
#include "services/state_reset.h"
#include "world/cockpit_state.h"
#include "world/entity.h"
#include "world/entity_registry.h"

namespace {

constexpr float kDegrees = 0.0174532925f;

struct CockpitView {
  uint32_t command;
  float yaw, pitch;  // degrees
  int32_t mode;      // the cockpit view mode
};
// Yaw counts to the right, so 90 looks right and 270 left. Two commands share the row values 0,
// 16, 0: both forward-and-up keys give the same picture but stay distinct as the current command.
constexpr CockpitView kCockpitViews[] = {
    {0xff100701, 0, 0, 1},     {0xff100702, 270, 0, 4},   {0xff100703, 315, 0, 7},   {0xff100704, 225, 0, 9},
    {0xff100705, 90, 0, 5},    {0xff100706, 45, 0, 8},    {0xff100707, 135, 0, 10},  {0xff100708, 180, 0, 6},
    {0xff100709, 0, 16, 0},    {0xff10070a, 0, -11, 2},   {0xff10070b, 0, 0, 3},     {0xff100710, 0, 45, 11},
    {0xff100711, 45, 45, 12},  {0xff100712, 90, 45, 13},  {0xff100713, 135, 45, 14}, {0xff100714, 180, 45, 15},
    {0xff100715, 225, 45, 16}, {0xff100716, 270, 45, 17}, {0xff100717, 315, 45, 18}, {0xff100718, 0, 90, 19},
    {0xff100719, 0, 16, 0},
};

const CockpitView* FindCockpitView(uint32_t command) {
  for (const CockpitView& v : kCockpitViews)
    if (v.command == command) return &v;
  return nullptr;
}

struct Module {
  FlightViewController* current = nullptr;
  ViewTargetSource targets = nullptr;
};
Module g_m;
// The reset only forgets the pointers; it neither deletes the controller nor releases its
// references.
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset([] { g_m = Module{}; });

Entity* ViewTarget(int32_t mode, Entity* after) { return g_m.targets ? g_m.targets(mode, after) : nullptr; }

// Returns 1 for a delivered event even if Dispatch ignores its command, so a bound key without a
// table row still counts as handled.
int32_t DispatchViewCommand(InputEvent* event) {
  if (event == nullptr || g_m.current == nullptr) return 0;
  g_m.current->Dispatch(event->code, event->value);
  return 1;
}

float Distance(const Vector3& a, const Vector3& b) { return (a - b).Length(); }

// The rotation of a head turned by yaw and raised by pitch (degrees).
Transform3 HeadRotation(float yaw, float pitch) {
  Transform3 head;
  // Yaw is negated because Euler z grows to the left: 90 degrees right becomes about -1.571
  // radians.
  TransformFromEuler(Vector3{pitch * kDegrees, 0.0f, -yaw * kDegrees}, head);
  return head;
}

}  // namespace

void SetViewTargetSource(ViewTargetSource source) { g_m.targets = source; }
FlightViewController* CurrentViewController() { return g_m.current; }
uint32_t CurrentViewCommand() { return g_m.current ? g_m.current->CurrentCommand() : 0; }

FlightViewController::FlightViewController(EntityRegistry& registry, ViewPose& pose) : registry_(registry) {
  g_m.current = this;
  cameraObject = new Entity(EntityClass::kViewPlaceholder, 0);
  // On a refused Add the object is deleted and the pointer nulled, so later uses test for null.
  if (!registry_.Add(cameraObject)) {
    delete cameraObject;
    cameraObject = nullptr;
  } else {
    cameraObject->AddReference();
  }
  current = kViewLastCockpit;
  // This also fetches the view target, so the camera object's position can only be copied from it
  // afterwards.
  Dispatch(kViewForward, 0.0f);
  if (viewTarget && cameraObject) cameraObject->position = viewTarget->position;
  SetSecondaryTarget(ViewTarget(2, nullptr));
  CockpitCamera(pose);
  // Keys are bound last, once the controller has a valid view and pose for a command to act on.
  for (uint32_t c = kViewCommandFirst; c <= kViewCommandLast; ++c) BindCommandHandler(c, &DispatchViewCommand, 1);
  ActivateRemapList(4);
}

FlightViewController::~FlightViewController() {
  SetViewTarget(nullptr);
  SetSecondaryTarget(nullptr);
  if (cameraObject) {
    cameraObject->ReleaseReference();
    // Only the last holder removes and frees the object; with other references left it stays
    // registered.
    if (cameraObject->referenceCount == 0) {
      registry_.Remove(cameraObject);
      delete cameraObject;
    }
  }
  for (int32_t list : {4, 5, 14}) DeactivateRemapList(list);
  for (uint32_t c = kViewCommandFirst; c <= kViewCommandLast; ++c) UnbindCommandHandler(c);
  // A controller made later has already replaced this pointer and must not be cleared by an older
  // one.
  if (g_m.current == this) g_m.current = nullptr;
}

void FlightViewController::SetViewTarget(Entity* entity) {
  // Without this return, setting the same entity again would drop its count before raising it.
  if (entity == viewTarget) return;
  if (viewTarget) viewTarget->ReleaseReference();
  viewTarget = entity;
  if (viewTarget) viewTarget->AddReference();
}

void FlightViewController::SetSecondaryTarget(Entity* entity) {
  if (entity == secondaryTarget) return;
  if (secondaryTarget) secondaryTarget->ReleaseReference();
  secondaryTarget = entity;
  if (secondaryTarget) secondaryTarget->AddReference();
}

void FlightViewController::Dispatch(uint32_t command, float value) {
  if (command == kViewLastCockpit || FindCockpitView(command)) EnterCockpitView(command, value);
}

void FlightViewController::EnterCockpitView(uint32_t command, float value) {
  // Already in a cockpit view there is nothing to go back to, so state and previous stay
  // untouched.
  if (command == kViewLastCockpit && IsCockpitView()) return;
  if ((command == kViewForwardUp || command == kViewForwardUp2) && command == current && value != 0.0f)
    command = kViewForward;
  // The map pressed again goes back to the view before it.
  if (command == kViewMap && current == kViewMap) command = previous != kViewMap && previous != 0 ? previous : kViewForward;
  // Example: from 0xff100705 the map stores previous = 0xff100705; the second press has by now
  // swapped the command for that value, so current returns to it.
  previous = current;
  current = command == kViewLastCockpit ? lastCockpitCommand : command;
  const CockpitView* view = FindCockpitView(current);
  // Covers a remembered command without a table row; view is non-null from here on.
  if (view == nullptr) {
    current = kViewForward;
    view = FindCockpitView(current);
  }
  viewType = 0;
  outside = lookAroundAllowed = lockAllowed = 0;
  freeLook = 0;
  SetViewTarget(ViewTarget(0, nullptr));
  headYaw = view->yaw;
  headPitch = view->pitch;
  CockpitState::SetViewMode(view->mode);
  if (view->mode > 3) {
    // The cockpit turns its own picture by the head's look: the angles of the head's inverse.
    const Transform3 head = HeadRotation(headYaw, headPitch);
    // A rotation's inverse is its transpose, so the three off-diagonal pairs swap and the copied
    // diagonal stays.
    Rotation3 inverse = head.rotation;
    inverse.r10 = head.rotation.r01, inverse.r01 = head.rotation.r10;
    inverse.r20 = head.rotation.r02, inverse.r02 = head.rotation.r20;
    inverse.r21 = head.rotation.r12, inverse.r12 = head.rotation.r21;
    Vector3 look;
    GetEulerAngles(look, inverse);
    CockpitState::SetLookAngles(look);
    CockpitState::SetEyeOffset(Vector3{});
  }
  lastCockpitCommand = current;
}

void FlightViewController::Update(ViewPose& pose) {
  // The distance is to the camera of the previous pass, since the pose is rewritten below. If the
  // source answers with the same entity, nothing changes.
  if (viewTarget == nullptr || Distance(viewTarget->position, pose.position) >= kViewTargetReach)
    SetViewTarget(ViewTarget(0, nullptr));
  if (secondaryTarget == nullptr || Distance(secondaryTarget->position, pose.position) >= kViewTargetReach)
    SetSecondaryTarget(nullptr);
  if (viewType == 0) CockpitCamera(pose);
}

void FlightViewController::CockpitCamera(ViewPose& pose) const {
  if (viewTarget == nullptr) return;
  Transform3 body;
  TransformFromEuler(viewTarget->angles, body);
  body.translation = viewTarget->position;
  // The offset is in the target's own axes: at (1000, 2000, 3000), turned a quarter left, (0, -8,
  // 16) lands at (1008, 2000, 3016).
  TransformPoint(Vector3{0.0f, -8.0f, 16.0f}, body, pose.position);
  pose.velocity = viewTarget->velocity;
  const Transform3 head = HeadRotation(headYaw, headPitch);
  Transform3 composed;
  // Head angles count from the target's heading: a quarter left plus a head turned 90 right gives
  // a camera z angle of 0.
  MultiplyTransforms(head, body, composed);
  GetEulerAngles(pose.angles, composed.rotation);
}
