// The renderer's side of the face's display objects: each face object wraps one display
// object of its kind (taken from that kind's pool). The aircraft displays are not made here
// yet: asking for one gives null, as a failed allocation does.
#pragma once
#include <cstdint>

#include "render3d/face/render_face.h"

class TDBaseObject;

class ObjectDisplayFactory : public DisplayFactory {
 public:
  DisplayObject* MakeArtifact(int32_t classCode, int32_t type, int32_t subtype) override;
  CycleDisplay* MakeCycle(int32_t detailLevelsMinusOne, int32_t classCode, int32_t type, int32_t variant) override;
  DisplayObject* MakeInfantry(int32_t type) override;
  LineDisplay* MakeLine(int32_t classCode, int32_t type) override;
  PlaneDisplay* MakePlane(int32_t, int32_t, int32_t) override { return nullptr; }
  DisplayObject* MakePlanePart(PlaneDisplay*, int32_t) override { return nullptr; }
  DisplayObject* MakeProjectile(int32_t shapeType, int32_t size, int32_t colour) override;
  void ClearDrawQueue() override;
};

// The display object behind a face object made by the factory (null for others).
TDBaseObject* DisplayObjectOf(DisplayObject* face);
