#include "world/entity.h"

#include <cassert>


Entity::Entity(int32_t code, uint8_t t, int32_t givenId)
    : id(givenId != 0 ? givenId : GetNewEntityTag()), classCode(code), type(t) {}

Entity::~Entity() {
  // Deleting an entity that is still linked would leave its list pointing at freed memory.
  assert(!IsListed() && "an entity is deleted while still in its class list");
  // Left for whoever still holds the pointer; a plain store into a dying object is one the
  // optimiser may drop.
  *static_cast<volatile int32_t*>(&classCode) = EntityClass::kDestroyed;
}

void Entity::AddReference() {
  if (referenceCount < kMaxCount) ++referenceCount;
}
void Entity::ReleaseReference() {
  if (referenceCount > 0) --referenceCount;
}
void Entity::AddSound() {
  if (soundCount < kMaxCount) ++soundCount;
}
void Entity::ReleaseSound() {
  if (soundCount > 0) --soundCount;
}
void Entity::AddTargetClaim() {
  if (targetClaims < kMaxClaims) ++targetClaims;
}
void Entity::ReleaseTargetClaim() {
  if (targetClaims > 0) --targetClaims;
}
