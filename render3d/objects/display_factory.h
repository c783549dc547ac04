// The renderer's side of the face's display objects: each face object wraps one display
// object of its kind (taken from that kind's pool); a failed allocation gives null.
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
  PlaneDisplay* MakePlane(int32_t classCode, int32_t type, int32_t squadron) override;
  DisplayObject* MakePlanePart(PlaneDisplay* plane, int32_t part) override;
  DisplayObject* MakeProjectile(int32_t shapeType, int32_t size, int32_t colour) override;
  void ClearDrawQueue() override;
};

// The display object behind a face object made by the factory (null for others).
TDBaseObject* DisplayObjectOf(DisplayObject* face);
