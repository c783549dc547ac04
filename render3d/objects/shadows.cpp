/*
 * Draws two kinds of ground shadow as textured polygons: a box's outline swept along the light,
 * and an aircraft's bitmap laid on the terrain. For both, a texture is taken first, Update works
 * out the geometry from the light, and Render clips and projects it with the current camera and
 * ends in DrawClipped. BoxShadow relies on the caller having set the object transform, while
 * ObjShadow sets its own. Both share one clip buffer and one light record, so draws must not
 * overlap. An ObjShadow holds a texture under its own name because pieces are erased from its
 * pixels.
 */
#include "render3d/objects/shadows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gfx/draw_table.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_surface.h"
#include "gfx/texture_bitmap.h"
#include "gfx/texture_page.h"
#include "render3d/math/camera.h"
#include "render3d/math/near_clip.h"
#include "render3d/objects/object_seams.h"
#include "render3d/shapes/render_context.h"

namespace {

// A process-wide counter: 32 bits, so a long run never hands out a name twice (a 16-bit one
// wrapped into names already taken, and those shadows shared one texture and its erasures).
uint32_t g_shadowCounter = 0;

// The shadows' one clip buffer: they draw one at a time, and SetSources starts it afresh. A buffer
// of each draw's own was a heap block made and freed for every shadow every frame.
NearClipBuffer& ShadowClip() {
  static NearClipBuffer clip(20);
  return clip;
}

// Turns a texture's own 0 to 1 coordinates into those of the page it is packed on: with an extent
// of 0.25 and an origin of 0.5, u = 1 becomes 0.75.
RasterTexCoord MapOnPage(const TextureEntry* t, float u, float v) {
  if (!t) return {u, v};
  return {u * t->uExtent + t->uOrigin, v * t->vExtent + t->vOrigin};
}

// Draws one clipped polygon with the texture page, the flags and the shadows' shared light record.
void DrawClipped(const ProjectedVertex** v, const ClipTexCoord** uv, int32_t n, const TextureEntry* texture,
                 uint32_t flags, int32_t level) {
  RenderContext* rc = RenderContext::Current();
  // The arrays below hold kMaxPolygonVertices entries, so a larger count must be turned away
  // before they are filled.
  if (!rc || !rc->surface || !texture || n < 3 || n > kMaxPolygonVertices) return;
  const DrawTable* table = rc->surface->GetDrawTable();
  if (!table || !table->polygon) return;
  RasterVertex vertices[kMaxPolygonVertices];
  RasterTexCoord tex[kMaxPolygonVertices];
  const RasterVertex* vp[kMaxPolygonVertices];
  const RasterTexCoord* tp[kMaxPolygonVertices];
  static RasterVertexColour light;
  light.level = level;
  light.red = light.green = light.blue = 65535;
  const RasterVertexColour* lp[kMaxPolygonVertices];
  for (int32_t i = 0; i < n; ++i) {
    vertices[i] = {v[i]->x, v[i]->y, v[i]->depth, v[i]->invDepth};
    tex[i] = {uv[i]->u, uv[i]->v};
    vp[i] = &vertices[i];
    tp[i] = &tex[i];
    lp[i] = &light;
  }
  RasterPolygon p;
  p.positions = vp;
  p.texCoords = tp;
  p.colours = lp;
  p.count = n;
  p.flags = flags | kPolyTextured;
  p.texture = texture->pageBitmap;
  p.subPixelShift = rc->shift;
  table->polygon(rc->surface, &p);
}

uint32_t ShadowFlags(int32_t translucent) {
  RenderContext* rc = RenderContext::Current();
  uint32_t flags = rc && rc->shift > 0 ? kPolySubPixel : 0;
  if (translucent) flags |= 0x28;
  return flags;
}

}  // namespace

int32_t ShadowQuadrant(float x, float y) {
  if (!std::signbit(x) || x == 0.0f) return (!std::signbit(y) || y == 0.0f) ? 0 : 3;
  return (!std::signbit(y) || y == 0.0f) ? 1 : 2;
}

