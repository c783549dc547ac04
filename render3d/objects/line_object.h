// Tracers: one 3D segment clipped against a plane just in front of the camera and drawn as one
// screen line in a palette colour.
#pragma once
#include <cstdint>

#include "render3d/objects/base_object.h"

// Whether the segment p0-p1 crosses the plane n.x + d = 0 between its ends, and where.
int32_t IntersectSegmentPlane(const Vector3& n, float d, const Vector3& p0, const Vector3& p1, Vector3* out);

// How far in front of the near distance a tracer is clipped.
constexpr float kLineClipMargin = 5.0f;

class TDLineObject;

class TDLineItem : public TDShapeItem {
 public:
  TDLineItem(TDLineObject* owner, int32_t colour);
  void Render(int32_t code) override;
  void BindTextures() override { bound = 1; }
  int32_t Load(const char*, const char*, int32_t, int32_t) override { return 1; }
  void UpdateScreenExtent() override;
  int32_t Unload() override { return 1; }
  int32_t GetRadius() override;
  bool IsVisible() override;

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p);
  static void FreePool();

  int32_t colour = 0;
  TDLineObject* line = nullptr;
  Vector3 endA, endB;
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  Vector3 cameraA, cameraB;
};

class TDLineObject : public TDBaseObject {
 public:
  TDLineObject(int32_t entityClass, int32_t type);
  ~TDLineObject() override;
  void Reset() override;
  void SelectDetail() override;
  // Both ends at the point: the segment collapses.
  void SetPosition(const Vector3& p) override;
  void SetSequenceFrame(int32_t, int32_t) override {}
  uint32_t LoadShapes(int32_t bindAll) override;
  int32_t Unload() override;
  void Animate(float) override {}
  int32_t PrepareDraw() override;

  void SetEndPoints(const Vector3& a, const Vector3& b);
  // End B = start + (0, -length, 0) turned by the angles.
  void SetFromAngles(const Vector3& start, const Vector3& angles, float length);
  void SetColour(int32_t c);
  TDLineItem* Item() const { return items ? static_cast<TDLineItem*>(items[0]) : nullptr; }

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p);
  // Also the item pool.
  static void FreePool();

  int32_t colour = 0;
  Vector3 endB;
};
