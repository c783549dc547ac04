/*
 * Draws the player's cockpit around a camera held at the eye: a flat panel in views 0 to 2, the
 * map in view 3 and a 3D shape in views 4 to 10 and 20, with propeller, engine fire and gunsight
 * on top. Prepare takes over the current view mode and look, which DrawBackLayers and
 * DrawFrontLayers then rely on, so it has to run before them. State changes such as smoke or a new
 * view call Invalidate, which sets the redraw flag that DrawBackLayers clears once it has drawn.
 * The cockpit owns its propeller, fire overlay, shadow and instrument surfaces, and Unload frees
 * them before the base class unloads.
 */
#include "render3d/objects/cockpit_object.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_mem_surface.h"
#include "gfx/gfx_palette.h"
#include "gfx/gfx_surface.h"
#include "gfx/screen.h"
#include "gfx/see_through_blit.h"
#include "gfx/texture_bitmap.h"
#include "gfx/texture_page.h"
#include "render3d/face/player_aircraft.h"
#include "render3d/face/render_face.h"
#include "render3d/math/transform.h"
#include "render3d/objects/art_tables.h"
#include "render3d/objects/display_factory.h"
#include "render3d/objects/ground_objects.h"
#include "render3d/objects/line_object.h"
#include "render3d/objects/object_seams.h"
#include "render3d/objects/paint_scheme.h"
#include "render3d/objects/plane_seams.h"
#include "render3d/shapes/material.h"
#include "render3d/shapes/render_context.h"
#include "render3d/shapes/shape_instance.h"
#include "services/program_variant.h"
#include "services/record_file.h"
#include "services/resource_cache.h"
#include "services/state_reset.h"

static_assert(sizeof(TDPropObject) <= kSharedPoolElementSize, "the shared pool must hold the propeller");

namespace {

constexpr float kPi = 3.14159265f;
constexpr int32_t kPrefPropellerDisc = 19;
constexpr int32_t kOutsideView = 21, kMapView = 3;

TDCockpitObject* gCockpit = nullptr;
// Only forgets the pointer; the cockpit is not deleted here.
const bool kRegistered = RegisterStateReset([] { gCockpit = nullptr; });

// The name must have exactly from characters before the tail. With from = 1, "A-CPITC.BMP" matches
// "-CPITC.BMP" but "AB-CPITC.BMP" does not, because the lengths differ.
bool EndsWithIgnoringCase(const std::string& name, const char* tail, size_t from) {
  const size_t n = std::strlen(tail);
  if (name.size() != from + n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(name[from + i])) != std::toupper(static_cast<unsigned char>(tail[i])))
      return false;
  return true;
}

// The player's plane object, when the player flies one.
TDPlaneObject* PlayerPlane() {
  PlaneDisplay* face = GetPlayerAircraftDisplay();
  // The cast gives null for a display object that is not a plane, so callers have to allow for
  // null even while a player aircraft exists.
  return face ? dynamic_cast<TDPlaneObject*>(DisplayObjectOf(face)) : nullptr;
}

// While it lives the current camera sits at the eye: the view's orientation, no translation.
class EyeCamera {
 public:
  // Without a current camera nothing is changed and the object tests false; users must then return
  // before drawing. A near distance of 0 keeps the camera's own.
  explicit EyeCamera(float nearDistance = 0) : camera_(CurrentCamera()) {
    if (!camera_) return;
    saved_ = camera_->worldToCamera;
    near_ = camera_->nearDistance;
    // With the translation gone, positions handed to the renderer count from the eye rather than
    // from the world's origin.
    camera_->worldToCamera.translation = {};
    if (nearDistance > 0) camera_->nearDistance = nearDistance;
    camera_->objectTransformSet = 0;
    LoadIdentityObjectTransform(*camera_);
  }
  ~EyeCamera() {
    if (!camera_) return;
    camera_->worldToCamera = saved_;
    camera_->nearDistance = near_;
    camera_->objectTransformSet = 0;
  }
  // A copy would restore the camera a second time when it is destroyed.
  EyeCamera(const EyeCamera&) = delete;
  EyeCamera& operator=(const EyeCamera&) = delete;
  explicit operator bool() const { return camera_ != nullptr; }

 private:
  QVCamera* camera_;
  Transform3 saved_;
  float near_ = 1;
};

// A point of the aircraft's frame, turned as the aircraft is (relative to the eye).
Vector3 InAircraftFrame(const Vector3& angles, const Vector3& p) {
  Transform3 t;
  TransformFromEuler(angles, t);
  Vector3 out;
  RotateByTransform(p, t, out);
  return out;
}

bool IsLookView(int32_t v) { return v >= 4 && v <= 20; }

