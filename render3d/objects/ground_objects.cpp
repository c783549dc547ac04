/*
 * Turns elapsed time, damage and viewing direction into the shape frames that ground objects show.
 * Loading comes first, since it creates the items whose frame tables are written later. After
 * that, sequence players step the effects, a soldier's frame is worked out when a camera selects
 * his detail, and a building's frames follow its damage. Projectiles skip shape files and load a
 * single dot. Each class takes its memory from its own pool, and the four pools are destroyed
 * together.
 */
#include "render3d/objects/ground_objects.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <new>

#include "render3d/objects/object_seams.h"
#include "render3d/shapes/light_set.h"
#include "render3d/shapes/shape.h"
#include "services/block_pool.h"
#include "services/resource_cache.h"

namespace {

// One pool per class, so that blocks in a pool share one size. The pointers start null and change
// only through the pool calls in the class operators and FreePool.
BlockPool* gCyclePool = nullptr;
BlockPool* gInfantryPool = nullptr;
BlockPool* gProjectilePool = nullptr;
BlockPool* gArtifactPool = nullptr;

constexpr float kPi = 3.14159265358979f;

}  // namespace

// ---- sequence player ----------------------------------------------------------------------

void SequencePlayer::Show() {
  // A player without an item, or with a sequence the item lacks, still counts its frames but
  // writes nothing.
  if (!instance) return;
  auto& frames = instance->currentFrames;
  if (sequence >= 0 && static_cast<size_t>(sequence) < frames.size()) frames[static_cast<size_t>(sequence)] = current;
}

// Leaves the player stopped on its starting frame, which is the last one when playing backward and
// the first one otherwise. With 8 frames, -1 for both ends gives the range 0 to 7.
void SequencePlayer::Start(int32_t m, float p, int32_t f, int32_t l) {
  first = f == -1 ? 0 : f;
  last = l == -1 ? frameCount - 1 : l;
  mode = m;
  period = p;
  timer = 0;
  running = 0;
  if (mode == kOnceBackward) {
    current = last;
    step = -1;
  } else {
    current = first;
    step = 1;
  }
  Show();
}

void SequencePlayer::Play() {
  // Start clears running, so the flag has to be set after it.
  Start(mode, period, first, last);
  running = 1;
  timer = 0;
}

// One-shot modes stop on the call after the end frame is reached: from 0 to 3, three steps arrive
// at 3 and the fourth clears running. Ping-pong over the same range shows 0 1 2 3 2 1 0 and so
// repeats after six steps, while a loop repeats after four.
void SequencePlayer::Step() {
  switch (mode) {
    case kOnceForward:
      if (current < last)
        current += step;
      else
        running = 0;
      break;
    case kOnceBackward:
      if (first < current)
        current += step;
      else
        running = 0;
      break;
    case kPingPong:
      if (first >= last) return;  // nowhere to go
      // Turns only at the end it is heading for: it starts on first going up.
      if ((current <= first && step < 0) || (current >= last && step > 0)) step = -step;
      current += step;
      break;
    case kLoop:
      current = current < last ? current + step : first;
      break;
    default:
      return;
  }
  Show();
}

void SequencePlayer::Advance(float seconds) {
  // A NaN time would stay in the timer through every later addition, so it is dropped here.
  if (!(seconds == seconds)) return;
  timer += seconds;
  if (!(period > 0)) {
    timer = 0;
    Step();
    return;
  }
  if (timer < period) return;
  double n = std::floor(static_cast<double>(timer) / period);
  // The part of a period left over is dropped too: with a period of 0.1, an elapsed 0.25 makes two
  // steps and the remaining 0.05 is lost.
  timer = 0;
  // Past a whole cycle more steps only repeat what the player shows.
  int64_t span = std::max<int64_t>(1, static_cast<int64_t>(last) - first);
  int64_t cycle = mode == kPingPong ? 2 * span : span + 1;
  // The remainder keeps a repeating mode in phase, and the added cycle is enough to bring a
  // one-shot mode to its end. A loop over 0 to 3 has a cycle of 4, so 4001 periods become 1 + 4 =
  // 5 steps, which land on the same frame.
  int64_t steps = n > static_cast<double>(4 * cycle) ? static_cast<int64_t>(std::fmod(n, static_cast<double>(cycle))) + cycle
                                                     : static_cast<int64_t>(n);
  for (int64_t i = 0; i < steps; ++i) Step();
}

// ---- cycle object -------------------------------------------------------------------------

TDCycleObject::TDCycleObject(int32_t levelsMinusOne, int32_t c, int32_t t, int32_t v)
    : TDBaseObject(levelsMinusOne + 1, static_cast<uint32_t>(c & 0xFF) << 24 | static_cast<uint32_t>(t & 0xFF) << 16 |
                                           static_cast<uint32_t>(v & 0xFF)) {
  playersInUse = 0;
  drawKind_ = DrawKind::kCycle;
}
TDCycleObject::~TDCycleObject() { TDBaseObject::Unload(); }

