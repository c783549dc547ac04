/*
 * Provides a render face that draws nothing: it records what callers ask of display objects,
 * computes ground heights from formulas and counts view renders. The factory pairs each object it
 * makes with an entry in records, which the object reaches by index and generation, so one that
 * outlives a Clear loses its link instead of touching newer entries. One shared NullRender holds
 * the pieces; InstallNullRenderFace hands its face to SetRenderFace, and a registered reset
 * returns it to its starting state.
 */
#include "render3d/null/null_render.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "services/state_reset.h"

namespace {

// Packs the class into the top 8 bits, the type into the next 8 and the variant into the low 16:
// 4, 2, 1 gives 0x04020001. The masks stop a negative type or variant from spilling into the
// fields above it.
uint32_t MakeId(int32_t classCode, int32_t type, int32_t variant) {
  return static_cast<uint32_t>(classCode) << 24 | (static_cast<uint32_t>(type) & 0xFF) << 16 |
         (static_cast<uint32_t>(variant) & 0xFFFF);
}

// One null object of any kind: it writes what it is asked into its record while the factory
// that made it still keeps that record.
template <class Base>
class NullObject : public Base {
 public:
  // The generation is copied so that Rec can tell later whether the factory has been cleared. The
  // factory must outlive the object, as even the destructor reads it.
  NullObject(NullDisplayFactory* factory, int32_t index) : factory_(factory), index_(index), generation_(factory->generation) {}
  ~NullObject() override {
    // The record stays in place, marked, because erasing it would shift the indexes the other
    // objects hold.
    if (NullDisplayRecord* r = Rec()) r->deleted = true;
  }
  uint32_t Id() const override {
    const NullDisplayRecord* r = const_cast<NullObject*>(this)->Rec();
    return r ? r->id : 0;
  }
  void Reset() override { Do([](NullDisplayRecord& r) { ++r.resets; }); }
  void SelectDetail() override { Do([](NullDisplayRecord& r) { ++r.detailSelections; }); }
  void SetPosition(const Vector3& p) override { Do([&](NullDisplayRecord& r) { r.position = p; }); }
  void SetAngles(const Vector3& a) override { Do([&](NullDisplayRecord& r) { r.angles = a; }); }
  void ShowFrame(int32_t sequence, int32_t frame) override {
    // With no frames the upper bound would fall below the lower one, which std::clamp does not
    // allow. With 8 frames, a request for 12 is stored as 7.
    const int32_t n = factory_->framesPerSequence;
    if (n <= 0) return;
    Do([&](NullDisplayRecord& r) { r.frames[sequence] = std::clamp(frame, 0, n - 1); });
  }
  int32_t FrameCount(int32_t sequence) const override {
    const NullDisplayRecord* r = const_cast<NullObject*>(this)->Rec();
    return r && r->loaded ? factory_->framesPerSequence : 0;
  }
  void LoadShapes(int32_t now) override {
    Do([&](NullDisplayRecord& r) {
      ++r.loads;
      r.loadedNow = now;
      r.loaded = true;
    });
  }
  void Unload() override {
    Do([](NullDisplayRecord& r) {
      ++r.unloads;
      r.loaded = false;
    });
  }
  void QueueForDraw() override {
    if (NullDisplayRecord* r = Rec()) {
      ++r->queued;
      // An object queued twice appears twice. ClearDrawQueue empties the queue but leaves the
      // count in the record.
      factory_->queue.push_back(index_);
    }
  }
  void AdvanceAnimation(float seconds) override { Do([&](NullDisplayRecord& r) { r.animatedSeconds += seconds; }); }
  void PrepareDraw() override { Do([](NullDisplayRecord& r) { ++r.prepares; }); }
  void SetDamage(float fraction) override { Do([&](NullDisplayRecord& r) { r.damage = fraction; }); }

 protected:
  NullDisplayRecord* Rec() {
    // After Clear the indexes start again from 0, so an old object's index could name a newer
    // object's record; the generation tells them apart.
    if (factory_->generation != generation_ || index_ >= static_cast<int32_t>(factory_->records.size())) return nullptr;
    return &factory_->records[index_];
  }
  template <class Fn>
  void Do(Fn fn) {
    if (NullDisplayRecord* r = Rec()) fn(*r);
  }
  NullDisplayFactory* factory_;
  int32_t index_;
  uint32_t generation_;