// The disc: the screen quad the shapes' quad entry makes of a page-sized texture, drawn by the
// see-through kernel since the texture is mostly holes and the quad covers most of the screen.
void DrawDisc(const GFXBitmap* bitmap, const int32_t points[8]) {
  DrawQuadPolygon(bitmap, points, DrawSeeThroughPolygon);
}

}  // namespace

void SetPlayerCockpit(TDCockpitObject* cockpit) { gCockpit = cockpit; }
TDCockpitObject* GetPlayerCockpit() { return gCockpit; }

// The first record matching both type and squadron wins. A table that cannot be opened, has a bad
// size or lacks the pair gives 0, the same value a record could hold.
int32_t FindCockpitId(StreamIO* table, uint8_t type, uint8_t squadron) {
  RecordFile file;
  if (!(table ? file.Open(table) : file.Open("CPDATA.DAT"))) return 0;
  // Records may be longer than the three bytes read; shorter ones are no table.
  if (file.length < 3 || file.length > 4096 || file.count <= 0) return 0;
  // The buffer takes a whole record, so each read moves on by the full record length though only
  // three bytes are used.
  std::vector<uint8_t> bytes(static_cast<size_t>(file.length));
  for (int32_t i = 0; i < file.count && file.Stream()->Read(file.length, bytes.data()); ++i)
    if (bytes[0] == type && bytes[1] == squadron) return bytes[2];
  return 0;
}

// Squadron 188 belongs to group 0 although its neighbours do not. For example 131 gives 1, 165
// gives 2 and 200 gives 3, while in multiplayer 190 gives 1 and 200 gives 4.
int32_t CockpitNationGroup(int32_t s, bool multiplayer) {
  if (multiplayer) return s <= 93 || s == 188 ? 0 : (s <= 190 ? 1 : 4);
  if (s <= 93 || s == 188) return 0;
  if (s <= 131) return 1;
  return s <= 165 ? 2 : 3;
}

float CockpitEyeHeight(int32_t group, int32_t viewMode) {
  static constexpr float kHeights[4][4] = {
      {-7.5f, -10.0f, -10.0f, -11.0f}, {-4.0f, -7.0f, -7.0f, -7.0f}, {-4.0f, -7.0f, -6.5f, -10.0f}, {-4.0f, -7.0f, -6.5f, -7.5f}};
  // Group 4 (the multiplayer program's squadrons from 191) has no row: it takes group 3's.
  const int32_t row = std::clamp(group, 0, 3);
  // View 4 uses the last column, so group 1 in view 4 gives -7. Views outside 0 to 2 and 4 have no
  // column and give 0.
  const int32_t column = viewMode >= 0 && viewMode <= 2 ? viewMode : (viewMode == 4 ? 3 : -1);
  return column < 0 ? 0.0f : kHeights[row][column];
}

// ---- propeller ----------------------------------------------------------------------------

TDPropObject::TDPropObject(TDPlaneObject* p) : TDBaseObject(2, 1) {
  TDPropObject::Reset();
  plane = p;
}

TDPropObject::~TDPropObject() { TDPropObject::Unload(); }

void TDPropObject::Reset() {
  TDBaseObject::Reset();
  speed = 0;
  frame = 0;
  discCentre = {};
  useDisc = 1;
  angle = 0;
  propellerDamage = 0;
  id = 1;
}

uint32_t TDPropObject::LoadShapes(int32_t) {
  if (Loaded()) return kObjLoaded;
  // The hooks are in place only while the two blade textures are acquired, and are cleared again
  // right after.
  SetTextureSourceHooks(LoadTextureBitmap, FreeTextureBitmap);
  intactBlade = AcquireTexture("prop.bmp", nullptr);
  damagedBlade = AcquireTexture("propdamg.bmp", nullptr);
  SetTextureSourceHooks(nullptr, nullptr);
  items = new TDShapeItem*[2]();
  auto* blades = new TDShapeItem(this);
  items[0] = blades;
  if (blades) {
    blades->Load("slewprop.dts", "slewprop.dml", 1, 0);
    blades->dotColor = 0;
    blades->dotRange = 5000;
    // Remembers the first textured material, whose texture SetPartDamage switches between the
    // intact and the damaged blade.
    if (QVMaterialList* list = blades->materialList)
      for (size_t i = 0; i < list->materials.size(); ++i)
        if (list->materials[i]->type == QVMaterial::kTexture) {
          bladeMaterial = static_cast<int32_t>(i);
          break;
        }
  }
  items[1] = new TDPointItem(this, 1, 32);
  // One line object serves for the whole rim; RenderCurrent moves its ends for each piece.
  edge = new TDLineObject(255, 0);
  if (edge) {
    edge->LoadShapes(1);
    if (edge->Item()) edge->SetColour(24);
  }
  // Type 30 has its propeller on the other side of the eye along y, at -150 instead of 125.
  // RenderCurrent makes the same test to decide which way the player must look to see it.
  const bool behind = plane && plane->TypeCode() == 30;
  discCentre = behind ? Vector3{0, -150, -70} : Vector3{0, 125, -50};
  discBitmaps = LoadCachedBitmapArray("s-prop-c.pab");
  if (discBitmaps)
    for (int32_t i = 0; i < discBitmaps->count; ++i)
      if (discBitmaps->bitmaps[i]) discBitmaps->bitmaps[i]->flags |= 1u;
  flags &= ~kObjHazed;
  SetFlags(kObjLoaded);
  return kObjLoaded;
}

