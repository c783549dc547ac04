// An aircraft's display: four detail levels and a far dot, airframe parts that show their
// damage, propellers that turn, control surfaces, engine smoke and fire, a ground shadow that
// loses pieces with the wings, and paint chosen by type, squadron and scheme. A part that
// breaks off falls as a TDPlanePartObject. The player's own plane mirrors every change to the
// cockpit.
#pragma once
#include <cstdint>

#include "render3d/objects/base_object.h"

class PlaneShadow;
struct TextureEntry;
struct PaintScheme;

constexpr int32_t kPlaneParts = 27;
constexpr float kPartDamaged = 0.2f;
constexpr float kPartDestroyed = 1.0f;

// Sequences by airframe part; these have roles of their own.
constexpr int32_t kPropSequence = 0, kSecondPropSequence = 19;
constexpr int32_t kSmokeSequenceA = 22, kSmokeSequenceB = 25, kFireSequenceA = 23, kFireSequenceB = 24;

// What the player's plane passes to the cockpit (the cockpit object is one).
class CockpitMirror {
 public:
  virtual ~CockpitMirror() = default;
  virtual void MirrorPartDamage(int32_t part, float damage) = 0;
  virtual void MirrorEngineFire(int32_t on) = 0;
  virtual void MirrorEngineSmoke(int32_t on) = 0;
  virtual void MirrorPropState(float speed, int32_t frame) = 0;
  virtual void MirrorSequenceFrame(int32_t sequence, int32_t frame) = 0;
  virtual void MirrorShadowCut(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
  virtual void MirrorShadowRestore() = 0;
};
// The loaded cockpit, or null.
void SetCockpitMirror(CockpitMirror* cockpit);
CockpitMirror* GetCockpitMirror();

// A deflection in degrees as the frames of the two sides' surfaces.
struct SurfaceFrames {
  int32_t a = 0, b = 0;
};
SurfaceFrames DeflectionToFrames(float degrees);

class TDPlaneObject : public TDBaseObject {
 public:
  TDPlaneObject(int32_t entityClass, int32_t type, int32_t squadron);
  ~TDPlaneObject() override;

  void Reset() override;
  void SelectDetail() override;
  int32_t RemapMaterial(QVMaterial* material) override;
  // On the level-0 and level-1 items; a sequence or frame out of range is ignored.
  void SetSequenceFrame(int32_t sequence, int32_t frame) override;
  uint32_t LoadShapes(int32_t bindAll) override { return LoadShapes(bindAll, nullptr); }
  // The shell's close-up views may give a scheme.
  uint32_t LoadShapes(int32_t bindAll, const PaintScheme* scheme);
  int32_t Unload() override;
  void Animate(float seconds) override;
  void BeforeRender(int32_t code) override;
  void AfterRender(int32_t code) override;
  ObjShadow* GetObjShadow() override;
  // Operation 16: the art tables, once for the run.
  virtual void LoadArtTables();

  // Called by the aircraft every step.
  int32_t SetPartDamage(int32_t part, float damage);
  void SetPropSpeed(float speed);
  void SetSecondPropSpeed(float speed);
  void SetEngineFire(int32_t on);
  void SetEngineSmoke(int32_t on);
  void SetAileronDeflection(float degrees);
  void SetRudderDeflection(float degrees);
  void SetElevatorDeflection(float degrees);
  // Perspective and smooth shading for the level-0 textures (the shell's close-up views).
  void SetCloseUpMaterials();

  // Whether this is the player's aircraft (its changes go to the cockpit too).
  bool IsPlayer() const;
  uint32_t Squadron() const { return id & 0xFF; }
  // The frame a sequence of the level-0 item shows (-1 without one).
  int32_t ShownFrame(int32_t sequence) const;

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p);
  static void FreePool();

  PlaneShadow* shadow = nullptr;  // owned
  float partDamage[kPlaneParts] = {};
  float propSpeed = 0, propSpeed2 = 0;
  int32_t engineFire = 0;
  int32_t showSeq21 = 0, showSeq20 = 0;
  int32_t engineSmoke = 0;
  int32_t propFirst = 0, propLast = 0;
  int32_t fireFrame = 0;
  int32_t propFrame = 0;
  int32_t prop2First = 0, prop2Last = 0, prop2Frame = 0;
  float propPeriod = 0;
  float fireTimer = 0;
  float propTimer = 0;
  float prop2Period = 0, prop2Timer = 0;
  uint32_t shadowCuts = 0;
  const PaintScheme* paintScheme = nullptr;  // while loading only
  int32_t propMaterial = -1, prop2Material = -1;

 private:
  TextureEntry* propBound = nullptr;   // the propeller materials' own textures, once swapped
  TextureEntry* prop2Bound = nullptr;
  struct PropState {
    float* speed;
    int32_t *first, *last, *frame;
    float *period, *timer;
    int32_t part, material, sequence;
  };
  PropState Prop(int32_t which);
  void SetSpeed(int32_t which, float speed);
  void SetPropTexture(int32_t material, int32_t texture);
  void CutShadowPieces(int32_t part);
  void ShowOnBoth(int32_t sequence, int32_t frame);
};

// A part broken off a plane, falling: its own shape 0b0b80pp with the plane's paint.
class TDPlanePartObject : public TDBaseObject {
 public:
  // Loads at once (parts 1-18 and 20-25 have shapes; others load nothing).
  TDPlanePartObject(TDPlaneObject* plane, int32_t part);
  ~TDPlanePartObject() override;
  uint32_t LoadShapes(int32_t bindAll) override;
  int32_t RemapMaterial(QVMaterial* material) override;

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p);
  static void FreePool();

  uint32_t planeId = 0;
  int32_t part = 0;
  const PaintScheme* paintScheme = nullptr;  // while loading only
};
