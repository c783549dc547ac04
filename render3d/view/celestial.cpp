/*
 * Keeps the sun, the moon and the stars on a sky sphere that turns with a clock, draws them, and
 * turns the height of the sun and moon into light, glare and palette colours. The bodies share one
 * static state; they put themselves on the current list when constructed and take themselves off
 * it when destroyed. UpdateCelestialObjects moves the clock on first and then the bodies, whose
 * light follows from where they stand. UpdateDaylight reads that light to blend the palette, and
 * creates or deletes the stars as the sun sinks or climbs. SetCelestialTime changes the clock
 * alone, so existing bodies show a new time once they are next repositioned.
 */
#include "render3d/view/celestial.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gfx/draw_table.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_surface.h"
#include "gfx/palette_manager.h"
#include "gfx/texture_bitmap.h"
#include "platform/trace.h"
#include "render3d/math/angles.h"
#include "render3d/math/camera.h"
#include "render3d/math/matrix3.h"
#include "render3d/objects/base_object.h"
#include "render3d/shapes/render_context.h"
#include "services/state_reset.h"
#include "render3d/view/view_seams.h"
#include "render3d/view/world_view.h"

namespace {

constexpr float kHalfPi = 1.57079632679f;
constexpr float kDegrees = 0.0174532925f;

// Keeps the sign, so -0.25 stays -0.25; the callers pass the scaled result through WrapAngle360 to
// bring it back into one turn.
float Frac(float x) { return x - std::trunc(x); }
// Gives the short way round for a difference of two angles: 350 becomes -10.
float Wrap180(float a) {
  a = std::fmod(a, 360.0f);
  if (a > 180.0f) a -= 360.0f;
  if (a < -180.0f) a += 360.0f;
  return a;
}
float CosD(float d) { return std::cos(d * kDegrees); }

// The bodies until a list is given.
class LocalList : public CelestialList {
 public:
  void Add(CelestialObject* body) override { bodies.push_back(body); }
  void Remove(CelestialObject* body) override { bodies.erase(std::remove(bodies.begin(), bodies.end(), body), bodies.end()); }
  int32_t Count() const override { return static_cast<int32_t>(bodies.size()); }
  CelestialObject* At(int32_t i) const override { return bodies[static_cast<size_t>(i)]; }
  std::vector<CelestialObject*> bodies;
};

struct Celestial {
  SkyClock clock;
  LocalList local;
  CelestialList* list = nullptr;
  // Both bodies are on the list as well. These pointers serve the light queries and let
  // DeleteStars spare the two; the destructor clears them.
  Sun* sun = nullptr;
  Moon* moon = nullptr;
  bool stars = false;
  bool haveLast = false;
  // Sun light at the last palette rebuild, meaningful only while haveLast is set.
  float lastSun = 0;
  // Seconds stepped since the clock was set, and when the next far star is due to turn: a step
  // before then leaves every star as it is, so the steps of an accelerated frame do not each
  // walk the 280 stars.
  double elapsed = 0;
  // A lower bound: it may come due early, which costs one walk, but must not lie later than the
  // first star's turn.
  double nextStarDue = 0;
  // Whether any body is nearer than infinitely far (then every step walks the list).
  bool nearBodies = false;
};
// Built on first use, so code that runs during static initialisation can reach it too.
Celestial& C() {
  static Celestial c;
  return c;
}

// The loop ends only because each delete shortens the list, so a list whose Remove did not take
// the body off would keep it running.
void DeleteAll() {
  CelestialList& list = GetCelestialList();
  while (list.Count() > 0) {
    CelestialObject* body = list.At(list.Count() - 1);
    delete body;  // the destructor takes it off the list
  }
  C().sun = nullptr;
  C().moon = nullptr;
  C().stars = false;
}

// The bodies go first, while the list pointer still stands: their destructors look the list up,
// and with the pointer cleared they would search the local one instead.
void ResetCelestial() {
  DeleteAll();
  C().clock = SkyClock{};
  C().list = nullptr;
  C().haveLast = false;
  C().elapsed = C().nextStarDue = 0;
  C().nearBodies = false;
}
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset(ResetCelestial);

}  // namespace