  friend class ::NullDisplayFactory;
};

class NullCycle : public NullObject<CycleDisplay> {
 public:
  using NullObject::NullObject;
  void StartSequence(int32_t mode, float rate, int32_t first, int32_t last) override {
    Do([&](NullDisplayRecord& r) {
      r.sequenceMode = mode;
      r.sequenceRate = rate;
      r.sequenceFirst = first;
      r.sequenceLast = last;
    });
  }
};

class NullLine : public NullObject<LineDisplay> {
 public:
  using NullObject::NullObject;
  void SetEndPoints(const Vector3& head, const Vector3& tail) override {
    Do([&](NullDisplayRecord& r) {
      r.head = head;
      r.tail = tail;
    });
  }
  void SetColor(uint8_t index) override { Do([&](NullDisplayRecord& r) { r.color = index; }); }
};

class NullPlane : public NullObject<PlaneDisplay> {
 public:
  using NullObject::NullObject;
  void SetEngineSmoke(float v) override { Do([&](NullDisplayRecord& r) { r.smoke = v; }); }
  void SetEngineFire(float v) override { Do([&](NullDisplayRecord& r) { r.fire = v; }); }
  void SetPropSpeed(float v) override { Do([&](NullDisplayRecord& r) { r.propSpeed = v; }); }
  void SetSecondPropSpeed(float v) override { Do([&](NullDisplayRecord& r) { r.secondPropSpeed = v; }); }
  void SetAileronDeflection(float v) override { Do([&](NullDisplayRecord& r) { r.aileron = v; }); }
  void SetElevatorDeflection(float v) override { Do([&](NullDisplayRecord& r) { r.elevator = v; }); }
  void SetRudderDeflection(float v) override { Do([&](NullDisplayRecord& r) { r.rudder = v; }); }
  void SetPartDamage(int32_t part, float ratio) override { Do([&](NullDisplayRecord& r) { r.partDamage[part] = ratio; }); }
  int32_t RecordIndex() const { return index_; }
};

}  // namespace

namespace {
template <class T>
T* Make(NullDisplayFactory* f, NullDisplayKind kind, uint32_t id, int32_t levels) {
  if (f->failAllocations) return nullptr;
  // The index is the place the record is about to take, so nothing may be added to records between
  // here and the push_back. A failed allocation leaves no record behind.
  T* object = new (std::nothrow) T(f, static_cast<int32_t>(f->records.size()));
  if (object == nullptr) return nullptr;
  NullDisplayRecord r;
  r.kind = kind;
  r.id = id;
  r.detailLevels = levels;
  f->records.push_back(r);
  return object;
}
}  // namespace

DisplayObject* NullDisplayFactory::MakeArtifact(int32_t classCode, int32_t type, int32_t subtype) {
  return Make<NullObject<DisplayObject>>(this, NullDisplayKind::Artifact, MakeId(classCode, type, subtype), 1);
}
CycleDisplay* NullDisplayFactory::MakeCycle(int32_t levelsMinusOne, int32_t classCode, int32_t type, int32_t variant) {
  return Make<NullCycle>(this, NullDisplayKind::Cycle, MakeId(classCode, type, variant), levelsMinusOne + 1);
}
DisplayObject* NullDisplayFactory::MakeInfantry(int32_t type) {
  return Make<NullObject<DisplayObject>>(this, NullDisplayKind::Infantry, MakeId(4, type, 0), 3);
}
LineDisplay* NullDisplayFactory::MakeLine(int32_t classCode, int32_t type) {
  return Make<NullLine>(this, NullDisplayKind::Line, MakeId(classCode, type, 0), 1);
}
PlaneDisplay* NullDisplayFactory::MakePlane(int32_t classCode, int32_t type, int32_t variant) {
  return Make<NullPlane>(this, NullDisplayKind::Plane, MakeId(classCode, type, variant), 1);
}
DisplayObject* NullDisplayFactory::MakePlanePart(PlaneDisplay* plane, int32_t part) {
  const NullDisplayRecord* owner = Find(plane);
  // The part keeps its plane's class and type in the upper half of the id and puts its own number
  // in the lower: plane 0x02030001 with part 5 gives 0x02030005. A plane that Find does not know
  // leaves the upper half 0.
  auto* object = Make<NullObject<DisplayObject>>(this, NullDisplayKind::PlanePart,
                                                 (owner ? owner->id & 0xFFFF0000u : 0) | (static_cast<uint32_t>(part) & 0xFFFF), 1);
  if (object != nullptr && owner != nullptr) records.back().planeRecord = static_cast<int32_t>(owner - records.data());
  return object;
}
DisplayObject* NullDisplayFactory::MakeProjectile(int32_t shapeType, int32_t value1, int32_t value2) {
  return Make<NullObject<DisplayObject>>(this, NullDisplayKind::Projectile, MakeId(11, shapeType, 0), 1);
}

