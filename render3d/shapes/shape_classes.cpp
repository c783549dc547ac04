/*
 * Ties the shape library's class tags to the functions that read them and enters them in the class
 * registry as one static table. The two shape entries lead to QVShape's own readers, as the two
 * stored forms settle their version differently.
 */
#include "render3d/shapes/shape_classes.h"

#include "services/class_item.h"
#include "render3d/shapes/material.h"
#include "render3d/shapes/mesh.h"
#include "render3d/shapes/part.h"
#include "render3d/shapes/shape.h"
#include "render3d/shapes/shape_instance.h"
#include "render3d/shapes/switch_parts.h"

namespace {
// In the order the shape library has always registered them.
const ClassTableEntry kShapeClasses[] = {
    {kPartListTag, ReadClassObject<QVPartList>, "QVPartList"},
    {kShapeTag, QVShape::ReadVersioned, "QVShape", true},
    {kShapeOldTag, QVShape::ReadOld, "QVShapeOld"},
    {kCellAnimPartTag, ReadClassObject<QVCellAnimPart>, "QVCellAnimPart"},
    {kDetailPartTag, ReadClassObject<QVDetailPart>, "QVDetailPart"},
    {kBspPartOldTag, QVBSPPart::ReadOld, "QVBSPPartOld"},
    {kBspPartTag, QVBSPPart::ReadVersioned, "QVBSPPart", true},
    {kMaterialListTag, ReadClassObject<QVMaterialList>, "QVMaterialList"},
    {kMaterialTag, ReadClassObject<QVMaterial>, "QVMaterial"},
    {kBitmapFramePartTag, ReadClassObject<QVBitmapFramePart>, "QVBitmapFramePart", false, ReadClassBody<QVBitmapFramePart>},
    {kNullPartTag, ReadClassObject<QVNullPart>, "QVNullPart", false, ReadClassBody<QVNullPart>},
    {kMeshOldTag, QVMesh::ReadOld, "QVMesh (Ver 0)"},
    {kAnimMeshTag, ReadClassObject<QVAnimMesh>, "QVAnimMesh", true},
    {kMeshTag, QVMesh::ReadCurrent, "QVMesh"},
};
}  // namespace

void RegisterShapeClasses() {
  InitClassRegistry();
  // Finding this very entry by address, not just its tag, shows that the table is in place. The
  // first entry answers for the rest because they are registered in a single call.
  if (FindClassEntry(kShapeClasses[0].tag) == &kShapeClasses[0]) return;
  RegisterClassTable(kShapeClasses, static_cast<int32_t>(sizeof kShapeClasses / sizeof kShapeClasses[0]));
}