SkyClock& GetSkyClock() { return C().clock; }
// Null goes back to the local list. Bodies are not carried over, and their destructors use
// whichever list is current, so change it while no bodies exist.
void SetCelestialList(CelestialList* list) { C().list = list; }
CelestialList& GetCelestialList() { return C().list ? *C().list : C().local; }
Sun* CurrentSun() { return C().sun; }
Moon* CurrentMoon() { return C().moon; }
bool StarsExist() { return C().stars; }

// A lower magnitude is a brighter star: 1.0 gives class 3, 2.5 gives class 2 and 2.6 gives class
// 1.
int32_t StarSizeClass(float magnitude) { return magnitude <= 1.0f ? 3 : magnitude <= 2.5f ? 2 : 1; }
int32_t StarColourIndex(int32_t n) { return n <= 1 ? 242 : n <= 3 ? 243 : n <= 5 ? 244 : 245; }

// ---- celestial objects

CelestialObject::CelestialObject() {
  // The order of the draws fixes the sky for a given random sequence. The sun and moon pass
  // through here as well, using up five draws before their own two.
  const float r1 = ViewRandom();
  const float r2 = ViewRandom();
  SetSkyPosition(r2 * 359.0f, r1 * 179.0f - 90.0f, kInfinitelyFar);
  const int32_t k = static_cast<int32_t>(ViewRandom() * 281.0f);
  const float e = ViewRandom();
  const float f = ViewRandom();
  // For draws from 0 to 1, k up to 15 gives magnitudes -1.5 to 1.0, k from 16 to 75 gives 1.1 to
  // 2.5, and the rest 2.6 to 3.5. These are the spans of size classes 3, 2 and 1, so about 16
  // stars in 281 are large.
  if (k <= 15)
    magnitude = f * 2.5f - 1.5f;
  else if (k > 75)
    magnitude = f * 0.9000001f + 2.6f;
  else
    magnitude = f * 1.4f + 1.1f;
  sizeClass = StarSizeClass(magnitude);
  colourIndex = StarColourIndex(static_cast<int32_t>(e * 7.0f));
  turnedAt = C().elapsed;
  // A star made between two walks has to pull the due time forward, or it could miss its first
  // turn.
  C().nextStarDue = std::min(C().nextStarDue, turnedAt + updatePeriod);
  // SetSkyPosition has already called Moved for this body, so a list hears of a move before the
  // Add. Only the base part exists at this point.
  GetCelestialList().Add(this);
}

CelestialObject::~CelestialObject() {
  FreeTextureBitmap(bitmap);
  GetCelestialList().Remove(this);
  if (C().sun == this) C().sun = nullptr;
  if (C().moon == this) C().moon = nullptr;
}

void CelestialObject::SetSkyPosition(float azimuth, float altitude, float d) {
  skyAzimuth = azimuth;
  skyAltitude = altitude;
  distance = d;
  // Stays set until ResetCelestial, even if the near body is deleted or moved far away.
  if (d < kInfinitelyFar) C().nearBodies = true;
  const float c = CosD(altitude);
  // The circle a body describes shrinks with the cosine of its altitude, so it may wait longer for
  // the same visible movement: 60 seconds at altitude 0, 120 at 60 degrees. Near the pole a fixed
  // day avoids dividing by a cosine of zero.
  updatePeriod = c > 1.0f / 86400.0f ? 60.0f / c : 86400.0f;
  sphereDirection = Vector3::FromPolar(d, azimuth, altitude);
  RecomputeWorldDirection();
  position = worldOffset;
  GetCelestialList().Moved(*this);
}