int32_t TDPropObject::Unload() {
  // The blade material gives back the texture it was bound with.
  TDShapeItem* blades = items ? items[0] : nullptr;
  QVMaterialList* list = blades ? blades->materialList : nullptr;
  // SetPartDamage may have left the damaged texture in the material. This has to happen before the
  // two textures are released and before the base class unloads the items.
  if (list && intactBlade && bladeMaterial >= 0 && static_cast<size_t>(bladeMaterial) < list->materials.size() &&
      list->materials[static_cast<size_t>(bladeMaterial)]->bindCount > 0)
    list->materials[static_cast<size_t>(bladeMaterial)]->texture = intactBlade;
  if (intactBlade) ReleaseTexture(intactBlade);
  if (damagedBlade) ReleaseTexture(damagedBlade);
  intactBlade = damagedBlade = nullptr;
  // The bitmaps belong to the resource cache, so they are given back by name and not deleted.
  if (discBitmaps) ReleaseCachedResource("s-prop-c.pab");
  discBitmaps = nullptr;
  delete edge;
  edge = nullptr;
  return TDBaseObject::Unload();
}

// A frame the shape does not have is ignored and the old one stays. There is no lower check, so f
// must not be negative; the callers pass 0 to 2.
void TDPropObject::SetBladeSequence(int32_t f) {
  TDShapeItem* item = items ? items[0] : nullptr;
  if (item && !item->frameCounts.empty() && f < item->frameCounts[0]) item->currentFrames[0] = f;
}

// Chooses how the propeller looks from frame: 0 draws nothing, 1 to 20 draws blades, and above 20
// draws the disc bitmap or the rim. A type 30 propeller uses the rim for any frame but 0. The
// choice is left in lastShown, which stays kNothing on the early returns.
void TDPropObject::RenderCurrent(int32_t) {
  lastShown = kNothing;
  // Looked up at each draw, since the propeller may have been made before there was a player
  // plane; when none is found the earlier one is kept.
  if (TDPlaneObject* player = PlayerPlane()) plane = player;
  if (!Loaded()) return;
  if (frame == 0) {
    SetBladeSequence(0);
    return;
  }
  const int32_t view = CockpitViewMode();
  // Views missing from this list do not show the propeller.
  static constexpr int32_t kViews[] = {0, 1, 2, 7, 8, 11, 12, 18, 20};
  if (std::find(std::begin(kViews), std::end(kViews), view) == std::end(kViews)) return;
  const bool behind = plane && plane->TypeCode() == 30;
  const float yaw = CockpitLookAngles().z;
  if (behind) {
    SetBladeSequence(0);
    // A propeller behind the eye is drawn only when the look is turned between a quarter and three
    // quarters of a full turn.
    if (!(yaw >= kPi / 2 && yaw <= 4.712389f)) return;
  } else if (yaw < -1.2217f) {
    return;
  }
  useDisc = ObjPref(kPrefPropellerDisc);
  RestoreViewportClip();
  EyeCamera eye;
  if (!eye) return;
  const Vector3 planeAngles = plane ? plane->angles : Vector3{};
  if (frame > 20 || behind) {
    if (!CockpitHoldsPropeller()) {
      // The angle is in degrees and the factors 1000 and 0.001 cancel, so speed 50 over 0.02 s
      // adds 50 * 4 * 0.02 = 4 degrees. A result that is not finite restarts at 0, as it would
      // otherwise stay in the angle for good.
      const float turned = angle + CockpitFrameSeconds() * 1000.0f * speed * 4.0f * 0.001f;
      angle = std::isfinite(turned) ? std::fmod(turned, 360.0f) : 0.0f;
    }
    SkyFace* sky = GetRenderFace().sky;
    const float light = sky ? sky->GetAmbientLight() : 1.0f;
    // The disc bitmap needs enough light, the preference and one of the flat views; otherwise the
    // rim is drawn.
    if (light >= 0.6f && useDisc && view < 3 && !behind) {
      // Frame 21 shows bitmap 0; with four bitmaps frame 26 shows (26 - 21) % 4 = 1. The max keeps
      // an empty array from causing a division by zero.
      GFXBitmap* disc = discBitmaps ? discBitmaps->Get(frame >= 21 ? (frame - 21) % std::max(discBitmaps->count, 1) : 0)
                                    : nullptr;
      const ScreenScale& scale = GetScreenScale();
      const float a = -angle * kPi / 180, c = std::cos(a), s = std::sin(a);
      // A 640-unit square turned about (320, 455). Its y runs upwards and the screen's downwards,
      // hence cy - y below: at angle 0 the first corner lands at (0, 135) before scaling.
      static constexpr float kCorners[4][2] = {{-320, 320}, {320, 320}, {320, -320}, {-320, -320}};
      const float cx = 320.0f, cy = 455.0f;
      int32_t points[8];
      for (int i = 0; i < 4; ++i) {
        const float x = kCorners[i][0] * c - kCorners[i][1] * s, y = kCorners[i][0] * s + kCorners[i][1] * c;
        points[2 * i] = static_cast<int32_t>((cx + x) * scale.scaleX);
        points[2 * i + 1] = static_cast<int32_t>((cy - y) * scale.scaleY);
      }
      if (disc) DrawDisc(disc, points);
      lastShown = kDisc;
      return;
    }
    // The rim of the disc: 36 segments of a circle around its centre.
    if (edge) {
      for (int32_t i = 0; i < 36; ++i) {
        // Each piece covers 10 degrees at radius 75 with y constant, so the first runs from (75,
        // 0, 0) to about (73.9, 0, 13.0) around the centre.
        const float a0 = float(i) * 10 * kPi / 180, a1 = float(i + 1) * 10 * kPi / 180;
        const Vector3 p0 = InAircraftFrame(planeAngles, discCentre + Vector3{75 * std::cos(a0), 0, 75 * std::sin(a0)});
        const Vector3 p1 = InAircraftFrame(planeAngles, discCentre + Vector3{75 * std::cos(a1), 0, 75 * std::sin(a1)});
        edge->SetEndPoints(p0, p1);
        if (edge->PrepareDraw()) edge->RenderCurrent(0);
      }
    }
    lastShown = kRim;
    return;
  }
  // Slow: the blades drawn twice, half a turn apart.
  SetBladeSequence(speed < 7.5f ? 1 : 2);
  SetPosition(InAircraftFrame(planeAngles, discCentre));
  for (float offset : {15.0f, 195.0f}) {
    angles = planeAngles;
    // Frame 10 draws the blades at 90 + 15 = 105 degrees and again at 285. The angles start from
    // the plane's each time, so the turns do not add up.
    angles.y += (float(frame) * 9 + offset) * kPi / 180;
    if (PrepareDraw()) TDBaseObject::RenderCurrent(0);
  }
  lastShown = kBlades;
}

