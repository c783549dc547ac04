/*
 * Gives the rest of the program display interfaces ("faces") over the 3D display objects. The
 * factory builds an object and wraps it in a face, which owns it, forwards calls to it and deletes
 * it when the face goes. Calls common to the object types sit in one template, and the cycle, line
 * and plane faces add their own on top. The way back, from a face to its object, is a chain of
 * casts at the end, which the factory also uses to attach a part to its plane.
 */
#include "render3d/objects/display_factory.h"

#include "render3d/objects/base_object.h"
#include "render3d/objects/ground_objects.h"
#include "render3d/objects/line_object.h"
#include "render3d/objects/plane_object.h"

namespace {

// What every face object forwards to its display object.
template <class Face, class Object>
class Faced : public Face {
 public:
  explicit Faced(Object* object) : object_(object) {}
  ~Faced() override { delete object_; }
  // Copying is barred because two faces over one object would both delete it.
  Faced(const Faced&) = delete;
  Faced& operator=(const Faced&) = delete;

  uint32_t Id() const override { return object_->id; }
  void Reset() override { object_->Reset(); }
  void SelectDetail() override { object_->SelectDetail(); }
  void SetPosition(const Vector3& p) override { object_->SetPosition(p); }
  void SetAngles(const Vector3& a) override { object_->angles = a; }
  void ShowFrame(int32_t sequence, int32_t frame) override { object_->SetSequenceFrame(sequence, frame); }
  int32_t FrameCount(int32_t sequence) const override {
    // Frame counts come from the first item alone. The answer is 0 when there are no items, when
    // the count is 1 or less, when the first item is null or when the sequence is out of range:
    // with three sequences, 0 to 2 are valid and 3 gives 0.
    TDShapeItem* item = object_->items && object_->count > 1 ? object_->items[0] : nullptr;
    if (!item || sequence < 0 || static_cast<size_t>(sequence) >= item->frameCounts.size()) return 0;
    return item->frameCounts[static_cast<size_t>(sequence)];
  }
  void LoadShapes(int32_t now) override { object_->LoadShapes(now); }
  void Unload() override { object_->Unload(); }
  void QueueForDraw() override { object_->QueueForDraw(); }
  void AdvanceAnimation(float seconds) override { object_->Animate(seconds); }
  void PrepareDraw() override { object_->PrepareDraw(); }
  void SetDamage(float fraction) override {
    // Decided at compile time for each object type: where the object has no SetDamage, the call
    // compiles to nothing and damage is silently ignored.
    if constexpr (requires(Object* o) { o->SetDamage(fraction); }) object_->SetDamage(fraction);
  }

  // Owned, and never null for faces made through Wrap. It is public so that DisplayObjectOf can
  // read it.
  Object* object_;
};

class CycleFace : public Faced<CycleDisplay, TDCycleObject> {
 public:
  using Faced::Faced;
  void StartSequence(int32_t mode, float period, int32_t first, int32_t last) override {
    // Without a player in use there is nothing to start, so the request is dropped. Otherwise the
    // first player alone is set up and then set playing.
    if (object_->playersInUse < 1) return;
    SequencePlayer& p = object_->players[0];
    p.Start(mode, period, first, last);
    p.Play();
  }
};

class LineFace : public Faced<LineDisplay, TDLineObject> {
 public:
  using Faced::Faced;
  void SetEndPoints(const Vector3& head, const Vector3& tail) override { object_->SetEndPoints(head, tail); }
  void SetColor(uint8_t index) override { object_->SetColour(index); }
};

class PlaneFace : public Faced<PlaneDisplay, TDPlaneObject> {
 public:
  using Faced::Faced;
  // The object takes smoke and fire as on or off, so the strength is lost: 0.2 and 1.0 both give
  // 1, and only 0 switches it off.
  void SetEngineSmoke(float amount) override { object_->SetEngineSmoke(amount != 0 ? 1 : 0); }
  void SetEngineFire(float amount) override { object_->SetEngineFire(amount != 0 ? 1 : 0); }
  void SetPropSpeed(float speed) override { object_->SetPropSpeed(speed); }
  void SetSecondPropSpeed(float speed) override { object_->SetSecondPropSpeed(speed); }
  void SetAileronDeflection(float d) override { object_->SetAileronDeflection(d); }
  void SetElevatorDeflection(float d) override { object_->SetElevatorDeflection(d); }
  void SetRudderDeflection(float d) override { object_->SetRudderDeflection(d); }
  void SetPartDamage(int32_t part, float ratio) override { object_->SetPartDamage(part, ratio); }
};

template <class Face, class Object>
Face* Wrap(Object* object) {
  // A null object gives a null face, since a face forwards without checking its pointer.
  if (!object) return nullptr;
  return new Face(object);
}

}  // namespace