// Tilts the sphere by the latitude (no tilt at 90) and turns it by the sky angle, then derives
// heading, elevation and an offset 8 units long whatever the distance. A zero direction falls back
// to the y axis rather than dividing by zero. position is left alone, so callers must copy
// worldOffset themselves.
void CelestialObject::RecomputeWorldDirection() {
  const SkyClock& k = C().clock;
  const Matrix3 m = Matrix3::FromEulerDegrees(0.0f, k.latitude - 90.0f, k.skyAngle);
  const float len = sphereDirection.Length();
  const Vector3 unit = len > 0.0f ? sphereDirection * (1.0f / len) : Vector3{0, 1, 0};
  Vector3 w;
  Matrix3::RotateVector(w, unit, m);
  worldDirection = w;
  heading = HeadingFromVector(w.y, w.x);
  elevation = Atan2Degrees180(w.z, std::sqrt(w.x * w.x + w.y * w.y));
  worldOffset = w * 8.0f;
}

void CelestialObject::PositionStep(const Vector3& offset, float seconds) {
  accumulated += seconds;
  bool recomputed = false;
  if (accumulated >= updatePeriod) {
    accumulated = 0;
    RecomputeWorldDirection();
    recomputed = true;
  }
  // A near body follows the viewer's offset at each step; a far one changes only after a turn, and
  // otherwise the list is not told of a move.
  if (distance < kInfinitelyFar)
    position = worldOffset + offset;
  else if (recomputed)
    position = worldOffset;
  else
    return;
  GetCelestialList().Moved(*this);
}

void CelestialObject::Draw() {
  // With the limit of -2 that SetBitmap sets, a body is drawn while its elevation is above -5
  // degrees. The negated test also rejects a NaN elevation.
  if (!(elevation + 3.0f > visibilityLimit)) return;
  const QVCamera* camera = CurrentCamera();
  RenderContext* rc = RenderContext::Current();
  if (!camera || !rc || !rc->surface) return;
  // Infinitely far: only the camera's turn applies, the viewer's place does not.
  Vector3 c;
  RotateByTransform(worldOffset, camera->worldToCamera, c);
  const auto* perspective = dynamic_cast<const QVPerspectiveCamera*>(camera);
  const float near = perspective ? perspective->projectionDistance : camera->nearDistance;
  if (!(c.y > near)) return;
  ProjectedVertex p;
  camera->ProjectPoint(c, p);
  const int32_t x = p.x >> rc->shift, y = p.y >> rc->shift;
  GFXSurface* s = rc->surface;
  const DrawTable* table = s->GetDrawTable();
  if (!table) return;
  const ViewportRect& v = camera->viewport;
  if (bitmap) {
    const IntPoint at{x - bitmap->width / 2, y - bitmap->height / 2};
    // The bitmap is centred on the point and dropped only when wholly outside the viewport, whose
    // edges are inclusive. A width of 32 at x = 100 covers 84 to 115.
    if (at.x > v.right || at.y > v.bottom || at.x + bitmap->width - 1 < v.left || at.y + bitmap->height - 1 < v.top)
      return;
    if (table->bitmap) table->bitmap(s, bitmap, &at, 0);
    return;
  }
  if (x < v.left || x > v.right || y < v.top || y > v.bottom || !table->point) return;
  auto dot = [&](int32_t px, int32_t py) {
    const IntPoint q{px, py};
    table->point(s, &q, colourIndex);
  };
  dot(x, y);
  // Class 2 is a block of two by two pixels up and to the right of the point; class 3 is a cross
  // of five.
  if (sizeClass == 2) {
    dot(x, y - 1);
    dot(x + 1, y);
    dot(x + 1, y - 1);
  } else if (sizeClass == 3) {
    dot(x, y - 1);
    dot(x + 1, y);
    dot(x - 1, y);
    dot(x, y + 1);
  }
}

// ---- planetary objects