// Being noexcept, a null from here makes the new expression give null without running the
// constructor. The other pooled classes rely on the same rule.
void* TDCycleObject::operator new(size_t size) noexcept { return PoolAlloc(gCyclePool, sizeof(TDCycleObject), size); }
void TDCycleObject::operator delete(void* p) { PoolFree(gCyclePool, p); }
void TDCycleObject::FreePool() { PoolDestroy(gCyclePool); }

void TDCycleObject::Reset() {
  TDBaseObject::Reset();
  if (!Loaded()) playersInUse = 0;
}

uint32_t TDCycleObject::LoadShapes(int32_t bindAll) {
  bool was = Loaded();
  uint32_t loaded = TDBaseObject::LoadShapes(bindAll);
  // Players are set up only by the call that really loads, so a repeated call does not disturb
  // running animations.
  if (!loaded || was) return loaded;
  TDShapeItem* item = count > 1 ? items[0] : nullptr;
  playersInUse = 0;
  if (!item) return loaded;
  // The player records are fixed; a shape with more sequences drives only the first ones.
  playersInUse = std::min(static_cast<int32_t>(item->frameCounts.size()), kMaxSequencePlayers);
  // Every player drives item 0 and is left stopped, with its range still unset. Start has to give
  // it a mode and range before Play has anything to step through.
  for (int32_t i = 0; i < playersInUse; ++i) {
    players[i] = SequencePlayer{};
    players[i].instance = item;
    players[i].frameCount = item->frameCounts[static_cast<size_t>(i)];
    players[i].sequence = i;
  }
  return loaded;
}

// Setting a frame by hand also stops the player, so Animate will not move it on. Frames are
// clamped: with 8 frames, 12 shows frame 7, and a sequence without frames gets 0.
void TDCycleObject::SetSequenceFrame(int32_t sequence, int32_t frame) {
  if (sequence < 0 || sequence >= playersInUse) return;
  SequencePlayer& p = players[sequence];
  p.current = std::clamp(frame, 0, std::max(p.frameCount - 1, 0));
  if (p.instance) p.instance->currentFrames[static_cast<size_t>(sequence)] = p.current;
  p.running = 0;
}

void TDCycleObject::Animate(float seconds) {
  for (int32_t i = 0; i < playersInUse; ++i)
    if (players[i].running) players[i].Advance(seconds);
}

// ---- infantry -----------------------------------------------------------------------------

TDInfantryObject::TDInfantryObject(int32_t type) : TDBaseObject(3, 4u << 24 | static_cast<uint32_t>(type & 0xFF) << 16) {
  drawKind_ = DrawKind::kInfantry;
}
TDInfantryObject::~TDInfantryObject() { TDBaseObject::Unload(); }

void* TDInfantryObject::operator new(size_t size) noexcept {
  return PoolAlloc(gInfantryPool, sizeof(TDInfantryObject), size);
}
void TDInfantryObject::operator delete(void* p) { PoolFree(gInfantryPool, p); }
void TDInfantryObject::FreePool() { PoolDestroy(gInfantryPool); }

void TDInfantryObject::Reset() {
  TDBaseObject::Reset();
  walkPhase = 0;
  walkPeriod = 0.05f;
  walkTimer = 0;
}

uint32_t TDInfantryObject::LoadShapes(int32_t bindAll) {
  bool was = Loaded();
  uint32_t loaded = TDBaseObject::LoadShapes(bindAll);
  // The last item is the dot used in place of a shape. Its size is set once, on the first load,
  // and the cast gives null if the item is of another kind.
  if (loaded && !was)
    if (auto* dot = dynamic_cast<TDPointItem*>(items[count - 1])) dot->size = 32;
  return loaded;
}

void TDInfantryObject::Animate(float seconds) {
  walkTimer += seconds;
  if (walkTimer > walkPeriod) {
    walkTimer = 0;
    walkPhase ^= 1;
  }
}

float CameraHeading(const QVCamera& camera) {
  // The camera's forward axis in world space is the second row of world-to-camera; looking
  // straight up or down its horizontal part vanishes and the up axis tells the heading.
  const Rotation3& r = camera.worldToCamera.rotation;
  float fx = r.r10, fy = r.r11, fz = r.r12;
  // The clamp keeps a component that rounding pushed just past 1 from making asin return NaN.
  float pitch = std::asin(std::clamp(fz, -1.0f, 1.0f)) * 180.0f / kPi;
  if (std::fabs(std::fabs(pitch) - 90.0f) <= 1e-6f || (fx == 0 && fy == 0)) {
    float ux = r.r20, uy = r.r21;
    // Looking straight up, the top of the view points backward, so the up axis is negated. Looking
    // straight down it points along the heading and is used as it is.
    return fz > 0 ? std::atan2(ux, -uy) : std::atan2(-ux, uy);
  }
  return std::atan2(-fx, fy);
}

