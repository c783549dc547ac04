#include "frame/sky_wiring.h"

#include <algorithm>
#include <vector>

#include "flight/flight_room.h"
#include "render3d/face/render_face.h"
#include "render3d/view/celestial.h"
#include "world/entity_families.h"
#include "world/entity_registry.h"
#include "world/sim_world.h"

namespace {

class CelestialEntity;

// The sky's bodies as entities of the world's registry (class 17). The index keeps them in the
// order they were added, so the sky walks an array rather than the registry's links.
class RegistryCelestialList final : public CelestialList {
 public:
  void Add(CelestialObject* body) override;
  void Remove(CelestialObject* body) override;
  int32_t Count() const override { return static_cast<int32_t>(index_.size()); }
  CelestialObject* At(int32_t index) const override;
  uint32_t References(const CelestialObject& body) const override;
  void Moved(const CelestialObject& body) override;
  // The world deleted the entity; the list forgets it.
  void Forget(CelestialEntity* entity) {
    const auto at = std::find(index_.rbegin(), index_.rend(), entity);
    if (at != index_.rend()) index_.erase(std::next(at).base());
  }

 private:
  std::vector<CelestialEntity*> index_;
};

RegistryCelestialList g_celestialList;

class CelestialEntity final : public Entity {
 public:
  CelestialEntity(CelestialObject* b, EntityRegistry* r) : Entity(EntityClass::kCelestial, 0), body(b), registry(r) {
    position = b->position;
  }
  // Deleted by the world (its lists emptied, the entity already unlinked), the body goes too,
  // as it would were the body the entity itself.
  ~CelestialEntity() override {
    if (body == nullptr) return;
    g_celestialList.Forget(this);
    CelestialObject* b = body;
    body = nullptr;
    b->listEntry = nullptr;
    delete b;
  }

  CelestialObject* body;
  EntityRegistry* registry;
};

CelestialEntity* EntityOf(const CelestialObject& body) { return static_cast<CelestialEntity*>(body.listEntry); }

// The registry the start sequence handed the celestial family, else the world's own.
EntityRegistry& CelestialRegistry() {
  const EntityFamily* family = FindEntityFamily(EntityClass::kCelestial);
  return family != nullptr && family->registry != nullptr ? *family->registry : SimWorld::Get().registry;
}

void RegistryCelestialList::Add(CelestialObject* body) {
  EntityRegistry& registry = CelestialRegistry();
  auto* entity = new CelestialEntity(body, &registry);
  registry.Add(entity);
  body->listEntry = entity;
  index_.push_back(entity);
}

void RegistryCelestialList::Remove(CelestialObject* body) {
  CelestialEntity* entity = EntityOf(*body);
  if (entity == nullptr) return;
  Forget(entity);
  body->listEntry = nullptr;
  entity->body = nullptr;
  entity->registry->Remove(entity);
  delete entity;
}

CelestialObject* RegistryCelestialList::At(int32_t index) const { return index_[static_cast<size_t>(index)]->body; }

uint32_t RegistryCelestialList::References(const CelestialObject& body) const {
  const CelestialEntity* entity = EntityOf(body);
  return entity != nullptr ? entity->referenceCount : body.referenceCount;
}

void RegistryCelestialList::Moved(const CelestialObject& body) {
  if (CelestialEntity* entity = EntityOf(body)) entity->position = body.position;
}

void MakeSky(int32_t, float) {
  SimWorld& w = SimWorld::Get();
  CreateSunAndMoon();
  // The date holds the Julian day number less one.
  SetCelestialTime(kFlightOriginLatitude, kFlightOriginLongitude, w.date.value + 1, w.timeOfDay.ms);
  // The bodies find their places and their light at once, not a minute into the flight.
  UpdateCelestialObjects(0, 0.0f, Vector3{});
}

}  // namespace

CelestialList& RegistryCelestials() { return g_celestialList; }

void WireSky() {
  RenderFace face = GetRenderFace();
  face.sky = &GetRealSkyFace();
  SetRenderFace(face);
  // Bodies made before would be left in the sky's own list: it is emptied first.
  if (&GetCelestialList() != &g_celestialList) {
    DeleteSunAndMoon();
    DeleteStars();
  }
  SetCelestialList(&g_celestialList);
  SetFlightStep("sky", &MakeSky);
}
