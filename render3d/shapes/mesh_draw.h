// What the two mesh kinds share while drawing: the counts of the last draw and its trace line.
#pragma once
#include "render3d/shapes/mesh.h"

MeshDrawStats& MutableMeshDrawStats();
// One line on the "mesh" topic.
void TraceMeshDraw(const MeshDrawStats& stats);