namespace {
// Every soldier of a frame asks for the same camera's heading: worked out again only when the
// axes it comes from change.
float CachedCameraHeading(const QVCamera& camera) {
  static uint32_t key[5] = {~0u, ~0u, ~0u, ~0u, ~0u};  // no axis has these bits
  static float heading = 0;
  const Rotation3& r = camera.worldToCamera.rotation;
  // Compared as bits, so that a NaN axis matches itself.
  const uint32_t now[5] = {std::bit_cast<uint32_t>(r.r10), std::bit_cast<uint32_t>(r.r11),
                           std::bit_cast<uint32_t>(r.r12), std::bit_cast<uint32_t>(r.r20),
                           std::bit_cast<uint32_t>(r.r21)};
  if ((now[0] ^ key[0]) | (now[1] ^ key[1]) | (now[2] ^ key[2]) | (now[3] ^ key[3]) | (now[4] ^ key[4])) {
    heading = CameraHeading(camera);
    std::copy(now, now + 5, key);
  }
  return heading;
}
}  // namespace

void TDInfantryObject::SelectDetail() { SelectDetailIn(CurrentCamera(), CurrentShift()); }

void TDInfantryObject::SelectDetailIn(const QVCamera* camera, int32_t shift, DrawFrame* frame) {
  // Equal yaw and heading give half an eighth of a turn, so direction 0 and frame 0 or 1 by walk
  // phase. A soldier turned a quarter left of the heading gets direction 2, frame 4 or 5. Without
  // a camera the last frame stays.
  if (camera) SetSequenceFrame(0, InfantryFrame(angles.z, CachedCameraHeading(*camera), walkPhase));
  SelectDetailAs<TDInfantryObject>(camera, shift, frame);
}

// ---- projectile ---------------------------------------------------------------------------

TDProjectileObject::TDProjectileObject(int32_t type, int32_t s, int32_t c)
    : TDBaseObject(1, 0x0bu << 24 | static_cast<uint32_t>(type & 0xFF) << 16), size(s), colour(c) {
  drawKind_ = DrawKind::kProjectile;
}
TDProjectileObject::~TDProjectileObject() { TDProjectileObject::Unload(); }

void* TDProjectileObject::operator new(size_t s) noexcept {
  return PoolAlloc(gProjectilePool, sizeof(TDProjectileObject), s);
}
void TDProjectileObject::operator delete(void* p) { PoolFree(gProjectilePool, p); }
void TDProjectileObject::FreePool() { PoolDestroy(gProjectilePool); }

// Replaces the base loading altogether: no shape is read, and the dot is the only item, at level
// 0.
uint32_t TDProjectileObject::LoadShapes(int32_t) {
  if (Loaded()) return kObjLoaded;
  items = NewItemArray(1);
  auto* dot = new TDPointItem(this, size, colour);
  items[0] = dot;
  if (dot) dot->dotRange = ObjRangeWorld(ClassCode(), TypeCode(), 4);
  level = 0;
  SetFlags(kObjLoaded);
  return kObjLoaded;
}

void TDProjectileObject::SelectDetail() { SelectDetailIn(CurrentCamera(), CurrentShift()); }

int32_t TDProjectileObject::Unload() {
  if (!Loaded()) return 0;
  DropItems();
  return 1;
}

// ---- artefact -----------------------------------------------------------------------------

TDArtifactObject::TDArtifactObject(int32_t c, int32_t t, int32_t v)
    : TDBaseObject(5, static_cast<uint32_t>(c & 0xFF) << 24 | static_cast<uint32_t>(t & 0xFF) << 16 |
                          static_cast<uint32_t>(v & 0xFF)) {
  damage = 0;
  drawKind_ = DrawKind::kArtifact;
  // The shadow kind is looked up once, at construction, so the object table must be in place
  // before buildings are made.
  if (ObjShadowKind(ClassCode(), TypeCode()) != 0) SetFlags(kObjShadowKind);
}
TDArtifactObject::~TDArtifactObject() { TDArtifactObject::Unload(); }

void* TDArtifactObject::operator new(size_t size) noexcept {
  return PoolAlloc(gArtifactPool, sizeof(TDArtifactObject), size);
}
void TDArtifactObject::operator delete(void* p) { PoolFree(gArtifactPool, p); }
void TDArtifactObject::FreePool() { PoolDestroy(gArtifactPool); }

void TDArtifactObject::Reset() {
  // The shadow bit comes from the constructor alone, so it is carried across the base reset;
  // otherwise a reused building could lose its shadow.
  uint32_t shadowBit = flags & kObjShadowKind;
  TDBaseObject::Reset();
  flags |= shadowBit;
  damage = 0;
}