void NullDisplayFactory::ClearDrawQueue() {
  queue.clear();
  ++queueClears;
}

const NullDisplayRecord* NullDisplayFactory::Find(const DisplayObject* object) const {
  // Every object this factory makes is a NullObject of one of the bases; the dynamic casts find
  // which, and anything else is not ours.
  auto index = [&](const auto* o) -> const NullDisplayRecord* {
    if (o == nullptr || o->factory_ != this || o->generation_ != generation) return nullptr;
    if (o->index_ < 0 || o->index_ >= static_cast<int32_t>(records.size())) return nullptr;
    return &records[o->index_];
  };
  // NullObject<DisplayObject> is not a base of the other three, so each instantiation needs its
  // own cast. A null object fails them all and gives null.
  if (auto* a = dynamic_cast<const NullObject<DisplayObject>*>(object)) return index(a);
  if (auto* c = dynamic_cast<const NullObject<CycleDisplay>*>(object)) return index(c);
  if (auto* l = dynamic_cast<const NullObject<LineDisplay>*>(object)) return index(l);
  if (auto* p = dynamic_cast<const NullObject<PlaneDisplay>*>(object)) return index(p);
  return nullptr;
}

void NullDisplayFactory::Clear() {
  records.clear();
  queue.clear();
  queueClears = 0;
  framesPerSequence = 8;
  failAllocations = false;
  // Live objects still hold the old number, so from here their setters do nothing, Id and
  // FrameCount give 0 and Find returns null for them.
  ++generation;
}

// The terrain.

AnalyticTerrain AnalyticTerrain::Flat(float height) {
  AnalyticTerrain t;
  t.shape_ = Shape::Flat;
  t.base_ = height;
  return t;
}

AnalyticTerrain AnalyticTerrain::Ramp(float atOrigin, float slopeEast, float slopeNorth) {
  AnalyticTerrain t;
  t.shape_ = Shape::Ramp;
  t.base_ = atOrigin;
  t.slopeEast_ = slopeEast;
  t.slopeNorth_ = slopeNorth;
  return t;
}

AnalyticTerrain AnalyticTerrain::Sines(uint32_t seed, float base, float amplitude, float wavelength) {
  AnalyticTerrain t;
  t.shape_ = Shape::Sines;
  t.base_ = base;
  t.amplitude_ = amplitude;
  // Radians per world unit. A wavelength of 0 or less gives 0, and the surface is then level.
  t.k_ = wavelength > 0 ? 2.0 * M_PI / wavelength : 0.0;
  // Two phases from a small linear congruential step of the seed.
  uint32_t s = seed * 1664525u + 1013904223u;
  // The shift leaves 24 bits, and 16777216 is 2 to the 24th, so the phase runs from 0 up to 2π.
  // The same seed gives the same phases.
  t.phaseX_ = (s >> 8) * (2.0 * M_PI / 16777216.0);
  s = s * 1664525u + 1013904223u;
  t.phaseY_ = (s >> 8) * (2.0 * M_PI / 16777216.0);
  return t;
}