float PlanetaryLightLevel(float x, float s) {
  // The spans meet without a jump, and each test relies on those before it. For s = 2 the level is
  // 1 at x = 93 (the zenith plus the 3 degrees callers add), 0.75 at 2, 0.5 at -2 and 0 at -11.25.
  if (x > s) return 0.75f + 0.25f * std::sin((x - s) / (93.0f - s) * kHalfPi);
  if (x > -s) return 0.5f + 0.25f * std::sin((x + s) / (2.0f * s) * kHalfPi);
  if (x < -11.25f) return 0.0f;
  return 0.5f * std::sin((x + 11.25f) / (11.25f - s) * kHalfPi);
}

PlanetaryObject::PlanetaryObject(float size, float mag) {
  isPlanetary = true;
  const float az = ViewRandom() * 359.0f;
  const float alt = ViewRandom() * 47.0f - 23.5f;
  SetSkyPosition(az, alt, kInfinitelyFar);
  // The timer starts full so that the first Advance replaces the random position above with the
  // real one; the derived class's RecomputePosition cannot be reached from this constructor.
  recomputePeriod = recomputeTimer = 60.0f;
  lastHeading = heading;
  lastElevation = elevation;
  angularSize = size;
  magnitude = mag;
  // Size 2 gives about 15.0 for the sun's -26 and 11.0 for the moon's -11. The test keeps the
  // logarithm's argument above 1, so the scale is not negative.
  lightScale = mag < -1.0f ? 2.3f * size * std::log(-mag) : 0.0f;
}

void PlanetaryObject::Advance(float seconds) {
  recomputeTimer += seconds;
  if (recomputeTimer >= recomputePeriod) {
    RecomputePosition();
    recomputeTimer = 0;
  }
  // UpdateCelestialObjects calls Advance before PositionStep, so a turn made by PositionStep
  // reaches the light one step later.
  if (heading != lastHeading || elevation != lastElevation) {
    ComputeLight();
    lastHeading = heading;
    lastElevation = elevation;
  }
}

void PlanetaryObject::ComputeLight() {
  light = PlanetaryLightLevel(elevation + 3.0f, angularSize);
  lightSquared = light * light;
  discRadius = lightSquared * lightScale;
  haloWidth = 2.0f * discRadius;
  // The length of -1 makes the vector point away from the body. The elevation is held at 11.25 or
  // more, so the light does not come in flat or from below when the body is low.
  lightDirection = Vector3::FromPolar(-1.0f, heading, std::max(elevation, 11.25f));
  UpdateGlare();
}

float PlanetaryObject::LightAt(float pitch, float viewHeading) const {
  const float e = elevation;
  const float p = RadToDeg360(pitch);
  // Once the body is more than 3 degrees below the horizon, looking up and looking down by the
  // same angle count alike.
  const float v = Wrap180(e + 3.0f >= 0.0f ? e - p : e - std::fabs(p));
  const float reach = discRadius + haloWidth;
  // With no light the reach is 0 and this returns, which also keeps a zero haloWidth out of the
  // division below.
  if (std::fabs(v) >= reach) return 0.0f;
  const float u = Wrap180(heading - RadToDeg360(-viewHeading));
  // Headings crowd together towards the zenith, so the difference is scaled by the cosine of the
  // elevation.
  const float g = CosD(e) * u;
  if (std::fabs(g) >= reach) return 0.0f;
  const float d = std::sqrt(g * g + v * v);
  if (d >= reach) return 0.0f;
  if (d <= discRadius) return lightSquared;
  // With a disc radius of 15 and a halo of 30, a view 30 degrees off gets cos 45, about 0.71 of
  // the full value; at 45 degrees nothing is left.
  return std::cos((d - discRadius) / haloWidth * kHalfPi) * lightSquared;
}

void PlanetaryObject::SetBitmap(const char* name) {
  FreeTextureBitmap(bitmap);
  bitmap = LoadTextureBitmap(name);
  if (bitmap) bitmap->flags = (bitmap->flags & ~GFXBitmap::kAttributeMask) | GFXBitmap::kTransparent;
  visibilityLimit = -2.0f;
}