DisplayObject* ObjectDisplayFactory::MakeArtifact(int32_t c, int32_t t, int32_t v) {
  return Wrap<Faced<DisplayObject, TDArtifactObject>>(new TDArtifactObject(c, t, v));
}
CycleDisplay* ObjectDisplayFactory::MakeCycle(int32_t levelsMinusOne, int32_t c, int32_t t, int32_t v) {
  return Wrap<CycleFace>(new TDCycleObject(levelsMinusOne, c, t, v));
}
DisplayObject* ObjectDisplayFactory::MakeInfantry(int32_t type) {
  return Wrap<Faced<DisplayObject, TDInfantryObject>>(new TDInfantryObject(type));
}
LineDisplay* ObjectDisplayFactory::MakeLine(int32_t c, int32_t t) { return Wrap<LineFace>(new TDLineObject(c, t)); }
DisplayObject* ObjectDisplayFactory::MakeProjectile(int32_t type, int32_t size, int32_t colour) {
  return Wrap<Faced<DisplayObject, TDProjectileObject>>(new TDProjectileObject(type, size, colour));
}
PlaneDisplay* ObjectDisplayFactory::MakePlane(int32_t c, int32_t t, int32_t squadron) {
  return Wrap<PlaneFace>(new TDPlaneObject(c, t, squadron));
}
DisplayObject* ObjectDisplayFactory::MakePlanePart(PlaneDisplay* plane, int32_t part) {
  // The part needs the plane object itself, not its face. A null or unrecognised face comes back
  // as null here, and then no part is made.
  auto* planeObject = dynamic_cast<TDPlaneObject*>(DisplayObjectOf(plane));
  if (!planeObject) return nullptr;
  return Wrap<Faced<DisplayObject, TDPlanePartObject>>(new TDPlanePartObject(planeObject, part));
}
void ObjectDisplayFactory::ClearDrawQueue() { TDBaseObject::ClearDrawQueue(); }

// Each object type gives its own Faced class with no common base that exposes the object, so every
// type is tried in turn. A new kind of face needs a line here, or it yields null as a null face
// does. The face still owns the object returned, so the caller must not delete it or keep it after
// the face is gone.
TDBaseObject* DisplayObjectOf(DisplayObject* face) {
  if (auto* f = dynamic_cast<Faced<DisplayObject, TDArtifactObject>*>(face)) return f->object_;
  if (auto* f = dynamic_cast<CycleFace*>(face)) return f->object_;
  if (auto* f = dynamic_cast<Faced<DisplayObject, TDInfantryObject>*>(face)) return f->object_;
  if (auto* f = dynamic_cast<LineFace*>(face)) return f->object_;
  if (auto* f = dynamic_cast<Faced<DisplayObject, TDProjectileObject>*>(face)) return f->object_;
  if (auto* f = dynamic_cast<PlaneFace*>(face)) return f->object_;
  if (auto* f = dynamic_cast<Faced<DisplayObject, TDPlanePartObject>*>(face)) return f->object_;
  return nullptr;
}
