// Everything the simulation keeps in a flight is an Entity: the record every search and every
// per-class pass reads directly, with its class code (the list it lives in) and the counters
// through which entities are shared.
#pragma once
#include <cstdint>

#include "services/sound_manager.h"
#include "render3d/math/flight_maths.h"
#include "render3d/math/vector3.h"

// The 21 entity class codes; the registry keeps one list per code.
struct EntityClass {
  static constexpr int32_t kFlight = 0, kBrigade = 1, kLandmark = 2, kAircraft = 3, kSoldier = 4,
                           kViewPlaceholder = 5, kVehicle = 6, kAirDefense = 7, kGroundForce = 8, kBuilding = 9,
                           kDebris = 10, kProjectile = 11, kExplosion = 12, kSmokeBall = 13, kUnused = 14,
                           kSquadron = 15, kPilot = 16, kCelestial = 17, kFire = 18, kCompany = 19, kTileList = 20;
  static constexpr int32_t kCount = 21;
  // The class code an entity carries once its base destructor has run.
  static constexpr int32_t kDestroyed = -1;
};

// Sides: 0 is one side of the war, any other value the other; 4 means no side in event records
// and any side in search filters.
constexpr uint8_t kAnySide = 4;

class Entity : public SoundEntity {
 public:
  // Holders and attached sounds are counted in 32 bits: a section of ground guns keeps hundreds
  // of rounds in the air at once, each holding its shooter, and 8 bits would saturate and let the
  // shooter be deleted under them.
  static constexpr uint32_t kMaxCount = UINT32_MAX;
  // Target claims stay 8-bit, as the record keeps them.
  static constexpr uint8_t kMaxClaims = 255;

  // Id 0 takes the new-entity tag. Position and angles are the derived class's.
  Entity(int32_t classCode, uint8_t type, int32_t id = 0);
  // Sets the class code to -1. The entity must already be out of its class list.
  ~Entity() override;
  Entity(const Entity&) = delete;
  Entity& operator=(const Entity&) = delete;

  Vector3* GetPosition() { return &position; }

  // Up only below the maximum, down only above 0.
  void AddReference();
  void ReleaseReference();
  void AddSound();
  void ReleaseSound();
  void AddTargetClaim();
  void ReleaseTargetClaim();
  // Linked into a class list.
  bool IsListed() const { return next != nullptr || previous != nullptr; }

  // What a sound that follows the entity reads.
  SoundVec3 SoundPosition() const override { return SoundVec3{position.x, position.y, position.z}; }
  SoundVec3 SoundVelocity() const override { return SoundVec3{velocity.x, velocity.y, velocity.z}; }
  uint32_t& ReferenceCount() override { return referenceCount; }

  Entity* next = nullptr;      // circular: the tail points at the head
  Entity* previous = nullptr;  // the head points at the tail
  uint32_t referenceCount = 0;
  uint32_t soundCount = 0;
  int32_t id = 0;
  int32_t classCode = 0;
  uint8_t type = 0;
  uint8_t subtype = 0;
  Vector3 position;  // world units: x east, y north, z up
  Vector3 angles;    // radians: x pitch, y roll, z yaw counter-clockwise from north
  Vector3 velocity;  // world units per second
  Vector3 spare;
  uint8_t damageLevel = 0;  // 0 intact .. 3 destroyed
  uint8_t side = 0;
  uint8_t targetClaims = 0;
  // Where the entity sits in its list's array (memory only; -1 when in no list).
  int32_t listSlot = -1;
};