// ---- box shadow

BoxShadow::BoxShadow() {
  // Vertices 0 to 2 lie on the box and have v = 1, their swept copies 3 to 5 have v = 0; u runs 0,
  // 1, 0, so the two quads meet at u = 1.
  static constexpr float kBase[6][2] = {{0, 1}, {1, 1}, {0, 1}, {0, 0}, {1, 0}, {0, 0}};
  for (int i = 0; i < 6; ++i) tex[i] = {kBase[i][0], kBase[i][1]};
}

BoxShadow::~BoxShadow() { ReleaseTexture(texture); }

void BoxShadow::SetTexture(const char* name, int32_t level) {
  translucent = level;
  ReleaseTexture(texture);
  // Read from the game's data as the aircraft's shadow is: outside shape loading no texture loader
  // is installed, and the plain search folder is the working folder, which holds no data.
  GFXBitmap* bitmap = name && !FindTextureEntry(name) ? LoadTextureBitmap(name) : nullptr;
  texture = AcquireTexture(name, bitmap);
  static constexpr float kBase[6][2] = {{0, 1}, {1, 1}, {0, 1}, {0, 0}, {1, 0}, {0, 0}};
  for (int i = 0; i < 6; ++i) tex[i] = MapOnPage(texture, kBase[i][0], kBase[i][1]);
}

void BoxShadow::Update(const float box[6], float heading, const Vector3& light) {
  // Compared bit for bit: the same inputs give the same vertices.
  if (updated_ && std::memcmp(lastBox_, box, sizeof lastBox_) == 0 &&
      std::memcmp(&lastHeading_, &heading, sizeof heading) == 0 && std::memcmp(&lastLight_, &light, sizeof light) == 0)
    return;
  std::memcpy(lastBox_, box, sizeof lastBox_);
  lastHeading_ = heading;
  lastLight_ = light;
  updated_ = true;
  Transform3 turn;
  // The light is turned back by the heading because the vertices stay in the object's frame.
  TransformFromEuler({0, 0, -heading}, turn);
  Vector3 l;
  RotateByTransform(light, turn, l);
  if (l.z != 0.0f) {
    // Box z from 0 to 10, heading 0 and unit light (0.6, 0, -0.8): s is -10 / -0.8 = 12.5 and the
    // offset is (7.5, 0).
    const float s = (box[2] - box[5]) / light.z;
    const float length = l.Length();
    offset = length > 0.0f ? Vector3{l.x * s / length, l.y * s / length, 0} : Vector3{};
  } else {
    offset = l;
  }
  // A nearly level light can overflow the division; the offset then falls to zero and the quads
  // have no area.
  if (!std::isfinite(offset.x) || !std::isfinite(offset.y)) offset = {};
  quadrant = ShadowQuadrant(offset.x, offset.y);
  const Vector3 corners[4] = {{box[0], box[1], box[2]}, {box[0], box[4], box[2]}, {box[3], box[4], box[2]},
                              {box[3], box[1], box[2]}};
  // Each row picks the three corners along the two sides that face the offset. Quadrant 0, offset
  // towards +x and +y, takes (x0, y1), (x1, y1) and (x1, y0).
  static constexpr int kChoice[4][3] = {{1, 2, 3}, {0, 1, 2}, {3, 0, 1}, {2, 3, 0}};
  for (int i = 0; i < 3; ++i) {
    vertices[i] = corners[kChoice[quadrant][i]];
    vertices[i + 3] = vertices[i] + offset;
  }
  const float r = vertices[4].Length();
  // Tested before the cast, as converting a float beyond the int32 range is undefined; a NaN fails
  // the test as well and gives INT32_MAX.
  radius = r < 2147483647.0f ? static_cast<int32_t>(r) : INT32_MAX;
}