// ---- the sun

Sun::Sun() : PlanetaryObject(2.0f, -26.0f) {
  colourIndex = 245;
  SetBitmap("Sun.bmp");
}

// One full turn takes about 365.24 days.
float Sun::Longitude(float t) { return WrapAngle360(Frac(t * 3.1688764e-8f + 0.5285827f) * 360.0f); }

void Sun::RecomputePosition() {
  const float l = Longitude(C().clock.totalSeconds);
  // The altitude swings between 23.5 degrees at longitude 0 and -23.5 at 180.
  SetSkyPosition(l, 23.5f * CosD(l), kInfinitelyFar);
  recomputePeriod = 43200.0f;
}

void Sun::UpdateGlare() {
  const float x = elevation + 3.0f;
  // Glare peaks with the sun 3 degrees below the horizon and fades to nothing 11.25 degrees to
  // either side.
  glareFactor = std::fabs(x) >= 11.25f ? 0.0f : std::cos(x / 11.25f * kHalfPi);
  glareHalfWidth = glareFactor * 135.0f;
  glareHalfHeight = glareFactor * 30.0f;
}

float Sun::GlareAt(float pitch, float viewHeading) const {
  const float e = elevation;
  if (std::fabs(e + 3.0f) >= 11.25f) return 0.0f;
  const float u = Wrap180(heading - RadToDeg360(-viewHeading));
  if (std::fabs(u) >= glareHalfWidth) return 0.0f;
  const float p = RadToDeg360(pitch);
  const float v = Wrap180(e + 3.0f >= 0.0f ? e - p : e - std::fabs(p));
  if (std::fabs(v) >= glareHalfHeight) return 0.0f;
  return std::cos(u / glareHalfWidth * kHalfPi) * std::cos(v / glareHalfHeight * kHalfPi) * glareFactor;
}

// Differs from glareFactor, which is 0 on both sides of the band: below the band this gives 1.
float Sun::GetGlareFactor() const {
  const float x = elevation + 3.0f;
  if (x > 11.25f) return 0.0f;
  if (x < -11.25f) return 1.0f;
  return glareFactor;
}

float TwilightAt(float elevation) {
  const float x = elevation + 3.0f;
  if (x >= 0.0f || x <= -11.25f) return 0.0f;
  const float a = x + 2.0f;
  // Peaks at 1 for elevation -5, falling to 0 over 2 degrees upwards and 9.25 downwards. Elevation
  // -4 gives cos 45, about 0.71.
  return x < -2.0f ? std::cos(a / 9.25f * kHalfPi) : std::cos(a / 2.0f * kHalfPi);
}

float Sun::Twilight() const { return TwilightAt(elevation); }

// ---- the moon

void MoonBitmapName(int32_t phase, int32_t night, char out[16]) {
  std::strcpy(out, "Moon0?.bmp");
  // The double remainder brings negative phases into range, so -1 becomes 7. Phase 3 at night
  // gives Moon3n.bmp.
  out[4] = static_cast<char>('0' + ((phase % 8 + 8) % 8));
  out[5] = night ? 'n' : 'd';
}

int32_t MoonPhase(float sunLongitude, float moonLongitude) {
  // Rounds to the nearest eighth of a turn: a difference of 100 gives 2, while 350 rounds to 8 and
  // so wraps to 0.
  int32_t phase = static_cast<int32_t>(WrapAngle360(sunLongitude - moonLongitude) * (1.0f / 45.0f) + 0.5f);
  if (phase >= 8) phase = 0;
  return phase;
}

Moon::Moon() : PlanetaryObject(2.0f, -11.0f) {
  colourIndex = 244;
  LoadPhaseBitmap();
}

void Moon::LoadPhaseBitmap() {
  char name[16];
  MoonBitmapName(phase, night, name);
  SetBitmap(name);
}