double AnalyticTerrain::Surface(double x, double y) const {
  switch (shape_) {
    case Shape::Flat: return base_;
    case Shape::Ramp: return base_ + slopeEast_ * x + slopeNorth_ * y;
    case Shape::Sines: return base_ + amplitude_ * std::sin(x * k_ + phaseX_) * std::cos(y * k_ + phaseY_);
  }
  return base_;
}

Vector3 AnalyticTerrain::Normal(double x, double y) const {
  double gx = 0, gy = 0;  // the gradient of the height
  if (shape_ == Shape::Ramp) {
    gx = slopeEast_;
    gy = slopeNorth_;
  } else if (shape_ == Shape::Sines) {
    gx = amplitude_ * k_ * std::cos(x * k_ + phaseX_) * std::cos(y * k_ + phaseY_);
    gy = -amplitude_ * k_ * std::sin(x * k_ + phaseX_) * std::sin(y * k_ + phaseY_);
  }
  // The normal is (-gx, -gy, 1) scaled to unit length. The 1 keeps len from reaching 0; a slope of
  // 1 to the east gives about (-0.71, 0, 0.71).
  const double len = std::sqrt(gx * gx + gy * gy + 1.0);
  return Vector3{static_cast<float>(-gx / len), static_cast<float>(-gy / len), static_cast<float>(1.0 / len)};
}

float AnalyticTerrain::GetGroundHeightAtIntPoint(int32_t x, int32_t y) {
  // A small nudge keeps exact whole heights (0.1 x 1000) from flooring one unit low.
  return static_cast<float>(std::floor(Surface(x, y) + 1e-9));
}

float AnalyticTerrain::GetGroundHeight(float x, float y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return GetGroundHeightAtIntPoint(0, 0);
  // Converting a float beyond the int32 range is undefined, hence the clamp, done in double
  // because a float cannot hold 2147483647 exactly. The casts cut toward zero, so x = -3.7 samples
  // -3.
  const double cx = std::clamp<double>(x, -2147483648.0, 2147483647.0), cy = std::clamp<double>(y, -2147483648.0, 2147483647.0);
  return GetGroundHeightAtIntPoint(static_cast<int32_t>(cx), static_cast<int32_t>(cy));
}

GroundSample AnalyticTerrain::GetGroundCell(const Vector3& p) {
  GroundSample s;
  s.height = GetGroundHeight(p.x, p.y);
  s.normal = Normal(p.x, p.y);
  s.kind = s.height < waterLevel ? kGroundWater : 0;
  return s;
}

int32_t AnalyticTerrain::GetGroundTypeAt(const Vector3& p) { return GetGroundCell(p).kind; }

Vector3 AnalyticTerrain::PlaceOnGround(Vector3* position, const Vector3& angles) {
  // The height is written into the caller's position; the x and y angles passed in are ignored,
  // and only the yaw carries over to the result.
  position->z = GetGroundHeight(position->x, position->y);
  const Vector3 n = Normal(position->x, position->y);
  // The yaw turns counter-clockwise from north: forward (-sin, cos), right wing (cos, sin).
  const double yaw = angles.z;
  const double fx = -std::sin(yaw), fy = std::cos(yaw), rx = std::cos(yaw), ry = std::sin(yaw);
  // The normal leans downhill, so its horizontal part is negative along a direction that climbs.
  // Ground rising 1 in 1 to the north, faced with yaw 0, gives an alongForward of about -0.71 and
  // a pitch of π/4.
  const double alongForward = n.x * fx + n.y * fy, alongRight = n.x * rx + n.y * ry;
  // Nose up where the ground rises ahead; right wing down where it falls to the right.
  const float pitch = static_cast<float>(std::atan2(-alongForward, static_cast<double>(n.z)));
  const float roll = static_cast<float>(std::atan2(alongRight, static_cast<double>(n.z)));
  return Vector3{pitch, roll, angles.z};
}