// ---- cockpit ------------------------------------------------------------------------------

// The one cockpit is larger than the shared pool's elements.
void* TDCockpitObject::operator new(size_t size) noexcept { return ::operator new(size, std::nothrow); }
// Has to match the operator new above, because memory from the global heap must not go to another
// deallocator.
void TDCockpitObject::operator delete(void* p) { ::operator delete(p); }

TDCockpitObject::TDCockpitObject() : TDBaseObject(2, 0) { InitParts(); }

TDCockpitObject::TDCockpitObject(int32_t type, int32_t squadron)
    : TDBaseObject(2, 3u << 24 | static_cast<uint32_t>(type & 0xFF) << 16 | static_cast<uint32_t>(squadron & 0xFF)) {
  InitParts();
}

// Both process-wide pointers are cleared if they refer to this cockpit, so neither outlives it.
TDCockpitObject::~TDCockpitObject() {
  TDCockpitObject::Unload();
  if (gCockpit == this) gCockpit = nullptr;
  if (GetCockpitMirror() == this) SetCockpitMirror(nullptr);
}

// When a seam is unset or returns null, a plain part takes its place, so instruments, map and
// panel are not null afterwards and most methods use them unchecked. The pointers prop, overlay
// and the live surfaces are overwritten without being freed, so a loaded cockpit must go through
// Unload first.
void TDCockpitObject::InitParts() {
  const CockpitSeams& s = GetCockpitSeams();
  instruments.reset(s.makeInstruments ? s.makeInstruments() : nullptr);
  if (!instruments) instruments = std::make_unique<InstrumentList>();
  map.reset(s.makeMap ? s.makeMap() : nullptr);
  if (!map) map = std::make_unique<CockpitMap>();
  panel.reset(s.makePanel ? s.makePanel() : nullptr);
  if (!panel) panel = std::make_unique<CockpitPanel>();
  tex = tex2 = LiveTexture{};
  active = 0;
  std::fill(std::begin(partDamage), std::end(partDamage), 0.0f);
  prop = nullptr;
  gunsight.reset();
  fireOn = smokeOn = nationGroup = frameCount = cockpitId = paletteMode = 0;
  overlay = nullptr;
  view20Pose = {};
  view20Settle = 0;
  countdown = 5;
  // Starts as the outside view with active 0, so nothing is drawn until FollowViewState sees a
  // different mode.
  viewMode = kOutsideView;
  redraw = 1;
  flags &= ~kObjHazed;
}