void Moon::RecomputePosition() {
  const float t = C().clock.totalSeconds;
  const float m = WrapAngle360(Frac(t * 4.236247e-7f + 0.0625f) * 360.0f);
  SetSkyPosition(m, 0.0f, kInfinitelyFar);
  recomputePeriod = 6300.0f;
  const int32_t p = MoonPhase(Sun::Longitude(t), m);
  // Reloading frees and loads a bitmap, so it is done only when the phase changes.
  if (p != phase) {
    phase = p;
    LoadPhaseBitmap();
  }
}

void Moon::SetNight(int32_t flag) {
  // Reduced to 0 or 1 so that a different nonzero flag does not count as a change and reload the
  // bitmap.
  flag = flag ? 1 : 0;
  if (flag == night) return;
  night = flag;
  LoadPhaseBitmap();
}

// ---- the clock and the bodies

void SetCelestialTime(float latitude, float longitude, uint32_t day, int32_t ms) {
  SkyClock& k = C().clock;
  k.milliseconds = ms;
  // A degree of longitude is worth 240 seconds, so 15 degrees add an hour to the time of day.
  const float e = longitude * 240.0f + static_cast<float>(ms) * 0.001f;
  k.totalSeconds = e + static_cast<float>(day) * 86400.0f;
  k.skyAngle = WrapAngle360(Frac(k.totalSeconds * 3.1688764e-8f - e * 1.1574074e-5f + 0.536916f) * 360.0f);
  k.latitude = latitude;
}

void AdvanceCelestialClock(int32_t stamp) {
  SkyClock& k = C().clock;
  float dt = static_cast<float>(stamp - k.milliseconds) * 0.001f;
  // A stamp earlier than the clock is taken as past midnight: from 86399000 to 1000 gives 2
  // seconds.
  if (dt < 0) dt += 86400.0f;
  k.totalSeconds += dt;
  k.milliseconds = stamp;
  k.skyAngle = WrapAngle360(k.skyAngle - dt / 240.0f);
  CelestialList& list = GetCelestialList();
  for (int32_t i = 0; i < list.Count(); ++i) {
    CelestialObject* b = list.At(i);
    // Bodies are repositioned at once, whatever their timers say. The light is left to the next
    // Advance, which notices the changed heading or elevation.
    if (b->isPlanetary) static_cast<PlanetaryObject*>(b)->RecomputePosition();
    b->RecomputeWorldDirection();
    b->position = b->worldOffset;
    list.Moved(*b);
  }
}

void UpdateCelestialObjects(int32_t paused, float dt, const Vector3& offset) {
  if (paused) return;
  SkyClock& k = C().clock;
  k.milliseconds = static_cast<int32_t>((static_cast<int64_t>(k.milliseconds) + static_cast<int64_t>(dt * 1000.0f)) % 86400000);
  k.totalSeconds += dt;
  k.skyAngle = WrapAngle360(k.skyAngle - dt / 240.0f);
  Celestial& c = C();
  c.elapsed += dt;
  const bool starsDue = c.elapsed >= c.nextStarDue;
  if (!starsDue && !c.nearBodies) {
    // Only the sun and the moon move this step.
    for (CelestialObject* b : {static_cast<CelestialObject*>(c.sun), static_cast<CelestialObject*>(c.moon)})
      if (b) {
        b->Advance(dt);
        b->PositionStep(offset, dt);
      }
    return;
  }
  // Raised out of reach so that the walk below can find the minimum afresh. With no far stars left
  // it stays there until a constructor lowers it.
  if (starsDue) c.nextStarDue = 1e300;
  CelestialList& list = GetCelestialList();
  for (int32_t i = 0; i < list.Count(); ++i) {
    CelestialObject* b = list.At(i);
    if (b->isPlanetary || b->distance < kInfinitelyFar) {
      b->Advance(dt);
      b->PositionStep(offset, dt);
      continue;
    }
    // A far star: the same turn as its own step would make, once its period is over.
    if (!starsDue) continue;
    // Taken from the clock rather than summed, because a star is not visited on the steps in
    // between.
    b->accumulated = static_cast<float>(c.elapsed - b->turnedAt);
    if (b->accumulated >= b->updatePeriod) {
      b->accumulated = 0;
      b->turnedAt = c.elapsed;
      b->RecomputeWorldDirection();
      b->position = b->worldOffset;
      list.Moved(*b);
    }
    c.nextStarDue = std::min(c.nextStarDue, b->turnedAt + b->updatePeriod);
  }
}

