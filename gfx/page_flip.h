// A picture turned over like a page in perspective: the front bitmap on one side, the back on
// the other, about a vertical hinge (a book) or a horizontal one (a calendar). The page is four
// quarter quads, each textured from a 256x256 memory surface; the turn steps by a fixed angle on
// the millisecond clock.
#pragma once
#include <cstdint>

#include "gfx/gfx_types.h"
#include "gfx/raster_polygon.h"

class GFXBitmap;
class GFXSurface;
class GFXMemSurface;

class PageFlip {
 public:
  static constexpr int32_t kTextureSize = 256;
  static constexpr uint32_t kPolygonFlags = 14;  // textured, perspective, colour 0 see-through

  PageFlip();
  ~PageFlip();
  PageFlip(const PageFlip&) = delete;
  PageFlip& operator=(const PageFlip&) = delete;

  void SetFrontBitmap(GFXBitmap* bitmap) { front_ = bitmap; }
  void SetBackBitmap(GFXBitmap* bitmap) { back_ = bitmap; }
  void SetOrigin(const IntPoint& point) { origin_ = point; }
  void SetDirection(int32_t direction) { direction_ = direction != 0 ? 1 : 0; }
  void SetDistance(float distance) { distance_ = distance; }

  // Begins a turn; nothing while one is in progress, without a front bitmap or with an angle
  // step that is not positive.
  void Start(int32_t stepTime, float angleStep);
  // Draws the page as it stands on the display's back surface and advances the turn.
  void Draw();
  void DrawOn(GFXSurface* target);
  void ReleaseTextures();

  bool IsTurning() const { return turning_ != 0; }
  int32_t Direction() const { return direction_; }
  int32_t StepsDone() const { return stepsDone_; }
  int32_t StepCount() const { return stepCount_; }
  float Angle() const { return angle_; }
  // The 16 projected vertices of the last draw while turning (quad i is 4i..4i+3).
  const RasterVertex* ScreenVertices() const { return screen_; }
  // Which bitmap the textures hold now (null: none yet).
  const GFXBitmap* TexturedBitmap() const { return textured_; }

  int32_t verticalHinge = 0;
  int32_t hidden = 0;

 private:
  struct Vertex {
    float x = 0, y = 0, z = 0;
  };
  void FillTextures(const GFXBitmap* bitmap, bool backSide);

  GFXBitmap* front_ = nullptr;
  GFXBitmap* back_ = nullptr;
  const GFXBitmap* textured_ = nullptr;
  int32_t direction_ = 1;
  float angleStep_ = 0.0872665f;
  float angle_ = 0.0f;
  int32_t stepCount_ = 0;
  int32_t stepsDone_ = 0;
  float distance_ = 1024.0f;
  int32_t stepTime_ = 100;
  int32_t turning_ = 0;
  int32_t reserved_ = 0;
  GFXMemSurface* textures_[4] = {};
  IntPoint origin_{};
  Vertex vertices_[16];
  RasterTexCoord texCoords_[4];
  const RasterTexCoord* texCoordPointers_[4] = {};
  float pageSize_ = 0.0f;
  int32_t pageWidth_ = 0, pageHeight_ = 0;
  uint32_t nextStepTime_ = 0;
  RasterVertex screen_[16];
};