int32_t TDCockpitObject::RemapMaterial(QVMaterial* m) {
  if (!m || m->type != QVMaterial::kTexture) return 0;
  m->textureName = RemapPaintTexture(id, nullptr, m->textureName, static_cast<int32_t>(id & 0xFF));
  return 1;
}

uint32_t TDCockpitObject::LoadShapes(int32_t) {
  if (id == 0) return 0;
  if (Loaded()) return kObjLoaded;
  // Cockpit textures are loaded without reduction. The old setting is put back near the end, so a
  // return added in between would leave the reduction switched off for other loads.
  const int32_t reduction = GetTextureReduction();
  SetTextureReduction(0);
  const uint32_t type = TypeCode(), squadron = id & 0xFF;
  const bool multiplayer = GetProgramVariant().IsMultiplayer();
  const PaintScheme* scheme = multiplayer ? nullptr : AssignedPaintScheme(static_cast<int32_t>(type), static_cast<int32_t>(squadron));
  uint8_t lookedUp = static_cast<uint8_t>(squadron);
  // A first byte of 255 means the scheme's second byte replaces the squadron in the table search.
  // The cast matters because a plain char may be signed and would then never equal 255.
  if (scheme && static_cast<uint8_t>(scheme->bitmaps[0][0]) == 255) lookedUp = static_cast<uint8_t>(scheme->bitmaps[0][1]);
  cockpitId = FindCockpitId(nullptr, static_cast<uint8_t>(type), lookedUp);
  nationGroup = CockpitNationGroup(static_cast<int32_t>(squadron), multiplayer);
  // Type 5 with cockpit 2 gives 0x03054502.
  if (GetCockpitSeams().loadPalette) GetCockpitSeams().loadPalette(0x03004500u | type << 16 | static_cast<uint32_t>(cockpitId));

  items = new TDShapeItem*[2]();
  char shapeName[16], listName[16];
  std::snprintf(shapeName, sizeof shapeName, "03%02x8f00.dts", type);
  // The numbers are printed as two hexadecimal digits: type 30 loads "031e8f00.dts", and with a
  // scheme for squadron 20 the list is "031e9f14.dml". Without a scheme the squadron part is 00.
  if (scheme && !multiplayer)
    std::snprintf(listName, sizeof listName, "03%02x9f%02x.dml", type, squadron);
  else
    std::snprintf(listName, sizeof listName, "03%02x9f00.dml", type);
  auto* shape = new TDShapeItem(this);
  items[0] = shape;
  if (shape) {
    shape->Load(shapeName, listName, 0, 0);
    // Renaming comes after Load, which supplies the materials, and before BindTextures, so that
    // the new names are the ones bound.
    RemapMaterials(shape);
    shape->BindTextures();
    shape->MergeFlags(flags);
    shape->flags |= kObjNoCulling;
    shape->dotRange = 5000;
  }
  // A radius of 100 gives a dot of 25 and a shadow of 75; without a shape both are 0.
  const int32_t radius = shape ? shape->GetRadius() : 0;
  items[1] = new TDPointItem(this, static_cast<int32_t>(0.25f * static_cast<float>(radius)), 32);
  shadow.reset(MakePlaneShadow(static_cast<int32_t>(0.75f * static_cast<float>(radius)), ObjShadowKind(3, type)));
  if (shadow) flags |= kObjOwnsShadow;
  if (QVMaterialList* list = shape ? shape->materialList : nullptr)
    for (QVMaterial* m : list->materials) {
      if (m->type != QVMaterial::kTexture || !m->texture || m->textureName.size() < 2) continue;
      LiveTexture* live = EndsWithIgnoringCase(m->textureName, "-CPITC.BMP", 1)    ? &tex
                          : EndsWithIgnoringCase(m->textureName, "-CPITC2.BMP", 1) ? &tex2
                                                                                  : nullptr;
      // The first material with each name is used and later ones are skipped, so a surface already
      // made is not overwritten and lost.
      if (!live || live->surface) continue;
      // The texture may be just a rectangle of a larger page. Its pixels are copied to a surface
      // of its own size, where instruments can draw from (0, 0), and the origin is kept so that
      // RedrawInstrumentTexture can copy them back to the right place.
      TextureEntry* e = m->texture;
      GFXMemSurface* surface = GFXMemSurface::CreateWithBitmap(e->width, e->height, 8);
      if (!surface || !e->pageBitmap) {
        delete surface;
        continue;
      }
      GFXBitmap* copy = GFXMemSurface::GetBitmap(surface);
      for (int32_t y = 0; y < e->height; ++y)
        std::memcpy(copy->Row(y), e->pageBitmap->Row(e->y + y) + e->x, static_cast<size_t>(e->width));
      live->surface = surface;
      live->texture = e;
      live->originX = e->x;
      live->originY = e->y;
    }

  panel->Load(static_cast<int32_t>(type), cockpitId);
  if (!multiplayer) map->Load(static_cast<int32_t>(type), type > 18 ? 1 : 0);
  instruments->Load(static_cast<int32_t>(type));
  SetFlags(kObjLoaded);
  Invalidate();

  prop = new TDPropObject(PlayerPlane());
  if (prop) prop->LoadShapes(1);
  gunsight = std::make_unique<Gunsight>();
  // A gunsight that fails to load is dropped, and DrawFrontLayers then leaves it out.
  if (!gunsight->Load("vo2sight.inf")) gunsight.reset();
  overlay = new TDCycleObject(1, 1, 192, 0);
  if (overlay) {
    overlay->LoadShapes(1);
    for (int32_t s : {kFireSequenceA, kFireSequenceB})
      if (s < overlay->playersInUse) overlay->players[s].Start(SequencePlayer::kLoop, 0.05f, 1, -1);
  }
  SetTextureReduction(reduction);
  // These come after the shape is loaded, because SetSequenceFrame does nothing without items.
  SetEngineFire(0);
  SetEngineSmoke(0);
  SetSequenceFrame(0, 0);
  // The player's plane tells the loaded cockpit what changes.
  SetCockpitMirror(this);
  return kObjLoaded;
}

