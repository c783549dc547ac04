/*
 * Turns a flat picture about a hinge by rotating a four-quad mesh, projecting it to pixels and
 * drawing it as textured polygons. Start builds the mesh and the locked textures from the front
 * bitmap's size. While a turn runs, DrawOn poses the mesh from the current angle, refills the
 * textures if the visible side has changed, draws, and only then advances the clock. The last step
 * swaps the direction and frees the textures, after which drawing is a plain bitmap copy of the
 * side lying up.
 */
#include "gfx/page_flip.h"

#include <algorithm>
#include <cmath>

#include "gfx/draw_table.h"
#include "gfx/gfx_bitmap.h"
#include "gfx/gfx_mem_surface.h"
#include "gfx/gfx_surface.h"
#include "gfx/screen.h"
#include "platform/clock.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// Nearer than this a vertex is not divided by its depth: a page wider than the viewing distance
// swings its edge past the eye.
constexpr float kNearestDepth = 1.0f;
// Projected coordinates are kept where the rasterizer's clipping can still take them.
constexpr float kFarthestPixel = 1 << 20;

// Clamped before the cast, since converting a float outside the int32_t range is undefined. The
// cast truncates: 10.7 gives 10 and -10.7 gives -10.
int32_t ToPixel(float v) { return static_cast<int32_t>(std::clamp(v, -kFarthestPixel, kFarthestPixel)); }

}  // namespace

// The pointers lead into this object's own texCoords_, so they are set once and DrawOn only
// rewrites the coordinates behind them. A memberwise copy would point into the other object.
PageFlip::PageFlip() {
  for (int i = 0; i < 4; ++i) texCoordPointers_[i] = &texCoords_[i];
}

PageFlip::~PageFlip() { ReleaseTextures(); }

// Textures stay locked from Start on, so their locks are given back before deletion. Clearing
// textured_ makes a later turn fill its new textures.
void PageFlip::ReleaseTextures() {
  for (GFXMemSurface*& t : textures_) {
    if (t != nullptr)
      while (t->lockCount > 0) UnlockSurface(t);
    delete t;
    t = nullptr;
  }
  textured_ = nullptr;
}

void PageFlip::Start(int32_t stepTime, float angleStep) {
  if (turning_ != 0 || front_ == nullptr || !(angleStep > 0.0f)) return;
  angleStep_ = angleStep;
  stepTime_ = stepTime;
  turning_ = 1;
  nextStepTime_ = platform::TickCount() + static_cast<uint32_t>(stepTime);
  for (GFXMemSurface*& t : textures_) {
    if (t != nullptr)
      while (t->lockCount > 0) UnlockSurface(t);
    delete t;
    t = GFXMemSurface::CreateWithBitmap(kTextureSize, kTextureSize, 8);
    if (t == nullptr) continue;
    GFXMemSurface::GetBitmap(t)->flags |= GFXBitmap::kTransparent;
    // Held for the whole turn, because pixels are valid only while locked. A texture that could
    // not be created stays null, and its quarter is skipped when filling and drawing.
    LockSurface(t);
    t->GetDrawTable()->clear(t, 0);
  }
  pageWidth_ = front_->width;
  pageHeight_ = front_->height;
  textured_ = nullptr;
  // Direction 1 runs from 0 down to about -pi, direction 0 from pi up to about 2 pi. The sine is
  // negative in between, so the free edge swings toward the eye either way.
  angle_ = direction_ == 1 ? 0.0f : kPi;
  pageSize_ = static_cast<float>(pageWidth_);
  // 5 degrees in radians is a hair over a 36th of pi: the count is of whole steps as meant.
  stepCount_ = std::max(1, static_cast<int32_t>(std::min(kPi / angleStep + 1e-3f, 1e6f)));
  stepsDone_ = 0;
  reserved_ = 0;

  const float hw = static_cast<float>(pageWidth_ >> 1), hh = static_cast<float>(pageHeight_ >> 1);
  const Vertex quads[16] = {
      {-hw, 0, -hh}, {0, 0, -hh}, {0, 0, 0},  {-hw, 0, 0},   // 0: bottom left
      {0, 0, -hh},   {hw, 0, -hh}, {hw, 0, 0}, {0, 0, 0},    // 1: bottom right
      {-hw, 0, 0},   {0, 0, 0},   {0, 0, hh},  {-hw, 0, hh}, // 2: top left
      {0, 0, 0},     {hw, 0, 0},  {hw, 0, hh}, {0, 0, hh},   // 3: top right
  };
  // The unturned page projects at one pixel per bitmap pixel.
  const float scale = distance_ != 0.0f ? pageSize_ / distance_ : 1.0f;
  for (int i = 0; i < 16; ++i) {
    Vertex v = quads[i];
    // Puts the hinge on the rotation axis: the left edge at x = 0, or the top edge at z = 0. With
    // width 200 and distance 1024, the far edge x = 200 is stored as 39.06 and projects back to
    // 39.06 / 200 * 1024 = 200.
    if (verticalHinge != 0)
      v.x += hw;
    else
      v.z -= hh;
    v.x *= scale;
    v.z *= scale;
    vertices_[i] = v;
  }
}