void BoxShadow::Render() {
  const QVCamera* camera = CurrentCamera();
  if (!camera || !camera->objectTransformSet || !texture) return;
  NearClipBuffer& clip = ShadowClip();
  ClipTexCoord uv[6];
  for (int i = 0; i < 6; ++i) uv[i] = {tex[i].u, tex[i].v};
  clip.SetSources(6, vertices, uv, nullptr);
  if (!clip.ProjectAll()) return;
  const uint32_t flags = ShadowFlags(translucent);
  static constexpr int32_t kQuads[2][4] = {{0, 3, 4, 1}, {1, 4, 5, 2}};
  for (const auto& quad : kQuads) {
    const ProjectedVertex* v[kMaxClipPoints];
    const ClipTexCoord* t[kMaxClipPoints];
    const int32_t n = clip.ClipPolygon(4, quad, v, t, nullptr);
    if (n > 0) DrawClipped(v, t, n, texture, flags | kPolyTextured, translucent);
  }
}

// ---- object shadow

void ObjShadowName(int32_t number, uint32_t counter, char out[24]) {
  // Number 0x0a with counter 5 gives sp0a0005.bmp; the counter can grow to eight digits, 16
  // characters in all, which fits in 24.
  std::snprintf(out, 24, "sp%02x%04x.bmp", static_cast<unsigned>(number & 0xff), counter);
}

uint32_t ObjShadowCounter() { return g_shadowCounter; }

ObjShadow::ObjShadow() {
  static constexpr float kBase[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  for (int i = 0; i < 4; ++i) tex[i] = {kBase[i][0], kBase[i][1]};
}

// The texture and its page space go with the shadow.
ObjShadow::~ObjShadow() { ReleaseTexture(texture); }

bool ObjShadow::Load(int32_t size, int32_t shadowNumber, int32_t level) {
  halfSize = size;
  number = shadowNumber & 0xff;
  loadedTranslucency = translucency = level;
  std::snprintf(fileName, sizeof fileName, "sp%02x.bmp", static_cast<unsigned>(number));
  ReleaseTexture(texture);
  // Cleared at once, so that a missing bitmap leaves no released pointer for Render or the
  // destructor.
  texture = nullptr;
  GFXBitmap* bitmap = LoadTextureBitmap(fileName);
  if (!bitmap) return false;
  ObjShadowName(number, g_shadowCounter++, uniqueName);
  texture = AcquireTexture(uniqueName, bitmap);
  static constexpr float kBase[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  for (int i = 0; i < 4; ++i) tex[i] = MapOnPage(texture, kBase[i][0], kBase[i][1]);
  return texture != nullptr;
}

void ObjShadow::RefreshTexture() {
  if (!texture || !texture->pageBitmap) return;
  GFXBitmap* bitmap = LoadTextureBitmap(fileName);
  if (!bitmap) return;
  // Copies into the existing page area instead of acquiring again, so the entry and the mapped
  // coordinates in tex stay valid.
  GFXBitmap* page = texture->pageBitmap;
  if (bitmap->bitsPerPixel == 8 && bitmap->pixels) {
    const int32_t w = std::min(bitmap->width, texture->width), h = std::min(bitmap->height, texture->height);
    for (int32_t y = 0; y < h; ++y)
      if (texture->y + y >= 0 && texture->y + y < page->height && texture->x >= 0 && texture->x + w <= page->width)
        std::memcpy(page->Row(texture->y + y) + texture->x, bitmap->Row(y), static_cast<size_t>(w));
  }
  FreeTextureBitmap(bitmap);
}

void ObjShadow::EraseRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!texture || !texture->pageBitmap) return;
  // Held to the texture's own rectangle: a rectangle from a damaged part must not wipe a
  // neighbour's texture on the same page.
  left = std::max(left, 0);
  top = std::max(top, 0);
  // A rectangle wholly outside ends up empty: 70 to 80 on a 64-pixel texture becomes 70 to 63, and
  // the loop does not run.
  right = std::min(right, texture->width - 1);
  bottom = std::min(bottom, texture->height - 1);
  GFXBitmap* page = texture->pageBitmap;
  // The origins are fractions of a 256-pixel page: 0.25 is pixel 64.
  const int32_t ox = static_cast<int32_t>(texture->uOrigin * 256.0f), oy = static_cast<int32_t>(texture->vOrigin * 256.0f);
  for (int32_t y = top; y <= bottom; ++y) {
    const int32_t py = oy + y;
    if (py < 0 || py >= page->height) continue;
    for (int32_t x = left; x <= right; ++x)
      if (ox + x >= 0 && ox + x < page->width) page->Row(py)[ox + x] = 0;
  }
}