// The order matters: Unload frees the propeller and overlay before InitParts clears their
// pointers, and it must also have dropped the old shapes, since LoadShapes returns early on a
// loaded cockpit.
uint32_t TDCockpitObject::LoadFor(int32_t type, int32_t squadron) {
  Unload();
  InitParts();
  id = 3u << 24 | static_cast<uint32_t>(type & 0xFF) << 16 | static_cast<uint32_t>(squadron & 0xFF);
  return LoadShapes(1);
}

// Only the surface is owned; the texture entry belongs to the material. Resetting the struct makes
// a second call harmless.
void TDCockpitObject::FreeLiveTexture(LiveTexture& t) {
  delete t.surface;
  t = LiveTexture{};
}

int32_t TDCockpitObject::Unload() {
  // Deregisters first, so the plane stops reporting changes to a cockpit whose parts are about to
  // go.
  if (GetCockpitMirror() == this) SetCockpitMirror(nullptr);
  FreeLiveTexture(tex);
  FreeLiveTexture(tex2);
  shadow.reset();
  flags &= ~kObjOwnsShadow;
  if (map) map->Unload();
  if (panel) panel->Unload();
  delete prop;
  prop = nullptr;
  gunsight.reset();
  delete overlay;
  overlay = nullptr;
  return TDBaseObject::Unload();
}

// A sequence or frame the shape does not have is ignored, which lets the damage and smoke code set
// frames without knowing what the shape offers.
void TDCockpitObject::SetSequenceFrame(int32_t sequence, int32_t frame) {
  TDShapeItem* item = items ? items[0] : nullptr;
  if (!item || sequence < 0 || static_cast<size_t>(sequence) >= item->frameCounts.size()) return;
  if (frame < 0 || frame >= item->frameCounts[static_cast<size_t>(sequence)]) return;
  item->currentFrames[static_cast<size_t>(sequence)] = frame;
}

void TDCockpitObject::Invalidate() {
  instruments->Invalidate();
  map->Invalidate();
  panel->Invalidate();
  redraw = 1;
}

void TDCockpitObject::ResetInstruments() { instruments->ResetAll(); }
void TDCockpitObject::UpdateInstruments() { instruments->UpdateAll(); }

void TDCockpitObject::DamageRandomInstrument(float amount) {
  const int32_t n = instruments->Count();
  if (n <= 0) return;
  // The clamp covers a draw of exactly 1: with ten instruments that gives 10, which is brought
  // back to 9.
  instruments->Hit(std::clamp(static_cast<int32_t>(ObjRandom() * static_cast<float>(n)), 0, n - 1), amount);
  Invalidate();
}

void TDCockpitObject::SetPaletteMode(int32_t mode) {
  if (mode == paletteMode) return;
  paletteMode = mode;
  // Passes 1 along with mode 1, 0 with mode 5 and -1 with others. An unchanged mode has already
  // returned above.
  if (GetCockpitSeams().setPaletteMode) GetCockpitSeams().setPaletteMode(mode, mode == 1 ? 1 : (mode == 5 ? 0 : -1));
}

