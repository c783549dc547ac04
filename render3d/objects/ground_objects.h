// The simulation's ground things and effects: animated effects through sequence players, the
// soldier whose frame follows the viewing direction and his walk, bullets drawn as a dot, and
// buildings with three damage states.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "render3d/objects/base_object.h"
#include "render3d/objects/shadows.h"

// Drives one shape sequence's frame in the frame table of an item.
struct SequencePlayer {
  enum Mode : int32_t { kOnceForward = 1, kOnceBackward = 2, kPingPong = 3, kLoop = 4 };

  // first -1 is 0, last -1 the sequence's last frame; stopped until Play.
  void Start(int32_t mode, float period, int32_t first, int32_t last);
  // Starts again with the stored values, running.
  void Play();
  void Step();
  // Steps once per whole period that has passed. A period that is not positive (or NaN) steps
  // once per call, and a huge elapsed time never steps more than the sequence can tell apart.
  void Advance(float seconds);

  int32_t mode = 0;
  int32_t first = 0, last = 0;
  int32_t current = 0;
  int32_t frameCount = 0;
  int32_t sequence = 0;
  int32_t step = 1;
  float period = 0;
  float timer = 0;
  int32_t running = 0;
  TDShapeItem* instance = nullptr;

 private:
  void Show();
};

constexpr int32_t kMaxSequencePlayers = 26;

class TDCycleObject final : public TDBaseObject {
 public:
  TDCycleObject(int32_t levelsMinusOne, int32_t entityClass, int32_t type, int32_t variant);
  ~TDCycleObject() override;
  void Reset() override;
  void SelectDetailIn(const QVCamera* camera, int32_t shift, DrawFrame* frame = nullptr) {
    SelectDetailAs<TDCycleObject>(camera, shift, frame);
  }
  int32_t PrepareDraw() override { return PrepareAs<TDCycleObject>(); }
  void SetSequenceFrame(int32_t sequence, int32_t frame) override;
  uint32_t LoadShapes(int32_t bindAll) override;
  void Animate(float seconds) override;

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p);
  static void FreePool();

  SequencePlayer players[kMaxSequencePlayers];
  int32_t playersInUse = 0;
};

class TDInfantryObject final : public TDBaseObject {
 public:
  explicit TDInfantryObject(int32_t type);
  ~TDInfantryObject() override;
  void Reset() override;
  void SelectDetail() override;
  void SelectDetailIn(const QVCamera* camera, int32_t shift, DrawFrame* frame = nullptr);
  int32_t PrepareDraw() override { return PrepareAs<TDInfantryObject>(); }
  uint32_t LoadShapes(int32_t bindAll) override;
  void Animate(float seconds) override;

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p);
  static void FreePool();

  int32_t walkPhase = 0;
  float walkPeriod = 0.05f;
  float walkTimer = 0;
};

// The frame of a soldier of this yaw seen by a camera of this heading (8 directions, 2 phases).
// Inline: every soldier asks every frame.
inline int32_t InfantryFrame(float yaw, float heading, int32_t walkPhase) {
  constexpr float kPi = 3.14159265358979f;
  const float turn = 2 * kPi, x = yaw - heading + kPi / 8;
  // fmod's exact remainder: within one turn it is x itself, and within two the subtraction is
  // exact (the operands are within a factor of two), so only larger angles need the call.
  float e = std::fabs(x) < turn ? x : x >= turn && x < 2 * turn ? x - turn : x <= -turn && x > -2 * turn ? x + turn : std::fmod(x, turn);
  if (!(e == e)) e = 0;
  if (e < 0) e += 2 * kPi;
  int32_t frame = static_cast<int32_t>(e * 1.2732366f) * 2 + walkPhase;
  return std::clamp(frame, 0, 15);
}
// The current camera's heading (radians, 0 looking along +y, turning left positive).
float CameraHeading(const QVCamera& camera);

class TDProjectileObject final : public TDBaseObject {
 public:
  TDProjectileObject(int32_t type, int32_t size, int32_t colour);
  ~TDProjectileObject() override;
  void SelectDetail() override;
  void SelectDetailIn(const QVCamera* camera, int32_t shift, DrawFrame* = nullptr) {
    level = 0;
    CopyPoseTo(GetCurrentItem(), *this, camera, shift);
  }
  TDShapeItem* GetCurrentItem() override { return items ? items[0] : nullptr; }
  int32_t PrepareDraw() override { return PrepareAs<TDProjectileObject>(); }
  void SetSequenceFrame(int32_t, int32_t) override {}
  uint32_t LoadShapes(int32_t bindAll) override;
  // Drops the dot; the id stays, so the object can load again.
  int32_t Unload() override;

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p);
  static void FreePool();

  int32_t size = 1;
  int32_t colour = 0;
};

class TDArtifactObject final : public TDBaseObject {
 public:
  TDArtifactObject(int32_t entityClass, int32_t type, int32_t variant);
  ~TDArtifactObject() override;
  void Reset() override;
  void SelectDetail() override;
  void SelectDetailIn(const QVCamera* camera, int32_t shift, DrawFrame* frame = nullptr);
  int32_t PrepareDraw() override { return PrepareAs<TDArtifactObject>(); }
  // Damage states 0-2 on the three finest levels (the coarser two show one state less).
  void SetSequenceFrame(int32_t sequence, int32_t state) override;
  uint32_t LoadShapes(int32_t bindAll) override;
  int32_t Unload() override;
  void SetDamage(float damage);
  // Draws the box shadow under the object (preference 16, not at the coarsest shape level).
  void BeforeRender(int32_t code) override;

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p);
  static void FreePool();

  float damage = 0;
  // The box shadow, made with the shapes when the object table gives the type a shadow.
  BoxShadow* shadow = nullptr;
};

// The damage state of a fraction 0-1: 0 below 0.45, 1 up to 0.8, 2 above.
int32_t DamageState(float damage);

// Destroys the pools of the four classes.
void FreeGroundObjectPools();