void ObjShadow::Update(const Vector3& p, const Vector3& a, const Vector3& light) {
  const float length = light.Length();
  // Written as a negation so that a NaN length also hides the shadow.
  if (!(length > 0.0f)) {
    visible = 0;
    return;
  }
  // Dividing by the length gives the ray rayLength units whatever the light's magnitude: at length
  // 2 the default 100000 scales it by 50000.
  const Vector3 end = p + light * (static_cast<float>(rayLength) / length);
  Vector3 hit;
  if (!ObjGroundRay(p, end, &hit)) {
    visible = 0;
    return;
  }
  translucency = loadedTranslucency;
  const float m = static_cast<float>(halfSize);
  // The outline narrows as the aircraft tilts: halfSize 40 with a.y at 60 degrees gives 20. Past
  // 90 degrees the cosine turns negative and flips that axis.
  halfExtent = {m * std::cos(a.y), m * std::cos(a.x), 1.0f};
  // One flipped axis reverses the winding, which Render undoes with the reversed order; two flips
  // cancel out.
  mirror = (halfExtent.x < 0.0f) != (halfExtent.y < 0.0f) ? 1 : 0;
  const int32_t hx = static_cast<int32_t>(hit.x), hy = static_cast<int32_t>(hit.y), mi = halfSize;
  // Sampled at two opposite corners of the square around the hit, so the tilt follows the ground
  // across the shadow and not a bump at its centre.
  const Vector3 n0 = ObjGroundNormal(hx - mi, hy - mi), n1 = ObjGroundNormal(hx + mi, hy + mi);
  const Vector3 n = (n0 + n1 + n0 + n1) * 0.25f;
  const float pitch = std::atan2(-n.y, n.z), roll = std::atan2(n.x, n.z);
  Transform3 tilt, turn;
  TransformFromEuler({pitch, roll, 0}, tilt);
  TransformFromEuler({0, 0, a.z}, turn);
  Transform3 scale;
  scale.rotation = Rotation3{halfExtent.x, 0, 0, halfExtent.y, 0, 0, 0, 0, 1};
  scale.kind = kTransformGeneral;
  // Scale first, then the heading, then the ground's tilt.
  Transform3 turned;
  MultiplyTransforms(scale, turn, turned);
  MultiplyTransforms(turned, tilt, transform);
  transform.kind = kTransformGeneral;
  transform.translation = hit;
  visible = 1;
}

void ObjShadow::Render() {
  QVCamera* camera = CurrentCamera();
  if (!visible || !camera || !texture) return;
  camera->SetObjectTransform(transform);
  // In the order of tex: corner (-1, -1) takes (0, 1) and (1, 1) takes (1, 0), before mapping to
  // the page.
  static const Vector3 kQuad[4] = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}};
  NearClipBuffer& clip = ShadowClip();
  ClipTexCoord uv[4];
  for (int i = 0; i < 4; ++i) uv[i] = {tex[i].u, tex[i].v};
  clip.SetSources(4, kQuad, uv, nullptr);
  if (!clip.ProjectAll()) return;
  static constexpr int32_t kOrder[4] = {0, 1, 2, 3}, kMirrored[4] = {3, 2, 1, 0};
  const ProjectedVertex* v[kMaxClipPoints];
  const ClipTexCoord* t[kMaxClipPoints];
  const int32_t n = clip.ClipPolygon(4, mirror ? kMirrored : kOrder, v, t, nullptr);
  // A quad that clipping leaves with three or five points is dropped whole, not drawn in part.
  if (n != 4) return;
  DrawClipped(v, t, n, texture, ShadowFlags(translucency) | kPolyTextured, translucency);
}