// A change of mode marks everything for redrawing, switches drawing off for the outside view and
// selects the palette, 5 for the map and 1 for the rest. In look views a moved eye also asks for a
// redraw, but turned angles alone do not.
void TDCockpitObject::FollowViewState() {
  const int32_t mode = CockpitViewMode();
  if (mode != viewMode) {
    Invalidate();
    viewMode = mode;
    active = mode != kOutsideView;
    SetPaletteMode(mode == kMapView ? 5 : 1);
  }
  if (IsLookView(mode)) {
    const Vector3 eye = CockpitEyeOffset();
    if (eye.x != position.x || eye.y != position.y || eye.z != position.z) {
      SetPosition(eye);
      redraw = 1;
    }
    // This frame's look: a head turning where it is still sees the cockpit turn.
    angles = CockpitLookAngles();
  }
}

void TDCockpitObject::Prepare(int32_t arg) {
  FollowViewState();
  if (!active) return;
  panel->Prepare(arg);
  // The second argument tells the instruments whether a look view is showing.
  instruments->Update(arg, IsLookView(viewMode) ? 1 : 0);
  map->Invalidate();
}

void TDCockpitObject::RedrawInstrumentTexture() {
  // The second texture is used during smoke, but only if the shape had one; otherwise the first
  // goes on being drawn.
  LiveTexture& t = smokeOn && tex2.surface ? tex2 : tex;
  if (!t.surface || !t.texture || !t.texture->pageBitmap) return;
  RenderContext* rc = RenderContext::Current();
  // Taken again at each redraw, so the surface follows the palette of the current context.
  if (rc && rc->surface && rc->surface->palette) t.surface->palette = rc->surface->palette;
  GFXBitmap* copy = GFXMemSurface::GetBitmap(t.surface);
  instruments->Draw(t.surface, 0, 0);
  // The page shows what the instruments drew.
  for (int32_t y = 0; y < t.texture->height; ++y)
    std::memcpy(t.texture->pageBitmap->Row(t.originY + y) + t.originX, copy->Row(y), static_cast<size_t>(t.texture->width));
}

void TDCockpitObject::DrawCockpit3D() {
  ++cockpitDraws;
  // Comes before the shape is rendered, so that the cockpit shows this draw's instrument readings.
  RedrawInstrumentTexture();
  TDShapeItem* item = items ? items[0] : nullptr;
  if (!item || !item->shape) return;
  TDPlaneObject* plane = PlayerPlane();
  const Vector3 planeAngles = plane ? plane->angles : Vector3{};
  EyeCamera eye;
  if (!eye) return;
  // The cockpit in the aircraft's frame, the eye at the origin.
  const Vector3 at = InAircraftFrame(planeAngles, Vector3{-position.x, -position.y, -position.z});
  item->SetPose(at, planeAngles, Vector3{});
  level = 0;
  item->Render(0);
}

// Draws at two rates: the whole view when redraw is set, and the parts that change constantly on
// every fifth call.
void TDCockpitObject::DrawBackLayers(int32_t) {
  if (!active) return;
  const Vector3 look = CockpitLookAngles();
  // View 20 redraws whenever the look changes and for two more calls after it has come to rest.
  if (viewMode == 20) {
    if (look.x != view20Pose.x || look.y != view20Pose.y || look.z != view20Pose.z) {
      view20Pose = look;
      view20Settle = 0;
      redraw = 1;
    } else if (view20Settle < 2) {
      ++view20Settle;
      redraw = 1;
    }
  }
  // Modes without a branch here, such as 11 to 19, draw nothing but still clear the flag.
  if (redraw) {
    if (viewMode == kMapView)
      map->UpdateAndDraw();
    else if ((viewMode >= 4 && viewMode <= 10) || viewMode == 20)
      DrawCockpit3D();
    else if (viewMode >= 0 && viewMode <= 2)
      panel->DrawBackLayers();
    redraw = 0;
  }
  // Counts 5 down to 0, so four calls return here and the fifth goes on.
  if (--countdown > 0) return;
  countdown = 5;
  if (viewMode == 1 || viewMode == 2) {
    RenderContext* rc = RenderContext::Current();
    int32_t x = 0, y = 0;
    // The instruments are drawn straight onto the current surface, so they need the panel's offset
    // to land in their places.
    panel->GetLayerPosition(&x, &y);
    if (rc && rc->surface) instruments->Draw(rc->surface, x, y);
  } else if (viewMode == kMapView) {
    map->UpdateAndDraw();
  } else if (viewMode == 20 && !(look.z >= kPi / 2 && look.z <= 4.71239f)) {
    DrawCockpit3D();
  }
}