void DrawCelestialObjects() {
  QVCamera* camera = CurrentCamera();
  if (!camera) return;
  LoadIdentityObjectTransform(*camera);
  CelestialList& list = GetCelestialList();
  for (int32_t i = 0; i < list.Count(); ++i) list.At(i)->Draw();
}

void CreateSunAndMoon() {
  DeleteSunAndMoon();
  C().sun = new Sun;
  C().moon = new Moon;
  C().stars = false;
  C().haveLast = false;
}

void DeleteSunAndMoon() {
  delete C().sun;
  delete C().moon;
  C().sun = nullptr;
  C().moon = nullptr;
}

void CreateStars() {
  // The new stars are held by the list alone, and this guard stops a second set from joining the
  // first.
  if (C().stars) return;
  for (int32_t i = 0; i < kStarCount; ++i) new CelestialObject;
  C().stars = true;
}

void DeleteStars() {
  CelestialList& list = GetCelestialList();
  // Runs backwards because each delete removes an entry, which leaves the lower indices valid.
  for (int32_t i = list.Count(); i-- > 0;) {
    CelestialObject* b = list.At(i);
    if (b != C().sun && b != C().moon) delete b;
  }
  C().stars = false;
}

void DeleteCelestialObjects() {
  CelestialList& list = GetCelestialList();
  for (int32_t i = list.Count(); i-- > 0;) {
    CelestialObject* b = list.At(i);
    // A body the list still counts references to survives, so the star flag is worked out again
    // from what remains.
    if (list.References(*b) == 0) delete b;
  }
  C().stars = false;
  for (int32_t i = 0; i < list.Count(); ++i)
    if (list.At(i) != C().sun && list.At(i) != C().moon) C().stars = true;
}

float GetAmbientLight() {
  const float s = C().sun ? C().sun->light : 0.0f, m = C().moon ? C().moon->light : 0.0f;
  // The floor of 0.05 remains with neither body up; a full moon alone gives 0.25.
  return std::min(1.0f, s + 0.2f * m + 0.05f);
}

float GetCelestialLightAt(const Vector3& a) {
  const float s = C().sun ? C().sun->LightAt(a.x, a.z) : 0.0f, m = C().moon ? C().moon->LightAt(a.x, a.z) : 0.0f;
  return 0.91f * s + 0.09f * m;
}

float GetSunGlareAt(const Vector3& a) { return C().sun ? 0.1f * C().sun->GlareAt(a.x, a.z) : 0.0f; }