float AnalyticTerrain::GetTerrainMaxHeight() {
  switch (shape_) {
    case Shape::Flat: return static_cast<float>(std::floor(base_));
    // sin times cos stays within -1 to 1, so base plus or minus the amplitude's size bounds the
    // height: base 100 and amplitude 30 give 130 here and 70 as the minimum.
    case Shape::Sines: return static_cast<float>(std::floor(base_ + std::fabs(amplitude_)));
    case Shape::Ramp: break;
  }
  // A ramp is a plane, so its highest point over a rectangle is at a corner; checking all four
  // covers either sign of the slopes.
  double best = -1e300;
  for (double x : {extents.minX, extents.maxX})
    for (double y : {extents.minY, extents.maxY}) best = std::max(best, Surface(x, y));
  return static_cast<float>(std::floor(best + 1e-9));
}

float AnalyticTerrain::GetTerrainMinHeight() {
  switch (shape_) {
    case Shape::Flat: return static_cast<float>(std::floor(base_));
    case Shape::Sines: return static_cast<float>(std::floor(base_ - std::fabs(amplitude_)));
    case Shape::Ramp: break;
  }
  double best = 1e300;
  for (double x : {extents.minX, extents.maxX})
    for (double y : {extents.minY, extents.maxY}) best = std::min(best, Surface(x, y));
  return static_cast<float>(std::floor(best + 1e-9));
}

// The views.

void NullViewSet::AddView(WorldViewFace* view) {
  // A view is listed once, by pointer, and must be removed before it is destroyed, because the
  // distance queries call it.
  if (view != nullptr && std::find(views.begin(), views.end(), view) == views.end()) views.push_back(view);
}

void NullViewSet::RemoveView(WorldViewFace* view) { views.erase(std::remove(views.begin(), views.end(), view), views.end()); }

void NullViewSet::RenderAll(float frameSeconds, int32_t paused) {
  ++renders;
  lastFrameSeconds = frameSeconds;
  lastPaused = paused;
}

float NullViewSet::SquaredViewDistanceToPoint(const Vector3& p) {
  if (views.empty()) return kNoViewSquaredDistance;
  float best = 0;
  bool first = true;
  for (WorldViewFace* v : views) {
    const Vector3 c = v->CameraPosition();
    const float dx = p.x - c.x, dy = p.y - c.y, dz = p.z - c.z;
    const float d = dx * dx + dy * dy + dz * dz;
    if (first || d < best) best = d;
    first = false;
  }
  return best;
}

uint32_t NullViewSet::NearestViewDistanceToPoint(const Vector3& p) {
  if (views.empty()) return kNoViewDistance;
  const double d = std::sqrt(static_cast<double>(SquaredViewDistanceToPoint(p)));
  // Beyond what 32 bits hold the answer is as far as it can say.
  return d >= 4294967295.0 || !std::isfinite(d) ? kNoViewDistance : static_cast<uint32_t>(d);
}

void NullSky::SetCelestialTime(float originLatitude, float originLongitude, uint32_t julianDay, int32_t timeOfDay) {
  latitude = originLatitude;
  longitude = originLongitude;
  day = julianDay;
  clock = timeOfDay;
}

RenderFace NullRender::Face() { return RenderFace{&display, &terrain, &views, &sky, &cockpit, &scene}; }

namespace {
NullRender& Twin() {
  // Built on first use, so it is ready even if something asks for it during static initialisation.
  static NullRender twin;
  return twin;
}
void ResetTwin() {
  NullRender& t = Twin();
  // Clear is used rather than assigning a fresh factory, so that the generation moves on and old
  // objects stay cut off. The members are reset in place, which keeps the pointers given out by
  // Face valid.
  t.display.Clear();
  t.terrain = AnalyticTerrain::Flat(0);
  t.views = NullViewSet{};
  t.sky = NullSky{};
  t.cockpit = NullCockpit{};
  t.scene = NullScene{};
}
// The variable exists for its initialiser, which registers the reset during static initialisation.
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(ResetTwin);
}  // namespace

NullRender& InstallNullRenderFace() {
  // Repeated calls give the same object and do not reset it; records from earlier use stay until
  // the display is cleared.
  NullRender& t = Twin();
  SetRenderFace(t.Face());
  return t;
}