void PageFlip::FillTextures(const GFXBitmap* bitmap, bool backSide) {
  const int32_t w = pageWidth_, h = pageHeight_, hw = w >> 1, hh = h >> 1;
  // Quarters as inclusive rectangles: top left, top right, bottom left, bottom right.
  const ScreenRect quarters[4] = {{0, 0, hw - 1, hh - 1}, {hw, 0, w - 1, hh - 1}, {0, hh, hw - 1, h - 1},
                                  {hw, hh, w - 1, h - 1}};
  // Seen from behind, left and right trade places, so the back's top-left quarter goes into
  // texture 3, the page's top right.
  const int frontTexture[4] = {2, 3, 0, 1}, backTexture[4] = {3, 2, 1, 0};
  for (GFXMemSurface* t : textures_)
    if (t != nullptr) t->GetDrawTable()->clear(t, 0);
  if (bitmap == nullptr) return;
  const IntPoint at{0, 0};
  for (int q = 0; q < 4; ++q) {
    GFXMemSurface* t = textures_[backSide ? backTexture[q] : frontTexture[q]];
    if (t == nullptr || quarters[q].Empty()) continue;
    t->GetDrawTable()->bitmapRect(t, bitmap, &quarters[q], &at, kFlipNone);
  }
}

void PageFlip::Draw() { DrawOn(Screen().BackSurface()); }