void UpdateDaylight(int32_t force) {
  Celestial& c = C();
  const float s = c.sun ? c.sun->light : 0.0f;
  WorldView* view = GetWorldViewSet().Held();
  const Vector3 angles = view ? view->angles : Vector3{};
  PaletteManager* pm = ViewPaletteManager();
  // Only a change in the sun's light, a force or a first call rebuilds the palette; a change in
  // the moon's light waits for one of these.
  if (force || !c.haveLast || s != c.lastSun) {
    c.lastSun = s;
    c.haveLast = true;
    const float a = GetAmbientLight();
    const float moonLight = c.moon ? c.moon->light : 0.0f;
    const float k = std::min(moonLight * 0.05f + s + 0.05f, 0.99f);
    const float glare = c.sun ? c.sun->glareFactor : 0.0f;
    const float twilight = c.sun ? c.sun->Twilight() : 0.0f;
    if (pm) {
      for (int32_t i = 0; i <= 2; ++i)
        pm->BlendRange(243 + i, 243 + i, pm->GetReferenceEntry(202 + i), glare * 0.5f, PaletteManager::kBaseFromReference);
      for (int32_t i = 0; i <= 10; ++i) {
        // A half wave over eleven entries: 0 at i = 0 and 10, and at most 0.22 at i = 5. Entry 47
        // gets the same blend as entry 38.
        const float f = CosD(static_cast<float>(i - 5) * 18.0f) * twilight * 0.22f;
        const uint32_t colour = pm->GetReferenceEntry(236 - i);
        pm->BlendRange(42 - i, 42 - i, colour, f, PaletteManager::kBaseFromReference);
        if (i == 4) pm->BlendRange(47, 47, colour, f, PaletteManager::kBaseFromReference);
      }
    }
    const bool below = c.sun && c.sun->IsBelowStarLimit();
    if (c.stars) {
      if (c.moon) c.moon->SetNight(1);
      if (pm) {
        pm->SetReferenceEntry(242, pm->GetReferenceEntry(34));
        pm->BlendRange(242, 245, pm->GetReferenceEntry(32), 2.0f * s, PaletteManager::kBaseFromReference);
        // Level 1 with no sunlight, easing to the ambient level a at s = 0.5.
        pm->SetTopRangeLevel((a - 1.0f) * 2.0f * s + 1.0f);
      }
      if (!below) DeleteStars();
    } else {
      if (c.moon) c.moon->SetNight(0);
      if (pm) {
        pm->SetReferenceEntry(242, pm->GetBaseEntry(34));
        pm->BlendEntry(242, pm->GetBaseEntry(32), (s - 0.5f) * 2.0f, PaletteManager::kBaseFromReference);
        for (int32_t i = 243; i <= 245; ++i) pm->SetReferenceEntry(i, pm->GetReferenceEntry(i));
        pm->SetTopRangeLevel(-1.0f);
      }
      // The stars are made after this pass has set the daytime entries, so the star branch above
      // first runs at the next rebuild.
      if (below) CreateStars();
    }
    if (pm) {
      pm->BlendRange(239, 241, pm->GetBaseEntry(32), s, PaletteManager::kBaseFromReference);
      pm->BlendRange(16, 16, pm->GetReferenceEntry(153), s, PaletteManager::kBaseFromReference);
    }
    if (view && view->sunLight) {
      if (c.sun) view->sunLight->worldDirection = c.sun->lightDirection;
      view->sunLight->colour = {a, a, a};
    }
    if (pm) {
      pm->SetMainLevel(a);
      if (force) {
        pm->SetSkyLevel(1.0f);
        pm->SetSkyLevel(0.0f);
      }
      pm->SetSkyLevel(k);
    }
    if (platform::TraceEnabled("daylight"))
      platform::Trace("daylight sun %.2f light %.4f ambient %.4f twilight %.4f stars %d moon %d%c",
                      static_cast<double>(c.sun ? c.sun->elevation : 0.0f), static_cast<double>(s),
                      static_cast<double>(a), static_cast<double>(twilight), c.stars ? 1 : 0,
                      c.moon ? c.moon->phase : 0, c.moon && c.moon->night ? 'n' : 'd');
  }
  // Outside the test above because these depend on the view angles, which can change while the
  // sun's light does not. At wind level 3 the glare is still set but the tint is not.
  const int32_t weather = ViewWindLevel();
  if (pm && ViewPref(kPrefSunTint) && weather < 3) pm->SetSunLight(GetCelestialLightAt(angles));
  if (pm && weather < 4) pm->SetSunGlare(GetSunGlareAt(angles));
}

RealSkyFace& GetRealSkyFace() {
  static RealSkyFace face;
  return face;
}
