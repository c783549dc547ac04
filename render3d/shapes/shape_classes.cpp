#include "render3d/shapes/shape_classes.h"

#include "app/core/class_item.h"
#include "render3d/shapes/material.h"
#include "render3d/shapes/part.h"
#include "render3d/shapes/shape.h"

namespace {
// In the order the shape library has always registered them.
const ClassTableEntry kShapeClasses[] = {
    {kPartListTag, ReadClassObject<QVPartList>, "QVPartList"},
    {kShapeTag, QVShape::ReadVersioned, "QVShape", true},
    {kShapeOldTag, QVShape::ReadOld, "QVShapeOld"},
    {kMaterialListTag, ReadClassObject<QVMaterialList>, "QVMaterialList"},
    {kMaterialTag, ReadClassObject<QVMaterial>, "QVMaterial"},
};
}  // namespace

void RegisterShapeClasses() {
  InitClassRegistry();
  if (FindClassEntry(kShapeClasses[0].tag) == &kShapeClasses[0]) return;
  RegisterClassTable(kShapeClasses, static_cast<int32_t>(sizeof kShapeClasses / sizeof kShapeClasses[0]));
}
