#include "render3d/shapes/shape_classes.h"

#include "app/core/class_item.h"
#include "render3d/shapes/material.h"

namespace {
const ClassTableEntry kShapeClasses[] = {
    {kMaterialListTag, ReadClassObject<QVMaterialList>, "QVMaterialList"},
    {kMaterialTag, ReadClassObject<QVMaterial>, "QVMaterial"},
};
}  // namespace

void RegisterShapeClasses() {
  InitClassRegistry();
  if (FindClassEntry(kMaterialTag) == &kShapeClasses[1]) return;
  RegisterClassTable(kShapeClasses, static_cast<int32_t>(sizeof kShapeClasses / sizeof kShapeClasses[0]));
}
