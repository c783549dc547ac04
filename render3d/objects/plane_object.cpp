/*
 * Builds and drives the display object of an aircraft and of a single part broken from it.
 * LoadShapes picks a paint scheme, loads four mesh levels with remapped textures, makes the shadow
 * and ends with a dot for the far distance. After that the setters record damage, speed, fire and
 * smoke, and Animate turns them into shape sequence frames on the two finest levels. Damage also
 * swaps propeller textures and cuts pieces out of the shadow. What happens to the player's
 * aircraft is passed on to the cockpit mirror when one is set. Unload must put the original
 * propeller textures back before the base class releases the materials.
 */
#include "render3d/objects/plane_object.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "gfx/texture_page.h"
#include "platform/trace.h"
#include "render3d/face/player_aircraft.h"
#include "render3d/objects/art_tables.h"
#include "render3d/objects/display_factory.h"
#include "render3d/objects/object_seams.h"
#include "render3d/objects/paint_scheme.h"
#include "render3d/objects/plane_seams.h"
#include "render3d/shapes/material.h"
#include "render3d/shapes/mesh.h"
#include "services/block_pool.h"
#include "services/program_variant.h"
#include "services/resource_cache.h"
#include "services/resource_locator.h"
#include "services/state_reset.h"

namespace {

BlockPool* gPlanePool = nullptr;
BlockPool* gPartPool = nullptr;
// Not owned here: whoever sets the mirror keeps it alive, and a state reset drops the pointer.
CockpitMirror* gCockpit = nullptr;

const bool kRegistered = RegisterStateReset([] { gCockpit = nullptr; });

// Levels 0 to 3 are meshes from fine to coarse; level 4 is the dot.
constexpr int32_t kPlaneLevels = 5;
// A turning propeller never frames faster than this (speeds of 125 and more).
constexpr float kShortestPropPeriod = 0.001f;

// Compares without regard to case. The casts matter because tolower is undefined for negative char
// values.
bool SameName(const std::string& a, const char* b) {
  const std::string other = b;
  return a.size() == other.size() && std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The shadow pieces: the parts whose loss may cut one, the part checked for monoplanes,
// biplanes and triplanes (-1 none: counts as gone), the bit and the rectangle cleared.
struct ShadowPiece {
  // A piece is looked at only when the part just destroyed is one of these.
  int32_t triggers[3];
  // Indexed by size category minus 1; the part named here must be destroyed before the piece goes.
  int32_t checked[3];
  // Marks the piece in shadowCuts, so it is cut once until the shadow is restored.
  uint32_t bit;
  int32_t rect[4];
};
constexpr ShadowPiece kShadowPieces[] = {
    {{2, 9, 12}, {2, 9, 12}, 0x1, {0, 0, 11, 35}},     {{3, 13, -1}, {3, -1, 13}, 0x4, {11, 0, 23, 35}},
    {{4, 14, -1}, {4, -1, 14}, 0x8, {37, 0, 50, 35}},  {{5, 11, 15}, {5, 11, 15}, 0x2, {50, 0, 63, 35}},
    {{6, -1, -1}, {6, 6, 6}, 0x20, {0, 48, 27, 63}},   {{8, -1, -1}, {8, 8, 8}, 0x10, {35, 48, 63, 63}},
};

}  // namespace

void SetCockpitMirror(CockpitMirror* cockpit) { gCockpit = cockpit; }
CockpitMirror* GetCockpitMirror() { return gCockpit; }

// Gives two opposite frames for a deflection in degrees: -50 gives 4 and 7, 50 gives 7 and 4.
// Frames 1 and 2 never appear because SetPartDamage uses them for damaged and destroyed in the
// same sequences. The lower limits belong to the next range, so exactly -70 still gives 4 and 7,
// while exactly 70 gives 8 and 5.
SurfaceFrames DeflectionToFrames(float d) {
  if (d < -70) return {5, 8};
  if (d < -45) return {4, 7};
  if (d < -10) return {3, 6};
  if (d < 10) return {0, 0};
  if (d < 45) return {6, 3};
  if (d < 70) return {7, 4};
  if (d >= 70) return {8, 5};
  return {0, 0};  // not a number
}

// ---- plane object ---------------------------------------------------------------------------

void* TDPlaneObject::operator new(size_t size) noexcept { return PoolAlloc(gPlanePool, sizeof(TDPlaneObject), size); }
void TDPlaneObject::operator delete(void* p) { PoolFree(gPlanePool, p); }
void TDPlaneObject::FreePool() { PoolDestroy(gPlanePool); }

// The id packs class, type and squadron, a byte each, with the third byte left zero: class 3, type
// 9, squadron 2 is 0x03090002. Larger values lose their upper bits.
TDPlaneObject::TDPlaneObject(int32_t c, int32_t type, int32_t squadron)
    : TDBaseObject(kPlaneLevels, static_cast<uint32_t>(c & 0xFF) << 24 | static_cast<uint32_t>(type & 0xFF) << 16 |
                                     static_cast<uint32_t>(squadron & 0xFF)) {
  TDPlaneObject::Reset();
}

// The unloading of this class has to run here, while the propeller textures and the shadow can
// still be reached.
TDPlaneObject::~TDPlaneObject() { TDPlaneObject::Unload(); }

// Returns damage, animation and shadow to their starting values without unloading shapes. The
// propeller material indices survive while shapes are loaded, since only LoadShapes can find them
// again.
void TDPlaneObject::Reset() {
  TDBaseObject::Reset();
  delete shadow;
  shadow = nullptr;
  std::fill(std::begin(partDamage), std::end(partDamage), 0.0f);
  propSpeed = propSpeed2 = 0;
  engineFire = engineSmoke = 0;
  showSeq21 = showSeq20 = 0;
  propFirst = propLast = propFrame = fireFrame = 0;
  prop2First = prop2Last = prop2Frame = 0;
  propPeriod = fireTimer = propTimer = prop2Period = prop2Timer = 0;
  shadowCuts = 0;
  paintScheme = nullptr;
  // No material is a propeller's until the shapes say so (0 would name the list's first).
  if (!Loaded()) propMaterial = prop2Material = -1;
  LoadArtTables();
}

void TDPlaneObject::LoadArtTables() { LoadPlaneArtTables(); }

// Compares the object itself, not its id, as other planes may have the same class, type and
// squadron.
bool TDPlaneObject::IsPlayer() const {
  PlaneDisplay* player = GetPlayerAircraftDisplay();
  return player && DisplayObjectOf(player) == this;
}

// Reads the finest level only; -1 means no shape or no such sequence.
int32_t TDPlaneObject::ShownFrame(int32_t sequence) const {
  TDShapeItem* item = items ? items[0] : nullptr;
  if (!item || sequence < 0 || static_cast<size_t>(sequence) >= item->currentFrames.size()) return -1;
  return item->currentFrames[static_cast<size_t>(sequence)];
}

// Sets a frame on levels 0 and 1. A level whose shape lacks the sequence or the frame is skipped
// and keeps what it showed, so callers need not know which shapes have which sequences.
void TDPlaneObject::SetSequenceFrame(int32_t sequence, int32_t frame) {
  if (!items) return;
  for (int32_t L = 0; L < 2 && L < count; ++L) {
    TDShapeItem* item = items[L];
    if (!item || sequence < 0 || static_cast<size_t>(sequence) >= item->frameCounts.size()) continue;
    if (frame < 0 || frame >= item->frameCounts[static_cast<size_t>(sequence)]) continue;
    item->currentFrames[static_cast<size_t>(sequence)] = frame;
  }
}

void TDPlaneObject::ShowOnBoth(int32_t sequence, int32_t frame) { SetSequenceFrame(sequence, frame); }

// Uses the scheme held in paintScheme, which is set only while LoadShapes runs. Returns 1 for a
// texture material and 0 for others.
int32_t TDPlaneObject::RemapMaterial(QVMaterial* m) {
  if (!m || m->type != QVMaterial::kTexture) return 0;
  m->textureName = RemapPaintTexture(id, paintScheme, m->textureName, -1);
  return 1;
}

// Loads everything once; a second call returns at once. With bindAll zero, the textures of levels
// 0 and 1 are left unbound. A scheme passed in takes precedence over the configured one and stays
// the caller's.
uint32_t TDPlaneObject::LoadShapes(int32_t bindAll, const PaintScheme* scheme) {
  if (id == 0) return 0;
  if (Loaded()) return kObjLoaded;
  const uint32_t type = TypeCode(), squadron = Squadron();
  const PlaneColorRecord* colours = FindPlaneColours(static_cast<uint8_t>(type), static_cast<uint8_t>(squadron));
  dotColor = colours ? colours->colours[0] : 0;

  // LoadPaintConfig changes the extra search folder, and the scheme's bitmaps are found through
  // it, so the old folder returns only after the levels have loaded.
  const std::string extraBefore = GetExtraSearchDir();
  std::unique_ptr<PaintScheme> configured;
  paintScheme = scheme;
  if (!paintScheme) {
    const int32_t t = static_cast<int32_t>(type), s = static_cast<int32_t>(squadron);
    // In multiplayer the player's plane tries the lines with a flag first and then those without;
    // other planes use only the latter. Otherwise the hook is asked, with 0 first for the player
    // and with 1 as the general answer.
    if (GetProgramVariant().IsMultiplayer()) {
      const bool player = IsPlayer();
      configured.reset(LoadPaintConfig(t, s, player ? 1 : 0));
      if (!configured && player) configured.reset(LoadPaintConfig(t, s, 0));
      paintScheme = configured.get();
    } else if (GetPlaneSeams().paintAssignment) {
      const auto lookup = GetPlaneSeams().paintAssignment;
      paintScheme = IsPlayer() ? lookup(0, t, s) : nullptr;
      if (!paintScheme) paintScheme = lookup(1, t, s);
    }
  }
  const int32_t reductionBefore = GetTextureReduction();
  SetTextureReduction(1);

  flags &= ~kObjQueued;
  // The parentheses zero the array, so an entry not yet filled reads as null.
  items = new TDShapeItem*[static_cast<size_t>(count)]();
  const int32_t dotRange = ObjRangeWorld(3, type, 4);
  for (int32_t L = 0; L + 1 < count; ++L) {
    TDShapeItem* item = new TDShapeItem(this);
    items[L] = item;
    if (!item) continue;
    char shapeFile[16], listFile[16];
    // "%02x%02x8%1x00.dts" and "...9%1x00.dml" of class 3, the type and the level.
    ShapeFileName(3, type, L, shapeFile);
    MaterialListFileName(3, type, L, listFile);
    item->Load(shapeFile, listFile, 0, 1);
    // Remapping comes before binding, because binding takes the texture that the material's name
    // gives at that moment.
    RemapMaterials(item);
    item->MergeFlags(flags);
    item->dotColor = dotColor;
    item->dotRange = dotRange;
    if (L >= 2 || bindAll) item->BindTextures();
  }

  configured.reset();
  // The configured scheme has just been freed, so the pointer must not outlive it.
  paintScheme = nullptr;
  SetExtraSearchDir(extraBefore.c_str());
  SetTextureReduction(reductionBefore);

  TDShapeItem* top = items[0];
  delete shadow;
  // The shadow is sized at three quarters of the finest level's radius: a radius of 200 gives 150.
  shadow = MakePlaneShadow(static_cast<int32_t>(0.75f * static_cast<float>(top ? top->GetRadius() : 0)),
                           ObjShadowKind(3, type));
  if (shadow) flags |= kObjOwnsShadow;

  if (colours) {
    // Levels 2 and 3 take their palette colours from the plane's record.
    for (int32_t L = 2; L <= 3 && L + 1 < count; ++L) {
      QVMaterialList* list = items[L] ? items[L]->materialList : nullptr;
      if (!list) continue;
      for (QVMaterial* m : list->materials)
        if (m->type == QVMaterial::kPalette && m->colorIndex >= 0 && m->colorIndex < 15) {
          // Byte i + 1 of the record: its squadron byte for index 0, then the colours.
          const int32_t i = m->colorIndex + 1;
          // Index 0 becomes the squadron byte, index 1 becomes colours[0] and index 14 becomes
          // colours[13].
          m->colorIndex = i == 1 ? colours->squadron : colours->colours[i - 2];
        }
    }
  }

  // The first two materials of level 0 that carry the intact propeller texture become the first
  // and second propeller; -1 stays where there is none.
  propMaterial = prop2Material = -1;
  propBound = prop2Bound = nullptr;
  if (QVMaterialList* list = top ? top->materialList : nullptr) {
    for (size_t i = 0; i < list->materials.size(); ++i) {
      const QVMaterial* m = list->materials[i];
      if (m->type != QVMaterial::kTexture || !SameName(m->textureName, kPropTextureNames[kPropIntact])) continue;
      if (propMaterial < 0)
        propMaterial = static_cast<int32_t>(i);
      else if (prop2Material < 0)
        prop2Material = static_cast<int32_t>(i);
    }
  }

  // The dot takes its size from the coarsest mesh, the level just before it.
  const int32_t dotSize = count >= 2 && items[count - 2] ? items[count - 2]->GetRadius() : 0;
  TDPointItem* dot = new TDPointItem(this, dotSize, dotColor);
  items[count - 1] = dot;
  if (dot) {
    dot->MergeFlags(flags);
    dot->dotColor = dotColor;
    dot->dotRange = dotRange;
  }
  SetFlags(kObjLoaded);
  showSeq21 = 1;
  SetSequenceFrame(21, 0);
  showSeq20 = 1;
  SetSequenceFrame(20, 0);
  return kObjLoaded;
}

// Shows one of the shared propeller textures on a material of level 0. An index of -1, a missing
// texture or an unbound material changes nothing, so callers pass propMaterial and prop2Material
// unchecked.
void TDPlaneObject::SetPropTexture(int32_t material, int32_t texture) {
  TextureEntry* entry = GetPlaneArtTables().propTextures[texture];
  QVMaterialList* list = items && items[0] ? items[0]->materialList : nullptr;
  if (!entry || !list || material < 0 || static_cast<size_t>(material) >= list->materials.size()) return;
  QVMaterial* m = list->materials[static_cast<size_t>(material)];
  // Only a bound material holds a texture to replace; binding later takes its own name's.
  if (m->bindCount <= 0 || m->type != QVMaterial::kTexture) return;
  // The texture it was bound with goes back for the intact propeller (and before unbinding,
  // whose release must meet the reference the bind took).
  TextureEntry*& bound = material == propMaterial ? propBound : prop2Bound;
  // Remembered on the first swap only; later swaps would otherwise store a damage texture as the
  // original.
  if (!bound) bound = m->texture;
  m->texture = texture == kPropIntact && bound ? bound : entry;
}

// The order matters: the bound textures go back while the materials still exist, and only then
// does the base class unload. Without loaded shapes there is nothing to put back.
int32_t TDPlaneObject::Unload() {
  if (items && Loaded()) {
    SetPropTexture(propMaterial, kPropIntact);
    SetPropTexture(prop2Material, kPropIntact);
  }
  propBound = prop2Bound = nullptr;
  delete shadow;
  shadow = nullptr;
  flags &= ~(kObjOwnsShadow | kObjDrawShadow);
  return TDBaseObject::Unload();
}

void TDPlaneObject::SelectDetail() {
  TDBaseObject::SelectDetail();
  // Needs the level that the base class has just chosen.
  if (!(flags & kObjOwnsShadow) || !shadow) return;
  const float p[3] = {position.x, position.y, position.z}, a[3] = {angles.x, angles.y, angles.z};
  shadow->Update(p, a);
  // With five levels the shadow is drawn for levels 0 to 2; the coarsest mesh and the dot go
  // without.
  if (shadow->Visible() && level < count - 2)
    flags |= kObjDrawShadow;
  else
    flags &= ~kObjDrawShadow;
  MergeFlags();
}

ObjShadow* TDPlaneObject::GetObjShadow() { return shadow ? shadow->Ground() : nullptr; }

// The outline settings are shared by all meshes, so the threshold of 0 for the finest level lasts
// only until AfterRender sets 20 again.
void TDPlaneObject::BeforeRender(int32_t) { MeshOutlineSettings().threshold = level == 0 ? 0 : 20; }

void TDPlaneObject::AfterRender(int32_t code) {
  // Sequences 16 to 18 fall back to frame 0 after each drawing, so whatever sets them must do so
  // again for the next one.
  for (int32_t s : {16, 17, 18}) SetSequenceFrame(s, 0);
  MeshOutlineSettings().threshold = 20;
  TDBaseObject::AfterRender(code);
}

// Sorts the damage into intact, damaged or destroyed and shows frame 0, 1 or 2 of the sequence
// with the part's own number. Returns 0 for an unknown part or a damage that is not a number, and
// changes nothing then.
int32_t TDPlaneObject::SetPartDamage(int32_t part, float damage) {
  if (part < 0 || part >= kPlaneParts || std::isnan(damage)) return 0;
  // Stored before anything else, because CutShadowPieces reads it to see whether the part is gone.
  partDamage[part] = damage;
  const bool player = IsPlayer();
  if (player && gCockpit) gCockpit->MirrorPartDamage(part, damage);
  // -2 means the part is no propeller; -1 is a propeller without a material, which SetPropTexture
  // ignores.
  const int32_t propMat = part == kPropSequence ? propMaterial : (part == kSecondPropSequence ? prop2Material : -2);
  if (damage < kPartDamaged) {
    ShowOnBoth(part, 0);
    // Only a damage of exactly 0 restores the shadow, and it restores all pieces at once.
    if (damage == 0 && shadowCuts != 0) {
      shadowCuts = 0;
      if (shadow) shadow->Restore();
      if (player && gCockpit) gCockpit->MirrorShadowRestore();
    }
    if (propMat != -2) SetPropTexture(propMat, kPropIntact);
  } else if (damage >= kPartDestroyed) {
    ShowOnBoth(part, 2);
    // Types 9 and 39 show the blank texture in place of the one for a lost propeller.
    if (propMat != -2) SetPropTexture(propMat, TypeCode() == 9 || TypeCode() == 39 ? kPropBlank : kPropGone);
    CutShadowPieces(part);
  } else {
    ShowOnBoth(part, 1);
    if (propMat != -2) SetPropTexture(propMat, kPropDamaged);
  }
  return 1;
}

// Cuts the pieces that hang on this part, if the part that counts for the plane's size is gone
// too. On a biplane, losing part 2 leaves the first piece while part 9 holds; losing part 9 clears
// the rectangle 0, 0, 11, 35.
void TDPlaneObject::CutShadowPieces(int32_t part) {
  const int32_t w = PlaneSizeCategory(ClassCode(), TypeCode());
  for (const ShadowPiece& piece : kShadowPieces) {
    if (shadowCuts & piece.bit) continue;
    if (std::find(std::begin(piece.triggers), std::end(piece.triggers), part) == std::end(piece.triggers)) continue;
    // A size outside 1 to 3 has no part to check, so any trigger cuts the piece.
    const int32_t checked = w >= 1 && w <= 3 ? piece.checked[w - 1] : -1;
    // Destroyed is 1.0 and above (the setter's own test), not exactly 1.0.
    if (checked >= 0 && !(partDamage[checked] >= kPartDestroyed)) continue;
    shadowCuts |= piece.bit;
    const int32_t* r = piece.rect;
    if (shadow) shadow->ClearRect(r[0], r[1], r[2], r[3]);
    if (IsPlayer() && gCockpit) gCockpit->MirrorShadowCut(r[0], r[1], r[2], r[3]);
  }
}

// Gathers pointers to one propeller's fields so that SetSpeed and Animate serve both with the same
// code. The pointers refer to this object and are for immediate use; part and sequence share one
// number.
TDPlaneObject::PropState TDPlaneObject::Prop(int32_t which) {
  if (which == 0)
    return {&propSpeed, &propFirst, &propLast, &propFrame, &propPeriod, &propTimer, kPropSequence, propMaterial,
            kPropSequence};
  return {&propSpeed2, &prop2First, &prop2Last, &prop2Frame, &prop2Period, &prop2Timer, kSecondPropSequence,
          prop2Material, kSecondPropSequence};
}

// Chooses the frame range and the seconds per frame. Above 10 the frames are 21 to 26, and a speed
// of 75 gives 0.05 s; up to 10 they are 1 to 20, and a speed of 4 gives 0.04 s. A period of 0
// means that Animate does not turn the propeller.
void TDPlaneObject::SetSpeed(int32_t which, float s) {
  PropState p = Prop(which);
  const int32_t firstBefore = *p.first, lastBefore = *p.last;
  const float periodBefore = *p.period;
  *p.speed = s;
  // Not a number counts as stopped.
  if (s == 0 || std::isnan(s)) {
    *p.period = 0;
    *p.first = *p.last = 1;
  } else if (partDamage[p.part] < kPartDestroyed) {
    if (s > 10) {
      *p.first = 21, *p.last = 26;
      *p.period = std::max((125.0f - s) * 0.001f, kShortestPropPeriod);
    } else {
      *p.first = 1, *p.last = 20;
      *p.period = ((10.0f - s) * 2.5f + 25.0f) * 0.001f;
    }
  } else {
    *p.period = 0;
    *p.first = *p.last = *p.frame = 0;
  }
  // A frame still inside the new range is kept, so a small change of speed does not restart the
  // turn.
  if (*p.frame < *p.first || *p.frame > *p.last) *p.frame = *p.first;
  // Only the first propeller is mirrored and traced.
  if (which != 0) return;
  if (IsPlayer() && gCockpit) gCockpit->MirrorPropState(s, *p.frame);
  if ((firstBefore != *p.first || lastBefore != *p.last || periodBefore != *p.period) && platform::TraceEnabled("prop"))
    platform::Trace("prop %08x frames %d-%d frame %d period %g", id, *p.first, *p.last, *p.frame,
                    static_cast<double>(*p.period) * 1000.0);
}

void TDPlaneObject::SetPropSpeed(float s) { SetSpeed(0, s); }
void TDPlaneObject::SetSecondPropSpeed(float s) { SetSpeed(1, s); }

// Shows the first flame frame at once and restarts the timer; Animate runs the flames from there.
void TDPlaneObject::SetEngineFire(int32_t on) {
  engineFire = on ? 1 : 0;
  fireFrame = engineFire;
  SetSequenceFrame(kFireSequenceA, engineFire);
  SetSequenceFrame(kFireSequenceB, engineFire);
  fireTimer = 0;
  if (IsPlayer() && gCockpit) gCockpit->MirrorEngineFire(engineFire);
}

void TDPlaneObject::SetEngineSmoke(int32_t on) {
  engineSmoke = on ? 1 : 0;
  SetSequenceFrame(kSmokeSequenceA, engineSmoke);
  SetSequenceFrame(kSmokeSequenceB, engineSmoke);
  if (IsPlayer() && gCockpit) gCockpit->MirrorEngineSmoke(engineSmoke);
}

// Advances smoke, flames and both propellers by a time step in seconds, then passes the first
// propeller's state to the cockpit.
void TDPlaneObject::Animate(float seconds) {
  // A step that is not a time (negative, infinite, not a number) moves nothing.
  if (!(seconds >= 0) || !std::isfinite(seconds)) seconds = 0;
  SetSequenceFrame(kSmokeSequenceA, engineSmoke ? 1 : 0);
  SetSequenceFrame(kSmokeSequenceB, engineSmoke ? 1 : 0);
  if (engineFire) {
    fireTimer += seconds;
    if (fireTimer > 0.1f) {
      fireTimer = 0;
      // Runs through 1 to 7 and back to 1; frame 0 is kept for no fire. A long step still moves
      // the flames by one frame only.
      fireFrame = fireFrame % 7 + 1;
    }
    SetSequenceFrame(kFireSequenceA, fireFrame);
    SetSequenceFrame(kFireSequenceB, fireFrame);
  } else {
    SetSequenceFrame(kFireSequenceA, 0);
    SetSequenceFrame(kFireSequenceB, 0);
  }
  for (int32_t which = 0; which < 2; ++which) {
    PropState p = Prop(which);
    // A propeller at rest is left alone, so the frame set by SetPartDamage stays visible.
    if (*p.period == 0) continue;
    *p.timer += seconds;
    // Whole periods at once, so no step is too long to finish.
    if (*p.period > 0 && *p.timer >= *p.period) {
      // With a period of 0.05 s and 0.12 s on the timer, two steps are taken and about 0.02 s
      // stays for the next call.
      const double steps = std::floor(static_cast<double>(*p.timer) / *p.period);
      *p.timer = std::max(0.0f, static_cast<float>(static_cast<double>(*p.timer) - steps * *p.period));
      // Rounding back to float can leave a whole period on the timer; it is dropped.
      if (*p.timer >= *p.period) *p.timer = 0;
      const int32_t range = *p.last - *p.first;
      if (range > 0) {
        // Reduced as a double first, since a huge step count might not fit the integer. The frame
        // wraps within last minus first: in the range 21 to 26, frame 24 moved by 2 gives (3 + 2)
        // % 5 = 0, which is frame 21.
        const int64_t k = static_cast<int64_t>(std::fmod(steps, static_cast<double>(range)));
        *p.frame = *p.first + static_cast<int32_t>((*p.frame - *p.first + k) % range);
      }
    }
    SetSequenceFrame(p.sequence, *p.frame);
  }
  if (IsPlayer() && gCockpit) gCockpit->MirrorPropState(propSpeed, propFrame);
}

// Parts 2, 9 and 12 get one frame and parts 5, 11 and 15 the opposite one, so the two groups move
// against each other.
void TDPlaneObject::SetAileronDeflection(float degrees) {
  const SurfaceFrames f = DeflectionToFrames(degrees);
  const bool player = IsPlayer() && gCockpit;
  for (int32_t s : {2, 9, 12, 5, 11, 15}) {
    // A damaged part keeps its damage frame, which lives in the same sequence.
    if (!(partDamage[s] < kPartDamaged)) continue;
    const int32_t frame = s == 2 || s == 9 || s == 12 ? f.a : f.b;
    SetSequenceFrame(s, frame);
    if (player) gCockpit->MirrorSequenceFrame(s, frame);
  }
}

void TDPlaneObject::SetRudderDeflection(float degrees) {
  const SurfaceFrames f = DeflectionToFrames(degrees);
  // A damaged rudder keeps its damage frame.
  if (!(partDamage[7] < kPartDamaged)) return;
  SetSequenceFrame(7, f.b);
  if (IsPlayer() && gCockpit) gCockpit->MirrorSequenceFrame(7, f.b);
}

void TDPlaneObject::SetElevatorDeflection(float degrees) {
  const SurfaceFrames f = DeflectionToFrames(degrees);
  // Each part is tested alone, so one damaged elevator does not hold the other; both take the same
  // frame.
  for (int32_t s : {6, 8})
    if (partDamage[s] < kPartDamaged) SetSequenceFrame(s, f.b);
}

// Switches the opaque textures of the finest level to perspective mapping and smooth shading.
// Translucent materials keep their settings.
void TDPlaneObject::SetCloseUpMaterials() {
  QVMaterialList* list = items && items[0] ? items[0]->materialList : nullptr;
  if (!list) return;
  for (QVMaterial* m : list->materials) {
    if (m->type != QVMaterial::kTexture || (m->flags & QVMaterial::kTranslucent)) continue;
    m->flags |= QVMaterial::kPerspective;
    m->shading = QVMaterial::kSmooth;
    // Follows the changes to flags and shading, which the raster mode has to reflect.
    m->UpdateRasterMode();
  }
}

// ---- plane part object ----------------------------------------------------------------------

void* TDPlanePartObject::operator new(size_t size) noexcept {
  return PoolAlloc(gPartPool, sizeof(TDPlanePartObject), size);
}
void TDPlanePartObject::operator delete(void* p) { PoolFree(gPartPool, p); }
void TDPlanePartObject::FreePool() { PoolDestroy(gPartPool); }

// Has two levels, the part's mesh and a dot. The plane's id is copied, so the part does not hold
// on to the plane; without a plane the id is 0 and nothing loads.
TDPlanePartObject::TDPlanePartObject(TDPlaneObject* plane, int32_t p)
    : TDBaseObject(2, 0), planeId(plane ? plane->id : 0), part(p) {
  LoadShapes(1);
}

TDPlanePartObject::~TDPlanePartObject() { TDBaseObject::Unload(); }

int32_t TDPlanePartObject::RemapMaterial(QVMaterial* m) {
  if (!m || m->type != QVMaterial::kTexture) return 0;
  // Remaps by the plane's id, because the part's own id names its shape and not the aircraft.
  m->textureName = RemapPaintTexture(planeId, paintScheme, m->textureName, -1);
  return 1;
}

uint32_t TDPlanePartObject::LoadShapes(int32_t) {
  if (Loaded()) return kObjLoaded;
  // Parts 1 to 25 have shapes here, except 19; others stay unloaded.
  if (planeId == 0 || part < 1 || part > 25 || part == 19) return 0;
  const int32_t planeType = static_cast<int32_t>((planeId >> 16) & 0xFF);
  paintScheme = GetProgramVariant().IsMultiplayer() ? nullptr
                                                    : AssignedPaintScheme(planeType, static_cast<int32_t>(planeId & 0xFF));
  // The part number is the low end of the id and of both file names: part 7 loads 0b0b8007.dts and
  // 0b0b9007.dml.
  id = 0x0b0b0000u | static_cast<uint32_t>(part);
  items = new TDShapeItem*[static_cast<size_t>(count)]();
  char shapeFile[16], listFile[16];
  std::snprintf(shapeFile, sizeof shapeFile, "%08x.dts", 0x0b0b8000u | static_cast<uint32_t>(part));
  std::snprintf(listFile, sizeof listFile, "%08x.dml", 0x0b0b9000u | static_cast<uint32_t>(part));
  TDShapeItem* item = new TDShapeItem(this);
  items[0] = item;
  dotColor = ObjDotColor(3, static_cast<uint32_t>(planeType));
  if (item) {
    item->Load(shapeFile, listFile, 0, 1);
    RemapMaterials(item);
    item->BindTextures();
    item->MergeFlags(flags);
    // The first colour material that is not black gives the dot its colour. This follows
    // BindTextures because binding matches the colour to the palette index read here.
    if (QVMaterialList* list = item->materialList)
      for (const QVMaterial* m : list->materials)
        if (m->type == QVMaterial::kRgb && (m->rgb[0] || m->rgb[1] || m->rgb[2])) {
          dotColor = static_cast<uint8_t>(m->colorIndex);
          break;
        }
    item->dotColor = dotColor;
    item->dotRange = ObjRangeWorld(3, static_cast<uint32_t>(planeType), 4);
  }
  // The scheme served only the remapping above and is not freed here.
  paintScheme = nullptr;
  const int32_t radius = item ? item->GetRadius() : 0;
  // The dot is a quarter of the mesh's radius: 40 gives 10.
  TDPointItem* dot = new TDPointItem(this, static_cast<int32_t>(0.25f * static_cast<float>(radius)), dotColor);
  items[1] = dot;
  if (dot) {
    dot->MergeFlags(flags);
    dot->dotColor = dotColor;
    dot->dotRange = item ? item->dotRange : 0;
  }
  SetFlags(kObjLoaded);
  return kObjLoaded;
}