// Draws the engine fire. Once the fire is out, sequences still running are stopped and set back to
// frame 0, so the next fire does not begin with an old picture.
void TDCockpitObject::DrawOverlay3D() {
  if (!overlay) return;
  const bool has = overlay->playersInUse > kFireSequenceB;
  if (!fireOn) {
    if (has)
      for (int32_t s : {kFireSequenceA, kFireSequenceB})
        if (overlay->players[s].running) {
          overlay->players[s].running = 0;
          overlay->SetSequenceFrame(s, 0);
        }
    return;
  }
  if (has)
    for (int32_t s : {kFireSequenceA, kFireSequenceB})
      if (!overlay->players[s].running) overlay->players[s].Play();
  // The overlay is 85 units ahead of the eye; the near distance of 5 applies to this drawing only
  // and is restored when eye goes out of scope.
  EyeCamera eye(5.0f);
  if (!eye) return;
  TDPlaneObject* plane = PlayerPlane();
  const Vector3 planeAngles = plane ? plane->angles : Vector3{};
  overlay->SetPosition(InAircraftFrame(planeAngles, Vector3{0, 85, CockpitEyeHeight(nationGroup, viewMode)}));
  overlay->angles = planeAngles;
  overlay->Animate(CockpitFrameSeconds());
  if (overlay->PrepareDraw()) overlay->RenderCurrent(8);
  // The panel is marked on every second overlay draw, not on each one.
  if (++frameCount % 2 == 0) panel->Invalidate();
}

// The order decides what covers what: the panel's front layer, then propeller and fire, and the
// gunsight last. The propeller does its own check of the view.
void TDCockpitObject::DrawFrontLayers(int32_t) {
  if (!active) return;
  if (viewMode >= 0 && viewMode <= 2) panel->DrawFrontLayer();
  if (prop) prop->RenderCurrent(0);
  if (viewMode != kMapView && viewMode != kOutsideView) DrawOverlay3D();
  if (viewMode >= 0 && viewMode <= 2 && gunsight) gunsight->Draw(320, panel->GetVerticalOffset() + 230);
}

void TDCockpitObject::SetPartDamage(int32_t part, float damage) {
  // NaN is refused because it would fail both comparisons below and show the part as destroyed.
  if (part < 0 || part >= kPlaneParts || std::isnan(damage)) return;
  TDShapeItem* item = items ? items[0] : nullptr;
  if (damage < kPartDamaged) {
    // Tested before the frame is set back, since afterwards there would be no sign that the part
    // had been damaged.
    if (item && static_cast<size_t>(part) < item->currentFrames.size() && item->currentFrames[static_cast<size_t>(part)] != 0)
      Invalidate();
    SetSequenceFrame(part, 0);
    if (part == 10) panel->damageMark = 0;
  } else if (damage < kPartDestroyed) {
    SetSequenceFrame(part, 1);
  } else {
    SetSequenceFrame(part, 2);
  }
  // Stored even when no shape is loaded, in which case no frame changes.
  partDamage[part] = damage;
  if (part == 0 && prop) {
    prop->propellerDamage = damage;
    TDShapeItem* blades = prop->items ? prop->items[0] : nullptr;
    QVMaterialList* list = blades ? blades->materialList : nullptr;
    // Only the material's pointer is switched. The propeller keeps its hold on both textures, and
    // its Unload puts the intact one back.
    TextureEntry* blade = damage <= kPartDamaged ? prop->intactBlade : prop->damagedBlade;
    if (list && blade && prop->bladeMaterial >= 0 && static_cast<size_t>(prop->bladeMaterial) < list->materials.size() &&
        list->materials[static_cast<size_t>(prop->bladeMaterial)]->bindCount > 0)
      list->materials[static_cast<size_t>(prop->bladeMaterial)]->texture = blade;
  }
}

void TDCockpitObject::MirrorShadowCut(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (shadow) shadow->ClearRect(left, top, right, bottom);
}

void TDCockpitObject::MirrorShadowRestore() {
  if (shadow) shadow->Restore();
}

// Any non-zero value counts as 1. DrawOverlay3D starts or stops the animation at its next call.
void TDCockpitObject::SetEngineFire(int32_t on) {
  fireOn = on ? 1 : 0;
  Invalidate();
}

// Besides the two smoke sequences and the panel's mark, smokeOn also decides which instrument
// texture is drawn, so a redraw is needed in both directions.
void TDCockpitObject::SetEngineSmoke(int32_t on) {
  smokeOn = on ? 1 : 0;
  panel->smokeMark = smokeOn;
  SetSequenceFrame(kSmokeSequenceA, smokeOn);
  SetSequenceFrame(kSmokeSequenceB, smokeOn);
  Invalidate();
}

// On type 30 each call puts sequence 0 back to frame 0, overriding what SetPartDamage chose for
// part 0. The speed and frame are only stored here and take effect when the propeller is next
// drawn.
void TDCockpitObject::SetPropState(float s, int32_t f) {
  if (TypeCode() == 30) SetSequenceFrame(0, 0);
  if (!prop) return;
  prop->speed = s;
  prop->frame = f;
}