uint32_t TDArtifactObject::LoadShapes(int32_t bindAll) {
  bool was = Loaded();
  int32_t reduction = GetTextureReduction();
  // The texture reduction is a shared setting, forced to 1 for this load only and put back
  // afterwards.
  SetTextureReduction(1);
  uint32_t loaded = TDBaseObject::LoadShapes(bindAll);
  SetTextureReduction(reduction);
  // BeforeRender falls back on these bounds when the table has no shadow box. The last item is
  // left out because it is the dot.
  if (loaded && !was)
    for (int32_t L = 0; L + 1 < count; ++L)
      if (items[L] && items[L]->shape) items[L]->shape->ComputeBounds();
  if (loaded && !shadow && (flags & kObjShadowKind)) {
    // A failed allocation leaves the building without a shadow, and the next call tries again.
    // Kind 3 takes its texture from sg03.bmp.
    shadow = new (std::nothrow) BoxShadow;
    if (shadow) {
      char name[16];
      std::snprintf(name, sizeof name, "sg%02x.bmp", ObjShadowKind(ClassCode(), TypeCode()) & 0xffu);
      shadow->SetTexture(name, 1);
      shadow->translucent = 3;
    }
  }
  return loaded;
}

void TDArtifactObject::BeforeRender(int32_t) {
  if (!shadow || !(flags & kObjDrawShadow) || !ObjPref(kPrefGroundShadows) || !items) return;
  float box[6];
  // A box from the object table wins over the bounds of the shape at the current level. Both are
  // ordered as minimum x, y, z, then maximum x, y, z.
  if (const float* b = ObjShadowBox(ClassCode(), TypeCode())) {
    std::copy(b, b + 6, box);
  } else {
    const TDShapeItem* item = level >= 0 && level < count ? items[level] : nullptr;
    if (!item || !item->shape) return;
    const Vector3 lo = item->shape->boundsMin, hi = item->shape->boundsMax;
    const float from[6] = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
    std::copy(from, from + 6, box);
  }
  shadow->Update(box, angles.z, LightSet::ActiveSunDirection());
  shadow->Render();
}

// Tenths are rounded up before the comparison: 0.35 becomes 4 and gives state 0, 0.45 becomes 5
// and gives 1, 0.85 becomes 9 and gives 2.
int32_t DamageState(float d) {
  int32_t k = static_cast<int32_t>(std::ceil(std::clamp(d, 0.0f, 1.0f) * 10.0f));
  return k < 5 ? 0 : k <= 8 ? 1 : 2;
}

void TDArtifactObject::SetDamage(float d) {
  if (!(d == d) || d == damage) return;
  damage = d;
  SetSequenceFrame(0, DamageState(d));
}

void TDArtifactObject::SetSequenceFrame(int32_t sequence, int32_t state) {
  if (state < 0 || state > 2 || !items) return;
  for (int32_t L = 0; L < 3 && L + 1 < count; ++L) {
    TDShapeItem* item = items[L];
    if (!item || sequence < 0 || static_cast<size_t>(sequence) >= item->frameCounts.size()) continue;
    // State 2 shows frames 2, 1, 1 on the three levels and state 1 shows 1, 0, 0. A shape with
    // fewer frames shows its last one.
    int32_t frame = L == 0 ? state : std::max(state - 1, 0);
    int32_t frames = item->frameCounts[static_cast<size_t>(sequence)];
    if (frames > 0) item->currentFrames[static_cast<size_t>(sequence)] = std::min(frame, frames - 1);
  }
}

void TDArtifactObject::SelectDetail() { SelectDetailIn(CurrentCamera(), CurrentShift()); }

void TDArtifactObject::SelectDetailIn(const QVCamera* camera, int32_t shift, DrawFrame* frame) {
  SelectDetailAs<TDArtifactObject>(camera, shift, frame);
  // Tested after the detail selection, because it depends on the level picked for this camera.
  // With five items, level 3 is the coarsest shape and goes without a shadow.
  if ((flags & kObjShadowKind) && shadow && level != count - 2)
    SetFlags(kObjDrawShadow);
  else
    flags &= ~kObjDrawShadow;
}

int32_t TDArtifactObject::Unload() {
  // The pointer is cleared so that a later load makes a new shadow and a second unload deletes
  // nothing.
  delete shadow;
  shadow = nullptr;
  return TDBaseObject::Unload();
}

// Objects of these classes live in the pools' blocks, so none may be in use any more.
void FreeGroundObjectPools() {
  TDCycleObject::FreePool();
  TDInfantryObject::FreePool();
  TDProjectileObject::FreePool();
  TDArtifactObject::FreePool();
}
