// The player's cockpit: one object for the run, loaded for the player's type and squadron when
// a flight starts. It follows the view mode, draws the panel's layers before and after the 3D
// scene, a 3D cockpit with live instrument textures in the look views, the propeller in front
// of the pilot (TDPropObject), fire before the windscreen and the gunsight, and it takes every
// change of the player's plane.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "render3d/objects/base_object.h"
#include "render3d/objects/cockpit_parts.h"
#include "render3d/objects/plane_object.h"
#include "render3d/objects/plane_seams.h"

class GFXBitmap;
class GFXBitmapArray;
class GFXMemSurface;
class TDCycleObject;
class TDLineObject;
struct TextureEntry;

// "CPDATA.DAT": the cockpit art of a type and squadron (the first record that matches).
struct CockpitDataRecord {
  uint8_t type = 0;
  uint8_t squadron = 0;
  uint8_t cockpitId = 0;
  uint8_t reserved = 0;
};
template <class Io>
void Layout(Io& io, CockpitDataRecord& r) {
  io.Field(r.type, "aircraft type");
  io.Field(r.squadron, "squadron");
  io.Field(r.cockpitId, "cockpit id");
  io.Field(r.reserved, "reserved");
}
constexpr int32_t kCockpitDataRecordSize = 4;
// The cockpit id of (type, squadron) in the table; 0 without a match. Null reads "CPDATA.DAT".
int32_t FindCockpitId(StreamIO* table, uint8_t type, uint8_t squadron);

// The nation group of a squadron: 0-3, and in the multiplayer program 0, 1 or 4.
int32_t CockpitNationGroup(int32_t squadron, bool multiplayer);
// The fire overlay's eye height of a group and view mode (group 4 uses group 3's row).
float CockpitEyeHeight(int32_t group, int32_t viewMode);

class TDPropObject : public TDBaseObject {
 public:
  explicit TDPropObject(TDPlaneObject* plane);
  ~TDPropObject() override;
  void Reset() override;
  uint32_t LoadShapes(int32_t bindAll) override;
  int32_t Unload() override;
  // Operation 13: the disc, its rim or the slow blades in front of the pilot.
  void RenderCurrent(int32_t code) override;

  // What the last draw showed.
  enum Shown : int32_t { kNothing, kDisc, kRim, kBlades };
  Shown lastShown = kNothing;

  float speed = 0;
  int32_t frame = 0;
  Vector3 discCentre;
  int32_t useDisc = 1;
  TDPlaneObject* plane = nullptr;
  float angle = 0;
  TDLineObject* edge = nullptr;
  GFXBitmapArray* discBitmaps = nullptr;  // cached, not owned
  float propellerDamage = 0;
  int32_t bladeMaterial = -1;
  TextureEntry* damagedBlade = nullptr;
  TextureEntry* intactBlade = nullptr;

 private:
  void SetBladeSequence(int32_t frame);
};

class TDCockpitObject : public TDBaseObject, public CockpitMirror {
 public:
  TDCockpitObject();
  TDCockpitObject(int32_t type, int32_t squadron);
  ~TDCockpitObject() override;

  // Operation 0: the instruments, map and panel, the other fields cleared, view mode 21.
  void InitParts();
  uint32_t LoadShapes(int32_t bindAll) override;
  int32_t Unload() override;
  int32_t RemapMaterial(QVMaterial* material) override;
  void SetSequenceFrame(int32_t sequence, int32_t frame) override;
  void RenderCurrent(int32_t) override { DrawBackLayers(0); }
  // Loads the cockpit of another aircraft (unloading the one before).
  uint32_t LoadFor(int32_t type, int32_t squadron);

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p);

  void Prepare(int32_t arg);
  void DrawBackLayers(int32_t arg);
  void DrawFrontLayers(int32_t arg);
  void Invalidate();
  void ResetInstruments();
  void DamageRandomInstrument(float amount);
  void UpdateInstruments();
  void SetPaletteMode(int32_t mode);
  void RedrawInstrumentTexture();

  void SetPartDamage(int32_t part, float damage);
  void SetEngineFire(int32_t on);
  void SetEngineSmoke(int32_t on);
  void SetPropState(float speed, int32_t frame);

  // From the player's plane.
  void MirrorPartDamage(int32_t part, float damage) override { SetPartDamage(part, damage); }
  void MirrorEngineFire(int32_t on) override { SetEngineFire(on); }
  void MirrorEngineSmoke(int32_t on) override { SetEngineSmoke(on); }
  void MirrorPropState(float s, int32_t f) override { SetPropState(s, f); }
  void MirrorSequenceFrame(int32_t sequence, int32_t frame) override { SetSequenceFrame(sequence, frame); }
  void MirrorShadowCut(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  void MirrorShadowRestore() override;

  // The cockpit's own look at the 3D cockpit: how many times it was drawn.
  int32_t cockpitDraws = 0;

  std::unique_ptr<InstrumentList> instruments;
  std::unique_ptr<CockpitMap> map;
  std::unique_ptr<CockpitPanel> panel;
  // The cockpit's copy of the player's shadow (none while the shadow hook is unfilled).
  std::unique_ptr<PlaneShadow> shadow;
  struct LiveTexture {
    GFXBitmap* bitmap = nullptr;     // owned copy
    GFXMemSurface* surface = nullptr;  // owned, over the copy
    TextureEntry* texture = nullptr;  // the page's texture, not owned
    int32_t originX = 0, originY = 0;  // in texels of the page
  };
  LiveTexture tex, tex2;
  int32_t active = 0;
  int32_t redraw = 1;
  int32_t viewMode = 21;
  float partDamage[kPlaneParts] = {};
  TDPropObject* prop = nullptr;
  std::unique_ptr<Gunsight> gunsight;
  int32_t fireOn = 0;
  int32_t smokeOn = 0;
  int32_t nationGroup = 0;
  int32_t frameCount = 0;
  TDCycleObject* overlay = nullptr;
  int32_t cockpitId = 0;
  int32_t paletteMode = 0;
  Vector3 view20Pose;
  int32_t view20Settle = 0;
  int32_t countdown = 5;

 private:
  void FollowViewState();
  void DrawCockpit3D();
  void DrawOverlay3D();
  void FreeLiveTexture(LiveTexture& t);
};

// The one cockpit of the run (null until the world makes it).
void SetPlayerCockpit(TDCockpitObject* cockpit);
TDCockpitObject* GetPlayerCockpit();