void PageFlip::DrawOn(GFXSurface* target) {
  if (turning_ == 0) {
    if (hidden != 0 || target == nullptr) return;
    const DrawTable* table = target->GetDrawTable();
    if (direction_ == 1) {
      if (front_ != nullptr) table->bitmap(target, front_, &origin_, kFlipNone);
    } else if (back_ != nullptr) {
      if (verticalHinge != 0) {
        const IntPoint at{origin_.x - back_->width, origin_.y};
        table->bitmap(target, back_, &at, kFlipNone);
      } else {
        const IntPoint at{origin_.x, origin_.y - back_->height};
        // A page turned over a horizontal hinge ends up rotated by half a turn; both flips
        // together give the same picture at rest.
        table->bitmap(target, back_, &at, kFlipMirror | kFlipUpsideDown);
      }
    }
    return;
  }

  // Turn the page about its hinge and move it a page's size in front of the eye.
  const float c = std::cos(angle_), s = std::sin(angle_);
  Vertex turned[16];
  for (int i = 0; i < 16; ++i) {
    const Vertex& v = vertices_[i];
    Vertex& t = turned[i];
    if (verticalHinge != 0) {
      t.x = v.x * c - v.y * s;
      t.y = v.x * s + v.y * c + pageSize_;
      t.z = v.z;
    } else {
      t.x = v.x;
      t.y = v.y * c - v.z * s + pageSize_;
      t.z = v.y * s + v.z * c;
    }
  }
  const float hw = static_cast<float>(pageWidth_ >> 1), hh = static_cast<float>(pageHeight_ >> 1);
  const int32_t depth = static_cast<int32_t>(pageSize_);
  for (int i = 0; i < 16; ++i) {
    const Vertex& t = turned[i];
    const float y = std::max(t.y, kNearestDepth);
    RasterVertex& p = screen_[i];
    // The projected offsets are truncated toward zero, so the page is symmetric about its hinge.
    const int32_t across = ToPixel(t.x / y * distance_), up = ToPixel(t.z / y * distance_);
    if (verticalHinge != 0) {
      p.x = origin_.x + across;
      p.y = origin_.y + static_cast<int32_t>(hh) - up;
    } else {
      p.x = origin_.x + static_cast<int32_t>(hw) + across;
      p.y = origin_.y - up;
    }
    p.z = depth;
    p.w = 1.0f;
  }

  // Which side faces the eye.
  const Vertex a{turned[5].x - turned[0].x, turned[5].y - turned[0].y, turned[5].z - turned[0].z};
  const Vertex b{turned[11].x - turned[0].x, turned[11].y - turned[0].y, turned[11].z - turned[0].z};
  // The sign comes from the page's bottom and left edges: negative unturned (front), positive past
  // a quarter turn (back). Exactly edge-on it is zero, and the textures are left as they are.
  const float facing = pageSize_ * (a.z * b.x - a.x * b.z);
  const GFXBitmap* visible = textured_;
  bool backSide = textured_ != nullptr && textured_ == back_ && textured_ != front_;
  if (facing > 0.0f) {
    visible = back_;
    backSide = true;
  } else if (facing < 0.0f) {
    visible = front_;
    backSide = false;
  }
  if (facing != 0.0f && (visible != textured_ || textured_ == nullptr)) {
    FillTextures(visible, backSide);
    textured_ = visible;
  }

  // Coordinates end on the quarter's last texel, not the texture's: a page 200 wide gives (100 -
  // 1) / 256 = 0.387.
  const float u = static_cast<float>((pageWidth_ >> 1) - 1) / kTextureSize;
  const float v = static_cast<float>((pageHeight_ >> 1) - 1) / kTextureSize;
  texCoords_[0] = {u, v};
  texCoords_[1] = {0, v};
  texCoords_[2] = {0, 0};
  texCoords_[3] = {u, 0};

  if (hidden == 0 && target != nullptr) {
    // Corners are listed bottom right, bottom left, top left, top right to match texCoords_. The
    // back order starts from the mirrored corner, which also keeps the same winding on screen for
    // both sides.
    static const int kFrontOrder[4] = {1, 0, 3, 2}, kBackOrder[4] = {0, 1, 2, 3};
    const int* order = facing > 0.0f ? kBackOrder : kFrontOrder;
    const DrawTable* table = target->GetDrawTable();
    for (int q = 0; q < 4; ++q) {
      if (textures_[q] == nullptr || table->polygon == nullptr) continue;
      const RasterVertex* corners[4];
      for (int k = 0; k < 4; ++k) corners[k] = &screen_[4 * q + order[k]];
      RasterPolygon polygon;
      polygon.positions = corners;
      polygon.texCoords = texCoordPointers_;
      polygon.count = 4;
      polygon.flags = kPolygonFlags;
      polygon.texture = GFXMemSurface::GetBitmap(textures_[q]);
      table->polygon(target, &polygon);
    }
  }

  const uint32_t now = platform::TickCount();
  // The signed difference survives the tick counter wrapping: due at 0xFFFFFFF0, now 0x10, gives
  // 32. A late draw advances one step only, and a hidden page keeps turning.
  if (static_cast<int32_t>(now - nextStepTime_) >= 0) {
    nextStepTime_ = now + static_cast<uint32_t>(stepTime_);
    angle_ += direction_ == 1 ? -angleStep_ : angleStep_;
    ++stepsDone_;
  }
  if (stepsDone_ >= stepCount_) {
    turning_ = 0;
    direction_ = direction_ != 0 ? 0 : 1;
    ReleaseTextures();
  }
}
