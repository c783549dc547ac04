// Sprites inside shapes, and shapes placed in the world: the bitmap-frame part draws a textured
// rectangle facing the camera (squashed with pitch and turned with roll on request); a shape
// instance draws its shape with its own frames, material list and, optionally, pose.
#pragma once
#include <cstdint>
#include <vector>

#include "render3d/math/camera.h"
#include "render3d/shapes/part.h"

class QVMaterialList;
class QVShape;
class RenderContext;

constexpr uint32_t kBitmapFramePartTag = MakeClassTag(kShapeLibrary, 110);

class QVBitmapFramePart : public QVPartBase {
 public:
  QVBitmapFramePart() noexcept {}
  // Only a bound texture material of the context's list is drawn, and only in front of the
  // near distance; the code is not consulted.
  void Render(int32_t clip) override;
  uint32_t GetClassTag() override { return kBitmapFramePartTag; }
  int32_t GetStoredSize() override { return 24 + 20; }
  int32_t GetMemorySize() override { return static_cast<int32_t>(sizeof(QVBitmapFramePart)); }
  bool Read(StreamIO& stream, void* argument) override;
  static BodyRead ReadBody(const uint8_t* body, int32_t size, void* argument, QVBitmapFramePart& part);
  void Write(StreamIO& stream, void* argument) override;
  using QVPartBase::Dump;
  void Dump(int32_t level, int32_t indent) override;

  // The four corners in camera space (bottom-left, top-left, top-right, bottom-right) for a
  // texture of u and v extents in page units; false when the part lies at or behind the near
  // distance.
  bool Corners(const QVCamera& camera, float uExtent, float vExtent, Vector3 out[4]) const;

  int32_t material = 0;
  float scale = 1.0f;    // world units per texel; stored in 16.16
  int32_t xOffset = 0;   // texels from the left edge to the origin
  int32_t yOffset = 0;   // texels from the top edge down to the origin
  int32_t squishRotate = 0;
};

class QVShapeInstance : public QVRenderItem {
 public:
  // Code 1 draws nothing.
  void Render(int32_t clip) override;
  // The same preparation, then the shape's own box, or every part's.
  void RenderBounds(int32_t clip);
  void RenderPartBounds(int32_t clip);
  int32_t CollectParts(CollectList& list);
  // 1 and the first pair of parts that hit (beyond the two roots, which must hit first), or 0;
  // a shape of one part never collides.
  int32_t Collide(const Transform3& transformA, QVShapeInstance& other, const Transform3& transformB,
                  QVPartBase* outPair[2]);

  QVShape* shape = nullptr;  // not owned
  std::vector<int32_t> frameCounts;    // per sequence
  std::vector<int32_t> currentFrames;  // per sequence
  QVMaterialList* materialList = nullptr;  // instead of the shape's own; not owned
  QVContext pose;
  int32_t loadsOwnPose = 0;

 private:
  template <class Fn>
  void Prepared(int32_t clip, Fn draw);
};

// What a camera update needs from the current render context: its sub-pixel shift and a clip to
// the camera's viewport (the clip in force before is kept for RestoreViewportClip).
CameraRenderTarget CurrentContextTarget();
void RestoreViewportClip();
